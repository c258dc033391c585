// JSON text to NSAny, over nlohmann-json's event parser (which does not
// recurse, so only our own depth limit bounds nesting).
#include <nlohmann/json.hpp>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"

namespace {

using json = nlohmann::json;

class Builder : public nlohmann::json_sax<json> {
 public:
  NSAny root;
  std::string failure;

  bool null() override { return put(NSAny::null()); }
  bool boolean(bool v) override { return put(NSAny(v)); }
  bool number_integer(number_integer_t v) override { return put(NSAny::integer(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(NSAny::unsignedInteger(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(NSAny::real(v)); }
  bool string(string_t& v) override { return put(NSAny(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(NSAny::dictionary()); }
  bool key(string_t& k) override {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(NSAny::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    failure = ex.what();
    return false;
  }

 private:
  bool fail(std::string why) {
    failure = std::move(why);
    return false;
  }

  bool put(NSAny v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (stack_.back().isArray()) {
      stack_.back().addObject(std::move(v));
    } else {
      stack_.back().setObject(std::move(v), keys_.back());
    }
    return true;
  }

  bool open(NSAny container) {
    if (stack_.size() >= static_cast<size_t>(NSJSONSerialization::kMaxDepth)) {
      return fail("nesting deeper than " + std::to_string(NSJSONSerialization::kMaxDepth) + " levels");
    }
    put(container);
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }

  std::vector<NSAny> stack_;
  std::vector<std::string> keys_;
};

NSAny reading_failed(const std::string& why, NSErrorPtr* error) {
  im_log("JSON read failed: %s", why.c_str());
  ns_set_error(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError,
               "The data couldn't be read because it isn't in the correct format. (" + why + ")");
  return {};
}

}  // namespace

NSAny NSJSONSerialization::JSONObjectWithString(std::string_view text, NSJSONReadingOptions options,
                                                NSErrorPtr* error) {
  Builder builder;
  bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return reading_failed(builder.failure.empty() ? "invalid JSON" : builder.failure, error);
  if (!(options & NSJSONReadingFragmentsAllowed) && !builder.root.isArray() && !builder.root.isDictionary()) {
    return reading_failed("the top level is not an array or a dictionary", error);
  }
  return builder.root;
}

NSAny NSJSONSerialization::JSONObjectWithBytes(const NSBytes& bytes, NSJSONReadingOptions options,
                                               NSErrorPtr* error) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return JSONObjectWithString(text, options, error);
}

NSAny NSJSONSerialization::JSONObjectWithData(const NSAny& data, NSJSONReadingOptions options, NSErrorPtr* error) {
  if (!data.isData()) return reading_failed(std::string("expected data, got ") + data.kindName(), error);
  return JSONObjectWithBytes(data.bytes(), options, error);
}
