// The installed presenter and whether a display is up.
#include "documents/IMDocumentProgress.h"

#include "platform/base/im_log.h"

namespace {

std::shared_ptr<IMDocumentProgress::Presenter> g_progress_presenter;
bool g_showing = false;

}  // namespace

void IMDocumentProgress::setPresenter(std::shared_ptr<Presenter> presenter) { g_progress_presenter = std::move(presenter); }

void IMDocumentProgress::show(const std::shared_ptr<UIView>& over, const std::string& label, bool fullScreen) {
  g_showing = true;
  if (g_progress_presenter) {
    g_progress_presenter->show(over, label, fullScreen);
  } else {
    im_log("%s", label.c_str());
  }
}

void IMDocumentProgress::setProgress(float progress) {
  if (g_progress_presenter) g_progress_presenter->setProgress(progress);
}

void IMDocumentProgress::remove(bool animated) {
  g_showing = false;
  if (g_progress_presenter) g_progress_presenter->remove(animated);
}

bool IMDocumentProgress::showing() { return g_showing; }
