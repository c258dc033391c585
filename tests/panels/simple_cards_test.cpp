// The simple cards in a deck: each type name builds its card, a user's
// change writes its kind of value into the scope (and a literal value
// writes nothing), refreshes show the scope, literal texts are translated
// once, and the pressed look of a button fades back on the run loop's
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "panels/IMCardButton.h"
#include "panels/IMCardCheckbox.h"
#include "panels/IMCardCustom.h"
#include "panels/IMCardImage.h"
#include "panels/IMCardLabel.h"
#include "panels/IMCardProgress.h"
#include "panels/IMCardSegment.h"
#include "panels/IMCardSlider.h"
#include "panels/IMCardTextInput.h"
#include "panels/IMSuperSlider.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_json.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "tests/panels/deck_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace deck_test;

class SimpleCardsTest : public DeckTest {
 protected:
  // A page whose root holds `nodes` (a JSON array text) one under another.
  std::shared_ptr<IMDeck> page(const std::string& nodes, NSAny scope) {
    NSAny layout = NSJSONSerialization::JSONObjectWithString(R"({"root": {"subviews": )" + nodes + "}}");
    auto d = IMDeck::initWithJson(layout, scope, host_);
    d->setChangeBlock([this](const std::string& path) { changes_.push_back(path); });
    window_->layoutIfNeeded();
    return d;
  }
  template <class T>
  static std::shared_ptr<T> card(const std::shared_ptr<IMDeck>& d, size_t i = 0) {
    return std::dynamic_pointer_cast<T>(d->rootView()->subviews().at(i));
  }
  void drag(CGPoint from, CGPoint to) {
    UITouchInjector in(window_);
    in.down(1, from, im_clock_now());
    in.move(1, {(from.x + to.x) / 2, (from.y + to.y) / 2}, im_clock_now() + 0.02);
    in.move(1, to, im_clock_now() + 0.04);
    in.up(1, to, im_clock_now() + 0.06);
    im_run_loop_drain();
  }
  std::vector<std::string> changes_;
};

