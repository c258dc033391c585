#pragma once
// The engine's demonstration scene, below the canvas view (the presented
// frame test draws it; the application's main job is docs/main-job.md): a canvas of a few layers drawn with vector shapes
// through the stroke stage, applied to layers, recomposited, presented to a
// headless drawable and saved as a PNG.
#include <string>

struct EngineDemoResult {
  bool ok = false;
  std::string pngPath;  // where the presented frame was written
};

// Runs the scene on the main thread and writes the presented frame to
// `pngPath` (the folder must exist).
EngineDemoResult engine_demo_run(const std::string& pngPath);

// The default place of the picture: "engine-demo.png" in the container's
// Documents folder (created when missing).
std::string engine_demo_default_path();
