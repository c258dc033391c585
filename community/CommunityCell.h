#pragma once
// The rows of the community browsers: a reused cell of the identifier, or
// a new one from `make` with the theme's "$selection" as its selected
// background; either way with a clear background.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/UITableView.h"

std::shared_ptr<UITableViewCell> dequeueCommunityCell(UITableView& table, const std::string& identifier,
                                                      const std::function<std::shared_ptr<UITableViewCell>()>& make);
