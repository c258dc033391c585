#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::TempDir;

TEST(PlistPython, BinaryPlistWeWriteReadsInPythonWithTheSameValues) {
  NSAny v = NSAny::dictionary({{"bool", true}, {"int", 3}, {"neg", -7}, {"float", 2.0}, {"half", 0.5},
                               {"text", "caf\xC3\xA9"}, {"data", NSAny::data("\x00\xff", 2)},
                               {"date", NSAny::dateWithTimeIntervalSince1970(1700000000.0)},
                               {"list", NSAny::array({false, 1, 1.0})}, {"nested", NSAny::dictionary({{"k", "v"}})}});
  TempDir dir;
  std::string path = (dir / "settings.plist").string();
  ASSERT_TRUE(ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(v, NSPropertyListBinaryFormat_v1_0),
                                    path, true));
  std::string out;
  int rc = inkmoor_test::runPython(
      "import plistlib,sys,datetime\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "assert open(sys.argv[1],'rb').read(8)==b'bplist00'\n"
      "assert d['bool'] is True and type(d['int']) is int and d['int']==3 and d['neg']==-7\n"
      "assert type(d['float']) is float and d['float']==2.0 and d['half']==0.5\n"
      "assert d['text']=='caf\\u00e9' and d['data']==b'\\x00\\xff'\n"
      "assert d['date']==datetime.datetime(2023,11,14,22,13,20), d['date']\n"
      "assert d['list']==[False,1,1.0] and d['list'][0] is False and type(d['list'][1]) is int\n"
      "assert type(d['list'][2]) is float and d['nested']=={'k':'v'}\n"
      "assert list(d)==['bool','int','neg','float','half','text','data','date','list','nested'], list(d)\n"
      "print('ok')\n",
      path, &out);
  EXPECT_EQ(rc, 0) << out;
}

TEST(PlistPython, PlistsPythonWritesReadBackWithTheSameValues) {
  TempDir dir;
  for (const char* fmt : {"FMT_BINARY", "FMT_XML"}) {
    std::string path = (dir / (std::string(fmt) + ".plist")).string();
    std::string out;
    int rc = inkmoor_test::runPython(
        std::string("import plistlib,sys,datetime\n"
                    "d={'b':True,'i':42,'n':-1,'f':1.0,'s':'x\\u00e9','d':b'\\x01\\x02','l':[False,2,2.5],\n"
                    "   't':datetime.datetime(2001,1,1,0,1,40),'o':{'z':1,'a':2}}\n"
                    "plistlib.dump(d,open(sys.argv[1],'wb'),fmt=plistlib.") + fmt + ",sort_keys=False)\n",
        path, &out);
    ASSERT_EQ(rc, 0) << out;
    NSPropertyListFormat format;
    NSAny v = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(path), 0, &format);
    ASSERT_TRUE(v.isDictionary()) << fmt;
    EXPECT_EQ(format, std::string(fmt) == "FMT_BINARY" ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE(v["b"].isBool() && v["b"].boolValue());
    EXPECT_TRUE(v["i"].isInteger());
    EXPECT_EQ(v["i"].intValue(), 42);
    EXPECT_EQ(v["n"].intValue(), -1);
    EXPECT_TRUE(v["f"].isFloat());
    EXPECT_EQ(v["s"].string(), "x\xC3\xA9");
    EXPECT_EQ(v["d"], NSAny::data("\x01\x02", 2));
    EXPECT_EQ(v["l"], NSAny::array({false, 2, 2.5}));
    EXPECT_TRUE(v["l"][0].isBool());
    EXPECT_EQ(v["t"].timeIntervalSinceReferenceDate(), 100.0);
    EXPECT_EQ(v["o"].allKeys(), (std::vector<std::string>{"z", "a"}));
  }
}

TEST(PlistPython, WideValuesPythonWritesReadBackEqual) {
  TempDir dir;
  for (const char* fmt : {"FMT_BINARY", "FMT_XML"}) {
    SCOPED_TRACE(fmt);
    std::string path = (dir / (std::string(fmt) + ".plist")).string();
    std::string out;
    int rc = inkmoor_test::runPython(
        std::string("import plistlib,sys,datetime\n"
                    "binary = sys.argv[2] == 'FMT_BINARY'\n"
                    "d={'max':2**64-1,'min':-2**63,'old':datetime.datetime(1900,1,1),\n"
                    "   'ancient':datetime.datetime(131,1,1),'future':datetime.datetime(2100,6,1,12,30,5)}\n"
                    "if binary: d['nul']='a\\x00b'\n"
                    "plistlib.dump(d,open(sys.argv[1],'wb'),fmt=getattr(plistlib,sys.argv[2]),sort_keys=False)\n"),
        path + " " + fmt, &out);
    ASSERT_EQ(rc, 0) << out;
    NSAny v = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(path));
    ASSERT_TRUE(v.isDictionary());
    EXPECT_TRUE(v["max"].isUnsignedInteger());
    EXPECT_EQ(v["max"].unsignedLongLongValue(), ~0ull);
    EXPECT_EQ(v["min"].longLongValue(), INT64_MIN);
    EXPECT_EQ(v["old"].timeIntervalSinceReferenceDate(), -3187296000.0);
    EXPECT_EQ(v["ancient"].timeIntervalSinceReferenceDate(), -59011545600.0);
    EXPECT_EQ(v["future"].timeIntervalSinceReferenceDate(), 3124137600.0 + 151 * 86400.0 + 12 * 3600 + 30 * 60 + 5);
    if (std::string(fmt) == "FMT_BINARY") {
      EXPECT_EQ(v["nul"].string(), std::string("a\0b", 3));
    }
  }
}

TEST(PlistPython, WideValuesWeWriteReadBackEqualInPython) {
  TempDir dir;
  for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    SCOPED_TRACE(format);
    const bool binary = format == NSPropertyListBinaryFormat_v1_0;
    NSAny v = NSAny::dictionary({{"max", NSAny::unsignedInteger(~0ull)},
                                 {"min", NSAny::integer(INT64_MIN)},
                                 {"old", NSAny::date(-3187296000.0)},
                                 {"ancient", NSAny::date(-59011545600.0)},
                                 {"far", NSAny::date(220898620800.0)},
                                 {"text", "\xEF\xBF\xBD <&> \xF0\x9F\x98\x80"}});
    if (binary) v.setObject(std::string("a\0b", 3), "nul");
    std::string path = (dir / (binary ? "ours.bplist" : "ours.xml")).string();
    ASSERT_TRUE(ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(v, format), path, true));
    std::string out;
    int rc = inkmoor_test::runPython(
        "import plistlib,sys,datetime\n"
        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
        "assert d['max']==2**64-1 and d['min']==-2**63, d\n"
        "assert d['old']==datetime.datetime(1900,1,1), d['old']\n"
        "assert d['ancient']==datetime.datetime(131,1,1), d['ancient']\n"
        "assert d['far']==datetime.datetime(9001,1,1), d['far']\n"
        "assert d['text']=='\\ufffd <&> \\U0001F600', d['text']\n"
        "assert d.get('nul','a\\x00b')=='a\\x00b', d['nul']\n"
        "print('ok')\n",
        path, &out);
    EXPECT_EQ(rc, 0) << out;
  }
}

}  // namespace
