#include "platform/metal/MTLLibrary.h"

#include <mutex>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLTexture.h"

// ---- constants ----
void MTLFunctionConstantValues::setConstantValue(const void* value, MTLDataType type,
                                                 const std::string& name) {
  IM_ASSERT(value && (type == MTLDataTypeBool || type == MTLDataTypeInt));
  int32_t v;
  if (type == MTLDataTypeBool) {
    v = *static_cast<const bool*>(value) ? 1 : 0;
  } else {
    std::memcpy(&v, value, 4);
  }
  values_[name] = {type, v};
}

void MTLFunctionConstantValues::setConstantValue(const void* value, MTLDataType type, size_t index) {
  setConstantValue(value, type, indexKey(index));
}

bool MTLFunctionConstantValues::boolValue(const std::string& name, bool fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second.second != 0;
}

int32_t MTLFunctionConstantValues::intValue(const std::string& name, int32_t fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second.second;
}

MTLDataType MTLFunctionConstantValues::typeOf(const std::string& name) const {
  auto it = values_.find(name);
  IM_ASSERT(it != values_.end());
  return it->second.first;
}

// ---- registry ----
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const MTLFunctionDefinition>> functions;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::shared_ptr<const MTLFunctionDefinition> lookup(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.functions.find(name);
  return it == r.functions.end() ? nullptr : it->second;
}

}  // namespace

void MTLRegisterFunction(MTLFunctionDefinition definition) {
  IM_ASSERT(!definition.name.empty());
  IM_ASSERT(definition.varyingCount >= 0 && definition.varyingCount <= kMTLMaxVaryings);
  switch (definition.type) {
    case MTLFunctionTypeVertex:
      IM_ASSERT(definition.makeVertex);
      break;
    case MTLFunctionTypeFragment:
      IM_ASSERT(definition.makeFragment);
      break;
    case MTLFunctionTypeKernel:
      IM_ASSERT(definition.makeKernel);
      break;
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::string name = definition.name;
  r.functions[name] = std::make_shared<const MTLFunctionDefinition>(std::move(definition));
}

void MTLRegisterVertexFunction(const std::string& name, int varyingCount, MTLVertexFunction fn) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = MTLFunctionTypeVertex;
  d.varyingCount = varyingCount;
  d.makeVertex = [fn](const MTLFunctionConstantValues&) { return fn; };
  MTLRegisterFunction(std::move(d));
}

void MTLRegisterFragmentFunction(const std::string& name, int varyingCount, MTLFragmentFunction fn,
                                 bool readsDestination) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = varyingCount;
  d.readsDestination = readsDestination;
  d.makeFragment = [fn](const MTLFunctionConstantValues&) { return fn; };
  MTLRegisterFunction(std::move(d));
}

void MTLRegisterKernelFunction(const std::string& name, MTLKernelFunction fn) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = MTLFunctionTypeKernel;
  d.makeKernel = [fn](const MTLFunctionConstantValues&) { return fn; };
  MTLRegisterFunction(std::move(d));
}

bool MTLIsFunctionRegistered(const std::string& name) { return lookup(name) != nullptr; }

// ---- functions ----
MTLFunction::MTLFunction(std::shared_ptr<const MTLFunctionDefinition> definition,
                         MTLFunctionConstantValues constants)
    : def_(std::move(definition)), constants_(std::move(constants)) {
  // Values set by index reach the makers under the constants' names.
  for (const MTLFunctionConstantDecl& decl : def_->constants) {
    std::string key = MTLFunctionConstantValues::indexKey(static_cast<size_t>(decl.index));
    if (decl.index < 0 || constants_.has(decl.name) || !constants_.has(key)) continue;
    auto [type, v] = constants_.values().at(key);
    bool b = v != 0;
    constants_.setConstantValue(type == MTLDataTypeBool ? static_cast<const void*>(&b) : &v, type, decl.name);
  }
}

std::string MTLFunction::specialize() {
  for (const MTLFunctionConstantDecl& decl : def_->constants) {
    if (constants_.has(decl.name) && constants_.typeOf(decl.name) != decl.type) {
      return "function constant '" + decl.name + "' of '" + def_->name + "' has the wrong type";
    }
  }
  switch (def_->type) {
    case MTLFunctionTypeVertex:
      if (!vertex_) vertex_ = def_->makeVertex(constants_);
      if (vertex_ && def_->makeQuadVertex) quadVertex_ = def_->makeQuadVertex(constants_);
      return vertex_ ? "" : "no specialisation of '" + def_->name + "' for these constants";
    case MTLFunctionTypeFragment:
      if (!fragment_) fragment_ = def_->makeFragment(constants_);
      return fragment_ ? "" : "no specialisation of '" + def_->name + "' for these constants";
    case MTLFunctionTypeKernel:
      if (!kernel_) kernel_ = def_->makeKernel(constants_);
      return kernel_ ? "" : "no specialisation of '" + def_->name + "' for these constants";
  }
  return "unknown function type";
}

MTLQuadFragmentFunction MTLFunction::quadFragmentFunction(MTLPixelFormat targetFormat) const {
  if (def_->type != MTLFunctionTypeFragment || !def_->makeQuadFragment) return nullptr;
  return def_->makeQuadFragment(constants_, targetFormat);
}

// ---- library ----
std::shared_ptr<MTLFunction> MTLLibrary::newFunctionWithName(const std::string& name) const {
  auto def = lookup(name);
  if (!def) return nullptr;
  auto fn = std::make_shared<MTLFunction>(def, MTLFunctionConstantValues{});
  if (!fn->specialize().empty()) return nullptr;
  return fn;
}

std::shared_ptr<MTLFunction> MTLLibrary::newFunctionWithName(
    const std::string& name, const MTLFunctionConstantValues& constants, MTLError* error) const {
  auto def = lookup(name);
  if (!def) {
    if (error) error->description = "function '" + name + "' not found in the library";
    return nullptr;
  }
  auto fn = std::make_shared<MTLFunction>(def, constants);
  std::string why = fn->specialize();
  if (!why.empty()) {
    if (error) error->description = why;
    return nullptr;
  }
  return fn;
}

std::vector<std::string> MTLLibrary::functionNames() const {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, def] : r.functions) names.push_back(name);
  return names;
}

// ---- span sampling helper ----
void MTLFragmentSpan::sample(int texture, int sampler, int uv, float4* out) const {
  const MTLTexture* tex = args->textures[texture];
  const MTLSamplerState* s = args->samplers[sampler];
  IM_ASSERT(tex && s);
  tex->sampleSpan(*s, float2{varyings[uv], varyings[uv + 1]}, float2{ddx[uv], ddx[uv + 1]},
                  float2{ddy[uv], ddy[uv + 1]}, count, out);
}
