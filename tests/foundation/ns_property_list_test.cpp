#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "platform/base/im_log.h"
#include "platform/foundation/ns_property_list.h"

namespace {

NSAny sample() {
  return NSAny::dictionary({
      {"bool", true},
      {"int", 7},
      {"negative", -5},
      {"large", NSAny::integer(int64_t{1} << 40)},
      {"float", 2.0},
      {"text", "caf\xC3\xA9 <&> \xF0\x9F\x98\x80"},
      {"data", NSAny::data("\x00\x01\xff", 3)},
      {"date", NSAny::date(123456.0)},
      {"list", NSAny::array({false, 0, 0.5, "0", NSAny::array(), NSAny::dictionary()})},
      {"zfirst", NSAny::dictionary({{"b", 1}, {"a", 2}})},
  });
}

TEST(NSPropertyList, RoundTripsKeepKindsInBothFormats) {
  for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    NSErrorPtr error;
    NSAny data = NSPropertyListSerialization::dataWithPropertyList(sample(), format, 0, &error);
    ASSERT_TRUE(data.isData()) << (error ? error->localizedDescription() : "");
    NSPropertyListFormat read = NSPropertyListOpenStepFormat;
    NSAny back = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListMutableContainers, &read, &error);
    EXPECT_EQ(read, format);
    EXPECT_EQ(back, sample()) << back;
    EXPECT_TRUE(back["bool"].isBool());
    EXPECT_TRUE(back["int"].isInteger());
    EXPECT_TRUE(back["float"].isFloat());
    EXPECT_TRUE(back["list"][0].isBool());
    EXPECT_TRUE(back["list"][1].isInteger());
    EXPECT_TRUE(back["list"][2].isFloat());
    EXPECT_EQ(back.allKeys(), sample().allKeys());
    EXPECT_EQ(back["zfirst"].allKeys(), (std::vector<std::string>{"b", "a"}));
    back["list"].addObject("mutable");  // containers come back mutable
  }
  NSAny dates = NSAny::array({NSAny::date(-2942.01), NSAny::date(1234.25), NSAny::date(-86400.5)});
  NSAny datesBack = NSPropertyListSerialization::propertyListWithData(
      NSPropertyListSerialization::dataWithPropertyList(dates, NSPropertyListBinaryFormat_v1_0));
  for (size_t i = 0; i < dates.count(); ++i) {
    EXPECT_NEAR(datesBack[i].timeIntervalSinceReferenceDate(), dates[i].timeIntervalSinceReferenceDate(), 1e-6);
  }
  NSAny binary = NSPropertyListSerialization::dataWithPropertyList(sample(), NSPropertyListBinaryFormat_v1_0);
  EXPECT_EQ(std::string(binary.bytes().begin(), binary.bytes().begin() + 8), "bplist00");
}

TEST(NSPropertyList, KeyedArchiveUIDsReadAsDictionaries) {
  NSAny archive = NSAny::dictionary({{"$top", NSAny::dictionary({{"root", NSAny::dictionary({{"CF$UID", 1}})}})}});
  NSAny data = NSPropertyListSerialization::dataWithPropertyList(archive, NSPropertyListBinaryFormat_v1_0);
  NSAny back = NSPropertyListSerialization::propertyListWithData(data);
  EXPECT_EQ(back, archive);
}

TEST(NSPropertyList, UnwritableValuesGiveAnError) {
  const NSAny cases[] = {NSAny::array({NSAny::null()}), NSAny::array({NSAny::object(std::make_shared<int>(1))}),
                         NSAny(), NSAny::array({"\xff"})};
  for (const auto& v : cases) {
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
      ImLogCapture log;
      NSErrorPtr error;
      EXPECT_TRUE(NSPropertyListSerialization::dataWithPropertyList(v, format, 0, &error).isNil()) << v;
      EXPECT_TRUE(error);
      EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(v, format));
      EXPECT_TRUE(log.contains("Property list write failed"));
    }
  }
}

// Ends a binary plist whose objects start at `offsets`: the integer 5 as
// the last object, the offset table (`offsetSize` bytes an entry) and the
// trailer (object 0 at the top).
NSBytes finish_bplist(NSBytes b, std::vector<uint64_t> offsets, uint8_t offsetSize, uint8_t refSize) {
  offsets.push_back(b.size());
  b.insert(b.end(), {0x10, 0x05});
  auto be = [&](uint64_t v, int bytes) {
    for (int s = 8 * (bytes - 1); s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  };
  uint64_t table = b.size();
  for (uint64_t off : offsets) be(off, offsetSize);
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, offsetSize, refSize});
  be(offsets.size(), 8);
  be(0, 8);
  be(table, 8);
  return b;
}

