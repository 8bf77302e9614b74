// Off-screen drawing surfaces (screenbase): linear, four plane buffers, or four packed planes that
// unpack straight to the screen; redirecting the primitives into them, copies to and from the real
// screen, the display origin helpers and the DOS shell of the global hotkey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cmp_block;
struct gfx_surface;
class palette;

// Surface types (the type byte); a surface that is on gives the drawing state this model.
enum : uint8_t {
  SCREEN_NONE = 0,     // not generated
  SCREEN_LINEAR = 1,   // one byte per pixel
  SCREEN_PLANAR = 2,   // four plane buffers in one block, plane p holds the columns x mod 4 = p
  SCREEN_PACKED = 4,   // four packed blocks, one per VGA plane
};

// The DOS shell's prompt, set in the shell's environment.
inline constexpr const char* SHELL_PROMPT = "YDCAMWBZX: $w$h";

class screenbase {
 public:
  uint16_t width = 0;            // pixels
  uint16_t bytes_per_line = 0;   // width for linear surfaces, width / 4 for planar ones
  uint16_t height = 0;           // lines
  // Linear and planar: plane 0 is the block of width x height bytes, plane i = plane 0 +
  // i x height x (width / 4). Packed: the packed data of each block. Null while empty.
  uint8_t* planes[4] = {};
  uint8_t type = SCREEN_NONE;
  uint8_t packed_mode = 0;       // packed surfaces: 0 RLE, 1 LZSS
  cmp_block* packed[4] = {};     // packed surfaces: the four blocks planes point into

  screenbase() = default;
  ~screenbase();
  screenbase(const screenbase&) = delete;
  screenbase& operator=(const screenbase&) = delete;

  // Frees the memory; all plane addresses become null.
  void free();
  // Memory for a w x h surface of a type; the same size again keeps everything, the type included.
  // Packed surfaces get their memory from load_pic. 1, or 0 on a failed allocation below the severe
  // exit level.
  int16_t generate(uint16_t w, uint16_t h, uint8_t type);
  // The bytes of the block of a linear or planar surface (0 when empty or packed).
  size_t memory_size() const { return memory_size_; }
  // What the surface copies see of this surface (no planes while packed).
  gfx_surface surface() const;

  // Makes this the current drawing surface / the real screen again. There is no stack.
  void on();
  void off();

  // The w x h rectangle of the real screen at (x, y) to (dst_x, dst_y) of this surface.
  void get(int16_t x, int16_t y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y);
  // The visible screen (at the display origin, screen-sized) to (0, 0).
  void get_visible();
  // A rectangle of this surface to the real screen.
  void put_rect(int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x, int16_t dst_y);
  // A rectangle of source to this surface.
  void copy_rect(screenbase& source, int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t dst_x,
                 int16_t dst_y);
  // A rectangle of a linear surface to the real screen at the display origin, any x.
  void put_rect_at_origin(int16_t src_x, int16_t src_y, int16_t w, int16_t h);

  // A picture body into this surface at (x, y); packed surfaces keep the four planes packed
  // (planar bodies only). 1, or 0 below the severe exit level.
  int32_t load_pic(int16_t x, int16_t y, std::FILE* stream);
  // The whole surface on the screen at (x, y): a packed one unpacked plane by plane, others as a
  // screen-sized rectangle from their top-left corner.
  void draw(int16_t x, int16_t y);

 protected:
  // A planar body kept as four packed blocks; the size must fit the surface.
  int32_t load_packed(std::FILE* stream);

 private:
  size_t memory_size_ = 0;
};

// n bytes of plane p (the pixel columns 4 (column + k) + p) into line y of the current surface,
// whatever its model; what does not fit the surface is left out.
void put_plane_row(int p, int y, int column, const uint8_t* src, int n);

// The display origin in the drawing state and the saved real-screen state; the hardware is untouched.
void set_display_origin(uint16_t x, uint16_t y);
// The display start at the display origin, with the palette's colours in the same retrace when one
// is given. The palette variant's result, else 0.
int update_display_start(const palette* pal);
// The user's command interpreter in the terminal, then graphics, frame buffer and colours back.
void shell_to_dos();
