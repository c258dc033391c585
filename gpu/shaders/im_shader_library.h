#pragma once
// The application's shader library: the engine's vertex, fragment and kernel
// functions, registered by name with the software GPU. The GPU layer's
// set-up registers them before it loads the default library.

// Registers every function of the library once per process.
void im_shader_library_register();
