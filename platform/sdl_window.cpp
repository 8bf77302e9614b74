// The SDL2 back end: a resizable window run by a thread of its own. At each vertical retrace (or
// when asked) it decodes the VGA picture and shows it nearest-neighbour, at a whole multiple of the
// frame width where the window allows, as the 4:3 picture of the monitor. Until the user resizes it
// the window takes the size of the largest whole multiple of the mode's picture that fits the
// desktop. Keys and the close button go to the machine through the display's queue.
#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mouse.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pc::window {
namespace {

struct Window {
  std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
  std::string title;
  bool ready = false;   // the thread has finished opening, well or not
  bool ok = false;      // the window is open
  std::string error;    // why it did not open
  bool stop = false;
  bool present = false;
  uint64_t shown = 0;
  bool readback = false;   // a read-back is wanted with the next frame
  bool readback_ok = false;
  video::Frame readback_frame;
  SDL_Rect readback_rect{};
  bool atexit_registered = false;
};
Window w;

constexpr int kInitialWidth = 960, kInitialHeight = 720;

// Where the last frame went, for the pointer (the window thread's own): the picture's rectangle in
// the renderer's output, the output and window sizes, the frame's size.
struct PointerMap {
  SDL_Rect picture{};
  int out_w = 0, out_h = 0, win_w = 0, win_h = 0, frame_w = 0, frame_h = 0;
};
PointerMap g_pointer;

// The pointer in window coordinates to the mouse driver, in picture pixels.
void pointer_to_mouse(int x, int y) {
  const PointerMap& m = g_pointer;
  if (m.win_w <= 0 || m.win_h <= 0) return;
  int px, py;
  if (mouse::picture_point(x * m.out_w / m.win_w, y * m.out_h / m.win_h, m.picture.x, m.picture.y, m.picture.w,
                           m.picture.h, m.frame_w, m.frame_h, px, py))
    mouse::host_motion(px, py);
}

SDL_Rect picture_rect(int ww, int wh, int fw) {
  const video::Rect r = video::picture_rect(ww, wh, fw);
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

// The window's size while the user has not resized it: the largest whole multiple of the mode's
// 4:3 picture that fits the desktop's usable area (less the window's borders).
struct Sizing {
  bool user_sized = false;
  int asked_w = 0, asked_h = 0;   // the size last set here
  int frame_w = 0;                // the frame width it was set for
};

void follow_mode(SDL_Window* win, Sizing& s, int frame_w) {
  if (s.user_sized || frame_w == s.frame_w) return;
  s.frame_w = frame_w;
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(win), &area) != 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right);
  const video::Rect size = video::window_for_mode(frame_w, area.w - left - right, area.h - top - bottom);
  if (size.w <= 0 || size.h <= 0) return;
  s.asked_w = size.w;
  s.asked_h = size.h;
  SDL_SetWindowSize(win, size.w, size.h);
  SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// The BIOS shift flags at 0040:0017 from SDL's modifier state.
uint8_t shift_flags(SDL_Keymod m) {
  uint8_t f = 0;
  if (m & KMOD_RSHIFT) f |= 0x01;
  if (m & KMOD_LSHIFT) f |= 0x02;
  if (m & KMOD_CTRL) f |= 0x04;
  if (m & KMOD_ALT) f |= 0x08;
  if (m & KMOD_NUM) f |= 0x20;
  if (m & KMOD_CAPS) f |= 0x40;
  return f;
}

// PC scan codes (set 1) of the keys the programs use.
uint8_t scan_code(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint8_t(0x3B + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return uint8_t(0x02 + (s - SDL_SCANCODE_1));
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
  switch (s) {
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_F11: return 0x85;
    case SDL_SCANCODE_F12: return 0x86;
    default: return 0;
  }
}

// The character of a key press in code page 437 (0 for none): the layout's key, shifted as a US
// keyboard shifts, the German letters of the layout, control characters with Ctrl, none with Alt.
uint8_t character(const SDL_Keysym& k) {
  const bool shift = k.mod & KMOD_SHIFT, caps = k.mod & KMOD_CAPS;
  if (k.mod & KMOD_ALT) return 0;
  const SDL_Keycode c = k.sym;
  if (c >= 'a' && c <= 'z') {
    if (k.mod & KMOD_CTRL) return uint8_t(c - 'a' + 1);
    return uint8_t(shift != caps ? c - 'a' + 'A' : c);
  }
  switch (c) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case 0xE4: return shift != caps ? 0x8E : 0x84;   // ä
    case 0xF6: return shift != caps ? 0x99 : 0x94;   // ö
    case 0xFC: return shift != caps ? 0x9A : 0x81;   // ü
    case 0xDF: return 0xE1;                          // ß
    default: break;
  }
  if (c < 0x20 || c > 0x7E || (k.mod & KMOD_CTRL)) return 0;
  if (!shift) return uint8_t(c);
  static constexpr char kPlain[] = "1234567890-=[];'`\\,./";
  static constexpr char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  for (int i = 0; kPlain[i]; ++i)
    if (kPlain[i] == c) return uint8_t(kShifted[i]);
  return uint8_t(c);
}

void handle(const SDL_Event& e, bool& dirty, Sizing& sizing) {
  switch (e.type) {
    case SDL_QUIT:
      display::queue_quit();
      break;
    case SDL_KEYDOWN: {
      const uint8_t scan = scan_code(e.key.keysym.scancode);
      const uint8_t ch = character(e.key.keysym);
      display::queue_key(scan, ch, shift_flags(SDL_Keymod(e.key.keysym.mod)));
      break;
    }
    case SDL_KEYUP:
      display::queue_key(0, 0, shift_flags(SDL_Keymod(e.key.keysym.mod)));
      break;
    case SDL_MOUSEMOTION:
      pointer_to_mouse(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      pointer_to_mouse(e.button.x, e.button.y);
      const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (b >= 0) mouse::host_button(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_WINDOWEVENT:
      // A size other than the one asked for is the user's: from then on the window keeps it.
      if (e.window.event == SDL_WINDOWEVENT_RESIZED &&
          (e.window.data1 != sizing.asked_w || e.window.data2 != sizing.asked_h))
        sizing.user_sized = true;
      dirty = true;
      break;
    default:
      break;
  }
}

// Milliseconds until the next retrace in realtime; a short poll in deterministic mode.
int wait_ms() {
  if (deterministic()) return 5;
  const uint64_t t = now(), next = vga::frame_time(vga::frame_index(t) + 1);
  return int(std::clamp<uint64_t>(clocks_to_ms(next - t) + 1, 1, 20));
}

// SDL's video goes; SDL itself too when nothing else (the audio) still uses it, so that it frees
// what it holds.
void quit_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void thread_main() {
#if defined(__SANITIZE_ADDRESS__)
  // SDL and the libraries under it (X11, D-Bus) keep allocations for the life of the process: not
  // ours to report.
  __lsan::ScopedDisabler not_ours;
#endif
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  std::string error;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  // Without a display SDL tries its drivers in turn (each may complain) and ends with ones that
  // show nothing: no window for the user, unless SDL_VIDEODRIVER asked for one of them.
  const bool display = (asked && *asked) || set("DISPLAY") || set("WAYLAND_DISPLAY");
  if (!display) error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  const bool video = display && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (display && !video) error = SDL_GetError();
  const char* driver = video ? SDL_GetCurrentVideoDriver() : nullptr;
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0))
    error = "no video display (SDL fell back to its \"" + std::string(driver) + "\" driver)";
  if (video && error.empty()) {
    win = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                           kInitialHeight, SDL_WINDOW_RESIZABLE);
    if (win) ren = SDL_CreateRenderer(win, -1, 0);
    if (win && !ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!ren) error = SDL_GetError();
    // The program draws its own mouse cursor.
    if (ren) SDL_ShowCursor(SDL_DISABLE);
  }
  {
    std::lock_guard lk(w.mu);
    w.ready = true;
    w.ok = ren != nullptr;
    w.error = w.ok ? "" : error.empty() ? "SDL opened no window" : error;
  }
  w.cv.notify_all();
  if (!ren) {
    if (win) SDL_DestroyWindow(win);
    if (video) quit_video();
    return;
  }

