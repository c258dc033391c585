#pragma once
// Which thread is the main one: the thread that started the process (or,
// once it runs, the thread that runs the main run loop).

bool im_is_main_thread();
// Declares the calling thread the main thread.
void im_set_main_thread();
