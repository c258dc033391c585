// The session list against the fake community service: which listed
// sessions join and which are refused, what a reply of each shape shows,
// saved session files in their own section, one poll timer however often
// the list appears, pictures loaded only from addresses that exist, and a
// picture of the list with both sections.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <string>
#include <vector>

#include "live/SkDocument.h"
#include "live/SkDocumentViewController.h"
#include "live/SkSavedSessionCell.h"
#include "live/SkSessionCell.h"
#include "live/SkSessionsController.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_json.h"
#include "platform/foundation/ns_paths.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIViewRenderer.h"
#include "sk/sk_net.h"
#include "sk/sk_state.h"
#include "tests/live/sk_document_screen_fixture.h"
#include "tests/support/solid_png.h"

namespace {

NSAny json(const std::string& text) { return NSJSONSerialization::JSONObjectWithData(NSAny::data(text.data(), text.size())); }

class SessionListTest : public DocumentScreenTest {
 protected:
  void SetUp() override {
    DocumentScreenTest::SetUp();
    cache_ = std::make_shared<ImageDownloadCache>((home_.path() / "images").string());
    ImageDownloadCache::setShared(cache_);
    const auto png = inkmoor_test::solidPng(160, 120, 0xe8a33d);
    fake_.reply("/thumbs/1.png", 200, std::string(png.begin(), png.end()), "image/png");
    const auto avatar = inkmoor_test::solidPng(40, 40, 0x3a7bd5);
    fake_.reply("/av/1.png", 200, std::string(avatar.begin(), avatar.end()), "image/png");
    window_->setFrame(CGRectMake(0, 0, 640, 520));
  }
  void TearDown() override {
    list_.reset();
    DocumentScreenTest::TearDown();
    ImageDownloadCache::setShared(nullptr);
  }
  // The list in a navigation controller filling the window, shown.
  void show() {
    list_ = SkSessionsController::make();
    nav_ = UINavigationController::make(list_);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
  }
  // Shows the list with `body` as the list reply (nothing: the connection
  // is cut) and waits for it to be taken.
  void showWithReply(const std::optional<std::string>& body) {
    if (body)
      fake_.reply("/api/v2/sk/list", 200, *body);
    else
      fake_.cutConnection("/api/v2/sk/list");
    show();
    ASSERT_TRUE(fake_.waitForRequests("/api/v2/sk/list", 1));
    pump([] { return false; }, 0.3);
  }
  std::shared_ptr<UIViewController> top() const { return nav_->topViewController(); }
  void select(long item, long section) {
    list_->didSelectItemAtIndexPath(*list_->collectionView(), NSIndexPath::indexPathForItem(item, section));
  }

  std::shared_ptr<ImageDownloadCache> cache_;
  std::shared_ptr<SkSessionsController> list_;
};

TEST_F(SessionListTest, RepliesOfEveryShape) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    std::vector<std::string> nicknames;
  };
  const Case cases[] = {
      {"objects kept in order, others skipped",
       R"({"items": [{"nickname": "ada"}, "text", 3, null, [1], {"nickname": "bo"}], "extra": 1})",
       {"ada", "bo"}},
      {"empty items", R"({"items": []})", {}},
      {"no items", R"({"sessions": [{"nickname": "ada"}]})", {}},
      {"items not an array", R"({"items": {"nickname": "ada"}})", {}},
      {"not an object", R"([{"nickname": "ada"}])", {}},
      {"no reply", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clearScripts();
    showWithReply(c.body);
    std::vector<std::string> names;
    for (const auto& s : list_->sessions()) names.push_back(s->nickname);
    EXPECT_EQ(names, c.nicknames);
    EXPECT_EQ(list_->collectionView()->numberOfSections(), 1);
    EXPECT_EQ(list_->collectionView()->numberOfItemsInSection(0), static_cast<long>(c.nicknames.size()));
    EXPECT_EQ(list_->noSessionsLabel()->isHidden(), !c.nicknames.empty());
    EXPECT_TRUE(list_->noSessionsLabel()->superview() != nullptr);
  }
}

TEST_F(SessionListTest, SessionFieldsTakeOnlyValuesOfTheirType) {
  const NSAny object = json(
      R"({"avatar": 5, "ip": "10.0.0.2", "nickname": "ada", "port": "8089", "protocol": -3,
          "room_key": "r-1", "thumbnail": ["x"], "count": 2.5})");
  auto s = SkSession::fromJson(object);
  EXPECT_EQ(s->avatar, "");
  EXPECT_EQ(s->ipAddress, "10.0.0.2");
  EXPECT_EQ(s->port, 0);
  EXPECT_EQ(s->protocolVersion, 0u);
  EXPECT_EQ(s->roomKey, "r-1");
  EXPECT_EQ(s->thumbnail, "");
  EXPECT_EQ(s->userCount, 0);
  auto t = SkSession::fromJson(json(R"({"port": 8089, "protocol": 18446744073709551615, "count": 3})"));
  EXPECT_EQ(t->port, 8089);
  EXPECT_EQ(t->protocolVersion, 18446744073709551615u);
  EXPECT_EQ(t->userCount, 3);
}

