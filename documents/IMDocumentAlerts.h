#pragma once
// The one-button alerts that document storage raises (a failed save, a
// failed duplicate, recovered sketches). Storage sits below the screens
// that present alerts, so the application installs a presenter here; until
// one is installed the alert is only logged. Called from any thread: the
// presenter takes the alert to the main queue itself.
#include <functional>
#include <memory>
#include <string>

class IMDocumentAlerts {
 public:
  using Presenter = std::function<void(const std::string& title, const std::string& message)>;

  // Installs the presenter (empty to go back to logging).
  static void setPresenter(Presenter presenter);
  // Shows a one-button alert with this title and message.
  static void alertWithTitle(const std::string& title, const std::string& message);
};
