#pragma once
// The list from which a person hosts a new live drawing or joins one:
// the sessions the community service lists (polled every 30 seconds while
// the list is on screen) and the session files saved on this device, in a
// grid. A session of a newer protocol than ours is refused with an alert;
// every host or join pushes a live drawing screen.
#include <cstdint>
#include <memory>
#include <vector>

#include "live/SkSession.h"
#include "platform/uikit/UICollectionViewController.h"

class NSTimer;
class UILabel;

class SkSessionsController : public UICollectionViewController {
 public:
  static constexpr uint64_t kProtocolVersion = 20190722;
  static constexpr double kRefreshInterval = 30;

  SkSessionsController();
  static std::shared_ptr<SkSessionsController> make() { return std::make_shared<SkSessionsController>(); }
  ~SkSessionsController() override;
  std::string className() const override { return "SkSessionsController"; }

  const std::shared_ptr<UILabel>& noSessionsLabel() const { return noSessionsLabel_; }
  const std::shared_ptr<NSTimer>& refreshTimer() const { return refreshTimer_; }
  const std::vector<std::shared_ptr<SkSavedSession>>& savedSessions() const { return savedSessions_; }
  const std::vector<std::shared_ptr<SkSession>>& sessions() const { return sessions_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void handleRefresh();
  void handleAdd();

  long numberOfSectionsInCollectionView(UICollectionView&) override;
  long numberOfItemsInSection(UICollectionView&, long section) override;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;
  void didSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override;

 private:
  void requestList();
  void takeReply(const NSAny& reply);
  void collectSavedSessions();
  bool isSavedSection(long section) const { return !savedSessions_.empty() && section == 0; }

  std::shared_ptr<UILabel> noSessionsLabel_;
  std::shared_ptr<NSTimer> refreshTimer_;
  std::vector<std::shared_ptr<SkSavedSession>> savedSessions_;
  std::vector<std::shared_ptr<SkSession>> sessions_;
};
