#include "platform/cg/ns_keyed_archive_text.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/ns_property_list.h"

namespace {

NSAny uid(size_t index) { return NSAny::dictionary({{"CF$UID", NSAny::integer(int64_t(index))}}); }

// Builds the "$objects" table.
class Writer {
 public:
  Writer() { objects_ = NSAny::array({NSAny("$null")}); }
  size_t add(NSAny object) {
    objects_.addObject(std::move(object));
    return objects_.count() - 1;
  }
  size_t addWithClass(NSAny object, const char* name, std::initializer_list<const char*> supers) {
    NSAny classes = NSAny::array({NSAny(name)});
    for (const char* s : supers) classes.addObject(NSAny(s));
    classes.addObject(NSAny("NSObject"));
    const size_t cls = add(NSAny::dictionary({{"$classname", NSAny(name)}, {"$classes", classes}}));
    object.setObject(uid(cls), "$class");
    return add(std::move(object));
  }
  const NSAny& objects() const { return objects_; }

 private:
  NSAny objects_;
};

size_t writeAttributes(Writer& w, const NSStringAttributes& attributes) {
  NSAny keys = NSAny::array(), values = NSAny::array();
  if (attributes.font) {
    keys.addObject(uid(w.add(NSAny("NSFont"))));
    values.addObject(uid(w.addWithClass(NSAny::dictionary({{"NSName", NSAny(attributes.font->fontName())},
                                                           {"NSSize", NSAny(double(attributes.font->pointSize()))}}),
                                        "UIFont", {})));
  }
  if (attributes.foregroundColor) {
    const std::vector<CGFloat>& c = attributes.foregroundColor->components();
    NSAny color = NSAny::dictionary();
    if (c.size() == 4) {
      color.setObject(NSAny::integer(1), "NSColorSpace");
      const char* names[] = {"UIRed", "UIGreen", "UIBlue", "UIAlpha"};
      for (int i = 0; i < 4; i++) color.setObject(double(c[size_t(i)]), names[i]);
    } else if (c.size() == 2) {
      color.setObject(NSAny::integer(3), "NSColorSpace");
      color.setObject(double(c[0]), "UIWhite");
      color.setObject(double(c[1]), "UIAlpha");
    }
    keys.addObject(uid(w.add(NSAny("NSColor"))));
    values.addObject(uid(w.addWithClass(color, "UIColor", {})));
  }
  if (attributes.kern != 0) {
    keys.addObject(uid(w.add(NSAny("NSKern"))));
    values.addObject(uid(w.add(NSAny(double(attributes.kern)))));
  }
  NSAny paragraph = NSAny::dictionary({{"NSAlignment", NSAny::integer(int64_t(attributes.paragraphStyle.alignment))}});
  if (attributes.paragraphStyle.lineSpacing != 0)
    paragraph.setObject(double(attributes.paragraphStyle.lineSpacing), "NSLineSpacing");
  keys.addObject(uid(w.add(NSAny("NSParagraphStyle"))));
  values.addObject(uid(w.addWithClass(paragraph, "NSParagraphStyle", {})));
  return w.addWithClass(NSAny::dictionary({{"NS.keys", keys}, {"NS.objects", values}}), "NSDictionary", {});
}

void appendVarint(NSBytes& out, uint64_t v) {
  do {
    out.push_back(uint8_t((v & 0x7f) | (v > 0x7f ? 0x80 : 0)));
    v >>= 7;
  } while (v);
}

// Reads the "$objects" table, following UIDs.
class TextArchiveReader {
 public:
  explicit TextArchiveReader(NSAny objects) : objects_(std::move(objects)) {}
  NSAny resolve(const NSAny& ref) const {
    if (!ref.isDictionary() || ref.count() != 1 || !ref["CF$UID"].isInteger()) return ref;
    const int64_t index = ref["CF$UID"].longLongValue();
    if (index <= 0 || size_t(index) >= objects_.count()) return NSAny();
    return objects_[size_t(index)];
  }
  std::string className(const NSAny& object) const {
    NSAny cls = object.isDictionary() ? resolve(object["$class"]) : NSAny();
    NSAny name = cls.isDictionary() ? cls["$classname"] : NSAny();
    return name.isString() ? name.string() : std::string();
  }
  // A string object: a plain string or an NSString dictionary.
  NSAny string(const NSAny& ref) const {
    NSAny object = resolve(ref);
    if (object.isDictionary()) object = resolve(object["NS.string"]);
    return object.isString() ? object : NSAny();
  }
  NSAny array(const NSAny& ref) const {
    NSAny object = resolve(ref);
    return object.isDictionary() && object["NS.objects"].isArray() ? object["NS.objects"] : NSAny();
  }

