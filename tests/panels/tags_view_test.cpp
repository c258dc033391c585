// The tags view, typed through its text field and the field's delegate as a
// keyboard would: the edit filter, the delegate's messages, the operations,
// the delete button, scrolling, and the promise that button i always shows
// tag i whatever is typed in whatever script.
#include <gtest/gtest.h>

#include <random>

#include "panels/IMTagsView.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_unicode.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"

namespace {

// The field's text begins with this marker while it is being edited, so a backspace has something
// to delete even when nothing is typed. The marker counts towards the maximum tag length: a limit
// of 20 leaves room for 19 characters.
const std::string M = IMTagsView::kMarker;
using Tags = std::vector<std::string>;

// Writes each message into one list in order of arrival, so a test can check the order between
// different kinds of message as well as their texts.
class Recorder : public IMTagsViewDelegate {
 public:
  void tagWriteViewDidBeginEditingWithView(IMTagsView&) override { log.push_back("begin"); }
  void tagWriteViewDidEndEditingWithView(IMTagsView&) override { log.push_back("end"); }
  // The proposed text is logged before the answer is given, so a refused edit leaves its "should:"
  // entry too.
  bool tagWriteViewWithViewShouldChangeText(IMTagsView&, const std::string& t) override {
    log.push_back("should:" + t);
    return t.find("#") == std::string::npos;  // the host refuses a hash sign
  }
  void tagWriteViewWithViewDidChangeText(IMTagsView&, const std::string& t) override { log.push_back("did:" + t); }
  void tagWriteViewWithViewDidMakeTag(IMTagsView&, const std::string& t) override { log.push_back("make:" + t); }
  void tagWriteViewWithViewDidRemoveTag(IMTagsView&, const std::string& t) override { log.push_back("remove:" + t); }
  // Only the make and remove messages.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (auto& l : log) {
      // rfind with position 0 can match only at the start, which makes it a prefix test; a typed
      // text that contains "make:" further on is not picked up.
      if (l.rfind("make:", 0) == 0 || l.rfind("remove:", 0) == 0) out.push_back(l);
    }
    return out;
  }
  std::vector<std::string> log;
};

// Hosts one tags view in a key window, with a recorder as its delegate, and drives it through the
// real text field so that edits pass the view's own filter.
class TagsViewTest : public ::testing::Test {
 protected:
  // The clock and the application are installed before the window and the view are created. The
  // closing layout pass gives the view its geometry before the first edit.
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(20.0);
    im_clock_set(clock_);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    window_ = UIWindow::make(CGRectMake(0, 0, 320, 200));
    window_->makeKeyAndVisible();
    view_ = IMTagsView::initWithFrame(CGRectMake(10, 10, 240, 30));
    window_->addSubview(view_);
    recorder_ = std::make_shared<Recorder>();
    view_->setDelegate(recorder_);
    window_->layoutIfNeeded();
  }
  // Remaining blocks run while the application and the clock are still in place; only then are
  // both taken away.
  void TearDown() override {
    im_run_loop_drain();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }
  // Valid only once the view has its controls: a view made by initWithCoder returns null here
  // until it is awoken.
  UITextField& field() { return *view_->tagInputView(); }
  // The ASSERT leaves only this helper, so a test goes on after a failed begin() with the failure
  // recorded.
  void begin() { ASSERT_TRUE(field().becomeFirstResponder()); }
  // Runs a script: "+text" types, "<" is a backspace, "!text" pastes at
  // once, "\n" presses Return.
  void run(const std::vector<std::string>& script) {
    // Any step that is not a backspace, Return or paste is typed with its first character dropped,
    // so the "+" is required. The buttons are compared with the tags after each step, which pins a
    // mismatch to the step that caused it.
    for (const auto& step : script) {
      if (step == "<") {
        field().deleteBackward();
      } else if (step == "\n") {
        field().pressReturn();
      } else if (step[0] == '!') {
        field().insertText(step.substr(1));
      } else {
        field().typeText(step.substr(1));
      }
      expectButtonsShowTags();
      // A step ending in a space may finish a tag, and Return ends editing. Neither is an ordinary
      // edit, so the width prediction is not checked after them.
      if (step.back() != ' ' && step != "\n") expectPredictedInputWidth();
    }
  }
  // What an ordinary edit predicts for the input box is what the next
  // layout pass measures in the field.
  void expectPredictedInputWidth() {
    // Must be read before the layout pass below, which sets the width anew; read afterwards, the
    // check would compare a value with itself.
    CGFloat predicted = view_->inputBaseView()->frame().size.width;
    view_->setNeedsLayout();
    view_->layoutIfNeeded();
    EXPECT_EQ(predicted, view_->inputBaseView()->frame().size.width) << field().text();
  }
  void expectButtonsShowTags() {
    Tags tags = view_->tags();
    const auto& buttons = view_->tagViews();
    // Ends the helper on a count mismatch, since the loop indexes the buttons by the number of
    // tags.
    ASSERT_EQ(buttons.size(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(buttons[i]->titleForState(UIControlStateNormal), tags[i]);
      // The button's tag number is its index in the list, and the delete button takes over that
      // number, so a stale one would point at the wrong tag.
      EXPECT_EQ(buttons[i]->tag(), static_cast<long>(i));
      EXPECT_EQ(buttons[i]->superview(), view_->scrollView());
    }
  }
  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<IMTagsView> view_;
  std::shared_ptr<Recorder> recorder_;
};

