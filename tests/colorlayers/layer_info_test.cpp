// The layer info page, the templates browser's answers and the plain
// drag-and-drop layer list, on a real canvas.
#include <gtest/gtest.h>

#include "colorlayers/IMLayerControllerDD.h"
#include "documents/stats/SketchStats.h"
#include "panels/IMDeck.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIDragDropSystem.h"
#include "platform/uikit/UITextField.h"
#include "tests/colorlayers/layer_panel_fixture.h"

namespace {

class LayerInfoTest : public LayerPanelTest {
 protected:
  // The info page of the row's layer, pushed as the cell's info tap does.
  std::shared_ptr<IMLayerInfoController> openInfo(long row) {
    panel_->layerCellInfoTapped(cellAt(row));
    auto page = std::dynamic_pointer_cast<IMLayerInfoController>(nav_->topViewController());
    if (page) page->view()->layoutIfNeeded();
    return page;
  }
  // A card's write into the page's scope, as a slider or list does.
  static void write(IMLayerInfoController& page, const std::string& key, const NSAny& value) {
    page.deck()->update("{{" + key + "}}", value);
    im_run_loop_drain();  // the change block runs from the main queue
  }
  void leave() {
    nav_->popViewControllerAnimated(false);
    im_run_loop_drain();
  }
};

TEST_F(LayerInfoTest, OpacitySetsTheActiveLayerAtOnce) {
  makeLayers(3, 2);
  open();
  auto page = openInfo(1);
  ASSERT_TRUE(page);
  EXPECT_EQ(canvas_->activeLayer(), 1u);
  write(*page, "opacity", NSAny(40));
  EXPECT_FLOAT_EQ(canvas_->getLayer(1)->opacity(), 0.4f);
  EXPECT_EQ(undoCount(), 1u);
}

TEST_F(LayerInfoTest, LeavingAfterABlendChangePostsOnceAndTheCellShowsIt) {
  makeLayers(3, 2);
  open();
  auto& posts = watch(IMLayerInfoChangeNotification);
  auto page = openInfo(0);
  write(*page, "blendMode", NSAny(2));
  EXPECT_EQ(canvas_->getLayer(2)->blendMode(), 2);
  leave();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].objectAs<IMLayer>().get(), canvas_->getLayer(2).get());
  EXPECT_EQ(cellAt(0)->deck()->scope()["blendName"].stringValue(), "Screen");
  EXPECT_EQ(undoCount(), 1u);  // the leave adds no second step
}

TEST_F(LayerInfoTest, AReadOnlyVisitPostsNothingAndOnlyTheBottomLayerIsBase) {
  makeLayers(3, 2);
  open();
  auto& posts = watch(IMLayerInfoChangeNotification);
  for (long row = 0; row < 3; ++row) {
    auto page = openInfo(row);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->deck()->scope()["baseLayer"].integerValue(), row == 2 ? 1 : 0) << row;
    EXPECT_EQ(page->title(), page->deck()->scope()["name"].stringValue());
    leave();
  }
  EXPECT_TRUE(posts.empty());
  EXPECT_EQ(undoCount(), 0u);
}

TEST_F(LayerInfoTest, RenameIsOneNameStep) {
  makeLayers(3, 2);
  open();
  auto page = openInfo(1);
  page->onTitleEdit();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(page->presentedViewController());
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->textFields().size(), 1u);
  EXPECT_EQ(alert->textFields()[0]->text(), "Sky");
  alert->textFields()[0]->setText("Clouds");
  ASSERT_TRUE(alert->tapActionWithTitle("OK"));
  im_run_loop_drain();
  EXPECT_EQ(canvas_->getLayer(1)->name(), std::optional<std::string>("Clouds"));
  EXPECT_EQ(page->title(), "Clouds");
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(topUndoName(), "layer-name");
}

// The tag is written by the card at once; leaving records one step against
// the tag the page opened with, so undo brings that tag back.
TEST_F(LayerInfoTest, AColourTagChangeIsOneUndoableStepOnLeaving) {
  makeLayers(3, 2);
  open();
  auto page = openInfo(1);  // "blue"
  write(*page, "color", NSAny("#ff0000"));
  EXPECT_EQ(canvas_->getLayer(1)->color(), std::optional<std::string>("#ff0000"));
  EXPECT_EQ(undoCount(), 0u);
  leave();
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(topUndoName(), "layer-color");
  EXPECT_EQ(canvas_->getLayer(1)->color(), std::optional<std::string>("#ff0000"));
  canvas_->undo();
  EXPECT_EQ(canvas_->getLayer(1)->color(), std::optional<std::string>("blue"));
}

