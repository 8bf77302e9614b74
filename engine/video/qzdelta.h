// Delta images: a CEL film decoded frame by frame into one raw image, so a film can be used where
// an image is expected. No screen of the game uses them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/video/qzcel.h"
#include "engine/video/qzimg.h"

class deltaimages {
 public:
  int16_t current = -1;   // the frame the image shows; -1 before the first
  celbase film;
  image picture;          // raw, the film's width x height

  deltaimages() = default;
  ~deltaimages() = default;
  deltaimages(const deltaimages&) = delete;
  deltaimages& operator=(const deltaimages&) = delete;

  // Clears the image and the film.
  void free();
  // Loads the film (celbase::load) and makes the image a raw block of its size. 1, or 0 on a
  // failure below the severe exit level (a failed allocation is class 1).
  int32_t read(std::FILE* stream);
  // From the main resource library; a failure is a coded error of class 8 "deltaimages::load (%d)".
  int32_t load(int16_t id);
  // NAME.CEL; 0 when it cannot be opened.
  int32_t load_file(const char* name);
  // The image showing frame n, decoded from the frame shown before when n lies ahead of it, else
  // from frame 0. Fatal "Accessing not existing deltaimage (%d)" when the film has no frame n.
  image* get(int16_t n);
  image* at(int16_t n) { return get(n); }

  int16_t count() const { return int16_t(film.frame_count()); }
  uint16_t width() const { return film.width(); }
  uint16_t height() const { return film.height(); }
};