TEST_F(TagsViewTest, TheEditFilterTypedThroughTheField) {
  // Each of these is two code points but one composed character: a thumb with a skin tone, and an
  // e with a combining accent. With a limit of 3 they fill the field together with the marker, so
  // a following "x" is refused.
  const std::string thumbs = "\U0001F44D\U0001F3FD", eAcute = "e\u0301";
  struct Case {
    const char* what;
    bool singleSpace;
    int64_t maxLength;
    std::vector<std::string> script;
    Tags tags;
    std::string field;
    std::vector<std::string> changes;
  } cases[] = {
      {"the marker appears when editing begins", false, 20, {}, {}, M, {}},
      {"two backspaces remove the last tag, a third only arms", false, 20,
       {"+a ", "+b ", "<", "<", "<"}, {"a"}, M, {"make:a", "make:b", "remove:b"}},
      {"with single spaces two spaces end the tag", true, 20,
       {"+big", "+ ", "+cat", "+ ", "+ "}, {"big cat"}, M, {"make:big cat"}},
      {"a single space stays in the field until the second", true, 20,
       {"+big", "+ ", "+cat"}, {}, M + "big cat", {}},
      {"without single spaces a space ends the tag", false, 20, {"+big", "+ "}, {"big"}, M, {"make:big"}},
      {"19 characters follow the marker, the 20th is refused", false, 20,
       {"+abcdefghijklmnopqrst"}, {}, M + "abcdefghijklmnopqrs", {}},
      {"a paste that does not fit is refused whole", false, 20,
       {"+abcdefghijklmnop", "!vwxyz"}, {}, M + "abcdefghijklmnop", {}},
      {"a paste that fits goes in whole", false, 20,
       {"+abcdefghijklmn", "!vwxyz"}, {}, M + "abcdefghijklmnvwxyz", {}},
      {"an emoji and e with a combining accent count one each", false, 3,
       {"+" + thumbs, "+" + eAcute, "+x"}, {}, M + thumbs + eAcute, {}},
      {"a backspace deletes the whole accented e", false, 3,
       {"+" + thumbs + eAcute, "<"}, {}, M + thumbs, {}},
      {"a backspace deletes the whole emoji", false, 3, {"+" + thumbs + eAcute, "<", "<"}, {}, M, {}},
      {"precomposed and decomposed are one tag", false, 20,
       {"+caf\u00e9 ", "+cafe\u0301 "}, {"caf\u00e9"}, M, {"make:caf\u00e9"}},
      {"the host refuses an edit", false, 20, {"+a#b"}, {}, M + "ab", {}},
      {"a finishing space on the marker alone makes nothing", false, 20, {"+ ", "+ "}, {}, M, {}},
      {"a lone typed character deletes to the marker", false, 20, {"<"}, {}, M, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->clear();
    // Ending the edit and emptying the field makes the next begin() a true start of editing, which
    // is what puts the marker in.
    field().resignFirstResponder();
    field().setText("");
    // The setup is chosen by words in the case's description, so rewording that description would
    // change what the case tests.
    if (std::string(c.what).find("lone typed") != std::string::npos) {
      begin();
      view_->setTextToInputSlotWithText("q");
    } else {
      begin();
    }
    // Cleared after the setup, so that messages from clearing the view and beginning to edit do
    // not count towards the case.
    recorder_->log.clear();
    view_->setAllowToUseSingleSpace(c.singleSpace);
    view_->setMaxTagLength(c.maxLength);
    run(c.script);
    EXPECT_EQ(view_->tags(), c.tags);
    EXPECT_EQ(field().text(), c.field);
    EXPECT_EQ(recorder_->changes(), c.changes);
  }
}

TEST_F(TagsViewTest, TheDelegateHearsAScriptedEditInOrder) {
  begin();
  // The first backspace on the bare marker proposes an empty text and only arms the removal; the
  // second proposes it again and removes "ab".
  run({"+ab", "+ ", "<", "<", "\n"});
  // A "did:" message carries the text from before the edit: typing "a" reports the marker alone,
  // and "b" reports the marker and "a". The space that finishes the tag sends neither "should:"
  // nor "did:", only "make:".
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{
                                "begin",
                                "should:" + M + "a", "did:" + M,
                                "should:" + M + "ab", "did:" + M + "a",
                                "make:ab",
                                "should:", "should:", "remove:ab",
                                "end",
                            }));
  EXPECT_EQ(field().text(), "");
  EXPECT_FALSE(field().isFirstResponder());
}

