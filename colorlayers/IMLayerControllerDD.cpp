// Drags carry the row's layer thumbnail; drops at a row below the layer
// count animate into it and change nothing.
#include "colorlayers/IMLayerControllerDD.h"

#include "canvas/SketchView.h"
#include "platform/uikit/NSItemProvider.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

void IMLayerControllerDD::viewDidLoad() {
  UITableViewController::viewDidLoad();
  auto table = tableView();
  table->registerCell(kCellIdentifier, [](const std::string& id) {
    return UITableViewCell::make(UITableViewCellStyleDefault, id);
  });
  // The shared pointer comes back as the base controller type; the cast restores the class that
  // implements the drag and drop delegate interfaces.
  auto self = std::static_pointer_cast<IMLayerControllerDD>(sharedController());
  table->setDragDelegate(self);
  table->setDropDelegate(self);
}

long IMLayerControllerDD::numberOfRowsInSection(UITableView&, long) {
  auto s = sketch();
  return s ? long(s->layerCount()) : 0;
}

std::shared_ptr<UITableViewCell> IMLayerControllerDD::cellForRowAtIndexPath(UITableView& table, NSIndexPath ip) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, ip);
  cell->textLabel()->setText("Layer " + std::to_string(ip.row));
  if (auto s = sketch()) cell->imageView()->setImage(s->thumbnailForLayer(uint32_t(ip.row), s->defaultThumbnailSize()));
  return cell;
}

UIDragItems IMLayerControllerDD::itemsForBeginningDragSession(UITableView& table, UIDragSession&, NSIndexPath ip) {
  auto s = sketch();
  // An empty item list tells the table not to start a drag. That covers editing mode, a missing
  // canvas and a row outside the current layers.
  if (table.isEditing() || !s || ip.row < 0 || ip.row >= long(s->layerCount())) return {};
  auto provider = std::make_shared<NSItemProvider>();
  provider->registerObject(s->thumbnailForLayer(uint32_t(ip.row), s->defaultThumbnailSize()),
                           NSItemProviderRepresentationVisibilityAll);
  return {UIDragItem::make(provider)};
}

UITableViewDropProposal IMLayerControllerDD::dropSessionDidUpdate(UITableView&, UIDropSession&,
                                                                  std::optional<NSIndexPath>) {
  // The insert intent makes the table open a gap between rows while hovering;
  // performDropWithCoordinator goes on only for the move operation proposed here.
  return UITableViewDropProposal(UIDropOperationMove, UITableViewDropIntentInsertAtDestinationIndexPath);
}

void IMLayerControllerDD::performDropWithCoordinator(UITableView& table, UITableViewDropCoordinator& coordinator) {
  auto s = sketch();
  auto destination = coordinator.destinationIndexPath();
  // A drop can land past the last row or have no destination at all. With three layers, rows 0 to
  // 2 are accepted and row 3 is refused.
  if (!s || !destination || destination->row >= long(s->layerCount())) return;
  if (coordinator.proposal().operation() == UIDropOperationMove) moveItemsInto(table, coordinator);
}

void IMLayerControllerDD::moveItemsInto(UITableView&, UITableViewDropCoordinator& coordinator) {
  auto destination = coordinator.destinationIndexPath();
  if (!destination) return;
  // Every dropped item animates to the same destination row; neither the canvas nor the table's
  // row count is touched, so no row update is needed.
  for (const auto& item : coordinator.items()) coordinator.dropItem(item.dragItem, *destination);
}