// Which listed sessions are joined: the protocol decides; a join pushes a
// drawing screen with the session's key, address and port.
TEST_F(SessionListTest, TheProtocolDecidesWhoJoins) {
  const uint16_t nobody = inkmoor_test::freeLoopbackPort();
  const std::string port = std::to_string(nobody);
  showWithReply(R"({"items": [
      {"room_key": "same", "ip": "127.0.0.1", "port": )" + port + R"(, "protocol": 20190722},
      {"room_key": "newer", "ip": "127.0.0.1", "port": )" + port + R"(, "protocol": 20190723},
      {"room_key": "none", "ip": "127.0.0.1", "port": )" + port + R"(},
      {"room_key": "negative", "ip": "127.0.0.1", "port": )" + port + R"(, "protocol": -1}]})");
  ASSERT_EQ(list_->sessions().size(), 4u);
  struct Case {
    long item;
    const char* key;
    bool joins;
  };
  const Case cases[] = {{0, "same", true}, {1, "newer", false}, {2, "none", true}, {3, "negative", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    select(c.item, 0);
    auto screen = std::dynamic_pointer_cast<SkDocumentViewController>(top());
    if (!c.joins) {
      EXPECT_FALSE(screen);
      auto alert = std::dynamic_pointer_cast<UIAlertController>(presented());
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title(), "Incompatible protocol");
      alert->dismissViewControllerAnimated(false);
      continue;
    }
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->sessionRoomKey().value_or(""), c.key);
    EXPECT_EQ(screen->sessionIp().value_or(""), "127.0.0.1");
    EXPECT_EQ(screen->sessionPort().value_or(0), nobody);
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    std::weak_ptr<SkDocumentViewController> gone = screen;
    screen.reset();
    if (auto shown = presented()) shown->dismissViewControllerAnimated(false);
    nav_->popViewControllerAnimated(false);
    pump([&] { return gone.expired(); }, 2);
    EXPECT_TRUE(gone.expired());
  }
}

// The add button hosts: the pushed screen's server runs and the session is
// announced to the service with its address, port and protocol.
TEST_F(SessionListTest, TheAddButtonHostsAndAnnounces) {
  SkDocumentViewController::setDefaultHostingPort(0);
  showWithReply(R"({"items": []})");
  const auto& items = list_->navigationItem().rightBarButtonItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->systemItem(), UIBarButtonSystemItemAdd);
  EXPECT_EQ(items[1]->systemItem(), UIBarButtonSystemItemRefresh);
  items[0]->performAction();
  auto screen = std::dynamic_pointer_cast<SkDocumentViewController>(top());
  SkDocumentViewController::setDefaultHostingPort(SkDocument::kSessionPort);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->sessionRoomKey());
  EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
  ASSERT_TRUE(pump([&] { return screen->document() && screen->document()->state()->net; }));
  // The announcement waits for the canvas thumbnail, read back by the engine.
  ASSERT_TRUE(pump([&] {
    sk_state_update(screen->document()->state());
    return !fake_.requestsTo("/api/v2/sk/new").empty();
  }, 20));
  const auto announced = fake_.requestsTo("/api/v2/sk/new")[0].fields;
  EXPECT_EQ(announced.at("port"), std::to_string(screen->document()->state()->net->port));
  EXPECT_EQ(announced.at("protocol"), "20190722");
  EXPECT_FALSE(presented());  // hosting shows no sheet
}

// One saved session file: two sections, the file in section 0 shown by its
// path; a tap on the live session in section 1 joins it, a tap on the file
// does nothing.
TEST_F(SessionListTest, SavedSessionsComeFirstInTheirOwnSection) {
  const std::string docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0];
  const std::string saved = docs + "/kept.inkmoorSession";
  for (const std::string& name : {saved, docs + "/notes.txt", docs + "/.hidden.inkmoorSession"})
    std::ofstream(name) << "x";
  showWithReply(R"({"items": [{"nickname": "ada", "room_key": "k", "ip": "127.0.0.1", "port": )" +
                std::to_string(inkmoor_test::freeLoopbackPort()) + "}]}");
  auto grid = list_->collectionView();
  ASSERT_EQ(grid->numberOfSections(), 2);
  EXPECT_EQ(grid->numberOfItemsInSection(0), 1);
  EXPECT_EQ(grid->numberOfItemsInSection(1), 1);
  window_->layoutIfNeeded();
  auto file = std::dynamic_pointer_cast<SkSavedSessionCell>(grid->cellForItemAtIndexPath({0, 0}));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->label()->text(), saved);
  auto live = std::dynamic_pointer_cast<SkSessionCell>(grid->cellForItemAtIndexPath({1, 0}));
  ASSERT_TRUE(live);
  UITouchInjector touch(window_);
  auto tap = [&](const std::shared_ptr<UIView>& cell) {
    const CGPoint p = cell->convertPointToView(CGPointMake(20, 20), nullptr);
    touch.down(1, p, 1.0);
    touch.up(1, p, 1.05);
  };
  tap(file);
  EXPECT_EQ(top(), list_);
  tap(live);
  auto screen = std::dynamic_pointer_cast<SkDocumentViewController>(top());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->sessionRoomKey().value_or(""), "k");
}