// A binary plist of `depth` nested one-element arrays around the integer 5.
NSBytes nested_arrays(size_t depth, bool cycle = false) {
  NSBytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i < depth; ++i) {
    offsets.push_back(b.size());
    uint32_t ref = cycle && i + 1 == depth ? 0 : static_cast<uint32_t>(i + 1);
    b.insert(b.end(), {0xA1, uint8_t(ref >> 24), uint8_t(ref >> 16), uint8_t(ref >> 8), uint8_t(ref)});
  }
  return finish_bplist(std::move(b), std::move(offsets), 4, 4);
}

// A binary plist where each of `levels` arrays holds the next one twice.
NSBytes doubling_arrays(size_t levels) {
  NSBytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i < levels; ++i) {
    offsets.push_back(b.size());
    uint8_t next = static_cast<uint8_t>(i + 1);
    b.insert(b.end(), {0xA2, next, next});
  }
  return finish_bplist(std::move(b), std::move(offsets), 2, 1);
}

TEST(NSPropertyList, BadInputGivesAnErrorAndALogLine) {
  std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < 600; ++i) deepXml += "<array>";
  for (int i = 0; i < 600; ++i) deepXml += "</array>";
  deepXml += "</plist>";
  NSBytes truncated = NSPropertyListSerialization::dataWithPropertyList(sample(), NSPropertyListBinaryFormat_v1_0).bytes();
  truncated.resize(truncated.size() - 5);
  const NSBytes cases[] = {
      {},
      {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
      truncated,
      NSBytes(deepXml.begin(), deepXml.end()),
      nested_arrays(100000),
      nested_arrays(50, /*cycle=*/true),
      doubling_arrays(40),
      {'<', 'p', 'l', 'i', 's', 't', '>', '<', 'i', 'n'},
      {'h', 'e', 'l', 'l', 'o'},
      // {"a\0b": "x"}: a key with a NUL character
      {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 0x61, 0x00, 0x62, 0x51, 0x78,
       0x08, 0x0b, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
       0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11},
  };
  for (const auto& bytes : cases) {
    ImLogCapture log;
    NSErrorPtr error;
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithBytes(bytes, 0, nullptr, &error).isNil()) << bytes.size();
    ASSERT_TRUE(error) << bytes.size();
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    EXPECT_TRUE(log.contains("Property list read failed")) << bytes.size();
  }
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithBytes(nested_arrays(100)).count(), 1u);
  // {"k": "\u00e9\0y"} (UTF-16): a value string keeps its NUL character.
  const NSBytes nulValue = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x51, 0x6b, 0x63, 0x00,
                            0xe9, 0x00, 0x00, 0x00, 0x79, 0x08, 0x0b, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithBytes(nulValue)["k"].string(), std::string("\xC3\xA9\0y", 4));
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithBytes(doubling_arrays(10)).count(), 2u);
}

NSAny read(const std::string& bytes, NSErrorPtr* error = nullptr) {
  return NSPropertyListSerialization::propertyListWithBytes(NSBytes(bytes.begin(), bytes.end()), 0, nullptr, error);
}

// A binary plist whose only object is `object` (marker and contents).
std::string single_object_bplist(const std::string& object) {
  std::string b = "bplist00" + object;
  b += '\x08';  // offset table: the object at 8
  b += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x01" + std::string(8, '\0');
  b += std::string(7, '\0') + static_cast<char>(8 + object.size());
  return b;
}

std::string xml_plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(NSPropertyList, TextThatIsNotValidReadsAsValidTextThatWritesBack) {
  const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* name;
    std::string bytes, expected;
  } cases[] = {
      {"binary ASCII string with 0xFF 0xFE", single_object_bplist(std::string("\x54\xFF\xFE\x6F\x6B", 5)), kBad + kBad + "ok"},
      {"binary UTF-16 lone lead surrogate", single_object_bplist(std::string("\x62\xD8\x00\x00\x61", 5)), kBad + "a"},
      {"binary UTF-16 lone trail surrogate", single_object_bplist(std::string("\x62\x00\x61\xDC\x00", 5)), "a" + kBad},
      {"XML string with invalid bytes", xml_plist("<string>x\xC3(\xFF</string>"), "x" + kBad + "(" + kBad},
      {"binary ASCII string with a NUL", single_object_bplist(std::string("\x53\x61\x00\x62", 4)), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSAny v = read(c.bytes);
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(v.string(), c.expected);
    NSAny holder = NSAny::dictionary({{"value", v}});
    NSAny written = NSPropertyListSerialization::dataWithPropertyList(holder, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(written.isData()) << "what was read writes back";
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(written), holder);
  }
  NSAny key = read(xml_plist("<dict><key>k\xFF</key><integer>1</integer></dict>"));
  EXPECT_EQ(key.allKeys(), (std::vector<std::string>{"k" + kBad}));
}

