#include "platform/cg/cg_current_context.h"

#include <vector>

namespace {
std::vector<CGContextRef>& stack() {
  thread_local std::vector<CGContextRef> s;
  return s;
}
}  // namespace

CGContextRef cg_current_context() { return stack().empty() ? nullptr : stack().back(); }
void cg_push_context(CGContextRef context) { stack().push_back(std::move(context)); }
void cg_pop_context() {
  if (!stack().empty()) stack().pop_back();
}
