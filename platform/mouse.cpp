// The mouse driver: interrupt 33h over the pointer of the window or the input script.
#include "platform/mouse.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/bus.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace pc::mouse {
namespace {

// The virtual screen of a driver in the 320 x 200 modes: 640 x 200.
constexpr int kDefaultMaxX = 639, kDefaultMaxY = 199;
constexpr int kDefaultRatioH = 8, kDefaultRatioV = 16;
constexpr uint8_t kButtonMask = 0x07;

struct Driver {
  int x = (kDefaultMaxX + 1) / 2, y = (kDefaultMaxY + 1) / 2;
  int min_x = 0, max_x = kDefaultMaxX, min_y = 0, max_y = kDefaultMaxY;
  int ratio_h = kDefaultRatioH, ratio_v = kDefaultRatioV;
  uint8_t buttons = 0;
  int resets = 0;
  bool installed = true;
  uint16_t state_size = kStateSize;
};

// A pointer event of the window, in picture pixels.
struct HostEvent {
  bool motion;
  int x, y;          // motion
  int button;        // 0 left, 1 right, 2 middle
  bool down;
};

std::mutex g_mu;   // the driver; the host queue has its own lock, taken by the window's thread
Driver g;
std::mutex g_host_mu;
std::deque<HostEvent> g_host;

// Driver units per screen pixel horizontally.
int x_units_per_pixel() { return vga::svga_active() ? 4 : 2; }

void clamp_position() {
  g.x = std::clamp(g.x, g.min_x, g.max_x);
  g.y = std::clamp(g.y, g.min_y, g.max_y);
}

void move_to_pixel(int px, int py) {
  g.x = px * x_units_per_pixel();
  g.y = py;
  clamp_position();
}

uint8_t bit_of(input::Button b) {
  switch (b) {
    case input::Button::Left: return 1;
    case input::Button::Right: return 2;
    case input::Button::Middle: return 4;
    default: return 0;
  }
}

// Takes the events that have arrived, up to and including the first that changes a button.
void take_events() {
  input::MouseEvent e;
  while (input::take_mouse_event(e)) {
    move_to_pixel(e.x, e.y);
    if (e.kind == input::Event::Kind::Mouse) continue;
    const uint8_t bit = bit_of(e.button);
    const uint8_t was = g.buttons;
    g.buttons = e.kind == input::Event::Kind::Press ? uint8_t(g.buttons | bit) : uint8_t(g.buttons & ~bit);
    if (g.buttons != was) return;
  }
  std::lock_guard lk(g_host_mu);
  bool active = false;
  while (!g_host.empty()) {
    const HostEvent h = g_host.front();
    g_host.pop_front();
    active = true;
    if (h.motion) {
      move_to_pixel(h.x, h.y);
      continue;
    }
    const uint8_t bit = uint8_t(1u << h.button);
    const uint8_t was = g.buttons;
    g.buttons = h.down ? uint8_t(g.buttons | bit) : uint8_t(g.buttons & ~bit);
    if (g.buttons != was) break;
  }
  if (active) input::note_activity();
}

void set16(uint32_t& reg, int v) { reg = (reg & 0xFFFF0000u) | uint16_t(v); }

void put16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(uint16_t(v) >> 8);
}
int get16s(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The state block: position, range and ratio as little-endian 16-bit words, the rest zero. The
// buttons are the hardware's and are not part of it.
void save_state(uint8_t* b) {
  std::fill(b, b + kStateSize, uint8_t(0));
  const int words[] = {g.x, g.y, g.min_x, g.max_x, g.min_y, g.max_y, g.ratio_h, g.ratio_v};
  for (size_t i = 0; i < std::size(words); ++i) put16(b + 2 * i, words[i]);
}

void restore_state(const uint8_t* b) {
  int w[8];
  for (int i = 0; i < 8; ++i) w[i] = get16s(b + 2 * i);
  // A block that was never saved must not leave an empty range behind.
  g.min_x = std::min(w[2], w[3]);
  g.max_x = std::max(w[2], w[3]);
  g.min_y = std::min(w[4], w[5]);
  g.max_y = std::max(w[4], w[5]);
  g.ratio_h = w[6] > 0 ? w[6] : kDefaultRatioH;
  g.ratio_v = w[7] > 0 ? w[7] : kDefaultRatioV;
  g.x = w[0];
  g.y = w[1];
  clamp_position();
}

void driver_reset() {
  const Driver keep = g;
  g = Driver{};
  g.buttons = keep.buttons;
  g.resets = keep.resets + 1;
  g.installed = keep.installed;
  g.state_size = keep.state_size;
}

void service(Regs& r, bool real) {
  bus::pump_input();
  input::idle_check();
  std::lock_guard lk(g_mu);
  const uint32_t buffer = uint32_t(r.es) * 16 + (real ? (r.edx & 0xFFFF) : r.edx);
  switch (r.ax()) {
    case 0x00:
      if (!g.installed) {
        set16(r.eax, 0);
        set16(r.ebx, 0);
        return;
      }
      driver_reset();
      set16(r.eax, 0xFFFF);
      set16(r.ebx, 3);   // three buttons
      return;
    case 0x03:
      take_events();
      set16(r.ebx, g.buttons & kButtonMask);
      set16(r.ecx, g.x);
      set16(r.edx, g.y);
      return;
    case 0x04:
      g.x = int16_t(r.cx());
      g.y = int16_t(r.dx());
      clamp_position();
      return;
    case 0x07:
    case 0x08: {
      const int a = int16_t(r.cx()), b = int16_t(r.dx());
      int& lo = r.ax() == 0x07 ? g.min_x : g.min_y;
      int& hi = r.ax() == 0x07 ? g.max_x : g.max_y;
      lo = std::min(a, b);
      hi = std::max(a, b);
      clamp_position();
      return;
    }
    case 0x0F:
      if (int16_t(r.cx()) > 0) g.ratio_h = int16_t(r.cx());
      if (int16_t(r.dx()) > 0) g.ratio_v = int16_t(r.dx());
      return;
    case 0x15:
      set16(r.ebx, g.state_size);
      return;
    case 0x16:
      save_state(low(buffer, kStateSize));
      return;
    case 0x17:
      restore_state(low(buffer, kStateSize));
      return;
    default:
      return;   // functions this driver does not have leave the registers as they were
  }
}

}  // namespace