TEST(NSPropertyList, WideValuesKeepTheirRangeInBothFormats) {
  const NSAny values = NSAny::dictionary({
      {"max", NSAny::unsignedInteger(~0ull)},
      {"above", NSAny::unsignedInteger((1ull << 63) + 5)},
      {"min", NSAny::integer(INT64_MIN)},
      {"old", NSAny::date(-3187296000.0)},     // 1900-01-01
      {"ancient", NSAny::date(-59011545600.0)},  // 0131-01-01
      {"future", NSAny::date(3124137600.0)},   // 2100-01-01
      {"far", NSAny::date(220898620800.0)},    // 9001-01-01
      {"nul", std::string("a\0b", 3)},
  });
  for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    SCOPED_TRACE(format);
    NSAny v = values.mutableCopy();
    if (format == NSPropertyListXMLFormat_v1_0) v.removeObjectForKey("nul");  // XML holds no NUL
    NSErrorPtr error;
    NSAny data = NSPropertyListSerialization::dataWithPropertyList(v, format, 0, &error);
    ASSERT_TRUE(data.isData()) << (error ? error->localizedDescription() : "");
    NSAny back = NSPropertyListSerialization::propertyListWithData(data);
    EXPECT_EQ(back, v) << back;
    EXPECT_EQ(back["max"].unsignedLongLongValue(), ~0ull);
    EXPECT_TRUE(back["max"].isUnsignedInteger());
    EXPECT_EQ(back["min"].longLongValue(), INT64_MIN);
  }
  ImLogCapture log;
  NSErrorPtr error;
  EXPECT_TRUE(NSPropertyListSerialization::dataWithPropertyList(NSAny::array({std::string("a\0b", 3)}),
                                                                 NSPropertyListXMLFormat_v1_0, 0, &error)
                  .isNil());
  ASSERT_TRUE(error);
  EXPECT_NE(error->localizedDescription().find("control characters"), std::string::npos);
}

TEST(NSPropertyList, XmlValuesThatCannotBeRepresentedAreRefused) {
  const struct {
    const char* body;
    const char* why;
  } cases[] = {
      {"<integer>18446744073709551616</integer>", "beyond 64 bits"},
      {"<integer>-9223372036854775809</integer>", "beyond 64 bits"},
      {"<integer>12a</integer>", "malformed integer"},
      {"<integer></integer>", "malformed integer"},
      {"<date>not a date</date>", "malformed date"},
      {"<date>2023-02-30T00:00:00Z</date>", "malformed date"},
      {"<date>2023-01-01T00:00:00</date>", "malformed date"},
      {"<real>1.5x</real>", "malformed real"},
      {"<data>AB$C</data>", "base64"},
      {"<string>open", "unterminated"},
      {"<dict><integer>1</integer></dict>", "without a key"},
      {"<dict><key>a&#0;b</key><integer>1</integer></dict>", "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ImLogCapture log;
    NSErrorPtr error;
    EXPECT_TRUE(read(xml_plist(c.body), &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find(c.why), std::string::npos) << error->localizedDescription();
  }
  EXPECT_EQ(read(xml_plist("<integer>-9223372036854775808</integer>")).longLongValue(), INT64_MIN);
  EXPECT_EQ(read(xml_plist("<integer> 0x1F </integer>")).longLongValue(), 31);
  EXPECT_EQ(read(xml_plist("<date>1850-07Z</date>")), NSAny::date(-4749494400.0));
  EXPECT_EQ(read(xml_plist("<string>&lt;&#x263A;&#65;<![CDATA[<b>]]></string>")).string(), "<\xE2\x98\xBA" "A<b>");
  // Sixteen-byte binary integers beyond 64 bits cannot be represented either.
  NSErrorPtr error;
  ImLogCapture log;
  EXPECT_TRUE(read(single_object_bplist("\x14" + std::string(7, '\0') + "\x01" + std::string(8, '\0')), &error).isNil());
  ASSERT_TRUE(error);
  EXPECT_NE(error->localizedDescription().find("too large"), std::string::npos);
}

}  // namespace
