/*
 * Gives each card page test a fresh window, virtual clock, application object and theme, and takes
 * them away afterwards. SetUp leaves the work to setUpProfile, which also points the global
 * IMPanelHost hooks at this window and at the layouts directory; TearDown has to clear those
 * hooks. A test gets a laid out deck from deck(), searches its view tree for cards and taps them
 * through injected touches, with the run loop drained after each tap. The probe card shows what
 * the deck evaluates for it and sends changes back the same way.
 */
#pragma once
// Shared set-up of the card page tests: a window of the chosen device
// profile on a virtual clock, a theme, layouts read from
// tests/panels/layouts/ (every fetch counted), scripted taps, and two card
// types of the tests' own: "probe" shows its "value" and keeps the keys it
// was built with; "probe-button" answers a "tap" through an inner button.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "panels/IMCard.h"
#include "panels/IMDeck.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDeviceProfile.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"
#include "util/json_get.h"

namespace deck_test {

inline std::filesystem::path layoutsDir() {
  return std::filesystem::path(INKMOOR_SOURCE_DIR) / "tests" / "panels" / "layouts";
}

class ProbeCard : public IMCard {
 public:
  std::string cardType() const override { return "probe"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override {
    IMCard::initWithJson(node, deck);
    node_ = node;
    value_ = json_get_string(node, "value", "");
    // A literal value cannot change, so the card is bound to the deck just for an expression. The
    // update() below gives the first value in either case.
    if (IMDeck::isExpression(value_)) deck->bindCard(std::static_pointer_cast<IMCard>(sharedView()));
    update();
  }
  void update() override {
    IMCard::update();
    // Without a deck the last value shown is kept.
    if (auto d = deck()) shown_ = d->evaluate(value_);
  }
  void dumpInto(NSAny& entry) const override {
    for (const char* key : {"font-size", "color"}) {
      if (!node_[key].isNil()) entry.setObject(node_[key], key);
    }
    // A card with no value gets no entry, while a value that evaluates to nil is written as null,
    // so a dump tells the two apart.
    if (!value_.empty()) entry.setObject(shown_.isNil() ? NSAny::null() : NSAny(shown_.stringValue()), "value");
  }
  const NSAny& shown() const { return shown_; }
  // What a user's change does: write the new value back through the deck.
  void userChanged(const NSAny& value) {
    // value_ is the text from the layout, not the evaluated result, so the deck is told which
    // expression to write to. shown_ is left alone here and changes when update() next runs.
    if (auto d = deck()) d->update(value_, value);
  }

 private:
  NSAny node_;
  std::string value_;
  NSAny shown_;
};

class ProbeButtonCard : public IMCard {
 public:
  std::string cardType() const override { return "probe-button"; }
  void initWithJson(const NSAny& node, const std::shared_ptr<IMDeck>& deck) override {
    IMCard::initWithJson(node, deck);
    button_ = UIButton::buttonWithType(UIButtonTypeCustom);
    addSubview(button_);
    setOptions(button_, {.hStretch = true, .vStretch = true});
  }
  std::shared_ptr<UIControl> tapControl() const override { return button_; }

 private:
  std::shared_ptr<UIButton> button_;
};

class DeckTest : public ::testing::Test {
 protected:
  void SetUp() override { setUpProfile(UIDeviceProfile::padPro()); }

  // May be called again within a test to change the device: the clock, application, window and
  // host are replaced, while fetches_ keeps its counts.
  void setUpProfile(const UIDeviceProfile& profile) {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(100.0);
    im_clock_set(clock_);
    UIDeviceProfile::setCurrent(profile);
    UIApplication::setSharedApplication(std::make_shared<UIApplication>());
    UIView::setAnimationsCompleteImmediately(true);
    theme();
    window_ = UIWindow::make();
    window_->makeKeyAndVisible();
    host_ = UIView::make(window_->bounds());
    window_->addSubview(host_);
    // Holds the window by value, which keeps it alive until the hook is cleared. The subview is
    // looked up at each call, so the hook follows a test that swaps the window's contents.
    IMPanelHost::popoverParentView() = [w = window_]() { return w->subviews().front(); };
    IMPanelHost::resourceJson() = [this](const std::string& name) {
      fetches_[name]++;
      return json_load_file((layoutsDir() / name).string());
    };
  }

