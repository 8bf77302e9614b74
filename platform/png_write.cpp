// Frames as PNG (libpng's simplified interface) and PPM files.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/present.h"

namespace pc::video {
namespace {

// Drops the top byte and packs the rest without row padding: 0xFF102030 becomes 10 20 30. The
// buffer is sized from the dimensions but filled from pixels, so callers must check valid() first.
std::vector<uint8_t> to_rgb(const Frame& f) {
  std::vector<uint8_t> rgb(size_t(f.width) * size_t(f.height) * 3);
  uint8_t* o = rgb.data();
  for (uint32_t p : f.pixels) {
    *o++ = uint8_t(p >> 16);
    *o++ = uint8_t(p >> 8);
    *o++ = uint8_t(p);
  }
  return rgb;
}

// The signs are tested before the casts, since a negative side would turn into a huge size_t.
bool valid(const Frame& f) {
  return f.width > 0 && f.height > 0 && f.pixels.size() == size_t(f.width) * size_t(f.height);
}

}  // namespace

bool write_png(const std::string& path, const Frame& f) {
  if (!valid(f)) return false;
  const std::vector<uint8_t> rgb = to_rgb(f);
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(f.width);
  img.height = png_uint_32(f.height);
  img.format = PNG_FORMAT_RGB;
  img.flags = PNG_IMAGE_FLAG_FAST;   // runs write many frames: speed over size
  // A row stride of 0 tells libpng that the rows are tightly packed, as to_rgb leaves them.
  const bool ok = png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

bool write_ppm(const std::string& path, const Frame& f) {
  if (!valid(f)) return false;
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  const std::vector<uint8_t> rgb = to_rgb(f);
  bool ok = std::fprintf(fp, "P6\n%d %d\n255\n", f.width, f.height) > 0 &&
            std::fwrite(rgb.data(), 1, rgb.size(), fp) == rgb.size();
  // fclose stands first so that it runs even after a failed write; it also reports errors from
  // flushing buffered data.
  ok = std::fclose(fp) == 0 && ok;
  return ok;
}

bool read_png(const std::string& path, Frame& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // Must precede PNG_IMAGE_SIZE, which computes the buffer size from the chosen format.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  // The caller's frame is touched only from here on, so a failed read leaves it as it was.
  out.width = int(img.width);
  out.height = int(img.height);
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  png_image_free(&img);
  return true;
}

}  // namespace pc::video
