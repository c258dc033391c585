/*
 * Captions the cell with the saved file's path, or with nothing if session or path is missing.
 */
#include "live/SkSavedSessionCell.h"

#include "platform/uikit/UILabel.h"

void SkSavedSessionCell::setSavedSession(std::shared_ptr<SkSavedSession> savedSession) {
  savedSession_ = std::move(savedSession);
  const bool shown = savedSession_ && savedSession_->fileUrl;
  label()->setText(shown ? *savedSession_->fileUrl : std::string());
  setNeedsLayout();
}
