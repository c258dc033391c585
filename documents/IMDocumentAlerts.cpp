// A presenter held under a mutex: writers raise alerts from worker threads
// while the application may install its presenter at launch.
#include "documents/IMDocumentAlerts.h"

#include <mutex>

#include "platform/base/im_log.h"

namespace {

std::mutex g_mutex;
IMDocumentAlerts::Presenter g_presenter;

}  // namespace

void IMDocumentAlerts::setPresenter(Presenter presenter) {
  std::lock_guard lock(g_mutex);
  g_presenter = std::move(presenter);
}

void IMDocumentAlerts::alertWithTitle(const std::string& title, const std::string& message) {
  Presenter presenter;
  {
    std::lock_guard lock(g_mutex);
    presenter = g_presenter;
  }
  if (presenter) {
    presenter(title, message);
  } else {
    im_log("Alert: %s: %s", title.c_str(), message.c_str());
  }
}
