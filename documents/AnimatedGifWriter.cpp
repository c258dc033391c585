// A pipeline over a ring of frame slots. This thread draws frame after
// frame into the one surface (each draw depends on the last) and turns it
// into the frame's colour keys; a global-queue task then reduces the frame
// to its table and indices (frames are independent: our quantiser keeps no
// state between calls) and encodes it (control extension, descriptor,
// table, LZW data) into memory with its own giflib encoder, while this
// thread goes on with the next frames; this thread appends the encoded
// frames to the file in order. giflib restarts its compressor for every
// image, so the bytes are those of one encoder writing every frame.
#include "documents/AnimatedGifWriter.h"

#include <gif_lib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "documents/GifLzw.h"
#include "documents/GifQuantizer.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_part_file.h"
#include "platform/uikit/UIImage.h"

namespace {

constexpr int kColors = GifQuantizer::kColors;

// A frame-sized buffer mapped with its pages present: faulting pages in one
// by one costs more than the quantiser on some virtual machines.
template <class T>
class Plane {
 public:
  explicit Plane(size_t n) : size_(std::max<size_t>(n, 1) * sizeof(T)) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    IM_ASSERT(p != MAP_FAILED);
    data_ = static_cast<T*>(p);
  }
  ~Plane() { munmap(data_, size_); }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  T* data() const { return data_; }

 private:
  size_t size_;
  T* data_;
};

// One frame between drawing and the file: its colour keys, then its
// indices (written over the keys) and table, then, once its task is done,
// its bytes.
struct GifSlot {
  explicit GifSlot(size_t pixels) : keys(pixels) {}
  Plane<uint16_t> keys;
  uint8_t* index() const { return reinterpret_cast<uint8_t*>(keys.data()); }
  GifQuantizer::ColorTable table{};
  std::vector<uint8_t> encoded;
  bool ok = false;
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
};

struct Job {
  const std::vector<std::shared_ptr<UIImage>>& frames;
  int width, height, delay, ahead;
  const std::function<void(float)>& progress;
};

int append_to_vector(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// The frame's control extension, descriptor and 256-entry table, laid out
// by giflib (which also writes the code size), then the LZW data.
bool encode(GifSlot& slot, int width, int height, int delay) {
  slot.encoded.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&slot.encoded, append_to_vector, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(kColors, slot.table.data());
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  bool ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK;
  GifFreeMapObject(map);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok && !slot.encoded.empty();
  if (!ok) return false;
  slot.encoded.pop_back();  // the terminator written on closing
  GifLzw::encode(slot.index(), size_t(width) * height, slot.encoded);
  return true;
}

// Draws frame `i` and takes its keys, then starts the task that reduces
// and encodes it.
void start_frame(const Job& job, const CGContextRef& surface, size_t i, GifSlot& slot) {
  const CGImageRef& image = job.frames[i] ? job.frames[i]->CGImage() : CGImageRef();
  if (image) CGContextDrawImage(surface, CGRectMake(0, 0, job.width, job.height), image);
  const size_t pixels = size_t(job.width) * job.height;
  GifQuantizer::keys(static_cast<const uint32_t*>(CGBitmapContextGetData(surface)), pixels, slot.keys.data());
  GifSlot* s = &slot;
  const int w = job.width, h = job.height, delay = job.delay;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [s, w, h, delay, pixels] {
    s->ok = GifQuantizer::quantize(s->keys.data(), pixels, s->index(), s->table) > 0 && encode(*s, w, h, delay);
    dispatch_semaphore_signal(s->done);
  });
}

