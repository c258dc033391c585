#pragma once
// A plain layer list that uses the system drag and drop for its rows
// (row r shows layer r, bottom first). A drop only plays its animation
// into the destination row: it never reorders the canvas's layers, so the
// list keeps showing the canvas as it is.
#include <memory>

#include "platform/uikit/UITableViewController.h"

class SketchView;

class IMLayerControllerDD : public UITableViewController,
                            public UITableViewDragDelegate,
                            public UITableViewDropDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static std::shared_ptr<IMLayerControllerDD> make() { return std::make_shared<IMLayerControllerDD>(); }
  std::string className() const override { return "IMLayerControllerDD"; }

  std::shared_ptr<SketchView> sketch() const { return sketch_.lock(); }
  void setSketch(const std::shared_ptr<SketchView>& s) { sketch_ = s; }

  void viewDidLoad() override;
  long numberOfSectionsInTableView(UITableView&) override { return 1; }
  long numberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) override;

  UIDragItems itemsForBeginningDragSession(UITableView& table, UIDragSession& session, NSIndexPath ip) override;
  bool canHandleDropSession(UITableView&, UIDropSession&) override { return true; }
  UITableViewDropProposal dropSessionDidUpdate(UITableView& table, UIDropSession& session,
                                               std::optional<NSIndexPath> destination) override;
  void performDropWithCoordinator(UITableView& table, UITableViewDropCoordinator& coordinator) override;
  void moveItemsInto(UITableView& table, UITableViewDropCoordinator& coordinator);

 private:
  std::weak_ptr<SketchView> sketch_;
};