TEST_F(TagsViewTest, OperationsTrimDropAndRemoveSilentlyWhereTheySay) {
  view_->addTagToLast("  ruby\t", false);
  // Each of these is empty once white space and the marker are trimmed, so none makes a tag or a
  // message.
  for (const std::string& empty : Tags{"", " ", M, "\t" + M + "\n"}) view_->addTagToLast(empty, false);
  EXPECT_EQ(view_->tags(), Tags{"ruby"});
  EXPECT_EQ(recorder_->log, std::vector<std::string>{"make:ruby"});

  recorder_->log.clear();
  view_->setAllowDuplication(true);
  view_->clear();
  // addTags drops repeats even while duplication is allowed, whereas addTagToLast, used below,
  // does append a second "a".
  view_->addTags({"a", "a", "b"});
  EXPECT_EQ(view_->tags(), (Tags{"a", "b"}));
  view_->clear();
  view_->addTagToLast("a", false);
  view_->addTagToLast("x", false);
  view_->addTagToLast("a", false);
  // removeTags takes out each equal tag, so "a", "x", "a" leaves only "x".
  view_->removeTags({"a"});
  EXPECT_EQ(view_->tags(), Tags{"x"});
  expectButtonsShowTags();

  view_->clear();
  view_->addTags({"a", "b"});
  view_->addTagToLast("a", false);
  window_->layoutIfNeeded();
  recorder_->log.clear();
  // removeTag takes out one tag, the last that is equal: "a", "b", "a" becomes "a", "b" and not
  // "b", "a". The absent text changes nothing and sends no message.
  view_->removeTag("a", false);
  view_->removeTag("absent", false);
  EXPECT_EQ(view_->tags(), (Tags{"a", "b"}));
  EXPECT_EQ(recorder_->log, std::vector<std::string>{"remove:a"});
  expectButtonsShowTags();
  // Without animation the tags close up at once; the input box follows at
  // the layout pass that was asked for.
  CGRect b = view_->tagViews()[1]->frame();
  EXPECT_EQ(b.origin.x, CGRectGetMaxX(view_->tagViews()[0]->frame()) + 4);
  EXPECT_GT(view_->inputBaseView()->frame().origin.x, CGRectGetMaxX(b) + 4);
  im_run_loop_drain();
  EXPECT_EQ(view_->inputBaseView()->frame().origin.x, CGRectGetMaxX(b) + 4);
  // Removing is by canonical equality, and reports the text given.
  view_->addTags({"\u00e9t\u00e9"});
  view_->removeTag("e\u0301te\u0301", false);
  EXPECT_EQ(view_->tags(), (Tags{"a", "b"}));
}

