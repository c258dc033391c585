// One device of a live session as a headless process, for the tests that
// run a session across processes on 127.0.0.1. It talks to the test through
// files in a shared folder: a host (given port 0, it lets the system choose
// one) writes NAME.listening, holding its port, once it listens; every
// device writes NAME.ready (its participant id) once it has joined and sees
// PEERS participants, draws a scripted session once the file "go" exists,
// says "done NAME" in the chat, and once DONE devices' "done" lines (PEERS
// unless given) are committed and the session holds just those DONE
// devices (a device that left has been removed everywhere, so every save
// holds the same history) saves its session files into NAME/ and writes
// NAME.saved. It then serves on, keeping NAME.clients (the
// participant ids it knows) current, until the file "quit" exists: it saves
// once more into NAME/ (listing what that save wrote in NAME.second), writes
// its whole history as records to NAME.final and exits. A device whose link
// to the session is lost stops waiting and exits at once with a status
// other than 0. Its updates wait while the GPU is three frames behind, as a
// screen's would.
//
//   sk_session_peer host|client PORT NAME DIR PEERS DRAW_SECONDS SEED [DONE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_frame.h"
#include "sk/sk_history.h"
#include "sk/sk_net.h"
#include "sk/sk_snapshot.h"
#include "sk/sk_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  bool host = false;
  uint16_t port = 0;
  std::string name;
  fs::path dir;
  uint32_t peers = 1;
  double draw_seconds = 0;
  uint32_t seed = 1;
  uint32_t done = 0;  // "done" lines to wait for
};

void write_text(const fs::path& path, const std::string& text) {
  fs::path tmp = path;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, path);  // readers never see half a file
}

void write_bytes(const fs::path& path, uint32_t length, const void* bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(bytes), length);
}

void tick(sk_state_s* s) {
  sk_state_update(s);
  auto* d = static_cast<sk_device_metal*>(s->device);
  for (uint32_t done; d->submitted > 0 && ((done = d->completed.load()) == 0xFFFFFFFFu || d->submitted - 1 - done >= 3);)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool joined(sk_state_s* s) {
  return s->local_id != static_cast<sk_client_id_t>(-1) && !s->syncing && sk__state_find_client(s, s->local_id);
}

std::string client_ids(sk_state_s* s) {
  std::ostringstream out;
  for (uint32_t i = 0; i < sk_state_get_client_count(s); ++i)
    out << sk_state_get_client_at_index(s, i)->id << "\n";
  return out.str();
}

void say(sk_state_s* s, const std::string& text) {
  s->builder.Clear();
  sk__state_run(s, sk::MessageData_chat, sk::CreatechatDirect(s->builder, text.c_str()).Union());
}

// Committed chat lines that start with "done ".
uint32_t done_count(sk_state_s* s) {
  uint32_t n = 0;
  for (const auto& e : s->history->committed) {
    const sk::Message* m = sk::GetMessage(e.bytes.data());
    if (auto c = m->data_as_chat(); c && c->text() && c->text()->str().rfind("done ", 0) == 0) ++n;
  }
  return n;
}

// The scripted drawing: strokes across the canvas, fills, alpha changes,
// colour and size changes, undos and redos, drawn from a seeded source.
class Script {
 public:
  Script(sk_state_s* s, uint32_t seed) : s_(s), rng_(seed) {}

  void step() {
    if (!stroke_.empty()) return move_stroke();
    if (rng_() % 2) return;  // idle this tick
    switch (rng_() % 8) {
      case 0:
      case 1:
        return begin_stroke();
      case 2: {
        float v = static_cast<float>(rng_() % 256) / 255.0f;
        sk::Color4 color(v, 1 - v, 0.5f, 1);
        s_->builder.Clear();
        sk__state_run(s_, sk::MessageData_canvasLayerFill, sk::CreatecanvasLayerFill(s_->builder, 0, &color).Union());
        return;
      }
      case 3:
        s_->builder.Clear();
        sk__state_run(s_, sk::MessageData_canvasLayerSetAlpha,
                      sk::CreatecanvasLayerSetAlpha(s_->builder, 0, 0.5f + static_cast<float>(rng_() % 50) / 100.0f)
                          .Union());
        return;
      case 4:
        sk_client_set_color(me(), unit(), unit(), unit());
        sk_client_set_size(me(), 4.0f + static_cast<float>(rng_() % 40));
        return;
      case 5:
      case 6:
        sk_state_undo(s_);
        return;
      default:
        sk_state_redo(s_);
        return;
    }
  }
  // Ends a stroke in progress.
  void finish() {
    while (!stroke_.empty()) move_stroke();
  }

 private:
  sk_client_s* me() { return sk_state_get_client(s_); }
  float unit() { return static_cast<float>(rng_() % 1001) / 1000.0f; }

  void begin_stroke() {
    float x0 = static_cast<float>(rng_() % 1536), y0 = static_cast<float>(rng_() % 2048);
    float angle = unit() * 6.2831853f, length = 100.0f + static_cast<float>(rng_() % 600);
    uint32_t n = 16 + rng_() % 48;
    for (uint32_t i = 0; i < n; ++i) {
      sk_point_t p;
      sk_point_init(&p);
      float t = static_cast<float>(i) / static_cast<float>(n - 1);
      p.pos_x = x0 + std::cos(angle) * length * t + 20.0f * std::sin(t * 9.0f);
      p.pos_y = y0 + std::sin(angle) * length * t;
      p.pressure = 0.3f + 0.6f * t;
      p.time = i * 4.0 / 255;
      stroke_.push_back(p);
    }
    sk_client_stroke_begin(me());
  }
  void move_stroke() {
    size_t n = std::min<size_t>(8, stroke_.size());
    sk_client_stroke_move(me(), static_cast<uint32_t>(n), stroke_.data());
    stroke_.erase(stroke_.begin(), stroke_.begin() + static_cast<std::ptrdiff_t>(n));
    if (stroke_.empty()) sk_client_stroke_end(me());
  }

  sk_state_s* s_;
  std::mt19937 rng_;
  std::vector<sk_point_t> stroke_;
};

// Session files into `folder`; returns the names this save wrote.
std::vector<std::string> save(sk_state_s* s, const fs::path& folder) {
  fs::create_directories(folder);
  struct Ctx {
    fs::path folder;
    std::vector<std::string> written;
  } ctx{folder, {}};
  sk_snapshot_s* snap = sk_snapshot_create(s, sk_snapshot_flag_with_history);
  sk_snapshot_save(
      snap, &ctx, [](void* u, const char* name) { return fs::exists(static_cast<Ctx*>(u)->folder / name) ? 1 : 0; },
      [](void* u, const char* name, uint32_t n, const void* bytes) {
        auto* c = static_cast<Ctx*>(u);
        write_bytes(c->folder / name, n, bytes);
        c->written.push_back(name);
      });
  release(snap);
  return ctx.written;
}

void write_history(sk_state_s* s, const fs::path& path) {
  std::vector<uint8_t> records;
  for (const auto& e : s->history->committed)
    add_msg(records, static_cast<uint32_t>(e.bytes.size()), e.bytes.data(), static_cast<uint8_t>(e.state));
  write_bytes(path, static_cast<uint32_t>(records.size()), records.data());
}

bool parse(int argc, char** argv, Options& o) {
  if (argc != 8 && argc != 9) return false;
  o.host = std::string(argv[1]) == "host";
  o.port = static_cast<uint16_t>(std::atoi(argv[2]));
  o.name = argv[3];
  o.dir = argv[4];
  o.peers = static_cast<uint32_t>(std::atoi(argv[5]));
  o.draw_seconds = std::atof(argv[6]);
  o.seed = static_cast<uint32_t>(std::atoi(argv[7]));
  o.done = argc == 9 ? static_cast<uint32_t>(std::atoi(argv[8])) : o.peers;
  return (o.port || o.host) && o.peers >= 1 && !o.name.empty();
}

// Set once the link to the session is gone (the host cut this device off or
// stopped answering): nothing this device waits for can arrive any more.
bool link_lost = false;

void on_event(void*, sk_state_s*, sk_event_t event, uint32_t, const void*) {
  if (event != sk_event_disconnected || link_lost) return;
  link_lost = true;
  std::fprintf(stderr, "sk_session_peer: the link to the session is gone\n");
}

// Updates until `done` holds; false when the link is gone or after `seconds`.
template <class F>
bool pump_until(sk_state_s* s, F done, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    tick(s);
    if (!s->net || link_lost) return false;
    if (done()) return true;
  }
  return false;
}

