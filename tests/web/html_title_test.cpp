// Page titles as the title bar shows them, from the markup pages send.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/html_title.h"

namespace {

TEST(HtmlTitle, ReadsTheFirstTitleElementOnly) {
  const struct {
    const char* html;
    const char* title;
  } cases[] = {
      {"<html><head><title>Inkmoor</title></head></html>", "Inkmoor"},
      {"<HTML><TITLE lang=en>  Live\n\t  chat  </TITLE>", "Live chat"},
      {"<title>Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&#39; &#x263A; &#9731;</title>",
       "Tom & Jerry <3 \"x\" 'y' \xE2\x98\xBA \xE2\x98\x83"},
      {"<title>a &bogus; b &# c</title>", "a &bogus; b &# c"},
      {"<title>&#x20;&#32;Lead&#10;  line&#9;</title>", "Lead line"},
      {"<!-- <title>old</title> --><title>new</title>", "new"},
      {"<script>var s = '<title>no</title>';</script><title>yes</title>", "yes"},
      {"<style>p{}</style><title>styled</title><title>second</title>", "styled"},
      {"<titles>x</titles><title>real</title>", "real"},
      {"<body>no title at all</body>", ""},
      {"<title>cut off", "cut off"},
      {"<!-- never closed <title>x</title>", ""},
      {"<script><title>x</title>", ""},
      {"<title", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_title(c.html), c.title) << c.html;
}

TEST(HtmlTitle, HostilePagesCostLittle) {
  // A title far longer than any bar is cut, never inside a character.
  const std::string longTitle = "<title>" + std::string(3000, 'a') + "\xE2\x98\x83" + "</title>";
  EXPECT_EQ(html_title(longTitle).size(), 1024u);
  const std::string multiByte = "<title>" + std::string(1023, 'a') + "\xE2\x98\x83</title>";
  EXPECT_EQ(html_title(multiByte), std::string(1023, 'a'));
  // Only the first MiB is searched; a title after it is not found.
  EXPECT_EQ(html_title(std::string(2 << 20, ' ') + "<title>late</title>"), "");
  EXPECT_EQ(html_title(std::string(200000, '<') + ">"), "");
}

}  // namespace
