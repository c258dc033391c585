#pragma once
// Libraries of named shader functions. The application registers its C++
// vertex, fragment and kernel functions by name (MTLRegisterFunction) before
// it builds pipelines; MTLDevice::newDefaultLibrary() sees every registered
// function. A function with Bool/Int function constants is specialised once
// when it is looked up with constant values: its maker receives the values
// and returns the C++ callable for exactly that set (a template instance or
// a closure), so no shader branches per pixel on a constant.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/metal/MTLShader.h"
#include "platform/metal/metal_types.h"

// Values of function constants, set by name or by index.
class MTLFunctionConstantValues {
 public:
  // `value` points to a bool (MTLDataTypeBool) or an int32_t (MTLDataTypeInt).
  void setConstantValue(const void* value, MTLDataType type, const std::string& name);
  // By index (a function's constant declared with that index reads it).
  void setConstantValue(const void* value, MTLDataType type, size_t index);
  static std::string indexKey(size_t index) { return "#" + std::to_string(index); }
  void reset() { values_.clear(); }

  bool has(const std::string& name) const { return values_.count(name) != 0; }
  // The value, or `fallback` when the constant was not set.
  bool boolValue(const std::string& name, bool fallback = false) const;
  int32_t intValue(const std::string& name, int32_t fallback = 0) const;
  MTLDataType typeOf(const std::string& name) const;
  const std::map<std::string, std::pair<MTLDataType, int32_t>>& values() const { return values_; }

 private:
  std::map<std::string, std::pair<MTLDataType, int32_t>> values_;
};

struct MTLFunctionConstantDecl {
  std::string name;
  MTLDataType type = MTLDataTypeBool;
  int index = -1;  // >= 0: a value set at this index counts as set by name
};

// What the application registers for one named function.
struct MTLFunctionDefinition {
  std::string name;
  MTLFunctionType type = MTLFunctionTypeFragment;
  // Constants the function reads. Setting one of these with the other type
  // is an error at specialisation; constants it does not declare are ignored.
  std::vector<MTLFunctionConstantDecl> constants;
  // Vertex functions: varyings written. Fragment functions: varyings read
  // (at most the vertex function's count, checked when a pipeline is made).
  int varyingCount = 0;
  // Fragment functions: whether `color` must hold the destination on entry.
  // False lets a pass with blending off skip reading the target.
  bool readsDestination = true;
  // The maker of the one matching the function type is required.
  std::function<MTLVertexFunction(const MTLFunctionConstantValues&)> makeVertex;
  std::function<MTLFragmentFunction(const MTLFunctionConstantValues&)> makeFragment;
  std::function<MTLKernelFunction(const MTLFunctionConstantValues&)> makeKernel;
  // Optional quad forms (see MTLShader.h): of a vertex function for its
  // constants; of a fragment function for its constants and the target's
  // pixel format (nullptr when it has none for that format).
  std::function<MTLQuadVertexFunction(const MTLFunctionConstantValues&)> makeQuadVertex;
  std::function<MTLQuadFragmentFunction(const MTLFunctionConstantValues&, MTLPixelFormat)>
      makeQuadFragment;
  // Whether the fragment quad form takes split quads (MTLFragmentQuad::xm):
  // then the two halves of a quad whose planes differ are shaded as one.
  bool quadFragmentSplits = false;
};

// Registers (or replaces) a function of the application's library.
void MTLRegisterFunction(MTLFunctionDefinition definition);
// Shorthands for functions without constants.
void MTLRegisterVertexFunction(const std::string& name, int varyingCount, MTLVertexFunction fn);
void MTLRegisterFragmentFunction(const std::string& name, int varyingCount, MTLFragmentFunction fn,
                                 bool readsDestination = true);
void MTLRegisterKernelFunction(const std::string& name, MTLKernelFunction fn);
bool MTLIsFunctionRegistered(const std::string& name);

// A function taken from a library, specialised for its constant values.
class MTLFunction {
 public:
  MTLFunction(std::shared_ptr<const MTLFunctionDefinition> definition,
              MTLFunctionConstantValues constants);
  const std::string& name() const { return def_->name; }
  MTLFunctionType functionType() const { return def_->type; }
  const MTLFunctionDefinition& definition() const { return *def_; }
  const MTLFunctionConstantValues& constantValues() const { return constants_; }
  // Builds the specialised callable (once); empty text on success, else why not.
  std::string specialize();

  const MTLVertexFunction& vertexFunction() const { return vertex_; }
  const MTLFragmentFunction& fragmentFunction() const { return fragment_; }
  const MTLKernelFunction& kernelFunction() const { return kernel_; }
  // Quad forms: nullptr when the function has none (for that format).
  MTLQuadVertexFunction quadVertexFunction() const { return quadVertex_; }
  MTLQuadFragmentFunction quadFragmentFunction(MTLPixelFormat targetFormat) const;

 private:
  std::shared_ptr<const MTLFunctionDefinition> def_;
  MTLFunctionConstantValues constants_;
  MTLVertexFunction vertex_;
  MTLFragmentFunction fragment_;
  MTLKernelFunction kernel_;
  MTLQuadVertexFunction quadVertex_ = nullptr;
};

class MTLLibrary {
 public:
  MTLLibrary() = default;
  // nullptr when no function of that name is registered.
  std::shared_ptr<MTLFunction> newFunctionWithName(const std::string& name) const;
  // Specialised by the constant values; nullptr and `error` filled when the
  // name is unknown or a constant has the wrong type.
  std::shared_ptr<MTLFunction> newFunctionWithName(const std::string& name,
                                                   const MTLFunctionConstantValues& constants,
                                                   MTLError* error) const;
  std::vector<std::string> functionNames() const;
};

// Picks, from N compile-time instances, the one for a run-time key:
// MTLSpecialize<4>(key, [](auto k) { return MTLFragmentFunction(&shade<decltype(k)::value>); })
// instantiates the lambda for k = 0..N-1 (as std::integral_constant) and
// returns the result for k == key (key must be below N).
#include <type_traits>
template <unsigned N, class Make, unsigned... K>
auto MTLSpecializeImpl(unsigned key, Make& make, std::integer_sequence<unsigned, K...>) {
  using R = decltype(make(std::integral_constant<unsigned, 0>{}));
  R result{};
  ((key == K ? (result = make(std::integral_constant<unsigned, K>{}), 0) : 0), ...);
  return result;
}
template <unsigned N, class Make>
auto MTLSpecialize(unsigned key, Make&& make) {
  return MTLSpecializeImpl<N>(key, make, std::make_integer_sequence<unsigned, N>{});
}