TEST_F(LayerInfoTest, PageCommandsRunOnThePanel) {
  makeLayers(3, 2);
  open();
  auto& filters = watch(IMLayerFilterNotification);
  auto& transforms = watch(IMAppTransformNotification);
  auto page = openInfo(1);
  page->deck()->runAction("filter");
  page->deck()->runAction("transform");
  page->deck()->runAction("no-such-word");
  EXPECT_EQ(filters.size(), 1u);
  ASSERT_EQ(transforms.size(), 1u);
  EXPECT_TRUE(transforms[0].isNil());
  page->deck()->runAction("duplicate");
  EXPECT_EQ(canvas_->layerCount(), 4u);
}

TEST_F(LayerInfoTest, AChosenTemplateIsPlacedAndItsUseRecorded) {
  makeLayers(3, 2);
  open();
  auto& posts = watch(IMAppTransformNotification);
  panel_->runCommand("load-image", panel_->selectedLayer());
  EXPECT_EQ(nav_->topViewController()->className(), "BackgroundImageTable");
  auto image = canvas_->thumbnailForLayer(0, canvas_->defaultThumbnailSize());
  ASSERT_TRUE(image);
  panel_->backgroundImageSelected(image, 77, true, NSAny("c0ffee-uuid"));
  EXPECT_EQ(nav_->topViewController().get(), panel_.get());
  ASSERT_EQ(posts.size(), 1u);
  const NSAny& d = posts[0];
  EXPECT_EQ(d.count(), 6u);
  EXPECT_EQ(d["title"].stringValue(), "Place image");
  EXPECT_EQ(d["x"].integerValue(), 0);
  EXPECT_EQ(d["y"].integerValue(), 0);
  EXPECT_TRUE(d["tiled"].boolValue());
  auto done = d["done_cb"].objectAs<SketchViewBlock>();
  ASSERT_TRUE(done);
  auto stats = canvas_->getSketchStats();
  const uint32_t used = stats->getValue(9);
  (*done)();
  EXPECT_EQ(stats->getValue(9), used + 1);
  EXPECT_EQ(stats->getValue(25), 77u);
  ASSERT_EQ(stats->uuids().size(), 1u);
  EXPECT_EQ(stats->uuids()[0], "c0ffee-uuid");
}

class LayerListDDTest : public LayerPanelTest {
 protected:
  void openList() {
    list_ = IMLayerControllerDD::make();
    list_->setSketch(canvas_);
    window_->setRootViewController(list_);
    list_->tableView()->setFrame(CGRectMake(0, 0, 320, 480));
    list_->tableView()->layoutIfNeeded();
  }
  std::shared_ptr<IMLayerControllerDD> list_;
};

TEST_F(LayerListDDTest, RowsFollowTheLayersAndDragsStopWhileEditing) {
  makeLayers(3, 0);
  openList();
  auto table = list_->tableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "Layer 2");
  UIDragSession session(window_, CGPointMake(10, 10), true);
  auto items = list_->itemsForBeginningDragSession(*table, session, {0, 1});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]->itemProvider()->hasItemConformingToTypeIdentifier("public.png"));
  table->setEditing(true);
  EXPECT_TRUE(list_->itemsForBeginningDragSession(*table, session, {0, 1}).empty());
}

TEST_F(LayerListDDTest, ADropOnlyAnimatesAndNothingPastTheLastRow) {
  makeLayers(3, 0);
  openList();
  auto table = list_->tableView();
  const CanvasRecord before = record_canvas(*canvas_);
  auto drag = std::make_shared<UIDragSession>(window_, CGPointMake(10, 10), true);
  UIDropSession drop(drag);
  auto item = list_->itemsForBeginningDragSession(*table, *drag, {0, 0})[0];
  struct Case {
    long destination;
    UIDropOperation operation;
    size_t dropped;
  } cases[] = {{2, UIDropOperationMove, 1}, {3, UIDropOperationMove, 0}, {7, UIDropOperationMove, 0},
               {1, UIDropOperationCopy, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    auto proposal = c.operation == UIDropOperationMove
                        ? list_->dropSessionDidUpdate(*table, drop, NSIndexPath{0, c.destination})
                        : UITableViewDropProposal(c.operation, UITableViewDropIntentInsertAtDestinationIndexPath);
    EXPECT_EQ(proposal.intent(), UITableViewDropIntentInsertAtDestinationIndexPath);
    UITableViewDropCoordinator coordinator(table, nullptr, proposal, NSIndexPath{0, c.destination},
                                           {{item, NSIndexPath{0, 0}, {0, 0}}});
    list_->performDropWithCoordinator(*table, coordinator);
    EXPECT_EQ(coordinator.droppedItems().size(), c.dropped);
    EXPECT_EQ(record_canvas(*canvas_), before);
    EXPECT_EQ(undoCount(), 0u);
  }
}

}  // namespace