 private:
  NSAny objects_;
};

double number(const NSAny& value, double def) { return value.isNumber() ? value.doubleValue() : def; }

CGColorRef readColor(const NSAny& color) {
  if (!color.isDictionary()) return nullptr;
  auto unit = [](double v) { return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : 0.0; };
  if (color["UIRed"].isNumber())
    return CGColorCreateGenericRGB(unit(number(color["UIRed"], 0)), unit(number(color["UIGreen"], 0)),
                                   unit(number(color["UIBlue"], 0)), unit(number(color["UIAlpha"], 1)));
  if (color["UIWhite"].isNumber())
    return CGColorCreateGenericGray(unit(number(color["UIWhite"], 0)), unit(number(color["UIAlpha"], 1)));
  return nullptr;
}

NSStringAttributes readAttributes(const TextArchiveReader& r, const NSAny& ref) {
  NSStringAttributes attributes;
  NSAny dict = r.resolve(ref);
  if (!dict.isDictionary() || !dict["NS.keys"].isArray() || !dict["NS.objects"].isArray()) return attributes;
  const NSAny keys = dict["NS.keys"], values = dict["NS.objects"];
  for (size_t i = 0; i < keys.count() && i < values.count(); i++) {
    const NSAny key = r.string(keys[i]);
    const NSAny value = r.resolve(values[i]);
    if (key.isString() && key.string() == "NSKern" && value.isNumber()) {
      const double kern = value.doubleValue();
      if (std::isfinite(kern) && std::fabs(kern) < 10000) attributes.kern = kern;
    }
    if (!key.isString() || !value.isDictionary()) continue;
    if (key.string() == "NSFont") {
      const NSAny name = r.string(value["NSName"]);
      const double size = number(value["NSSize"], 12);
      if (name.isString() && std::isfinite(size) && size > 0.01 && size < 10000)
        attributes.font = CTFontCreateWithName(name.string(), size);
    } else if (key.string() == "NSColor") {
      attributes.foregroundColor = readColor(value);
    } else if (key.string() == "NSParagraphStyle") {
      const int64_t alignment = value["NSAlignment"].isNumber() ? value["NSAlignment"].longLongValue() : 4;
      if (alignment >= 0 && alignment <= 4) attributes.paragraphStyle.alignment = NSTextAlignment(alignment);
      const double spacing = number(value["NSLineSpacing"], 0);
      if (std::isfinite(spacing) && std::fabs(spacing) < 10000) attributes.paragraphStyle.lineSpacing = spacing;
    }
  }
  return attributes;
}

// (length, attribute index) pairs of varints; empty when malformed.
std::vector<std::pair<uint64_t, uint64_t>> readRunInfo(const NSBytes& info) {
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  std::vector<uint64_t> values;
  uint64_t v = 0;
  int shift = 0;
  for (uint8_t b : info) {
    if (shift > 56) return {};
    v |= uint64_t(b & 0x7f) << shift;
    shift += 7;
    if (b & 0x80) continue;
    values.push_back(v);
    v = 0;
    shift = 0;
  }
  if (shift || values.size() % 2) return {};
  for (size_t i = 0; i < values.size(); i += 2) runs.emplace_back(values[i], values[i + 1]);
  return runs;
}

}  // namespace

NSBytes ns_keyed_archive_attributed_string(const NSAttributedString& text) {
  Writer w;
  const size_t stringIndex = w.add(NSAny(text.string()));
  NSAny root = NSAny::dictionary({{"NSString", uid(stringIndex)}});
  const auto& runs = text.runs();
  if (runs.size() == 1) {
    root.setObject(uid(writeAttributes(w, runs[0].attributes)), "NSAttributes");
  } else if (runs.size() > 1) {
    NSAny list = NSAny::array();
    NSBytes info;
    for (size_t i = 0; i < runs.size(); i++) {
      list.addObject(uid(writeAttributes(w, runs[i].attributes)));
      appendVarint(info, runs[i].range.length);
      appendVarint(info, i);
    }
    root.setObject(uid(w.addWithClass(NSAny::dictionary({{"NS.objects", list}}), "NSArray", {})), "NSAttributes");
    root.setObject(uid(w.add(NSAny::data(info))), "NSAttributeInfo");
  }
  const size_t rootIndex = w.addWithClass(root, "NSAttributedString", {});
  NSAny archive = NSAny::dictionary({{"$version", NSAny::integer(100000)},
                                     {"$archiver", NSAny("NSKeyedArchiver")},
                                     {"$top", NSAny::dictionary({{"root", uid(rootIndex)}})},
                                     {"$objects", w.objects()}});
  NSAny data = NSPropertyListSerialization::dataWithPropertyList(archive, NSPropertyListBinaryFormat_v1_0);
  return data.isData() ? data.bytes() : NSBytes();
}

std::shared_ptr<NSAttributedString> ns_keyed_unarchive_attributed_string(const NSBytes& bytes) {
  NSAny archive = NSPropertyListSerialization::propertyListWithBytes(bytes);
  if (!archive.isDictionary() || !archive["$objects"].isArray() || !archive["$top"].isDictionary()) return nullptr;
  TextArchiveReader r(archive["$objects"]);
  const NSAny root = r.resolve(archive["$top"]["root"]);
  if (!root.isDictionary()) return nullptr;
  const std::string cls = r.className(root);
  if (cls != "NSAttributedString" && cls != "NSMutableAttributedString" && cls != "NSConcreteAttributedString")
    return nullptr;
  const NSAny string = r.string(root["NSString"]);
  if (!string.isString()) return nullptr;
  auto text = std::make_shared<NSMutableAttributedString>(string.string());
  const NSAny info = r.resolve(root["NSAttributeInfo"]);
  if (!info.isData()) {
    if (text->length()) text->setAttributes(readAttributes(r, root["NSAttributes"]), NSRange{0, text->length()});
    return text;
  }
  const NSAny list = r.array(root["NSAttributes"]);
  size_t at = 0;
  for (const auto& [length, index] : readRunInfo(info.bytes())) {
    if (at >= text->length()) break;
    const size_t n = length < text->length() - at ? size_t(length) : text->length() - at;
    if (list.isArray() && index < list.count()) text->setAttributes(readAttributes(r, list[size_t(index)]), {at, n});
    at += n;
  }
  return text;
}
