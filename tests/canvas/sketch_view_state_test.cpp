// The canvas's state between frames: layer slots and change marks, a new
// drawing, uuids, tools, and the canvas size with its limits.
#include <cmath>
#include <limits>
#include <typeindex>

#include "brushes/BrushAirbrush.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/tools/BrushBlur.h"
#include "brushes/tools/BrushFill.h"
#include "brushes/tools/BrushPixels.h"
#include "brushes/tools/BrushSelect.h"
#include "brushes/tools/BrushSketchy.h"
#include "brushes/tools/BrushSmooth.h"
#include "brushes/tools/BrushSmudgeAlt.h"
#include "brushes/tools/BrushText.h"
#include "brushes/tools/BrushVector.h"
#include "canvas/SketchViewContainer.h"
#include "canvas/SketchViewDelegate.h"
#include "canvas/tra_manager.h"
#include "documents/stats/SketchStats.h"
#include "gpu/gpu_metal.h"
#include "platform/cg/cg_affine_transform.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMCompositor.h"
#include "raster/IMStage.h"
#include "tests/canvas/sketch_view_fixture.h"
#include "util/image.h"

namespace {

class StateTest : public SketchViewTest {
 protected:
  void SetUp() override {
    SketchViewTest::SetUp();
    canvas_ = SketchView::create();
  }
};

TEST_F(StateTest, LayerSlotsEndAt255) {
  EXPECT_TRUE(canvas_->getLayer(255));
  EXPECT_FALSE(canvas_->getLayer(256));
  EXPECT_FALSE(canvas_->getLayer(UINT32_MAX));
  EXPECT_FALSE(canvas_->getLayerHasData(256));
  paint(*canvas_->getLayer(7), CGRectMake(0, 0, 2, 2), 0xff000000u);
  canvas_->getLayer(7)->setBlendMode(3);
  EXPECT_TRUE(canvas_->getLayerHasData(7));
  EXPECT_FALSE(canvas_->getLayerHasData(6));
  EXPECT_EQ(canvas_->getBlendModeForLayer(7), 3);
}

TEST_F(StateTest, DirtyLayerMarksTheAutosaveBitModulo32AndDropsThumbnails) {
  std::vector<NSAny> posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMLayerLayerThumbChangeNotification, NSAny(), [&](const NSNotification& n) { posted.push_back(n.userInfo()); });
  const struct {
    uint32_t layer;
    uint32_t bit;
    bool thumbnail;
  } cases[] = {{0, 0, false}, {1, 1, true}, {33, 1, true}, {255, 31, false}};
  for (const auto& c : cases) {
    canvas_ = SketchView::create();
    ASSERT_EQ(canvas_->changedSinceAutoSave(), 0u);
    posted.clear();
    auto layer = canvas_->getLayer(c.layer);
    if (c.thumbnail) layer->setThumbnail(UIImage::imageWithCGImage(checkerboard_image_create(8, 8)));
    canvas_->dirtyLayer(c.layer);
    EXPECT_EQ(canvas_->changedSinceAutoSave(), 1u << c.bit) << c.layer;
    EXPECT_FALSE(layer->thumbnail());
    ASSERT_EQ(posted.size(), c.thumbnail ? 1u : 0u) << c.layer;
    if (c.thumbnail) {
      EXPECT_EQ(posted[0].objectForKey("layer").unsignedLongLongValue(), c.layer);
    }
  }
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// Records what the canvas tells the screen and the view around it.
class Screen : public SketchViewDelegate {
 public:
  void undoEnabled(bool e) override { calls.push_back(e ? "undo on" : "undo off"); }
  void redoEnabled(bool e) override { calls.push_back(e ? "redo on" : "redo off"); }
  void syncUI() override { calls.push_back("sync"); }
  std::vector<std::string> calls;
};
class Container : public UIView, public SketchViewContainer {
 public:
  void resetTransform() override { ++resets; }
  int resets = 0;
};

TEST_F(StateTest, NewSketchUnderALayerLimitOfThreeLeavesThreeClearedLayersAndNoHistory) {
  set_memory_overrides(1, 0, 0);  // 1 MB for layers
  ASSERT_EQ(max_layer_count(210, 210), 3);
  auto screen = std::make_shared<Screen>();
  auto container = std::make_shared<Container>();
  container->addSubview(canvas_);
  canvas_->setSketchViewDelegate(screen);
  canvas_->setUuid("A");
  canvas_->setMirrorMode(3);
  canvas_->setShapeMode(2);
  canvas_->setColorSample(true);
  canvas_->setActiveLayer(4);
  canvas_->setToolBlend(16);
  canvas_->setTool(SketchView::kToolVector);
  tra_manager_push_undo(canvas_->undoManager(), tra_action_create("layer-set"));
  canvas_->stats()->performAction(30);
  const auto brushBefore = Brush::sharedInstance();

  canvas_->newSketch(CGSizeMake(210, 210));
  EXPECT_EQ(canvas_->getCanvasSize().width, 210);
  EXPECT_EQ(canvas_->maximumLayerCount(), 3u);
  EXPECT_EQ(canvas_->layerCount(), 3u);
  for (uint32_t i = 0; i < SketchView::kLayerSlots; ++i) {
    auto layer = canvas_->getLayer(i);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isEmpty() && layer->visible() && layer->opacity() == 1 && layer->blendMode() == 0);
  }
  EXPECT_EQ(tra_manager_get_undo_count(canvas_->undoManager()), 0u);
  EXPECT_FALSE(canvas_->uuidIfAny());
  EXPECT_EQ(canvas_->stats()->getValue(30), 0u);
  EXPECT_EQ(canvas_->activeLayer(), 0u);
  EXPECT_EQ(canvas_->toolBlend(), 0);
  EXPECT_EQ(canvas_->mirrorMode(), 0);
  EXPECT_FALSE(canvas_->compositor()->stage()->mirroringHorizontal());
  EXPECT_EQ(canvas_->shapeMode(), 0);
  EXPECT_FALSE(canvas_->colorSample());
  EXPECT_EQ(canvas_->changedSinceAutoSave(), 0xffffffffu);
  EXPECT_EQ(container->resets, 1);
  EXPECT_EQ(screen->calls, (std::vector<std::string>{"undo off", "redo off", "sync"}));
  // The current tool's brush is made anew.
  EXPECT_EQ(canvas_->tool(), SketchView::kToolVector);
  EXPECT_NE(Brush::sharedInstance(), brushBefore);
  EXPECT_TRUE(std::dynamic_pointer_cast<BrushVector>(Brush::sharedInstance()));
  EXPECT_TRUE(CGRectEqualToRect(canvas_->dirtyRect(), CGRectMake(0, 0, 210, 210)));
  canvas_->removeFromSuperview();
}

