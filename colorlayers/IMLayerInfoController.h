#pragma once
// The layer info page: a card deck ("LayerInfo.json", or "LayerInfoMini.json"
// beside the narrow list) over a copy of the layer's summary that edits
// its opacity, blend mode and colour tag, renames it and issues the
// panel's layer commands. Opacity and blend go to the canvas as they
// change; the colour tag is recorded as one undo step when the page is
// left, against the tag the layer had when the page opened.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIViewController.h"

class IMDeck;
class IMLayer;
class IMLayerInfoController;
class SketchView;
class UIScrollView;
class UIBarButtonItem;

class IMLayerInfoDelegate {
 public:
  virtual ~IMLayerInfoDelegate() = default;
  virtual void layerInfo(IMLayerInfoController& page, const std::string& command) = 0;
};

class IMLayerInfoController : public UIViewController {
 public:
  static std::shared_ptr<IMLayerInfoController> make() { return std::make_shared<IMLayerInfoController>(); }
  std::string className() const override { return "IMLayerInfoController"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& s) { sketch_ = s; }
  std::shared_ptr<IMLayer> sketchLayer() const { return layer_.lock(); }
  void setSketchLayer(const std::shared_ptr<IMLayer>& layer);
  std::shared_ptr<IMLayerInfoDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::weak_ptr<IMLayerInfoDelegate>& d) { delegate_ = d; }
  bool mini() const { return mini_; }
  void setMini(bool m) { mini_ = m; }
  void setUpdateBlock(std::function<void()> b) { updateBlock_ = std::move(b); }
  const std::shared_ptr<IMDeck>& deck() const { return deck_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  // Thumbnail, scope and title from the layer again; the cards rebuild.
  void updateDeck();
  void back();
  void close();
  // The rename prompt.
  void onTitleEdit();
  // What the prompt's OK does with the entered text.
  void renameTo(const std::string& name);

 private:
  void valueChanged(const std::string& key);
  void commitOnLeaving();

  std::shared_ptr<IMDeck> deck_;
  std::shared_ptr<UIScrollView> scrollView_;
  bool mini_ = false;
  std::weak_ptr<IMLayerInfoDelegate> delegate_;
  std::weak_ptr<IMLayer> layer_;
  std::weak_ptr<SketchView> sketch_;
  std::function<void()> updateBlock_;
  // The colour tag when the page took the layer (empty: none).
  std::string openedColor_;
};
