#pragma once
// Writes frames as an animated GIF through giflib, synchronously on the
// calling thread (Util::writeAnimateGif runs it on a global queue). The
// drawing surface is never cleared, so transparent parts of a frame show the
// frames before it; each frame gets its own 256-entry colour table, the one
// giflib's GifQuantizeBuffer would give (documents/GifQuantizer.h). The next
// frames are quantised and compressed on other cores while this thread
// draws, and the file is byte-identical to the one written with no
// look-ahead.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIImage;

class AnimatedGifWriter {
 public:
  struct Options {
    int fps = 1;            // 0 or below is taken as 1
    bool looping = true;    // false: no NETSCAPE2.0 extension, the file plays once
    // Frames quantised and encoded ahead on other cores: 0 none, below 0 one
    // fewer than the cores, at most 7, fewer for large frames (each costs
    // about 4 bytes a pixel; together they stay within 256 MB).
    int quantizeAhead = -1;
  };

  // True when the whole file was written. On failure the partial file is
  // removed and one line is logged. `progress` gets (i + 1) / count after
  // frame i, on this thread.
  static bool write(const std::vector<std::shared_ptr<UIImage>>& frames, const Options& options,
                    const std::string& path, const std::function<void(float)>& progress);

  // Hundredths of a second per frame: 100 / fps truncated, fps <= 0 read as 1.
  static int delayFor(int fps);
};
