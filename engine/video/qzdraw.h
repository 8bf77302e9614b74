// The drawing state: the one current surface every drawing routine writes to, and the saved state
// of the real screen. The timer interrupt's scroll mode writes the display origin of both (through
// std::atomic_ref, the only field it touches); everything else belongs to the main program.
#pragma once

#include <cstdint>

// Memory models (the model byte).
enum : uint8_t {
  MODEL_MODEX = 0,     // unchained VGA: four planes behind one 64 KB window
  MODEL_LINEAR = 1,    // one byte per pixel, lines one after another
  MODEL_PLANES = 2,    // four plane buffers in memory, buffer p holds the columns x mod 4 = p
  MODEL_BANKED = 3,    // VESA 256-colour mode through a 64 KB window
  MODEL_PACKED = 4,    // a screenbase stored as packed blocks: not drawable
  MODEL_NONE = 99,     // before the first video mode is set
};

// The display-start shift that selects the VESA display-start function instead of the CRTC.
inline constexpr int16_t DISPLAY_SHIFT_VESA = 0xFF;

struct draw_state_t {
  uint32_t bytes_per_line = 0;    // distance of two lines within one plane
  uint32_t line_skip = 0;         // mode X: bytes per line - screen width / 4; else 0
  uint32_t base = 0xA0000;        // linear address of the frame buffer or of the first plane
  uint8_t graphics_on = 0;        // set by graphics_init, cleared by restore_text_mode
  uint16_t origin_x = 0;          // frame-buffer position shown at the screen's top-left corner
  uint16_t origin_y = 0;
  uint8_t model = MODEL_NONE;
  uint8_t bus_width = 1;          // bytes of one 32-bit store that reach VGA plane 0 (4, 2, 1 or 0)
  uint16_t virtual_width = 0;     // frame-buffer size in pixels and lines
  uint16_t virtual_height = 0;
  uint32_t planes[4] = {0xA0000, 0xA0000, 0xA0000, 0xA0000};   // model 2's plane buffers
  int16_t bank = 1000;            // last bank set through the VESA window function; 1000: none yet
  int16_t granularity = 0;        // VESA window granularity in KB
  int16_t bank_step = 1;          // 64 / granularity: banks per 64 KB step
  int32_t bank_window = 0;        // window (0 = A, 1 = B) the bank was last set for
  uint32_t screen_width = 0;      // visible size of the current surface
  uint32_t screen_height = 0;
  int32_t read_window = 0;        // VESA windows for reading and for writing
  int32_t write_window = 0;
  uint32_t read_base = 0;         // linear address of the read window

  // Off-screen surfaces live in host memory, whose addresses do not fit base and planes: while one
  // is current (screenbase::on) these hold its plane addresses (plane 0: the whole block of a linear
  // surface) and the bytes behind each plane, and base and planes hold 0. The primitives take model 1
  // as the real screen only while base lies in the VGA window.
  uintptr_t host_planes[4] = {};
  uint32_t host_plane_bytes = 0;
};

struct screen_state_t {
  uint32_t screen_width = 0;
  uint32_t screen_height = 0;
  uint32_t bytes_per_line = 0;
  uint16_t line_skip = 0;
  uint16_t origin_x = 0;
  uint16_t origin_y = 0;
  uint32_t base = 0xA0000;
  uint8_t model = MODEL_NONE;
  int16_t display_shift = 0;      // CRTCDIV / 8 - 1, or DISPLAY_SHIFT_VESA
  uint16_t virtual_width = 0;
  uint16_t virtual_height = 0;
};

extern draw_state_t draw_state;
extern screen_state_t screen_state;

// The surface the primitives draw on, as a value: what draw_state holds of it. make_current puts
// it into draw_state; the mode and bank fields of draw_state are not part of it.
struct draw_target {
  uint8_t model = MODEL_NONE;
  uint32_t base = 0xA0000;         // linear address of the frame buffer or the first plane; 0: host memory
  uint32_t bytes_per_line = 0;     // the stride within one plane
  uint32_t line_skip = 0;
  uint32_t planes[4] = {};
  uintptr_t host_planes[4] = {};   // a host surface's planes (plane 0: a linear one's block)
  uint32_t host_plane_bytes = 0;
  uint32_t screen_width = 0, screen_height = 0;
  uint16_t virtual_width = 0, virtual_height = 0;
  uint16_t origin_x = 0, origin_y = 0;

  // Unchained VGA from base on: vw x vh pixels, of which width x height show.
  static draw_target mode_x(uint16_t vw, uint16_t vh, uint32_t width, uint32_t height, uint32_t base = 0xA0000);
  // One byte a pixel, lines of bytes_per_line from base on (the chained VGA window at 0xA0000).
  static draw_target linear(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint16_t vh,
                            uint32_t base = 0xA0000);
  // A VESA mode through its 64 KB write window at base.
  static draw_target banked(uint32_t width, uint32_t height, uint32_t bytes_per_line, uint16_t vh, uint32_t base);
  // An off-screen surface in host memory: MODEL_LINEAR (planes[0] the whole block) or MODEL_PLANES.
  static draw_target host(uint8_t model, uint8_t* const planes[4], uint32_t width, uint32_t height,
                          uint32_t bytes_per_line, uint32_t plane_bytes);
  // The real screen as the last mode set left it (screen_state), at the display origin.
  static draw_target screen();
  static draw_target current();

  bool on_video() const { return base >= 0xA0000u && base < 0xC0000u; }
  // Into draw_state. The origin goes with it unless keep_screen_origin is set and the target is the
  // real screen, whose origin belongs to the scroll interrupt.
  void make_current(bool keep_screen_origin = false) const;
  // Makes the target the real screen's record (screen_state), as a mode set does; the display
  // shift stays as it is.
  void save_as_screen() const;
  // Plane p's bytes as the target addresses them (mode X: the VGA plane from base on; a host surface:
  // its buffer) and how many there are from there; nullptr and 0 where the target has none.
  uint8_t* plane(int p) const;
  uint32_t plane_bytes() const;
};

// Plane p of the current target, as draw_target::current().plane(p) gives it, with its byte count.
uint8_t* current_plane(int p, uint32_t* bytes = nullptr);

// Draws on a target while it lives, then puts back the one that was current, the real screen's
// origin as the scroll interrupt left it. Without a target it only saves and restores.
class draw_target_scope {
 public:
  draw_target_scope() : saved_(draw_target::current()) {}
  explicit draw_target_scope(const draw_target& t) : saved_(draw_target::current()) { t.make_current(); }
  ~draw_target_scope() { saved_.make_current(true); }
  draw_target_scope(const draw_target_scope&) = delete;
  draw_target_scope& operator=(const draw_target_scope&) = delete;
  const draw_target& saved() const { return saved_; }

 private:
  draw_target saved_;
};