  SDL_Texture* tex = nullptr;
  int tex_w = 0, tex_h = 0;
  video::Frame f;
  uint64_t last_retrace = UINT64_MAX;
  bool dirty = true;
  Sizing sizing;
  sizing.asked_w = kInitialWidth;
  sizing.asked_h = kInitialHeight;
  for (;;) {
    {
      std::lock_guard lk(w.mu);
      if (w.stop) break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait_ms())) {
      handle(e, dirty, sizing);
      while (SDL_PollEvent(&e)) handle(e, dirty, sizing);
    }
    const uint64_t retrace = vga::frame_index(now());
    bool readback;
    {
      std::lock_guard lk(w.mu);
      if (!(w.present || w.readback || dirty || retrace != last_retrace)) continue;
      w.present = false;
      readback = w.readback;
    }
    last_retrace = retrace;
    dirty = false;
    video::present(f);
    follow_mode(win, sizing, f.width);
    if (!tex || tex_w != f.width || tex_h != f.height) {
      if (tex) SDL_DestroyTexture(tex);
      tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
      tex_w = f.width;
      tex_h = f.height;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(ren, &ow, &oh);
    const SDL_Rect dst = picture_rect(ow, oh, f.width);
    g_pointer.picture = dst;
    g_pointer.out_w = ow;
    g_pointer.out_h = oh;
    SDL_GetWindowSize(win, &g_pointer.win_w, &g_pointer.win_h);
    g_pointer.frame_w = f.width;
    g_pointer.frame_h = f.height;
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    if (tex) {
      SDL_UpdateTexture(tex, nullptr, f.pixels.data(), f.width * 4);
      SDL_RenderCopy(ren, tex, nullptr, &dst);
    }
    if (readback) {
      video::Frame shot;
      shot.width = ow;
      shot.height = oh;
      shot.pixels.resize(size_t(ow) * size_t(oh));
      const bool ok =
          SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.pixels.data(), ow * 4) == 0;
      std::lock_guard lk(w.mu);
      w.readback = false;
      w.readback_ok = ok;
      w.readback_frame = std::move(shot);
      w.readback_rect = dst;
    }
    SDL_RenderPresent(ren);
    {
      std::lock_guard lk(w.mu);
      ++w.shown;
    }
    w.cv.notify_all();
  }
  if (tex) SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  quit_video();
}