TEST_F(SimpleCardsTest, EveryTypeNameBuildsItsCard) {
  const std::pair<const char*, const char*> types[] = {
      {"button", "IMCardButton"},       {"label", "IMCardLabel"},       {"checkbox", "IMCardCheckbox"},
      {"segment", "IMCardSegment"},     {"text-input", "IMCardTextInput"}, {"progress", "IMCardProgress"},
      {"image", "IMCardImage"},         {"custom", "IMCardCustom"},     {"slider", "IMCardSlider"},
      {"no-such-type", "IMCard"},
  };
  for (auto [type, cls] : types) {
    auto d = page(std::string(R"([{"type": ")") + type + R"("}])", NSAny());
    EXPECT_EQ(d->rootView()->subviews().at(0)->className(), cls) << type;
  }
}

// What a user's change on each bound card writes, and that the same card
// with a literal value writes nothing.
TEST_F(SimpleCardsTest, EachCardWritesItsKindOfValue) {
  struct Case {
    const char* name;
    std::string node;  // with VALUE where "value" goes
    NSAny before;
    std::function<void(IMCard&)> act;
    NSAny::Kind kind;
    NSAny after;
  };
  const Case cases[] = {
      {"checkbox", R"({"type": "checkbox", "value": VALUE})", NSAny(0),
       [this](IMCard& c) { tap(static_cast<IMCardCheckbox&>(c).switchControl()); },
       NSAny::Kind::Bool, NSAny(true)},
      {"segment", R"({"type": "segment", "items": ["a", "b", "c"], "width": 300, "value": VALUE})", NSAny(0),
       [this](IMCard& c) {
         auto seg = static_cast<IMCardSegment&>(c).segment();
         CGRect r = seg->convertRectToView(seg->bounds(), nullptr);
         tapAt({r.origin.x + r.size.width * 5 / 6, CGRectGetMidY(r)});
       },
       NSAny::Kind::Integer, NSAny(2)},
      {"text", R"({"type": "text-input", "width": 200, "height": 30, "value": VALUE})", NSAny("old"),
       [this](IMCard& c) {
         auto field = static_cast<IMCardTextInput&>(c).textField();
         tap(field);
         ASSERT_TRUE(field->isEditing());
         field->tapClearButton();
         field->typeText("new");
         EXPECT_TRUE(changes_.empty()) << "written before the end of editing";
         field->resignFirstResponder();
       },
       NSAny::Kind::String, NSAny("new")},
      {"slider", R"({"type": "slider", "width": 300, "height": 34, "value": VALUE})", NSAny(50),
       [this](IMCard& c) {
         auto s = static_cast<IMCardSlider&>(c).slider();
         CGPoint p = centre(s);
         drag(p, {p.x + 400, p.y});
       },
       NSAny::Kind::Float, NSAny(100.0f)},
  };
  for (const Case& c : cases) {
    for (bool bound : {true, false}) {
      std::string node = c.node;
      node.replace(node.find("VALUE"), 5, bound ? "\"{{v}}\"" : "\"0\"");
      NSAny scope = NSAny::dictionary({{"v", c.before}});
      changes_.clear();
      auto d = page("[" + node + "]", scope);
      c.act(*card<IMCard>(d));
      im_run_loop_drain();
      if (bound) {
        EXPECT_EQ(scope["v"].kind(), c.kind) << c.name;
        EXPECT_EQ(scope["v"].floatValue(), c.after.floatValue()) << c.name;
        EXPECT_EQ(scope["v"].stringValue(), c.after.stringValue()) << c.name;
        EXPECT_FALSE(changes_.empty()) << c.name;
        EXPECT_EQ(std::count(changes_.begin(), changes_.end(), "v"), static_cast<long>(changes_.size())) << c.name;
      } else {
        EXPECT_EQ(scope["v"], c.before) << c.name << " (literal)";
        EXPECT_TRUE(changes_.empty()) << c.name << " (literal)";
      }
    }
  }
}

TEST_F(SimpleCardsTest, RefreshesShowTheScope) {
  NSAny scope = NSAny::dictionary({{"on", 1}, {"index", "2"}, {"text", "hello"}, {"done", 0.25}});
  auto d = page(R"([{"type": "checkbox", "value": "{{on}}", "label": "Snap"},
                    {"type": "segment", "items": ["a", "b", "c"], "value": "{{index}}"},
                    {"type": "text-input", "value": "{{text}}"},
                    {"type": "progress", "value": "{{done}}"},
                    {"type": "progress"}])",
                scope);
  EXPECT_TRUE(card<IMCardCheckbox>(d, 0)->switchControl()->isOn());
  EXPECT_EQ(card<IMCardSegment>(d, 1)->segment()->selectedSegmentIndex(), 2);  // the text "2"
  EXPECT_EQ(card<IMCardTextInput>(d, 2)->textField()->text(), "hello");
  EXPECT_FLOAT_EQ(card<IMCardProgress>(d, 3)->progressView()->progress(), 0.25f);
  EXPECT_FLOAT_EQ(card<IMCardProgress>(d, 4)->progressView()->progress(), 0);

  // Values that are gone read as off, segment 0, empty text and an empty bar.
  for (const char* key : {"on", "index", "text", "done"}) scope.removeObjectForKey(key);
  d->digest();
  EXPECT_FALSE(card<IMCardCheckbox>(d, 0)->switchControl()->isOn());
  EXPECT_EQ(card<IMCardSegment>(d, 1)->segment()->selectedSegmentIndex(), 0);
  EXPECT_EQ(card<IMCardTextInput>(d, 2)->textField()->text(), "");
  EXPECT_FLOAT_EQ(card<IMCardProgress>(d, 3)->progressView()->progress(), 0);
}

TEST_F(SimpleCardsTest, TypingSurvivesRefreshesUntilEditingEnds) {
  NSAny scope = NSAny::dictionary({{"text", "old"}, {"on", 0}});
  auto d = page(R"([{"type": "text-input", "width": 200, "height": 30, "value": "{{text}}"},
                    {"type": "checkbox", "value": "{{on}}"}])",
                scope);
  auto field = card<IMCardTextInput>(d, 0)->textField();
  tap(field);
  field->typeText(" and new");
  tap(card<IMCardCheckbox>(d, 1)->switchControl());  // another card writes and digests
  EXPECT_EQ(scope["on"].boolValue(), true);
  EXPECT_EQ(field->text(), "old and new");
  field->resignFirstResponder();
  EXPECT_EQ(scope["text"].string(), "old and new");
}

