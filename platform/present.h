// Presentation: what the monitor shows, decoded from the VGA's registers, memory and DAC into a
// 32-bit picture; the back ends that show it (the SDL window) or keep it (PNG frames headless).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::video {

// A picture of width x height pixels, rows top to bottom, each pixel 0xFFRRGGBB (ARGB8888).
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const Frame&) const = default;
};

// Decodes the picture the VGA shows now from its registers, whatever mode number set them: the size
// from the horizontal and vertical display end and the scan-line doubling (maximum scan line, double
// scan), the start address, line offset and byte/word/doubleword addressing of the CRTC, the pixel
// panning, the split screen at the line compare, and the DAC through the pel mask. 256-colour modes
// are decoded chained, unchained and in SVGA linear memory; text and 16-colour modes give a black
// picture of their size. Returns false for such a black picture.
bool present(Frame& out);

// Where a window shows the monitor's 4:3 picture of a frame frame_w pixels wide.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
// In a window of ww x wh: the largest whole multiple of the 4:3 picture (frame_w x frame_w * 3 / 4)
// that fits, else the largest 4:3 rectangle; centred.
Rect picture_rect(int ww, int wh, int frame_w);
// The window size that follows a mode: the largest whole multiple of its 4:3 picture that fits an
// area of area_w x area_h (at least the picture once, shrunk to 4:3 within the area when even that
// is too big).
Rect window_for_mode(int frame_w, int area_w, int area_h);

// 8-bit RGB files. read_png accepts any PNG that libpng can convert to RGB.
bool write_png(const std::string& path, const Frame& f);
bool write_ppm(const std::string& path, const Frame& f);
bool read_png(const std::string& path, Frame& out);

// 6-bit DAC value to 8 bits (63 gives 255).
inline uint32_t dac_to_8bit(uint8_t v) { return uint32_t((v << 2) | (v >> 4)) & 0xFF; }

}  // namespace pc::video

namespace pc::display {

// The back end is chosen at boot: the SDL window unless ZEMO_HEADLESS=1 (or SDL2 or a display is
// missing); it opens when a program first sets a graphics mode. ZEMO_FRAMES=DIR writes every
// presented graphics frame that differs from the one before as DIR/000000.png, DIR/000001.png, ...
// A frame is presented at each vertical retrace and whenever present_now is called.
void present_now();
bool save_png(const std::string& path);   // the picture shown now
bool save_ppm(const std::string& path);
void set_frames_dir(const std::string& dir);   // numbering starts again at 0; "" stops writing
std::string frames_dir();
uint64_t frames_written();                     // into the current directory

// Whether a graphics mode opens the window (initially: not headless and built with SDL2). Tools that
// only write files turn it off before they set a mode.
void set_window_wanted(bool on);
// Called by the video BIOS after a mode set: a graphics mode opens the window if one is wanted. When
// none opens, the run ends with one line on standard error and status 1 (ZEMO_HEADLESS=1 runs
// without a window).
void on_mode_set(bool graphics);

// The window's events for the machine: keys go into the BIOS queue as the clock passes or at the
// program's next keyboard or mouse call; the close button ends the run as pc::exit(0) does, on the
// program's own thread at its next keyboard or mouse call (in realtime, by the clock half a second
// later if none comes).
void queue_key(uint8_t scan, uint8_t ascii, uint8_t shift_flags);
void queue_quit();

void init();   // boot step (called by the VGA's)

}  // namespace pc::display

namespace pc::window {

bool available();   // the SDL2 back end is built in
// Opens the window (a thread of its own runs it: events, and a frame at each vertical retrace).
// False when no display can be opened.
bool open(const std::string& title = "ZEMO");
std::string open_error();   // why the last open failed, in a few words
bool is_open();
void close();
void request_present();   // show a frame now, not only at the next retrace
// Tests: frames shown so far; waits until more than `count` were shown (false on timeout).
uint64_t frames_shown();
bool wait_shown(uint64_t count, int timeout_ms);
// Tests: the window's own pixels as the renderer last drew them, and where the picture lies in them.
bool read_back(video::Frame& out, int& x, int& y, int& w, int& h);
// Tests: the window's close button, as if pressed.
void press_close();

}  // namespace pc::window
