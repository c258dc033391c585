#pragma once
// Starting the engine with the raster engine's pre-warms. The GPU toolbox
// below cannot name the raster engine's pipelines, so they are registered
// with it here, by every path into the raster engine that starts the GPU.

// Registers the composite and stamp pre-warms (once), then im_cocoa_retain.
void im_raster_retain();