// However often the list appears, one timer polls, every 30 seconds;
// none once it has gone.
TEST_F(SessionListTest, ASecondAppearanceLeavesOnePollTimer) {
  showWithReply(R"({"items": []})");
  auto first = list_->refreshTimer();
  ASSERT_TRUE(first);
  list_->viewDidAppear(false);
  ASSERT_TRUE(fake_.waitForRequests("/api/v2/sk/list", 2));
  EXPECT_FALSE(first->isValid());
  EXPECT_TRUE(list_->refreshTimer()->isValid());
  for (int round = 1; round <= 2; ++round) {
    clock_->advance(SkSessionsController::kRefreshInterval);
    im_run_loop_drain();
    ASSERT_TRUE(fake_.waitForRequests("/api/v2/sk/list", 2 + round));
    pump([] { return false; }, 0.2);
    EXPECT_EQ(fake_.requestsTo("/api/v2/sk/list").size(), 2u + round);
  }
  list_->viewWillDisappear(false);
  clock_->advance(SkSessionsController::kRefreshInterval * 2);
  im_run_loop_drain();
  pump([] { return false; }, 0.2);
  EXPECT_EQ(fake_.requestsTo("/api/v2/sk/list").size(), 4u);
}

// Pictures come only from addresses that exist: an empty avatar asks for
// nothing and stays transparent; the thumbnail arrives and fades in.
TEST_F(SessionListTest, AnEmptyAvatarAsksForNoPicture) {
  showWithReply(R"({"items": [{"nickname": "ada", "avatar": "", "thumbnail": ")" + fake_.url("/thumbs/1.png") +
                R"("}, {"nickname": "bo", "avatar": ")" + fake_.url("/av/1.png") + R"(", "thumbnail": ""}]})");
  window_->layoutIfNeeded();
  auto grid = list_->collectionView();
  auto ada = std::dynamic_pointer_cast<SkSessionCell>(grid->cellForItemAtIndexPath({0, 0}));
  auto bo = std::dynamic_pointer_cast<SkSessionCell>(grid->cellForItemAtIndexPath({0, 1}));
  ASSERT_TRUE(ada && bo);
  ASSERT_TRUE(pump([&] { return ada->imageView()->alpha() == 1 && bo->avatarView()->alpha() == 1; }));
  std::vector<std::string> asked;
  for (const auto& r : fake_.requests())
    if (r.path != "/api/v2/sk/list") asked.push_back(r.path);
  // The two pictures load side by side: either may be asked first.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"/av/1.png", "/thumbs/1.png"}));
  EXPECT_EQ(ada->avatarView()->alpha(), 0);
  EXPECT_EQ(bo->imageView()->alpha(), 0);
  // The picture is fitted above the caption row, which sits at the bottom.
  const CGRect image = ada->imageView()->frame(), label = ada->label()->frame();
  EXPECT_LE(CGRectGetMaxY(image), label.origin.y - SkSessionCellBase::kSpacing + 0.001);
  EXPECT_DOUBLE_EQ(CGRectGetMaxY(label), ada->contentView()->bounds().size.height);
  EXPECT_DOUBLE_EQ(ada->avatarView()->frame().size.width, SkSessionCellBase::avatarSize);
}

}  // namespace

namespace {

// The list with a saved file and two live sessions whose pictures the fake
// served (tests-output/live-sessions.png).
TEST_F(SessionListTest, PictureOfBothSections) {
  const std::string docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0];
  std::ofstream(docs + "/kept.inkmoorSession") << "x";
  const auto wide = inkmoor_test::solidPng(192, 144, 0x4caf50);
  fake_.reply("/thumbs/2.png", 200, std::string(wide.begin(), wide.end()), "image/png");
  window_->setFrame(CGRectMake(0, 0, 640, 620));
  const std::string av = fake_.url("/av/1.png");
  showWithReply(R"({"items": [{"nickname": "ada", "avatar": ")" + av + R"(", "thumbnail": ")" +
                fake_.url("/thumbs/1.png") + R"("}, {"nickname": "bo", "avatar": ")" + av + R"(", "thumbnail": ")" +
                fake_.url("/thumbs/2.png") + R"("}]})");
  window_->layoutIfNeeded();
  auto grid = list_->collectionView();
  ASSERT_TRUE(pump([&] {
    window_->layoutIfNeeded();
    for (long i = 0; i < 2; ++i) {
      auto cell = std::dynamic_pointer_cast<SkSessionCell>(grid->cellForItemAtIndexPath({1, i}));
      if (!cell || cell->imageView()->alpha() != 1 || cell->avatarView()->alpha() != 1) return false;
    }
    return true;
  }));
  window_->layoutIfNeeded();
  EXPECT_TRUE(UIViewWritePNG(window_, inkmoor_test::outputPath("live-sessions.png"), 1));
}

}  // namespace