void host_motion(int x, int y) {
  std::lock_guard lk(g_host_mu);
  g_host.push_back(HostEvent{true, x, y, 0, false});
}

void host_button(int button, bool down) {
  if (button < 0 || button > 2) return;
  std::lock_guard lk(g_host_mu);
  g_host.push_back(HostEvent{false, 0, 0, button, down});
}

bool picture_point(int x, int y, int px, int py, int pw, int ph, int frame_w, int frame_h, int& out_x, int& out_y) {
  if (pw <= 0 || ph <= 0 || frame_w <= 0 || frame_h <= 0) return false;
  out_x = std::clamp(int((int64_t(x) - px) * frame_w / pw), 0, frame_w - 1);
  out_y = std::clamp(int((int64_t(y) - py) * frame_h / ph), 0, frame_h - 1);
  return true;
}

void init() {
  reset();
  bus::set_service(0x33, [](Regs& r) { service(r, false); });
  bus::set_real_service(0x33, [](RealModeRegs& rm) {
    Regs r;
    r.eax = rm.eax, r.ebx = rm.ebx, r.ecx = rm.ecx, r.edx = rm.edx;
    r.esi = rm.esi, r.edi = rm.edi, r.ebp = rm.ebp;
    r.ds = rm.ds, r.es = rm.es;
    service(r, true);
    rm.eax = r.eax, rm.ebx = r.ebx, rm.ecx = r.ecx, rm.edx = r.edx;
  });
}

State state() {
  std::lock_guard lk(g_mu);
  return State{g.x, g.y, g.min_x, g.max_x, g.min_y, g.max_y, g.ratio_h, g.ratio_v, g.buttons, g.resets};
}

void reset() {
  {
    std::lock_guard lk(g_mu);
    g = Driver{};
  }
  std::lock_guard lk(g_host_mu);
  g_host.clear();
}

void set_installed(bool on) {
  std::lock_guard lk(g_mu);
  g.installed = on;
}

void set_state_size(uint16_t bytes) {
  std::lock_guard lk(g_mu);
  g.state_size = std::min(bytes, kStateSize);
}

namespace {
const bus::BootStep kBootStep{"mouse", 30, &init};
}  // namespace

}  // namespace pc::mouse
