#include "util/html_text.h"

#include <gtest/gtest.h>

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
