#pragma once
// The output of the main job's scenes: a frame recomposited, presented to a
// headless drawable of the compositor's size and saved as a PNG, and where
// such pictures go.
#include <cstdint>
#include <memory>
#include <string>

class IMCompositor;
class IMLayer;
class UIColor;

// Recomposites the whole canvas from `count` layers (the stage shown at
// layer `accumLayer` in that colour and opacity), presents it and writes the
// presented frame to `pngPath`, whose folder must exist. Main thread, with
// the engine started; false when the picture cannot be written.
bool headless_frame_save_png(IMCompositor& comp, uint32_t count, IMLayer* const* layers,
                             const std::shared_ptr<UIColor>& accumColor, uint32_t accumLayer,
                             float accumOpacity, const std::string& pngPath);

// `name` in the container's Documents folder (created when missing).
std::string headless_frame_documents_path(const std::string& name);
