// Card expressions: one table of texts against one scope, the lookup rules,
// objects passing through, and malformed input giving nil.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panels/IMCardExpression.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"

namespace {

// Builds new dictionaries on each call, so a test may add keys to its scope without touching
// another's. Some entries exist to collide or to fail: "items[1]" is a literal key beside the
// array "items", and "notArray" is a number that gets indexed. The names "missing", "absent", "a",
// "b" and "c" must stay out at the top level, because rows of cases() rely on finding nothing
// there.
NSAny scope() {
  return NSAny::dictionary({
      {"zero", 0},
      {"half", 2.5},
      {"nothing", NSAny::null()},
      {"yes", true},
      {"no", false},
      {"count", 3},
      {"big", 1234567},
      {"huge", 16777217},
      {"bytes", 1500000},
      {"input", "pressure"},
      {"other", "pressure"},
      {"size", 5},
      {"n", 4},
      {"word", "Tree"},
      {"user", NSAny::dictionary({{"glops", 1337}, {"nickname", NSAny::null()}})},
      {"empty", NSAny::dictionary()},
      {"items", NSAny::array({"a", "b", "c"})},
      {"items[1]", "literal"},
      {"notArray", 7},
      {"dict", NSAny::dictionary({{"k", 1}})},
      {"list", NSAny::array({1, 2})},
      {"photoUrl", "http://img.inkmoor.app/abc=s64-c"},
      {"elsewhere", "https://example.org/pic.png"},
  });
}

// One row of the table. The expected result is text even where the scope holds a number, and a
// null pointer means nil, which is not the same as an empty text.
struct Case {
  const char* expression;
  const char* expected;  // nullptr: nil
};

// The table is built once and read by two tests, so a row added here is checked both by the
// one-shot evaluation and by a parsed program. Rows depend on the values in scope(): "huge" is
// 2^24 + 1, which single precision cannot hold, hence 16777216, and {{half|0.0}} turns 2.5 into
// "2", not "3".
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"{{zero}}", "0"},
      {"{{half}}", "2.5"},
      {"{{yes}}", "1"},
      {"{{huge}}", "16777216"},  // through a single-precision reading
      {"{{nothing|default:8.0}}", "8.0"},
      {"{{missing|default:8.0}}", "8.0"},
      {"{{count|default:8.0}}", "3"},
      {"{{yes?1.0:0.25}}", "1.0"},
      {"{{no?1.0:0.25}}", "0.25"},
      {"{{missing?1.0:0.25}}", "0.25"},
      {"{{word?on:off}}", "off"},  // "Tree" has no leading integer
      {"{{!yes}}", "0"},
      {"{{!no}}", "1"},
      {"{{!missing}}", "1"},
      {"{{!nothing}}", "1"},
      {"{{ !word }}", "0"},
      {"{{user.glops}}", "1337"},
      {"{{user.nickname|default:Anonymous}}", "Anonymous"},
      {"{{empty.nickname|default:Anonymous}}", "Anonymous"},
      {"{{input == 'pressure'}}", "1"},
      {"{{input == \"distance\"}}", "0"},
      {"{{input == other}}", "1"},
      {"{{count == '3'}}", "0"},  // a number never equals a text
      {"{{missing == missing}}", "0"},  // nil equals nothing
      {"{{a == b == c}}", nullptr},  // two "==": no comparison, left side "a" is missing
      {"Brush {{n}} px", "Brush 4 px"},
      {"Brush {{missing}} px", nullptr},
      {"{{n}} and {{n}}", "4 and {{n}}"},  // only the first expression counts
      {"{{size.width}}", "5"},
      {"{{items[5]}}", nullptr},
      {"{{items[-1]}}", nullptr},
      {"{{items[2]}}", "c"},
      {"{{items[1]}}", "literal"},  // a literal key wins over the index
      {"{{absent[0]|default:x}}", ""},  // empty text, so "default" leaves it
      {"{{notArray[0]}}", ""},
      {"{{big|number}}", "1,234,567"},
      {"{{missing|number}}", "0"},
      {"{{half|0.0}}", "2"},
      {"{{half|0.1}}", "2.5"},
      {"{{missing|0.1}}", "0.0"},
      {"{{count|unknown}}", "3"},
      {"{{count| number}}", "3"},  // a name with spaces matches no filter
      {"{{bytes|bytes}}", "1.5 MB"},
      {"{{dict}}", "{\n    k = 1;\n}"},
      // Malformed input: nil, never a crash.
      {"{{count", nullptr},
      {"{{yes?only}}", nullptr},
      {"{{count == }}", nullptr},
      {"{{count == '}}", nullptr},
      {"{{count|default}}", nullptr},
      {"{{word|crop}}", nullptr},
      {"{{word|size}}", nullptr},
      {"{{dict?a:b}}", nullptr},
      {"{{list?a:b}}", nullptr},
      {"{{nothing?a:b}}", nullptr},
      {"{{}}", nullptr},
      {"no expression", nullptr},
  };
  return table;
}

TEST(CardExpression, TableOfTexts) {
  NSAny s = scope();
  for (const Case& c : cases()) {
    NSAny v = IMCardExpression::evaluate(c.expression, s);
    // Nil is settled first because a null expected must not reach the text comparison below, where
    // a std::string would be compared with a null pointer.
    if (!c.expected) {
      EXPECT_TRUE(v.isNil()) << c.expression << " gave " << v.description();
    } else {
      // The type is checked apart from the text: {{zero}} has to give the text "0", and the number
      // 0 would be a failure.
      EXPECT_TRUE(v.isString()) << c.expression;
      EXPECT_EQ(v.string(), c.expected) << c.expression;
    }
  }
}