TEST_F(StateTest, SetUuidKeepsOnlyTheFirstEarlierUuid) {
  EXPECT_FALSE(canvas_->uuidIfAny());
  canvas_->setUuid("A");
  EXPECT_FALSE(canvas_->uuidsPast());
  canvas_->setUuid("B");
  canvas_->setUuid("C");
  EXPECT_EQ(canvas_->uuid(), "C");
  EXPECT_EQ(*canvas_->uuidSlot(), "C");
  EXPECT_EQ(*canvas_->uuidsPast(), std::vector<std::string>{"A"});
}

TEST_F(StateTest, EachToolMakesItsBrushAndUnknownIdsKeepOne) {
  const std::type_index brushes[] = {
      typeid(BrushAirbrush), typeid(BrushBlur),   typeid(BrushEraser),   typeid(BrushFill), typeid(BrushPen),
      typeid(BrushPixels),   typeid(BrushProcedural), typeid(BrushSelect), typeid(BrushSketchy),
      typeid(BrushSmooth),   typeid(BrushSmudgeAlt),  typeid(BrushText),   typeid(BrushVector),
      typeid(BrushSketchy),  // 13: logged, drawn as Sketchy
  };
  for (int64_t tool = 0; tool < int64_t(std::size(brushes)); ++tool) {
    log_.clear();
    const uint32_t changes = canvas_->stats()->getValue(21);
    canvas_->setTool(tool);
    const auto brush = Brush::sharedInstance();
    ASSERT_TRUE(brush);
    const Brush& made = *brush;
    EXPECT_EQ(std::type_index(typeid(made)), brushes[tool]) << tool;
    EXPECT_EQ(brush->strokeParams(), canvas_->strokeParams()) << tool;
    EXPECT_EQ(canvas_->tool(), tool);
    EXPECT_EQ(canvas_->stats()->getValue(21), changes + 1) << tool;  // each differs from the one before
    EXPECT_EQ(logged("Invalid style: 13"), tool == 13) << tool;
  }
  canvas_->setTool(SketchView::kToolBrush);
  const auto kept = Brush::sharedInstance();
  const uint32_t changes = canvas_->stats()->getValue(21);
  canvas_->setTool(SketchView::kToolBrush);  // the same tool: a new brush, no change counted
  EXPECT_EQ(canvas_->stats()->getValue(21), changes);
  EXPECT_NE(Brush::sharedInstance(), kept);
  const auto current = Brush::sharedInstance();
  EXPECT_TRUE(std::dynamic_pointer_cast<BrushAirbrush>(current));
  for (int64_t bad : {int64_t(14), int64_t(-1), std::numeric_limits<int64_t>::max()}) {
    log_.clear();
    canvas_->setTool(bad);
    EXPECT_EQ(canvas_->tool(), SketchView::kToolBrush);
    EXPECT_EQ(Brush::sharedInstance(), current);
    EXPECT_TRUE(logged("Invalid style: " + std::to_string(bad))) << bad;
  }
  EXPECT_EQ(SketchView::brushStat(4), 38);
  EXPECT_EQ(SketchView::brushStat(12), 46);
  EXPECT_EQ(SketchView::brushStat(13), SketchStats::kNoAction);
}