  void TearDown() override {
    // Pending work runs first, while the window, hooks and clock it may use are still in place.
    im_run_loop_drain();
    window_->setRootViewController(nullptr);
    IMPanelHost::popoverParentView() = nullptr;
    // This hook captures the fixture itself and would dangle once the test object is destroyed.
    IMPanelHost::resourceJson() = nullptr;
    UIView::setAnimationsCompleteImmediately(false);
    UIDeviceProfile::reset();
    UIApplication::setSharedApplication(nullptr);
    im_clock_set(nullptr);
  }

  static void theme() {
    auto set = [](uint32_t rgb, std::initializer_list<const char*> keys) {
      for (auto* k : keys) IMStyle::setColor(color_from_rgb_hex(rgb), k);
    };
    set(0xc30c2b, {kIMStyleAccent, kIMStyleSelection});
    set(0x161616, {kIMStyleBodyBg, kIMStyleNavbarBg, "$badge-border"});
    set(0xe0e0e0, {kIMStyleTextColor, kIMStyleBtnDefaultColor, kIMStyleNavbarText, kIMStyleNavbarTint});
    set(0x3a3a3a, {kIMStyleBtnDefaultBg});
    set(0xffffff, {kIMStyleBtnAccentColor});
    IMStyle::applyGlobalAppearances();
  }

  // A deck for a fixture layout in the host view, laid out.
  std::shared_ptr<IMDeck> deck(const std::string& layout, NSAny scope = NSAny()) {
    auto d = IMDeck::initWithLayout(layout, scope, host_);
    registerProbes(d);
    d->updateLayout();
    window_->layoutIfNeeded();
    return d;
  }

  static void registerProbes(const std::shared_ptr<IMDeck>& d) {
    d->registerClass(IMDeck::cardClass<ProbeCard>(), "probe");
    d->registerClass(IMDeck::cardClass<ProbeButtonCard>(), "probe-button");
  }

  // The first card (depth first) whose dump "value" or background matches.
  static std::shared_ptr<IMCard> find(const std::shared_ptr<IMCard>& root,
                                      const std::function<bool(const IMCard&)>& match) {
    if (match(*root)) return root;
    // Subviews that are not cards are skipped along with everything below them, so a card inside a
    // plain view is not found.
    for (auto& sub : root->subviews()) {
      auto card = std::dynamic_pointer_cast<IMCard>(sub);
      if (auto hit = card ? find(card, match) : nullptr) return hit;
    }
    return nullptr;
  }
  // Compares CSS text, so css must be spelled as colorToCSS writes it, for example "#161616".
  static std::shared_ptr<IMCard> cardWithBackground(const std::shared_ptr<IMCard>& root, const std::string& css) {
    return find(root, [&](const IMCard& c) {
      return c.backgroundColor() && IMDeck::colorToCSS(*c.backgroundColor()) == css;
    });
  }

  CGPoint centre(const std::shared_ptr<UIView>& v) const {
    // A null target view means window coordinates, which the touch injector in tapAt works in.
    CGRect r = v->convertRectToView(v->bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
  }
  void tapAt(CGPoint p) {
    UITouchInjector in(window_);
    in.down(1, p, im_clock_now());
    in.up(1, p, im_clock_now() + 0.05);
    im_run_loop_drain();
  }
  void tap(const std::shared_ptr<UIView>& v) { tapAt(centre(v)); }
  // A tap in the window's bottom left corner, away from every card.
  void tapOutside() { tapAt({4, window_->bounds().size.height - 4}); }

  std::shared_ptr<ImVirtualClock> clock_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<UIView> host_;
  std::map<std::string, int> fetches_;
};

}  // namespace deck_test