TEST_F(TagsViewTest, ReturnMakesTheTagAndDismissesTheKeyboard) {
  begin();
  run({"+ink", "\n"});
  EXPECT_EQ(view_->tags(), Tags{"ink"});
  EXPECT_FALSE(field().isFirstResponder());
  EXPECT_EQ(field().text(), "");  // editing ended with the marker only
  begin();
  EXPECT_EQ(field().text(), M);
  // Return on the marker alone makes no tag but still dismisses the keyboard.
  run({"\n"});
  EXPECT_EQ(view_->tags(), Tags{"ink"});
  EXPECT_FALSE(field().isFirstResponder());
  view_->setFocusOnAddTag(true);
  EXPECT_TRUE(field().isFirstResponder());
  view_->setFocusOnAddTag(false);
  EXPECT_FALSE(field().isFirstResponder());
}

TEST_F(TagsViewTest, TheDeleteButtonShowsMovesHidesAndDeletesOverTime) {
  view_->addTags({"one", "two", "three"});
  window_->layoutIfNeeded();
  auto& del = *view_->deleteButton();
  // Sends the control event straight to the button, so no touch or hit testing is involved and a
  // tag outside the visible part can be tapped too.
  auto tapTag = [&](size_t i) { view_->tagViews()[i]->sendActionsForControlEvents(UIControlEventTouchUpInside); };
  tapTag(1);
  ASSERT_FALSE(del.isHidden());
  EXPECT_EQ(del.tag(), 1);
  EXPECT_EQ(del.superview(), view_->scrollView());
  CGRect tag = view_->tagViews()[1]->frame();
  // The button's centre lies 0.2 * 17 = 3.4 points left of the tag's right edge and as far below
  // its top.
  EXPECT_NEAR(del.center().x, CGRectGetMaxX(tag) - 0.2 * 17, 1e-9);
  EXPECT_NEAR(del.center().y, CGRectGetMinY(tag) + 0.2 * 17, 1e-9);
  // A second tap on the same tag hides the button and takes it out of the scroll view; a tap on
  // another tag moves it there instead.
  tapTag(1);
  EXPECT_TRUE(del.isHidden());
  EXPECT_EQ(del.superview(), nullptr);
  tapTag(0);
  tapTag(2);
  EXPECT_FALSE(del.isHidden());
  EXPECT_EQ(del.tag(), 2);

  CGFloat boxBefore = view_->inputBaseView()->frame().origin.x;
  del.sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(view_->tags(), (Tags{"one", "two"}));
  EXPECT_TRUE(del.isHidden());
  EXPECT_EQ(recorder_->changes(), std::vector<std::string>{"remove:three"});
  // The input box follows when the 0.25 s animation has ended.
  im_run_loop_drain();
  EXPECT_EQ(view_->inputBaseView()->frame().origin.x, boxBefore);
  clock_->advance(0.24);
  im_run_loop_drain();
  EXPECT_EQ(view_->inputBaseView()->frame().origin.x, boxBefore);
  clock_->advance(0.02);
  im_run_loop_drain();
  CGRect two = view_->tagViews()[1]->frame();
  EXPECT_EQ(view_->inputBaseView()->frame().origin.x, CGRectGetMaxX(two) + 4);
}