TEST_F(StateTest, ToolBlendIsAnnouncedOnlyWhenItChanges) {
  int posts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMBrushBlendChangedNotification, NSAny(), [&](const NSNotification&) { ++posts; });
  canvas_->setToolBlend(0);
  canvas_->setToolBlend(16);
  canvas_->setToolBlend(16);
  canvas_->setToolBlend(0);
  EXPECT_EQ(posts, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(StateTest, OversizeCanvasFitsTheTextureLimitKeepingItsAspect) {
  ASSERT_EQ(gpu_max_texture_size(), 16384u);
  canvas_->setResolution(CGSizeMake(20000, 10000));
  EXPECT_EQ(canvas_->getCanvasSize().width, 16384);
  EXPECT_EQ(canvas_->getCanvasSize().height, 8192);
  EXPECT_TRUE(CGRectEqualToRect(canvas_->bounds(), CGRectMake(0, 0, 16384, 8192)));
  EXPECT_EQ(canvas_->drawableSize().height, 8192);
  EXPECT_EQ(canvas_->getLayer(255)->size().width, 16384);
  EXPECT_EQ(canvas_->maximumLayerCount(), uint32_t(max_layer_count(20000, 10000)));
  canvas_->setResolution(CGSizeMake(40000, 1));  // never a side of 0
  EXPECT_EQ(canvas_->getCanvasSize().width, 16384);
  EXPECT_EQ(canvas_->getCanvasSize().height, 1);
  canvas_->setResolution(CGSizeMake(32, 32));  // before the queued frame runs
}

TEST_F(StateTest, SameSizeKeepsTheLayersAndBadSizesAreRefused) {
  canvas_->setResolution(CGSizeMake(100, 50));
  auto layer = canvas_->getLayer(0);
  paint(*layer, CGRectMake(0, 0, 10, 10), 0xff00ff00u);
  set_memory_overrides(1, 0, 0);
  canvas_->setResolution(CGSizeMake(100, 50));
  EXPECT_EQ(canvas_->getLayer(0), layer);
  EXPECT_FALSE(layer->isEmpty());
  const uint32_t limit = canvas_->maximumLayerCount();
  EXPECT_EQ(limit, uint32_t(max_layer_count(100, 50)));

  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const CGSize refused[] = {{nan, 50}, {100, inf}, {-inf, 50}, {0.5, 50}, {-3, 50}, {0, 50}, {100, 0}};
  for (const CGSize& size : refused) {
    log_.clear();
    canvas_->setResolution(size);
    EXPECT_TRUE(logged("refused")) << size.width << " x " << size.height;
    EXPECT_EQ(canvas_->getCanvasSize().width, 100);
    EXPECT_EQ(canvas_->getCanvasSize().height, 50);
    EXPECT_EQ(canvas_->getLayer(0), layer);
    EXPECT_EQ(canvas_->maximumLayerCount(), limit);
  }
  canvas_->setResolution(CGSizeMake(0, 0));  // no canvas
  EXPECT_EQ(canvas_->getCanvasSize().width, 0);
  EXPECT_FALSE(canvas_->getLayer(0));
  EXPECT_TRUE(layer->isEmpty());  // cleared as it was dropped
  canvas_->setResolution(CGSizeMake(30.7, 20.2));
  EXPECT_EQ(canvas_->getCanvasSize().width, 30);
  EXPECT_EQ(canvas_->getCanvasSize().height, 20);
  EXPECT_TRUE(canvas_->getLayer(0));
}

TEST_F(StateTest, ZoomAndOrientationComeFromTheTransform) {
  const double pi = std::acos(-1.0);
  const struct {
    CGAffineTransform t;
    double scale;
    int orientation;
  } cases[] = {
      {CGAffineTransformIdentity, 1, 0},
      {CGAffineTransformMakeScale(2, 2), 2, 0},
      {CGAffineTransformMakeRotation(pi), 1, 1},
      {CGAffineTransformMakeRotation(-pi / 2), 1, 2},
      {CGAffineTransformScale(CGAffineTransformMakeRotation(pi / 2), 3, 3), 3, 3},
      {CGAffineTransformMakeScale(-0.5, 0.5), 0.5, 4},
  };
  for (const auto& c : cases) {
    canvas_->setTransform(c.t);
    EXPECT_NEAR(canvas_->calculateCanvasScale(), c.scale, 1e-9);
    EXPECT_EQ(canvas_->currentOrientation(), c.orientation);
  }
}

TEST_F(StateTest, DefaultThumbnailIs64PointsHighWithTheCanvasAspect) {
  canvas_->setResolution(CGSizeMake(300, 200));
  EXPECT_EQ(canvas_->defaultThumbnailSize().height, 128);  // scale 2
  EXPECT_EQ(canvas_->defaultThumbnailSize().width, 192);
  canvas_->setResolution(CGSizeMake(0, 0));
  EXPECT_EQ(canvas_->defaultThumbnailSize().width, 0);
}

}  // namespace
