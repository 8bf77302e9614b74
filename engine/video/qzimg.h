// Images and image lists: rectangular bitmaps of 8-bit colours in raw, planar or packed-sprite
// storage, grabbed from the current surface, built from a buffer or read from image records; the
// numbered lists (QZI) the screens load their icons, cursors, figures and sprites from; a surface
// with an image list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/video/qzscrn.h"

// Storage modes.
enum : uint8_t {
  IMG_EMPTY = 0,    // no data, nothing is drawn
  IMG_PLANAR = 1,   // four column groups (columns i, i+4, ...): a count byte n_i, then h rows of n_i bytes
  IMG_RAW = 2,      // h rows of w bytes
  IMG_SPRITE = 3,   // the four column groups, each row as runs of transparent and opaque pixels
};

// Record and list type bytes, the list's version marker.
inline constexpr uint8_t IMG_RECORD = 17;         // no extra word
inline constexpr uint8_t IMG_RECORD_EXTRA = 18;   // the extra word follows the type byte
inline constexpr uint8_t IMG_LIST = 80;
inline constexpr uint16_t IMG_LIST_VERSION = 2;
// A column group counts its columns in one byte.
inline constexpr uint16_t IMG_MAX_GROUPED_WIDTH = 1020;
inline constexpr int IMG_MAX_LIST_FILE = 255;

// The columns of group i (0..3) of an image w wide: ceil((w - i) / 4), 0 when i >= w.
inline uint16_t img_group_columns(uint16_t w, int i) { return w > i ? uint16_t((w - i + 3) / 4) : 0; }

// The packed-sprite encoding of a w x h block of raw pixels (rows of stride bytes): per group its
// count byte, then per row a flag byte (the row's first pixel), and runs alternating from the kind
// the flag names: a transparent run is its length, an opaque run its length and its pixels. A group
// without columns is its count byte alone. Writes into out unless it is nullptr; returns the size.
uint32_t img_sprite_encode(const uint8_t* pixels, uint32_t stride, uint16_t w, uint16_t h, uint8_t* out);
// true when size bytes are exactly a packed sprite of w x h: the group counts of the width, every
// row's runs at least 1 long, alternating, adding up to the group's columns, all inside the block.
bool img_sprite_valid(const uint8_t* data, uint32_t size, uint16_t w, uint16_t h);
// true when size bytes are a planar block of w x h with the group counts of the width.
bool img_planar_valid(const uint8_t* data, uint32_t size, uint16_t w, uint16_t h);

class image {
 public:
  ObjectHeader header;            // the name travels with the image through read, write and copy
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t* data = nullptr;        // the pixel block, owned
  uint32_t size = 0;              // bytes in the block
  uint16_t extra = 0;             // kept for the image's user, stored only when non-zero
  uint8_t mode = IMG_EMPTY;

  image() = default;
  ~image();
  image(const image&) = delete;
  image& operator=(const image&) = delete;

  // Frees the data: mode 0, size 0; width, height, extra and header stay.
  void clear();
  // An independent copy of source: pixels, size, mode, width, height, header and extra. 1, or the
  // failure path (class 1).
  int32_t copy(const image& source);
  // Grabs the w x h rectangle at (x, y) of the current surface in storage mode 1, 2 or 3. 0 with the
  // image unchanged when w or h is 0 or exceeds the surface's size, for mode 1 on a banked surface,
  // mode 3 on any but mode X, or a surface that cannot be read. The block is reused when mode and
  // size are the same as before.
  int32_t get(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t storage);
  // A copy of a w x h raw buffer (storage 2 only; w and h non-zero); 1, or 0 when refused.
  int32_t set_data(const uint8_t* pixels, uint16_t w, uint16_t h, uint8_t storage);
  // The record of entry id in the main resource library; a failure is a coded error of class 8.
  int32_t load(int16_t id);
  // One record at the stream's position (the object header optional). 1, or the failure path: a
  // wrong type byte (class 4) or a record that contradicts itself (class 3) is fail_named("image"),
  // a short read (class 2) or a failed allocation (class 1) fail_on_error. A failed read leaves the
  // image empty.
  int32_t read(std::FILE* stream);
  // Writes the record: type 18 when extra is non-zero, else 17. 1, or the failure path.
  int32_t write(std::FILE* stream);
  // Reads past one record with the checks of read, keeping nothing. 1, or the failure path.
  int32_t skip(std::FILE* stream);