// The button remembers its tag by index alone, so a change that could shift or replace the tag
// under it has to hide it.
TEST_F(TagsViewTest, TheDeleteButtonNeverOutlivesItsTag) {
  auto& del = *view_->deleteButton();
  auto showOn = [&](size_t i) {
    // The buttons need their frames before a tap places the delete button on one of them.
    window_->layoutIfNeeded();
    view_->tagViews()[i]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_FALSE(del.isHidden());
  };
  // The button is shown on "b", index 1. Removing "a" would move "b" to index 0, so the button is
  // hidden; removing "c" or appending "d" leaves index 1 as it was, so it stays.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool hidden;
  } cases[] = {
      {"clear", [&] { view_->clear(); }, true},
      {"addTags", [&] { view_->addTags({"d"}); }, true},
      {"removeTags", [&] { view_->removeTags({"a"}); }, true},
      {"removing an earlier tag", [&] { view_->removeTag("a", false); }, true},
      {"removing a later tag", [&] { view_->removeTag("c", false); }, false},
      {"making a tag", [&] { view_->addTagToLast("d", false); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->clear();
    view_->addTags({"a", "b", "c"});
    showOn(1);
    c.change();
    EXPECT_EQ(del.isHidden(), c.hidden);
    if (!c.hidden) {
      EXPECT_EQ(view_->tags()[1], "b");
    }
  }
  // A delete button whose tag went past the end does nothing.
  view_->clear();
  view_->addTags({"a"});
  del.setTag(3);
  del.sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(view_->tags(), Tags{"a"});
}

TEST_F(TagsViewTest, WideTagsScrollTheInputBox40PointsInside) {
  view_->addTags({"watercolour", "charcoal", "gouache", "ink wash", "pastel"});
  window_->layoutIfNeeded();
  auto scroll = view_->scrollView();
  CGRect box = view_->inputBaseView()->frame();
  // Without a box beyond the visible width there would be nothing to scroll, and the offsets below
  // would prove nothing.
  ASSERT_GT(CGRectGetMaxX(box), scroll->bounds().size.width);
  // Offset plus width is the right edge of the visible part, 40 points past the box. The content
  // ends only 20 points past it, so the offset reaches 20 points beyond the content.
  EXPECT_EQ(scroll->contentOffset().x + scroll->bounds().size.width - CGRectGetMaxX(box), 40);
  EXPECT_EQ(scroll->contentSize().width, CGRectGetMaxX(box) + 20);
  // Typing that widens the box scrolls at once.
  begin();
  run({"+abcdefghij"});
  // The earlier copy of the frame is out of date once typing has widened the box.
  box = view_->inputBaseView()->frame();
  EXPECT_EQ(scroll->contentOffset().x + scroll->bounds().size.width - CGRectGetMaxX(box), 40);
}

TEST_F(TagsViewTest, TagsInManyScriptsKeepTheirCharacters) {
  struct Text {
    const char* script;
    std::string text;
    std::string equivalent;  // canonically equal, spelled otherwise ("" if none)
  } texts[] = {
      {"Latin, precomposed", "\u00e9t\u00e9", "e\u0301te\u0301"},
      {"Vietnamese, stacked marks", "vi\u1ec7t", "vie\u0323\u0302t"},
      {"Hangul", "\ud55c\uae00", "\u1112\u1161\u11ab\u1100\u1173\u11af"},
      {"Devanagari", "\u0939\u093f\u0928\u094d\u0926\u0940", ""},
      {"Thai", "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", ""},
      {"Arabic with vowel marks", "\u0643\u064e\u062a\u064e\u0628\u064e", ""},
      {"CJK", "\u6f22\u5b57", ""},
      {"emoji family and flag", "\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7", ""},
  };
  begin();
  for (const auto& t : texts) {
    SCOPED_TRACE(t.script);
    // Counts composed characters, not bytes or code points. typeText must report the same number,
    // and that many backspaces must lead back to the marker; one that split a character would
    // leave a rest.
    size_t characters = ns_composed_character_count(t.text);
    EXPECT_EQ(field().typeText(t.text), characters);
    for (size_t i = 0; i < characters; ++i) field().deleteBackward();
    EXPECT_EQ(field().text(), M);
    field().typeText(t.text + " ");
    // Compared byte for byte, so the tag must keep the spelling it was typed in and not a
    // normalised one.
    EXPECT_EQ(view_->tags().back(), t.text);
    if (!t.equivalent.empty()) {
      size_t before = view_->tags().size();
      // The other spelling counts as a duplicate, so finishing it adds no tag.
      field().typeText(t.equivalent + " ");
      EXPECT_EQ(view_->tags().size(), before);
    }
    expectButtonsShowTags();
  }
}

TEST_F(TagsViewTest, RandomEditsKeepButtonsAndTagsTogether) {
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "e\u0301", "\u00e9", "\U0001F44D", "\U0001F44D\U0001F3FD", "\u0915\u094D\u0937",
      "\ud55c", "\u05e9\u05c1", "\n", "<", "<", "tap", "remove", "!ab c"};
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  begin();
  for (int round = 0; round < 600; ++round) {
    // The two periods differ, so the 600 rounds pass through the four combinations of the
    // settings; rounds 150 to 199, for example, have both off.
    view_->setAllowToUseSingleSpace(round % 200 < 100);
    view_->setAllowDuplication(round % 300 < 150);
    const std::string& p = pieces[random() % pieces.size()];
    if (p == "<") {
      field().deleteBackward();
    } else if (p == "\n") {
      field().pressReturn();
      // Return ended the editing, so it is begun again for the rounds that follow.
      begin();
    } else if (p == "tap" && !view_->tagViews().empty()) {
      view_->tagViews()[random() % view_->tagViews().size()]->sendActionsForControlEvents(
          UIControlEventTouchUpInside);
      // Half the time the delete button is pressed as well, even if the tap has just hidden it.
      if (random() % 2) view_->deleteButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else if (p == "remove" && !view_->tags().empty()) {
      view_->removeTag(view_->tags()[random() % view_->tags().size()], random() % 2);
    } else if (p[0] == '!') {
      // A paste goes in whole or not at all, here with a space in its middle.
      field().insertText(p.substr(1));
    } else if (p != "tap" && p != "remove") {
      field().typeText(p);
    }
    expectButtonsShowTags();
    if (!view_->deleteButton()->isHidden()) {
      EXPECT_LT(static_cast<size_t>(view_->deleteButton()->tag()), view_->tags().size());
    }
    EXPECT_LE(static_cast<int64_t>(ns_composed_character_count(field().text())), view_->maxTagLength());
    if (round % 50 == 0) {
      // 0.3 s is longer than the 0.25 s removal animation, so pending ones finish here. In the
      // rounds between, edits meet animations that are still under way.
      clock_->advance(0.3);
      im_run_loop_drain();
    }
  }
}

TEST_F(TagsViewTest, AViewFromAnInterfaceFileGetsItsControlsWhenAwoken) {
  auto view = IMTagsView::initWithCoder(CGRectMake(0, 0, 200, 30));
  window_->addSubview(view);
  auto white = UIColor::whiteColor();
  // The colour, the focus and the tag are given before any control exists. The view has to
  // remember them and apply them in awakeFromNib, which creates the field and the buttons.
  view->setInputTextColor(white);
  view->setFocusOnAddTag(true);
  view->addTags({"kept"});
  EXPECT_EQ(view->tagInputView(), nullptr);
  EXPECT_TRUE(view->tagViews().empty());
  view->awakeFromNib();
  ASSERT_NE(view->tagInputView(), nullptr);
  EXPECT_EQ(view->tagInputView()->textColor(), white);
  EXPECT_TRUE(view->tagInputView()->isFirstResponder());
  EXPECT_EQ(view->tagViews().size(), 1u);
  EXPECT_EQ(view->tagViews()[0]->titleForState(UIControlStateNormal), "kept");
}

}  // namespace
