// The scope of a card page: a card's write-back lands only at the path its
// expression names, marks the scope dirty, refreshes the bound cards at
// once and tells the change block once the main queue runs; the readings
// of card texts and colours.
#include "deck_fixture.h"
#include "platform/uikit/UIColor.h"

namespace deck_test {
namespace {

NSAny sampleScope() {
  return NSAny::dictionary({
      {"brush", NSAny::dictionary({{"size", 10}, {"name", "Pen"}})},
      {"items", NSAny::array({NSAny::dictionary({{"value", 1}}), NSAny::dictionary({{"value", 2}})})},
      {"a", 5},
      {"b", 7},
      {"items[0]", "literal"},
  });
}

TEST_F(DeckTest, AWriteBackLandsOnlyAtTheNamedExistingEntry) {
  const struct {
    const char* expression;
    const char* path;  // what the change block is told
    // What the scope looks like afterwards (nothing changes when null).
    void (*expect)(NSAny& scope);
  } cases[] = {
      {"{{brush.size}}", "brush.size", [](NSAny& s) { s["brush"].setObject(12, "size"); }},
      {"Size {{brush.size|0.0}} px", "brush.size", [](NSAny& s) { s["brush"].setObject(12, "size"); }},
      {"{{items[1].value}}", "items[1].value", [](NSAny& s) { s["items"][1].setObject(12, "value"); }},
      {"{{items[0]}}", "items[0]", [](NSAny& s) { s.setObject(12, "items[0]"); }},  // the literal key, not the element
      {"{{items[1]}}", "items[1]", nullptr},  // an array element is never replaced
      {"{{a.b}}", "a.b", nullptr},                     // through a number: nothing, not even the top-level b
      {"{{items[7].value}}", "items[7].value", nullptr},  // beyond the array
      {"{{items[-1].value}}", "items[-1].value", nullptr},
      {"{{brush.colour}}", "brush.colour", nullptr},  // no such entry: never added
      {"{{ brush.size }}", " brush.size ", nullptr},  // written as it stands, untrimmed
      {"no expression", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    NSAny scope = sampleScope();
    NSAny expected = sampleScope();
    if (c.expect) c.expect(expected);
    NSAny layout = NSAny::dictionary(
        {{"root", NSAny::dictionary({{"subviews", NSAny::array({NSAny::dictionary(
                                                       {{"type", "probe"}, {"value", "{{brush.size}}"}})})}})}});
    auto d = IMDeck::initWithJson(layout, scope, host_);
    registerProbes(d);
    d->updateLayout();
    auto probe = std::static_pointer_cast<ProbeCard>(d->rootView()->subviews()[0]);
    std::vector<std::string> told;
    d->setChangeBlock([&](const std::string& path) { told.push_back(path); });
    EXPECT_FALSE(d->scopeDirty());
    probe->deck()->update(c.expression, 12);
    EXPECT_TRUE(d->scopeDirty());
    EXPECT_EQ(scope, expected);
    EXPECT_EQ(probe->shown().string(), scope["brush"]["size"].stringValue());  // digested at once
    EXPECT_TRUE(told.empty());                                                 // queued, not yet run
    im_run_loop_drain();
    EXPECT_EQ(told, std::vector<std::string>{c.path});
    d->rootView()->removeFromSuperview();
  }
}

TEST_F(DeckTest, TheChangeBlockIsReadWhenItRunsAndSkippedForAGoneDeck) {
  NSAny scope = sampleScope();
  auto d = IMDeck::initWithJson(NSAny(), scope, nullptr);
  std::string first, second;
  d->setChangeBlock([&](const std::string& p) { first = p; });
  d->update("{{a}}", 1);
  d->setChangeBlock([&](const std::string& p) { second = p; });
  im_run_loop_drain();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "a");
  d->update("{{b}}", 2);
  d.reset();
  im_run_loop_drain();  // nothing left to tell
  EXPECT_EQ(second, "a");
  EXPECT_EQ(scope["b"].intValue(), 2);
}

TEST_F(DeckTest, ColourTextsAndReadings) {
  IMStyle::setColor(color_from_rgb_hex(0x123456), kIMStyleAccent);
  auto css = [](const std::shared_ptr<UIColor>& c) {
    return c ? IMDeck::colorToCSS(*c) + "/" + std::to_string(static_cast<int>(c->alpha() * 100)) : "none";
  };
  const std::pair<NSAny, std::string> colours[] = {
      {"#00ff00", "#00ff00/100"},
      {"#00FF00", "#00ff00/100"},
      {"#1234567", "#234567/100"},  // the low 24 bits
      {"#0x00ff00", "#00ff00/100"},
      {"#zz", "none"},              // no hexadecimal digit: no colour
      {"$accent", "#123456/100"},
      {"$no-such-key", "#ff0000/100"},  // the theme's visible red
      {"red", "#000000/0"},
      {"", "#000000/0"},
      {NSAny(), "#000000/0"},
      {7, "#000000/0"},
      {NSAny::object(color_from_rgb_hex(0xabcdef)), "#abcdef/100"},
  };
  for (const auto& [text, expected] : colours) EXPECT_EQ(css(IMDeck::colorFromCSS(text)), expected) << text;
  EXPECT_EQ(IMDeck::colorToCSS(*UIColor::colorWithRed(1, 0, 0, 1)), "#ff0000");
  EXPECT_EQ(IMDeck::colorToCSS(*UIColor::colorWithWhite(1, 0.5)), "#ffffff");

  NSAny scope = NSAny::dictionary({{"on", true}, {"off", "NO"}, {"size", "12.5px"}, {"tint", "#0000ff"},
                                   {"swatch", NSAny::object(color_from_rgb_hex(0x00ffff))}, {"list", NSAny::array()}});
  auto d = IMDeck::initWithJson(NSAny(), scope, nullptr);
  auto fallback = color_from_rgb_hex(0x111111);
  EXPECT_TRUE(d->evaluateBool("{{on}}", false));
  EXPECT_FALSE(d->evaluateBool("{{off}}", true));
  EXPECT_TRUE(d->evaluateBool("{{missing}}", true));  // nothing: the default
  EXPECT_TRUE(d->evaluateBool(" +0012", false));      // the platform's truth of a text
  EXPECT_FLOAT_EQ(d->evaluateFloat("{{size}}", 0), 12.5f);
  EXPECT_FLOAT_EQ(d->evaluateFloat("{{list}}", 3), 3);
  EXPECT_EQ(css(d->evaluateColor("{{tint}}", fallback)), "#0000ff/100");
  EXPECT_EQ(css(d->evaluateColor("{{swatch}}", fallback)), "#00ffff/100");
  EXPECT_EQ(css(d->evaluateColor("{{missing}}", fallback)), "#111111/100");
  EXPECT_EQ(d->evaluate("plain text").string(), "plain text");
  EXPECT_TRUE(IMDeck::isExpression("a {{b}}"));
  EXPECT_FALSE(IMDeck::isExpression("a {b}"));
}

}  // namespace
}  // namespace deck_test
