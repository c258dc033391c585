#pragma once
// A row of the layers panel: a swipe cell whose content is a card deck
// ("LayerCell.json", or "LayerCellMini.json" in the narrow list) bound to
// the layer's summary dictionary. The layer is held weakly; the deck's
// "info" and "toggle-visible" actions go to the panel.
#include <memory>
#include <string>

#include "platform/uikit/UISwipeTableCell.h"

class IMDeck;
class IMLayer;
class IMLayerCell;
class NSNotification;

// Posted by a layer info page that changed its layer; the object is the layer.
inline constexpr const char* IMLayerInfoChangeNotification = "IMLayerInfoChangeNotification";

class IMLayerCellDelegate {
 public:
  virtual ~IMLayerCellDelegate() = default;
  virtual void layerCellInfoTapped(const std::shared_ptr<IMLayerCell>& cell) = 0;
  virtual void layerCellEyeTapped(const std::shared_ptr<IMLayerCell>& cell) = 0;
};

class IMLayerCell : public UISwipeTableCell {
 public:
  IMLayerCell(UITableViewCellStyle style, std::string reuseIdentifier) : UISwipeTableCell(style, std::move(reuseIdentifier)) {}
  // The cell with its deck, listening for info changes until destroyed.
  static std::shared_ptr<IMLayerCell> initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                    bool isMini);
  ~IMLayerCell() override;
  std::string className() const override { return "IMLayerCell"; }

  // Builds the deck for the narrow or the full layout.
  void setMini(bool mini);
  bool isMini() const { return mini_; }
  const std::shared_ptr<IMDeck>& deck() const { return deck_; }
  std::shared_ptr<IMLayerCellDelegate> layerCellDelegate() const { return delegate_.lock(); }
  void setLayerCellDelegate(const std::weak_ptr<IMLayerCellDelegate>& d) { delegate_ = d; }
  std::shared_ptr<IMLayer> sketchLayer() const { return layer_.lock(); }
  void setSketchLayer(const std::shared_ptr<IMLayer>& layer);
  // The scope becomes the layer's summary again and every card refreshes.
  void updateDeck();
  void onLayerInfoChanged(const NSNotification& note);

  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;
  bool canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) const override;

 private:
  std::shared_ptr<IMDeck> deck_;
  std::weak_ptr<IMLayerCellDelegate> delegate_;
  std::weak_ptr<IMLayer> layer_;
  bool mini_ = false;
};