// A program parsed once gives what evaluating the text gives, at its first
// call and when it answers from its last result.
TEST(CardExpression, ProgramsAgreeWithEvaluation) {
  NSAny s = scope();
  for (const Case& c : cases()) {
    // A new program for each row, so call 0 has no earlier result to answer from and call 1 meets
    // an unchanged scope. Nil compares equal to nil here, so rows that expect nil need no branch.
    IMCardExpression::Program program(c.expression);
    NSAny expected = IMCardExpression::evaluate(c.expression, s);
    for (int call = 0; call < 2; ++call) EXPECT_EQ(program.evaluate(s), expected) << c.expression << " call " << call;
  }
}

// One program and one scope live through all the steps, so the test sees both that a changed value
// is noticed and that generation() moves only when the resulting text differs.
TEST(CardExpression, ProgramsFollowTheScopeAndCountChangedResults) {
  IMCardExpression::Program v("Size {{v}}");
  NSAny s = NSAny::dictionary();
  // The order of the steps matters, since "counted" compares with the step before. 1, 1.0, true
  // and "1" all read "Size 1", so only the first counts; -0.0 reads "Size -0", so going on to 0.0
  // counts again. Null followed by nil is nil twice and does not count.
  struct Step {
    NSAny value;
    const char* shown;  // nullptr: nil
    bool counted;       // the result differs from the one before
  } steps[] = {
      {1, "Size 1", true},        {1.0, "Size 1", false},   {true, "Size 1", false}, {"1", "Size 1", false},
      {-0.0, "Size -0", true},    {0.0, "Size 0", true},    {2.5f, "Size 2.5", true}, {NSAny::null(), nullptr, true},
      {NSAny(), nullptr, false},  {"x", "Size x", true},
  };
  for (const Step& step : steps) {
    s.setObject(step.value, "v");
    // Read before evaluating, because evaluate() is what moves the generation.
    uint64_t before = v.generation();
    NSAny shown = v.evaluate(s);
    EXPECT_EQ(shown, IMCardExpression::evaluate("Size {{v}}", s)) << step.value;
    // Nil becomes the word "nil" on both sides, so a null "shown" never takes part in a text
    // comparison.
    EXPECT_EQ(shown.isNil() ? "nil" : shown.string(), step.shown ? step.shown : "nil") << step.value;
    EXPECT_EQ(v.generation() != before, step.counted) << step.value;
    EXPECT_EQ(v.generation(), (v.evaluate(s), v.generation()));  // nothing new
  }
  // A dictionary changed in place is read again; so are image-host sizes,
  // which follow the installed resizer.
  NSAny inner = NSAny::dictionary({{"k", 1}});
  // The scope refers to the same dictionary as "inner", so the later write through "inner" changes
  // what {{d}} sees without any call on the scope itself.
  s.setObject(inner, "d");
  IMCardExpression::Program d("{{d}}");
  // The result is dropped on purpose: this call leaves the program with a last result for k = 1,
  // which would show up below if it were reused.
  d.evaluate(s);
  inner.setObject(2, "k");
  EXPECT_EQ(d.evaluate(s).string(), "{\n    k = 2;\n}");
  s.setObject("https://img.inkmoor.app/a", "url");
  IMCardExpression::Program sized("{{url|size:10}}");
  // The resizer is one setting for the whole process, and the program above was parsed before it
  // was installed. With size 10 it appends "=s10"; its last argument is ignored here.
  IMCardExpression::setImageUrlResizer([](const std::string& u, int n, bool) { return u + "=s" + std::to_string(n); });
  EXPECT_EQ(sized.evaluate(s).string(), "https://img.inkmoor.app/a=s10");
  // Null takes the resizer away again, after which the address comes back unchanged. It also keeps
  // this resizer from reaching later tests.
  IMCardExpression::setImageUrlResizer(nullptr);
  EXPECT_EQ(sized.evaluate(s).string(), "https://img.inkmoor.app/a");
}

// When the value is an image, a colour or an array, the result is that very object: the filters
// leave it alone and the text around the expression is dropped, so "Pic" and "end" vanish. The
// comparisons are of pointers, so a copy would fail.
TEST(CardExpression, ImagesColoursAndArraysPassThroughEveryFilter) {
  auto colour = UIColor::colorWithRed(1, 0, 0, 1);
  NSAny s = NSAny::dictionary({{"tint", NSAny::object(colour)}, {"list", NSAny::array({1})}});
  NSAny v = IMCardExpression::evaluate("Pic {{tint|number|default:x|0.1}} end", s);
  EXPECT_EQ(v.objectAs<UIColor>(), colour);
  // A tiny drawing context is enough to get an image. The image has to be taken before the context
  // ends, and each begin needs its end.
  UIGraphicsBeginImageContext({2, 2});
  std::shared_ptr<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  s.setObject(NSAny::object(image), "photo");
  EXPECT_EQ(IMCardExpression::evaluate("{{photo|size:10|default:x|bytes}} px", s).objectAs<UIImage>(), image);
  EXPECT_TRUE(IMCardExpression::evaluate("{{list|number}}", s).isArray());
}

// Only the opening braces count. "a {{b" is reported as an expression although evaluating an
// unclosed one gives nil, and values that are not text are never expressions.
TEST(CardExpression, HasExpression) {
  EXPECT_TRUE(IMCardExpression::hasExpression(NSAny("a {{b")));
  EXPECT_FALSE(IMCardExpression::hasExpression(NSAny("a {b}")));
  EXPECT_FALSE(IMCardExpression::hasExpression(NSAny()));
  EXPECT_FALSE(IMCardExpression::hasExpression(NSAny(3)));
}

}  // namespace