int run(const Options& o) {
  sk_state_s* s = sk_state_create(1536, 2048);
  sk_state_set_user_info(s, o.seed, o.name.c_str(), "");
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  sk_state_watch(s, on_event, nullptr);
  if (o.host)
    sk_state_net_host(s, o.port);
  else
    sk_state_net_connect(s, "127.0.0.1", o.port);
  if (!s->net) return 2;
  if (o.host) write_text(o.dir / (o.name + ".listening"), std::to_string(s->net->port) + "\n");
  if (!pump_until(s, [&] { return joined(s) && sk_state_get_client_count(s) >= o.peers; }, 60)) return 3;
  write_text(o.dir / (o.name + ".ready"), std::to_string(s->local_id) + "\n");
  if (!pump_until(s, [&] { return fs::exists(o.dir / "go"); }, 60)) return 4;

  Script script(s, o.seed);
  auto end = Clock::now() + std::chrono::duration<double>(o.draw_seconds);
  while (Clock::now() < end && !link_lost) {
    script.step();
    tick(s);
  }
  script.finish();
  say(s, "done " + o.name);
  auto settled = [&] {
    return s->history->pending.empty() && done_count(s) >= o.done && sk_state_get_client_count(s) == o.done;
  };
  if (!pump_until(s, settled, 180)) return 5;
  save(s, o.dir / o.name);
  write_text(o.dir / (o.name + ".saved"), "");

  std::string ids;
  bool quit = pump_until(
      s,
      [&] {
        if (std::string now = client_ids(s); now != ids) write_text(o.dir / (o.name + ".clients"), ids = now);
        return fs::exists(o.dir / "quit");
      },
      120);
  std::string second;
  for (const std::string& name : save(s, o.dir / o.name)) second += name + "\n";
  write_text(o.dir / (o.name + ".second"), second);
  write_history(s, o.dir / (o.name + ".final"));
  sk_state_net_stop(s);
  sk_state_destroy(s);
  MTLWaitUntilIdle();
  im_dispatch_wait_idle(30);
  return quit ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: sk_session_peer host|client PORT NAME DIR PEERS DRAW_SECONDS SEED [DONE]\n");
    return 1;
  }
  return run(o);
}