bool write_frames(FILE* file, const Job& job) {
  const size_t n = job.frames.size(), pixels = size_t(job.width) * job.height;
  CGContextRef surface = CGBitmapContextCreate(nullptr, job.width, job.height, 8, size_t(job.width) * 4,
                                               CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!surface) return false;
  std::vector<std::unique_ptr<GifSlot>> slots;
  for (int k = 0; k <= job.ahead; ++k) slots.push_back(std::make_unique<GifSlot>(pixels));
  size_t started = 0, written = 0;
  bool ok = true;
  for (; written < n && ok; ++written) {
    for (; started < n && started <= written + size_t(job.ahead); ++started)
      start_frame(job, surface, started, *slots[started % slots.size()]);
    GifSlot& slot = *slots[written % slots.size()];
    dispatch_semaphore_wait(slot.done, DISPATCH_TIME_FOREVER);
    ok = slot.ok && std::fwrite(slot.encoded.data(), 1, slot.encoded.size(), file) == slot.encoded.size();
    if (ok && job.progress) job.progress(float(written + 1) / float(n));
  }
  for (; written < started; ++written)  // a failed write leaves encodings running
    dispatch_semaphore_wait(slots[written % slots.size()]->done, DISPATCH_TIME_FOREVER);
  return ok;
}

bool put_loop_extension(GifFileType* gif) {
  static const GifByteType kApp[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApp) == GIF_OK && EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

int write_to_file(GifFileType* gif, const GifByteType* bytes, int n) {
  return int(std::fwrite(bytes, 1, size_t(n), static_cast<FILE*>(gif->UserData)));
}

// Nothing is at the path, or a file or link the export may replace (never
// a folder, device or pipe).
bool replaceable(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

// Logs once and removes the part file (the destination is never touched).
bool fail(const std::string& path, const char* why, const std::string& part) {
  if (!part.empty()) unlink(part.c_str());
  im_log("Animated GIF could not be written to %s: %s", path.c_str(), why ? why : "unknown error");
  return false;
}

// Header, screen, loop extension, frames; false on the first failure.
bool write_file(FILE* file, const Job& job, bool looping, const char** why) {
  int error = 0;
  GifFileType* gif = EGifOpen(file, write_to_file, &error);
  if (!gif) return *why = GifErrorString(error), false;
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, job.width, job.height, 8, 0, nullptr) == GIF_OK &&
            (!looping || put_loop_extension(gif));
  if (!ok) *why = GifErrorString(gif->Error);
  if (ok && !job.frames.empty() && !write_frames(file, job)) ok = false, *why = "a frame could not be encoded or written";
  if (EGifCloseFile(gif, &error) != GIF_OK && ok) ok = false, *why = GifErrorString(error);  // writes the trailer
  return ok;
}

// One fewer than the cores, at most 7, and no more slots than fit in
// kSlotBudget at about 4 bytes a pixel (keys, then the encoded bytes).
int default_ahead(int width, int height) {
  constexpr size_t kSlotBudget = size_t{256} << 20;
  const size_t slot = std::max<size_t>(size_t(width) * size_t(height) * 4, 1);
  const int byMemory = int(std::clamp<size_t>(kSlotBudget / slot, 2, 8)) - 1;
  return std::min(std::clamp(int(sysconf(_SC_NPROCESSORS_ONLN)) - 1, 1, 7), byMemory);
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
  if (!frames.empty() && (width <= 0 || height <= 0 || width > 65535 || height > 65535))
    return fail(path, "the first frame's size cannot be stored in a GIF", "");
  // Written as a part file renamed over the destination once whole, so a
  // failed or killed export never leaves a short GIF in its place.
  if (!replaceable(path)) return fail(path, "something other than a file stands at the destination", "");
  const std::string part = ns_part_file_create(path, "gif");
  FILE* file = part.empty() ? nullptr : std::fopen(part.c_str(), "wb");
  if (!file) return fail(path, std::strerror(errno), part);
  const int ahead = options.quantizeAhead >= 0 ? options.quantizeAhead : default_ahead(width, height);
  const Job job{frames, width, height, delayFor(options.fps), ahead, progress};
  const char* why = nullptr;
  bool ok = write_file(file, job, options.looping, &why);
  if (std::fclose(file) != 0 && ok) ok = false, why = std::strerror(errno);
  if (ok && replaceable(path) && ns_part_file_commit(part, path)) return true;
  if (ok) why = "the file could not be put in place";
  return fail(path, why, part);
}
