#include "util/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlToPlainText, RemovesImagesAndLinksAndDecodesEntitiesInOrder) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"A &amp;lt; B", "A < B"},  // the first pass leaves &lt; for the second
      {"x &gt; y &amp; z", "x > y & z"},
      {"one<br>two", "one\ntwo"},
      {"a<img src=\"p.png\">b<img alt=x>c", "abc"},
      {"see <a href=\"u\">this <b>link</b></a> and <a href='v'>that</a>!", "see  and !"},
      {"<img>kept", "<img>kept"},  // only "<img " opens an image
      // Tags left open stay as text instead of swallowing what follows.
      {"a<img src=x", "a<img src=x"},
      {"b<a href=\"u\">open", "b<a href=\"u\">open"},
      {"<img a>x<img b", "x<img b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_plain_text(c.html), c.text) << c.html;
}

}  // namespace

namespace {

TEST(HtmlTemplateFill, ReplacesPlaceholdersWithValues) {
  const NSDictionary values = NSAny::dictionary({
      {"word", "abc"},
      {"count", 3},
      {"ratio", 0.5},
      {"flag", true},
      {"data", NSAny::array({1, 2})},
      {"name", "Ann"},
      {"nul", NSAny::null()},
      {"markup", "<b a='1'>\"x\" & y</b>"},
  });
  struct Case {
    const char* text;
    const char* filled;
  } cases[] = {
      {"{{word}}", "abc"},
      {"<p>{{word}} and {{word}}</p>", "<p>abc and abc</p>"},
      {"{{missing}}", ""},
      {"{{data|json}}", "[1,2]"},
      {"{{missing|json}}", "null"},
      {"{{name|json}}", "\"Ann\""},
      {"{{count}}", "3"},
      {"{{ratio}}/{{flag}}", "0.5/1"},
      {"{{data}}", ""},  // a container has no string value
      {"{{nul}}", ""},
      {"{{word|upper}}", "abc"},  // an unknown filter is no filter
      {"{{markup|html}}", "&lt;b a=&#39;1&#39;&gt;&quot;x&quot; &amp; y&lt;/b&gt;"},
      {"{{count|html}}", "3"},
      {"{{}}", ""},
      {"a {{word", "a {{word"},  // unclosed: kept as text
      {"{{word}} then {{ open", "abc then {{ open"},
      {"}} {{word}}", "}} abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    html_template_fill(text, values);
    EXPECT_EQ(text, c.filled) << c.text;
  }
}

TEST(HtmlTemplateFill, InsertedTextIsNotExpandedAgain) {
  // Values from the community service may contain placeholders, even their
  // own: the fill ends and keeps them as text.
  const NSDictionary values = NSAny::dictionary({
      {"name", "{{name}}"},
      {"a", "{{b}}"},
      {"b", "B"},
      {"half", "{{"},
  });
  std::string text = "Hi {{name}}! {{a}} {{half}}b}} {{b}}";
  html_template_fill(text, values);
  EXPECT_EQ(text, "Hi {{name}}! {{b}} {{b}} B");
}

}  // namespace
