// The builders of each kind of art entry, behind build_art_entry. Each takes its source's host path
// (or data folder) and gives the entry's bytes; a fault in a source throws ArtError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/art/paint.h"

class images;

namespace demo {

// Pictures: "size W H", optionally "palette FILE" (relative to data/), then drawing commands.
struct PictureSource {
  Canvas canvas;
  Palette pal;
};
PictureSource render_picture(const std::string& path, const std::string& data_dir);
std::vector<uint8_t> build_picture(const std::string& path, const std::string& data_dir);
std::vector<uint8_t> build_palette(const std::string& path);
// Image lists and single images: sections "image W H [extra N]" each followed by drawing commands.
// Anim resources add lines "seq STEP ..." (STEP is IMAGE or IMAGE:DX,DY; "*" all images).
struct ImageSource {
  std::vector<Canvas> images;
  std::vector<int> extras;
  std::vector<std::vector<std::string>> sequences;
  std::vector<int> sequence_lines;
};
ImageSource render_images(const std::string& path, const std::string& data_dir);
// The canvases as an engine image list.
void fill_list(const ImageSource& s, images& list);
std::vector<uint8_t> build_images(const std::string& path, const std::string& data_dir);
std::vector<uint8_t> build_image(const std::string& path, const std::string& data_dir);
std::vector<uint8_t> build_anires(const std::string& path, const std::string& data_dir);
// Films: "film W H SPEED FRAMES [cel X Y] [ring]", "palette FILE", "fade IN OUT", then drawing
// commands run for every frame with $t (0..1) and $f (the frame).
struct FilmSource {
  int w = 320, h = 200, speed = 70, frames = 1;
  bool cel = false, ring = false;
  int centre_x = 0, centre_y = 0;
};
std::vector<Canvas> render_film(const std::string& path, const std::string& data_dir, FilmSource& info,
                                Palette& pal, std::vector<std::vector<uint8_t>>* palettes);
std::vector<uint8_t> build_film(const std::string& path, const std::string& data_dir, bool cel);
std::vector<uint8_t> build_font(const std::string& path);

}  // namespace demo
