// Card expressions from layouts the community service sends: any text
// evaluated against a fixed scope gives nil, a text or a passed-through
// value, and never stops the program; a program parsed once from the text
// gives the same result, at its first call and from its kept result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "panels/IMCardExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const NSAny scope = NSAny::dictionary({
      {"a", 1},
      {"f", 2.5},
      {"s", "text"},
      {"n", NSAny::null()},
      {"d", NSAny::dictionary({{"k", NSAny::dictionary({{"x", 3}})}, {"arr", NSAny::array({1, "b"})}})},
      {"arr", NSAny::array({NSAny::dictionary({{"v", 1}}), 2})},
      {"arr[0]", "literal"},
  });
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IMCardExpression::hasExpression(text);
  NSAny v = IMCardExpression::evaluate(text, scope);
  (void)v.description();
  IMCardExpression::Program program{std::string(text)};
  for (int call = 0; call < 2; ++call) {
    if (!(program.evaluate(scope) == v)) __builtin_trap();
  }
  IMCardExpression::variableLookup(text, scope);
  return 0;
}
