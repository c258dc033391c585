#pragma once
// A live session in the list: its host's name, avatar and canvas preview.
// Setting the session refreshes the cell at once; the pictures load from
// their addresses and fade in.
#include <memory>

#include "live/SkSession.h"
#include "live/SkSessionCellBase.h"

class SkSessionCell : public SkSessionCellBase {
 public:
  static constexpr const char* kReuseIdentifier = "SessionCell";
  explicit SkSessionCell(CGRect frame = CGRectZero) : SkSessionCellBase(kReuseIdentifier, frame) {}
  static std::shared_ptr<SkSessionCell> make() { return std::make_shared<SkSessionCell>(); }
  std::string className() const override { return "SkSessionCell"; }

  const std::shared_ptr<SkSession>& session() const { return session_; }
  void setSession(std::shared_ptr<SkSession> session);

 private:
  std::shared_ptr<SkSession> session_;
};
