#include "toolsettings/BrushSelectSettingsPanel.h"

#include "panels/IMDeck.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIView.h"

namespace {

const char* const kOperations[] = {"invert", "clear", "contract", "expand", "border", "layer"};

}  // namespace

BrushSelectSettingsPanel::BrushSelectSettingsPanel(std::shared_ptr<BrushSelectSettings> settings)
    : BrushSettingsPanel(settings), select_(std::move(settings)) {}

BrushSelectSettingsPanel::~BrushSelectSettingsPanel() = default;

void BrushSelectSettingsPanel::setMode(int32_t mode) {
  select_->setMode(mode);
  if (deck_) deck_->digest();
}

// The page fills the whole view; the operation blocks hold nothing of the
// panel, so a button pressed after the panel is gone still only posts.
void BrushSelectSettingsPanel::viewDidLoad() {
  BrushSettingsPanel::viewDidLoad();
  view()->setAutoresizingMask(UIViewAutoresizingNone);
  view()->setBackgroundColor(IMStyle::color("$body-bg"));
  deck_ = IMDeck::initWithLayout(kLayout, select_->scope(), view());
  for (const char* operation : kOperations) {
    deck_->registerBlock([operation] { BrushSelectSettings::postOperation(operation); }, operation);
  }
  fitToDeck();
}

void BrushSelectSettingsPanel::viewWillAppear(bool animated) {
  BrushSettingsPanel::viewWillAppear(animated);
  fitToDeck();
}

void BrushSelectSettingsPanel::fitToDeck() {
  if (!deck_) return;
  const CGSize size = deck_->desiredSize();
  setPreferredContentSize(size);
  view()->setBounds(CGRectMake(0, 0, size.width, size.height));
}