TEST_F(SimpleCardsTest, LiteralTextsAreTranslatedOnceAndResultsShownAsTheyAre) {
  inkmoor_test::TempDir bundle;
  std::filesystem::create_directories(bundle / "en.lproj");
  std::ofstream(bundle / "en.lproj" / "Localizable.strings") << "\"Save\" = \"Sichern\";\n";
  NSBundle::setMainBundlePath(bundle.path().string());
  NSAny scope = NSAny::dictionary({{"name", "Save"}});
  auto d = page(R"([{"type": "button", "text": "Save"}, {"type": "button", "text": "{{name}}"},
                    {"type": "label", "text": "Save"}, {"type": "label", "text": "{{name}}"}])",
                scope);
  NSBundle::setMainBundlePath("");
  EXPECT_EQ(card<IMCardButton>(d, 0)->button()->titleForState(UIControlStateNormal), "Sichern");
  EXPECT_EQ(card<IMCardButton>(d, 1)->button()->titleForState(UIControlStateNormal), "Save");
  EXPECT_EQ(card<IMCardLabel>(d, 2)->label()->text(), "Sichern");
  EXPECT_EQ(card<IMCardLabel>(d, 3)->label()->text(), "Save");
  // A card is its text's size, and grows with a longer result.
  auto label = card<IMCardLabel>(d, 3);
  CGFloat before = label->bounds().size.width;
  scope.setObject("Save a copy", "name");
  d->digest();
  window_->layoutIfNeeded();
  EXPECT_GT(label->bounds().size.width, before);
  EXPECT_TRUE(CGSizeEqualToSize(label->bounds().size, label->label()->bounds().size));
}

TEST_F(SimpleCardsTest, APressedButtonShowsTheAccentThenFadesBack) {
  enum End { Release, DragOut, Cancel };
  auto red = [](const std::shared_ptr<UIColor>& c) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (c) c->getRed(&r, &g, &b, &a);
    return r;
  };
  for (End end : {Release, DragOut, Cancel}) {
    auto d = page(R"([{"type": "button", "text": "Go", "background-color": "#203040", "font-size": 30}])", NSAny());
    auto button = card<IMCardButton>(d);
    CGPoint p = centre(button);
    UITouchInjector in(window_);
    in.down(1, p, im_clock_now());
    im_run_loop_run_for(1.0);  // a long press
    EXPECT_EQ(IMDeck::colorToCSS(*button->backgroundColor()), "#c30c2b") << end;
    if (end == Release) in.up(1, p, im_clock_now());
    if (end == DragOut) in.move(1, {p.x + 500, p.y}, im_clock_now());
    if (end == Cancel) in.cancel(1, im_clock_now());
    im_run_loop_run_for(0.125);
    const double mid = red(button->backgroundColor());
    EXPECT_GT(mid, 0x20 / 255.0 + 0.1) << end;  // on its way from the accent's red
    EXPECT_LT(mid, 0xc3 / 255.0 - 0.1) << end;
    im_run_loop_run_for(0.15);
    EXPECT_EQ(IMDeck::colorToCSS(*button->backgroundColor()), "#203040") << end;
    if (end == DragOut) in.up(1, {p.x + 500, p.y}, im_clock_now());
    im_run_loop_drain();
  }
}

TEST_F(SimpleCardsTest, ACustomCardShowsTheScopesViewOrNothing) {
  auto view = UIView::make(CGRectMake(0, 0, 10, 10));
  NSAny scope = NSAny::dictionary({{"view", NSAny::object<UIView>(view)}, {"number", 3}});
  auto d = page(R"([{"type": "custom", "view": "{{view}}", "width": 80, "height": 40},
                    {"type": "custom", "view": "{{number}}"}, {"type": "custom", "view": "{{missing}}"},
                    {"type": "custom", "view": "literal"}])",
                scope);
  auto shown = card<IMCardCustom>(d, 0);
  EXPECT_EQ(shown->customView(), view);
  EXPECT_EQ(view->superview(), shown);
  EXPECT_TRUE(CGSizeEqualToSize(view->frame().size, CGSizeMake(80, 40)));  // it fills the card
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(card<IMCardCustom>(d, i)->customView()) << i;
    EXPECT_TRUE(card<IMCardCustom>(d, i)->subviews().empty()) << i;
  }
}

}  // namespace
