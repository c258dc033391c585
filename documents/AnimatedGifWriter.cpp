// A three-stage pipeline over a ring of frame slots. This thread draws frame
// after frame into the one surface (each draw depends on the last) and
// splits it into the slot's planes; a global-queue task quantises the slot;
// this thread then writes the slots in order. GifQuantizeBuffer sorts with
// a comparator reading a static of giflib, so quantisations take turns
// under one process-wide lock: they overlap the compression, not each other. A slot's colour table starts
// filled with a marker, so entries the quantiser left alone are taken from
// the previous frame's table, exactly as when one table is reused.
#include "documents/AnimatedGifWriter.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIImage.h"

namespace {

constexpr int kColors = 256;
constexpr GifColorType kUntouched = {0x5A, 0xA5, 0x3C};

struct Slot {
  std::vector<GifByteType> red, green, blue, index;
  GifColorType colors[kColors];
  int count = kColors;
  bool ok = false;
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
};

bool same(const GifColorType& a, const GifColorType& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// Splits the surface (native BGRA, premultiplied) into the slot's planes.
void split(const CGContextRef& surface, size_t pixels, Slot& slot) {
  const auto* px = static_cast<const uint8_t*>(CGBitmapContextGetData(surface));
  for (size_t i = 0; i < pixels; ++i, px += 4) {
    slot.blue[i] = px[0];
    slot.green[i] = px[1];
    slot.red[i] = px[2];
  }
}

std::mutex g_quantize_mutex;

void quantize(Slot& slot, int width, int height) {
  std::fill(std::begin(slot.colors), std::end(slot.colors), kUntouched);
  slot.count = kColors;
  std::lock_guard lock(g_quantize_mutex);
  slot.ok = GifQuantizeBuffer(unsigned(width), unsigned(height), &slot.count, slot.red.data(), slot.green.data(),
                              slot.blue.data(), slot.index.data(), slot.colors) == GIF_OK;
}

bool put_loop_extension(GifFileType* gif) {
  static const GifByteType kApp[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApp) == GIF_OK && EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool put_frame(GifFileType* gif, ColorMapObject* map, const Slot& slot, int width, int height, int delay) {
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) return false;
  for (int i = 0; i < kColors; ++i)
    if (i < slot.count || !same(slot.colors[i], kUntouched)) map->Colors[i] = slot.colors[i];
  map->ColorCount = kColors;
  if (EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_OK) return false;
  for (int y = 0; y < height; ++y)
    if (EGifPutLine(gif, const_cast<GifByteType*>(slot.index.data()) + size_t(y) * width, width) != GIF_OK)
      return false;
  return true;
}

struct Job {
  const std::vector<std::shared_ptr<UIImage>>& frames;
  int width, height, delay, ahead;
  const std::function<void(float)>& progress;
};

// Draws frame `i` into the surface, splits it and starts its quantisation.
void start_frame(const Job& job, const CGContextRef& surface, size_t i, Slot& slot) {
  const CGImageRef& image = job.frames[i] ? job.frames[i]->CGImage() : CGImageRef();
  if (image) CGContextDrawImage(surface, CGRectMake(0, 0, job.width, job.height), image);
  split(surface, size_t(job.width) * job.height, slot);
  Slot* s = &slot;
  const int w = job.width, h = job.height;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [s, w, h] {
    quantize(*s, w, h);
    dispatch_semaphore_signal(s->done);
  });
}

bool write_frames(GifFileType* gif, const Job& job) {
  const size_t n = job.frames.size(), pixels = size_t(job.width) * job.height;
  CGContextRef surface = CGBitmapContextCreate(nullptr, job.width, job.height, 8, size_t(job.width) * 4,
                                               CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  ColorMapObject* map = GifMakeMapObject(kColors, nullptr);
  if (!surface || !map) return GifFreeMapObject(map), false;
  std::memset(map->Colors, 0, sizeof(GifColorType) * kColors);
  std::vector<Slot> slots(size_t(job.ahead) + 1);
  for (Slot& s : slots) s.red.resize(pixels), s.green.resize(pixels), s.blue.resize(pixels), s.index.resize(pixels);
  size_t started = 0, written = 0;
  bool ok = true;
  for (; written < n && ok; ++written) {
    for (; started < n && started <= written + size_t(job.ahead); ++started)
      start_frame(job, surface, started, slots[started % slots.size()]);
    Slot& slot = slots[written % slots.size()];
    dispatch_semaphore_wait(slot.done, DISPATCH_TIME_FOREVER);
    ok = slot.ok && put_frame(gif, map, slot, job.width, job.height, job.delay);
    if (ok && job.progress) job.progress(float(written + 1) / float(n));
  }
  for (; written < started; ++written)  // a failed write leaves quantisations running
    dispatch_semaphore_wait(slots[written % slots.size()].done, DISPATCH_TIME_FOREVER);
  GifFreeMapObject(map);
  return ok;
}

// Logs once; removes the partial file only when this writer created it and
// it is a plain file (never a device or a folder that stood in its place).
bool fail(GifFileType* gif, const std::string& path, int error, bool created = true) {
  int closeError = 0;
  if (gif) EGifCloseFile(gif, &closeError);
  struct stat st {};
  if (created && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  const char* why = GifErrorString(error ? error : closeError);
  im_log("Animated GIF could not be written to %s: %s", path.c_str(), why ? why : "unknown error");
  return false;
}

}  // namespace

int AnimatedGifWriter::delayFor(int fps) { return static_cast<int>(100.0f / static_cast<float>(std::max(fps, 1))); }

bool AnimatedGifWriter::write(const std::vector<std::shared_ptr<UIImage>>& frames, const Options& options,
                              const std::string& path, const std::function<void(float)>& progress) {
  int width = 0, height = 0;
  if (!frames.empty() && frames.front()) {
    const CGSize size = frames.front()->size();
    width = static_cast<int>(std::clamp(size.width, 0.0, 65536.0));
    height = static_cast<int>(std::clamp(size.height, 0.0, 65536.0));
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return fail(nullptr, path, error, false);
  if (!frames.empty() && (width <= 0 || height <= 0 || width > 65535 || height > 65535))
    return fail(gif, path, E_GIF_ERR_DATA_TOO_BIG);
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK) return fail(gif, path, gif->Error);
  if (options.looping && !put_loop_extension(gif)) return fail(gif, path, gif->Error);
  const int ahead = options.quantizeAhead >= 0 ? options.quantizeAhead
                                               : std::clamp(int(sysconf(_SC_NPROCESSORS_ONLN)) - 1, 1, 7);
  const Job job{frames, width, height, delayFor(options.fps), ahead, progress};
  if (!frames.empty() && !write_frames(gif, job))
    return fail(gif, path, gif->Error ? gif->Error : E_GIF_ERR_WRITE_FAILED);
  if (EGifCloseFile(gif, &error) != GIF_OK) return fail(nullptr, path, error);
  return true;
}
