// The texture editor as its host sees it: nothing comes back until an
// action made a result, mirrors are state that a second tap undoes, a
// second pan continues from the first, and a file that cannot be read
// opens an editor that does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panels/IMButton.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITouchInjector.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/IMPatternEditView.h"
#include "toolsettings/IMPatternEditViewController.h"
#include "util/image.h"

namespace {

using namespace preset_fixture;

// A 16 x 8 grey ramp: every column and row differs from its mirror.
std::string rampFile(const fs::path& path) {
  std::vector<uint8_t> grey(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey[size_t(y * 16 + x)] = uint8_t(x * 15 + y * 2);
  EXPECT_TRUE(image_write_png(image_from_gray_bytes(grey.data(), 16, 8), path.string()));
  return path.string();
}

// The red channel of an image's pixels, rows top down.
std::vector<uint8_t> greyOf(const std::shared_ptr<UIImage>& image) {
  const CGImageRef& cg = image->CGImage();
  const size_t w = CGImageGetWidth(cg), h = CGImageGetHeight(cg);
  std::vector<uint8_t> px(w * h * 4), out(w * h);
  CGContextRef c = CGBitmapContextCreate(px.data(), w, h, 8, w * 4, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), cg);
  for (size_t i = 0; i < w * h; ++i) out[i] = px[i * 4];
  return out;
}

class PatternEditor : public PresetFixture {
 protected:
  void TearDown() override {
    MTLWaitUntilIdle();
    PresetFixture::TearDown();
  }
  std::shared_ptr<IMPatternEditViewController> open(const std::string& file) {
    auto editor = IMPatternEditViewController::initWithFilename(file);
    editor->setImageBlock([this](const std::shared_ptr<UIImage>& image) { handed_.push_back(image); });
    auto navigation = UINavigationController::make(editor);
    window_->rootViewController()->presentViewController(navigation, false);
    navigation->view()->setFrame(CGRectMake(0, 0, 400, 300));
    navigation->view()->layoutIfNeeded();
    im_run_loop_drain();
    return editor;
  }
  // Until the editor has gone.
  bool closed() {
    const bool gone = im_run_loop_run_until([&] { return !window_->rootViewController()->presentedViewController(); }, 5);
    im_run_loop_drain();
    return gone;
  }
  std::vector<std::shared_ptr<UIImage>> handed_;
};

TEST_F(PatternEditor, DoneHandsBackOnlyAResultAndMirrorsAreUndoneByASecondTap) {
  auto editor = open(rampFile(home_.path() / "ramp.png"));
  ASSERT_TRUE(editor->texOriginal());
  EXPECT_EQ(editor->title(), "Edit Texture");
  EXPECT_FALSE(editor->texResult());
  editor->navigationItem().rightBarButtonItem()->performAction();  // Done at once
  EXPECT_TRUE(closed());
  EXPECT_TRUE(handed_.empty());

  editor = open(rampFile(home_.path() / "ramp.png"));
  std::vector<std::string> titles;
  for (const auto& b : editor->buttons()) titles.push_back(b->titleForState(UIControlStateNormal));
  EXPECT_EQ(titles, (std::vector<std::string>{"Make Seamless", "Flip X", "Flip Y", "Equalize"}));
  editor->buttons()[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);  // Flip X
  EXPECT_TRUE(editor->flipX());
  editor->handleDone();
  editor->buttons()[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(editor->flipX());
  editor->handleDone();
  ASSERT_EQ(handed_.size(), 2u);
  const auto once = greyOf(handed_[0]), twice = greyOf(handed_[1]);
  ASSERT_EQ(twice.size(), 16u * 8u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(once[size_t(y * 16 + x)], twice[size_t(y * 16 + 15 - x)]) << x << "," << y;
      EXPECT_NEAR(twice[size_t(y * 16 + x)], x * 15 + y * 2, 1) << "the file's own grey, not inverted";
    }
}

TEST_F(PatternEditor, ASecondPanContinuesFromTheFirstOffset) {
  auto editor = open(rampFile(home_.path() / "ramp.png"));
  auto view = editor->editView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frame().size.width, editor->view()->bounds().size.width);  // pinned to the whole view
  EXPECT_EQ(view->frame().size.height, editor->view()->bounds().size.height);
  UITouchInjector touches(window_);
  double t = 1;
  auto pan = [&](CGPoint from, CGPoint by) {
    touches.down(1, from, t += 0.02);
    for (int i = 1; i <= 4; ++i)
      touches.move(1, CGPointMake(from.x + by.x * i / 4, from.y + by.y * i / 4), t += 0.02);
    touches.up(1, CGPointMake(from.x + by.x, from.y + by.y), t += 0.02);
    im_run_loop_drain();
  };
  pan(CGPointMake(100, 100), CGPointMake(60, 40));
  const CGPoint first = view->translation();
  EXPECT_NE(first.x, 0);
  pan(CGPointMake(250, 200), CGPointMake(60, 40));
  EXPECT_EQ(view->translationStart().x, first.x);
  EXPECT_EQ(view->translationStart().y, first.y);
  EXPECT_DOUBLE_EQ(view->translation().x, 2 * first.x);
  EXPECT_DOUBLE_EQ(view->translation().y, 2 * first.y);
}

TEST_F(PatternEditor, AFileThatCannotBeReadOpensAnEditorThatDoesNothing) {
  writeFile(home_.path() / "broken.png", "not an image");
  for (const std::string& file : {(home_.path() / "broken.png").string(), (home_.path() / "missing.png").string()}) {
    auto editor = open(file);
    EXPECT_FALSE(editor->texOriginal());
    editor->handleMakeSeamless();
    editor->handleFlipX();
    editor->handleFlipY();
    editor->handleEqualize();
    EXPECT_FALSE(editor->texResult());
    EXPECT_FALSE(editor->flipX());
    editor->editView()->draw();  // white, no pattern
    editor->handleDone();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(handed_.empty());
  }
}

}  // namespace
