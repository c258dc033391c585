#pragma once
// The texture editor of a stamp brush: the texture file prepared as a grey
// pattern, made seamless, mirrored and equalised on the GPU while the live
// view shows it repeated. The mirrors and the seamless version are state;
// equalisation lasts only for the update it was asked for. Done hands the
// result back as an image, but only once an action made one; Cancel drops
// everything. A file that cannot be read opens an empty editor whose
// actions do nothing.
//
//   auto editor = IMPatternEditViewController::initWithFilename(patternPath);
//   editor->setImageBlock([](const std::shared_ptr<UIImage>& image) { ... });
//   panel->presentViewController(IMNavigationController::make(editor), true);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"

class IMButton;
class IMPatternEditView;
class IMTexture;
class UIImage;
class UIStackView;

class IMPatternEditViewController : public UIViewController {
 public:
  using ImageBlock = std::function<void(const std::shared_ptr<UIImage>& image)>;

  static std::shared_ptr<IMPatternEditViewController> initWithFilename(const std::string& filename);
  explicit IMPatternEditViewController(std::string filename) : filename_(std::move(filename)) {}
  std::string className() const override { return "IMPatternEditViewController"; }

  const std::string& filename() const { return filename_; }
  const ImageBlock& imageBlock() const { return imageBlock_; }
  void setImageBlock(ImageBlock block) { imageBlock_ = std::move(block); }

  // State, for the host's checks.
  const std::shared_ptr<IMPatternEditView>& editView() const { return editView_; }
  bool flipX() const { return flipX_; }
  bool flipY() const { return flipY_; }
  const std::shared_ptr<IMTexture>& texOriginal() const { return texOriginal_; }
  const std::shared_ptr<IMTexture>& texResult() const { return texResult_; }
  const std::shared_ptr<IMTexture>& texSeamless() const { return texSeamless_; }
  // "Make Seamless", "Flip X", "Flip Y", "Equalize", in that order.
  const std::vector<std::shared_ptr<IMButton>>& buttons() const { return buttons_; }
  const std::shared_ptr<UIStackView>& toolbar() const { return toolbar_; }

  void viewDidLoad() override;
  void updateResult();
  void handleCancel();
  void handleDone();
  void handleMakeSeamless();
  void handleFlipX();
  void handleFlipY();
  void handleEqualize();

 private:
  void addEditView();
  void addBarButtons();
  void addToolbar();

  std::string filename_;
  std::shared_ptr<IMPatternEditView> editView_;
  bool equalize_ = false;
  bool flipX_ = false, flipY_ = false;
  std::shared_ptr<IMTexture> texOriginal_, texResult_, texSeamless_;
  ImageBlock imageBlock_;
  std::vector<std::shared_ptr<IMButton>> buttons_;
  std::shared_ptr<UIStackView> toolbar_;
};
