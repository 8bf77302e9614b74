// The display side of the machine: frames presented at each vertical retrace to the back ends (the
// numbered PNG files of ZEMO_FRAMES, the window), and the window's events fed back to the machine.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace pc::display {
namespace {

struct Key {
  uint8_t scan, ascii, shift;
};

struct State {
  std::recursive_mutex mu;   // a frame written from the clock may meet present_now on the same thread
  std::string dir;
  uint64_t written = 0;
  uint64_t last_retrace = 0;   // the retrace whose frame went to the files last
  video::Frame last;
  bool have_last = false;
  bool want_window = false;
  bool window_failed = false;
  bool quit = false;
  uint64_t quit_time = 0;
  std::deque<Key> keys;
  bool inited = false;
};
State g;

// In realtime the close button is taken by the input pump on the program's own thread at its next
// keyboard or mouse call; if none comes within this time, the clock ends the run.
constexpr uint64_t kQuitGrace = kPitHz / 2;

// Holds g.mu.
void keys_to_bios() {
  while (!g.keys.empty()) {
    const Key k = g.keys.front();
    g.keys.pop_front();
    keyboard::set_shift_flags(k.shift);
    if (k.scan || k.ascii) keyboard::push(k.scan, k.ascii);
  }
}

bool take_quit() {
  std::lock_guard lk(g.mu);
  const bool q = g.quit;
  g.quit = false;
  return q;
}

// The input pump: keys into the BIOS queue and the close button, on the thread that asks for input.
void pump() {
  {
    std::lock_guard lk(g.mu);
    keys_to_bios();
  }
  if (take_quit()) exit(0);
}

// The frame to the files, when it differs from the one before. Holds g.mu.
void frame_to_files() {
  if (g.dir.empty()) return;
  video::Frame f;
  if (!video::present(f)) return;   // text modes are not pictures
  if (g.have_last && f == g.last) return;
  char name[32];
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", g.written);
  const std::string path = (std::filesystem::path(g.dir) / name).string();
  if (!video::write_png(path, f)) {
    std::fprintf(stderr, "platform: cannot write the frame %s\n", path.c_str());
    g.dir.clear();
    return;
  }
  ++g.written;
  g.last = std::move(f);
  g.have_last = true;
}

uint64_t next_event() {
  std::lock_guard lk(g.mu);
  if (!g.keys.empty()) return now();
  if (g.quit) return deterministic() ? now() : std::max(now(), g.quit_time + kQuitGrace);
  if (g.dir.empty()) return UINT64_MAX;
  return vga::frame_time(g.last_retrace + 1);
}

void at(uint64_t t) {
  bool quit_due;
  {
    std::lock_guard lk(g.mu);
    keys_to_bios();
    if (!g.dir.empty() && vga::frame_index(t) > g.last_retrace) {
      g.last_retrace = vga::frame_index(t);
      frame_to_files();
    }
    quit_due = g.quit && (deterministic() || t >= g.quit_time + kQuitGrace);
  }
  if (quit_due && take_quit()) exit(0);
}

void wake() { irq::detail::wake_interrupt_thread(); }

}  // namespace

void present_now() {
  {
    std::lock_guard lk(g.mu);
    frame_to_files();
  }
  if (window::is_open()) window::request_present();
}

bool save_png(const std::string& path) {
  video::Frame f;
  video::present(f);
  return video::write_png(path, f);
}

bool save_ppm(const std::string& path) {
  video::Frame f;
  video::present(f);
  return video::write_ppm(path, f);
}

void set_frames_dir(const std::string& dir) {
  {
    std::lock_guard lk(g.mu);
    g.dir = dir;
    g.written = 0;
    g.have_last = false;
    g.last_retrace = vga::frame_index(now());
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
    }
  }
  wake();
}

std::string frames_dir() {
  std::lock_guard lk(g.mu);
  return g.dir;
}

uint64_t frames_written() {
  std::lock_guard lk(g.mu);
  return g.written;
}

void set_window_wanted(bool on) {
  std::lock_guard lk(g.mu);
  g.want_window = on && window::available();
  g.window_failed = false;
}

void on_mode_set(bool graphics) {
  bool open_it;
  {
    std::lock_guard lk(g.mu);
    open_it = graphics && g.want_window && !g.window_failed && !window::is_open();
  }
  if (!open_it || window::open()) return;
  {
    std::lock_guard lk(g.mu);
    g.window_failed = true;
  }
  // A run that waits for the user in a window nobody sees would never end.
  std::fprintf(stderr, "platform: no window could be opened: %s (ZEMO_HEADLESS=1 runs without one)\n",
               window::open_error().c_str());
  pc::exit(1);
}

void queue_key(uint8_t scan, uint8_t ascii, uint8_t shift_flags) {
  {
    std::lock_guard lk(g.mu);
    g.keys.push_back(Key{scan, ascii, shift_flags});
  }
  wake();
}

void queue_quit() {
  {
    std::lock_guard lk(g.mu);
    g.quit = true;
    g.quit_time = now();
  }
  wake();
}

void init() {
  {
    std::lock_guard lk(g.mu);
    if (g.inited) return;
    g.inited = true;
    g.want_window = !bus::headless() && window::available();
  }
  if (const char* dir = std::getenv("ZEMO_FRAMES"); dir && *dir) set_frames_dir(dir);
  bus::add_clock_device(bus::ClockDevice{next_event, at});
  bus::set_input_pump(pump);
}

}  // namespace pc::display

#ifndef ZEMO_HAVE_SDL
// Built without SDL2: no window.
namespace pc::window {
bool available() { return false; }
bool open(const std::string&) { return false; }
std::string open_error() { return "built without SDL2"; }
bool is_open() { return false; }
void close() {}
void request_present() {}
uint64_t frames_shown() { return 0; }
bool wait_shown(uint64_t, int) { return false; }
bool read_back(video::Frame&, int&, int&, int&, int&) { return false; }
void press_close() {}
}  // namespace pc::window
#endif
