#pragma once
// What the tool list tells its owner (the drawing screen): the tool the
// user chose, as the canvas reports it after taking it.

class ToolsDelegate {
 public:
  virtual ~ToolsDelegate() = default;
  virtual void toolSelected(long tool) = 0;
};
