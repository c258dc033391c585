#include "platform/foundation/ns_plist_shape.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/ns_bplist_graph.h"

std::string ns_bplist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits) {
  NSBinaryPlistGraph graph(bytes, size);
  if (std::string why = graph.open(); !why.empty()) return why;
  // Post-order walk without recursion; each object is expanded once, and its
  // depth and value count are remembered for every other reference to it.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(graph.count(), kNew);
  std::vector<uint32_t> depth(graph.count(), 0);
  std::vector<uint64_t> values(graph.count(), 0);
  struct Frame {
    uint64_t index;
    std::vector<uint64_t> kids;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<uint64_t> kids;
  auto push = [&](uint64_t index) -> std::string {
    if (stack.size() >= static_cast<size_t>(limits.maxDepth)) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
    if (!graph.children(index, kids)) return "malformed object " + std::to_string(index);
    state[index] = kOpen;
    stack.push_back({index, kids, 0});
    return {};
  };
  if (std::string why = push(graph.top()); !why.empty()) return why;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.kids.size()) {
      uint64_t kid = f.kids[f.next++];
      if (state[kid] == kOpen) return "reference cycle at object " + std::to_string(kid);
      if (state[kid] == kNew) {
        if (std::string why = push(kid); !why.empty()) return why;
      }
      continue;
    }
    uint32_t d = 1;
    uint64_t v = 1;
    for (uint64_t kid : f.kids) {
      d = std::max(d, depth[kid] + 1);
      v += values[kid];
      if (v > limits.maxValues) return "more than " + std::to_string(limits.maxValues) + " values";
    }
    if (d > static_cast<uint32_t>(limits.maxDepth)) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
    depth[f.index] = d;
    values[f.index] = v;
    state[f.index] = kDone;
    stack.pop_back();
  }
  return {};
}

std::string ns_xml_plist_shape_problem(const uint8_t* bytes, size_t size, const NSPlistShapeLimits& limits) {
  auto starts = [&](size_t i, const char* word) {
    size_t n = std::strlen(word);
    return i + n <= size && std::memcmp(bytes + i, word, n) == 0;
  };
  int level = 0;
  uint64_t values = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '<') continue;
    bool closing = starts(i + 1, "/");
    size_t name = i + 1 + (closing ? 1 : 0);
    bool container = starts(name, "array") || starts(name, "dict");
    if (!closing && i + 1 < size && bytes[i + 1] != '?' && bytes[i + 1] != '!' && ++values > limits.maxValues) {
      return "more than " + std::to_string(limits.maxValues) + " values";
    }
    if (!container) continue;
    size_t close = i;
    while (close < size && bytes[close] != '>') ++close;
    bool empty = close > i && close < size && bytes[close - 1] == '/';
    if (closing) {
      --level;
    } else if (!empty && ++level > limits.maxDepth) {
      return "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
    }
  }
  return {};
}
