#pragma once
// An image view shows a picture from an address: the view turns fully
// transparent, the shared image download cache loads the address (kept in
// memory only, asked of the server again when already in memory) and,
// once it is there, `layoutView` lays out again so that it can fit the
// picture; then the view shows: at once for an image from memory, fading
// in over a quarter second otherwise. No address, an address that does not
// parse or a failed load leave the view transparent. The latest address
// given to a view wins.
//
//   setImage(cell->imageView(), info.thumbnail, cell);
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

class UIImageView;
class UIView;

void setImage(const std::shared_ptr<UIImageView>& imageView, const std::optional<std::string>& urlString,
              const std::shared_ptr<UIView>& layoutView);
