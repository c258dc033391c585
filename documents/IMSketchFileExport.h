#pragma once
// The canvas's single-file export through IMSketchFileWriter (format 1):
// registers the factory the canvas asks for its document writer.
class IMSketchFileExport {
 public:
  // Called once at start-up (and by tests that export).
  static void connectCanvas();
};