  uint16_t get_width() const { return width; }
  uint16_t get_height() const { return height; }

  // Drawing on the current surface (no clipping). put mode 0 opaque, 1 colour 0 transparent.
  void put(int16_t x, int16_t y, int16_t draw_mode);
  void put_transparent(int16_t x, int16_t y);
  // The bottom row on line y.
  void put_bottom(int16_t x, int16_t y);
  // Raw images: the w x h part from (src_x, src_y).
  void put_part(int16_t x, int16_t y, int16_t src_x, int16_t src_y, int16_t w, int16_t h, int16_t draw_mode);
  // Raw images as masks: colour 0 wherever the image (part) is non-zero.
  void erase(int16_t x, int16_t y);
  void erase_part(int16_t x, int16_t y, int16_t src_x, int16_t src_y, int16_t w, int16_t h);
  // A raw copy of source with colour 0 where mask, laid over its top-left corner, is non-zero.
  void cut_out(image& source, image& mask);
  // Raw images scaled by percent / 100; mode 1 transparent, mode 0 opaque pixel by pixel.
  void put_scaled(int16_t x, int16_t y, int16_t draw_mode, int16_t percent_x, int16_t percent_y);

 private:
  // The record's fields after the header; false with the failure path taken.
  bool read_fields(std::FILE* stream, uint8_t& type, uint16_t& new_extra, uint32_t& new_size, uint8_t& new_mode,
                   uint16_t& w, uint16_t& h);
  // A block of n bytes for the image, reusing the present one when mode and size match.
  bool reserve(uint8_t storage, uint32_t n);
};

class images {
 public:
  FileHeader header;   // from the list's file when it has one; its name names the list in messages

  images() = default;
  // n empty images.
  explicit images(int16_t n);
  ~images();
  images(const images&) = delete;
  images& operator=(const images&) = delete;

  // Appends n empty images; the index of the first (0 for n = 0, which adds nothing).
  int16_t add(int16_t n);
  // Image n; fatal "Accessing not existing image (%d) in list (%s)" when there is none.
  image* get(int16_t n);
  image* at(int16_t n) { return get(n); }
  int16_t count() const { return int16_t(list_.size()); }
  uint16_t max_width() const;
  uint16_t max_height() const;
  // Destroys every image and resets the header; an empty list keeps its header.
  void clear();
  // Destroys image n and moves the later ones down; fatal "Deleting not existing image (%d) in list".
  void remove(int16_t n);

  // The list of entry id in the main resource library; a failure is a coded error of class 8.
  int32_t load(int16_t id);
  // NAME.QZI; 0 when it does not open (below the severe exit level).
  int32_t load_file(const char* name);
  // The list at the stream's position: optional file header and version marker, the type byte 80, the
  // count, the records. 1, or the failure path; the stream stays the caller's.
  int32_t read(std::FILE* stream);
  // Version marker 2, type byte, count and records. A list of more than 255 images is refused
  // (class 3, fail_named("imagelist")) before anything is written.
  int32_t write(std::FILE* stream);
  // Reads past a whole list with the checks of read.
  int32_t skip(std::FILE* stream);

 private:
  // The type byte and the count; false with the failure path taken.
  bool read_head(std::FILE* stream, uint8_t& n);
  std::vector<image*> list_;
};

// A surface with an image list; no screen of the game uses it.
class screenimages {
 public:
  screenbase surface;
  images list;
  uint8_t* buffer_a = nullptr;   // two further blocks, freed with the surface
  uint8_t* buffer_b = nullptr;

  screenimages() = default;
  ~screenimages();
  screenimages(const screenimages&) = delete;
  screenimages& operator=(const screenimages&) = delete;

  // Frees the surface's planes and both blocks.
  void free();
  // A picture body into the surface.
  int32_t load_pic(int16_t x, int16_t y, std::FILE* stream);
};
