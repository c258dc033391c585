/*
 * Keeps one saved session per cell and leaves the layout to the base class; the setter changes
 * record and caption together.
 */
#pragma once
// A session file saved on this device, shown in the list by its path.
#include <memory>

#include "live/SkSession.h"
#include "live/SkSessionCellBase.h"

class SkSavedSessionCell : public SkSessionCellBase {
 public:
  // The grid registers and dequeues by this same string, so the two uses must agree.
  static constexpr const char* kReuseIdentifier = "SavedSessionCell";
  explicit SkSavedSessionCell(CGRect frame = CGRectZero) : SkSessionCellBase(kReuseIdentifier, frame) {}
  static std::shared_ptr<SkSavedSessionCell> make() { return std::make_shared<SkSavedSessionCell>(); }
  std::string className() const override { return "SkSavedSessionCell"; }

  const std::shared_ptr<SkSavedSession>& savedSession() const { return savedSession_; }
  void setSavedSession(std::shared_ptr<SkSavedSession> savedSession);

 private:
  std::shared_ptr<SkSavedSession> savedSession_;
};
