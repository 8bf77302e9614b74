// CEL films: `celbase` holds every frame of an FLC or CEL stream in memory and decodes any frame on
// request, optionally over a linear background picture; `palcel` also keeps each frame's palette
// chunk and applies it to a palette of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/video/qzflc.h"
#include "engine/video/qzpal.h"

class screenbase;

class celbase {
 public:
  flc_header header;
  int16_t centre_x = 0;   // placement offsets from the file's first prefix chunk, 0 without one
  int16_t centre_y = 0;
  screenbase* background = nullptr;   // linear; frames are decoded over it

  celbase() = default;
  ~celbase();
  celbase(const celbase&) = delete;
  celbase& operator=(const celbase&) = delete;

  // Frees every frame; frame count 0.
  void free();
  // Header and frames (image chunks only) from the stream, which stays the caller's. The number of
  // frames; 0 when the header fails below the severe exit level. No frame: fatal "cel no frame found".
  int32_t load(std::FILE* stream);
  // NAME.CEL; 0 when it cannot be opened.
  int32_t load_file(const char* name);
  // Decodes frame n at (x, y) into the current surface, over the background when one is assigned
  // (chunks 15, 12 and 7; a raw copy is not drawn). Fatal "Illegal frame %d in cel" for a frame
  // that does not exist.
  void draw(int16_t x, int16_t y, int16_t n);
  // Fatal "Background must be LINEAR (celbase::assign_background)" unless the surface is linear;
  // null removes the background.
  void assign_background(screenbase* bg);

  int32_t frame_count() const { return int32_t(frames_.size()); }
  uint16_t width() const { return header.width; }
  uint16_t height() const { return header.height; }
  const std::vector<flc_frame>& frame_records() const { return frames_; }

 protected:
  int32_t load_frames(std::FILE* stream, flc_read_mode mode);
  int32_t load_named(const char* name, flc_read_mode mode);
  // The frame n, or null after the fatal report.
  const flc_frame* frame(int16_t n) const;

  std::vector<flc_frame> frames_;
};

class palcel : public celbase {
 public:
  palette pal;

  palcel() = default;

  // As celbase::load, keeping the palette chunks too.
  int32_t load(std::FILE* stream);
  int32_t load_file(const char* name);
  // Applies frame n's palette chunk to pal (without uploading it), then decodes frame n; without a
  // background a raw copy is drawn too.
  void draw(int16_t x, int16_t y, int16_t n);
};