void close_at_exit() { close(); }

}  // namespace

bool available() { return true; }

bool open(const std::string& title) {
  std::unique_lock lk(w.mu);
  if (w.thread.joinable()) return w.ok;
  w.title = title;
  w.ready = w.ok = w.stop = false;
  w.thread = std::thread(thread_main);
  w.cv.wait(lk, [] { return w.ready; });
  if (!w.ok) {
    lk.unlock();
    w.thread.join();
    return false;
  }
  if (!w.atexit_registered) {
    w.atexit_registered = true;
    std::atexit(close_at_exit);
  }
  return true;
}

std::string open_error() {
  std::lock_guard lk(w.mu);
  return w.error;
}

bool is_open() {
  std::lock_guard lk(w.mu);
  return w.thread.joinable() && w.ok;
}

void close() {
  {
    std::lock_guard lk(w.mu);
    if (!w.thread.joinable() || w.thread.get_id() == std::this_thread::get_id()) return;
    w.stop = true;
  }
  w.cv.notify_all();
  w.thread.join();
  std::lock_guard lk(w.mu);
  w.ok = false;
  w.stop = false;
}

void request_present() {
  std::lock_guard lk(w.mu);
  w.present = true;
}

uint64_t frames_shown() {
  std::lock_guard lk(w.mu);
  return w.shown;
}

bool wait_shown(uint64_t count, int timeout_ms) {
  std::unique_lock lk(w.mu);
  return w.cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return w.shown > count || !w.ok; }) &&
         w.ok;
}

bool read_back(video::Frame& out, int& x, int& y, int& width, int& height) {
  std::unique_lock lk(w.mu);
  if (!w.ok) return false;
  w.readback = true;
  if (!w.cv.wait_for(lk, std::chrono::seconds(5), [] { return !w.readback || !w.ok; }) || !w.readback_ok)
    return false;
  out = w.readback_frame;
  x = w.readback_rect.x;
  y = w.readback_rect.y;
  width = w.readback_rect.w;
  height = w.readback_rect.h;
  return true;
}

void press_close() {
  if (!is_open()) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace pc::window
