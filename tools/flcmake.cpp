// flcmake: writes FLC and CEL films from PNG frames or from generated pictures.
//   flcmake [options] -o OUT FRAME.png...   one frame a PNG (all the same size, 256 colours at most
//                                           over the whole film, levels taken at 6 bits)
//   flcmake [options] --generate N -o OUT   N generated frames (a moving box, noise, shifting stripes)
// Options:
//   --size WxH        size of generated frames (320x200)
//   --speed MS        milliseconds per frame (70)
//   --colours 4|11    colour chunk with 8-bit (4) or 6-bit (11) levels (4)
//   --chunk C         image chunk of the frames after the first: auto, 7, 12, 13, 15 or 16 (auto)
//   --key N           a byte-run frame every N frames, the others as --chunk says
//   --ring            a ring frame back to the first frame
//   --black           all-zero frames as black chunks
//   --cel X Y         a CEL: a prefix chunk with the centre (X, Y)
// Paths are host paths. Errors go to standard error, status 1; a usage error has status 2.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/video/qzflc.h"
#include "engine/video/qzflcw.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace {

const char* const kUsage =
    "usage: flcmake [options] -o OUT FRAME.png...   a film of one frame a PNG file\n"
    "       flcmake [options] --generate N -o OUT   a film of N generated frames\n"
    "       flcmake --help\n"
    "options: --size WxH (generated frames, 320x200)  --speed MS (70)  --colours 4|11 (4)\n"
    "         --chunk auto|7|12|13|15|16  --key N (a byte-run frame every N)  --ring  --black\n"
    "         --cel X Y (a CEL with that centre)\n";

const char* tool_name() { return "flcmake"; }

long number(const char* s, long lo, long hi, const char* what) {
  long v = 0;
  if (!parse_number(s, lo, hi, v)) usage_fail("not a valid %s: %s", what, s);
  return v;
}

// Frame k of a generated film: tiles, a moving box, a noise strip and shifting stripes, so that the
// frames after the first are mostly small changes.
std::vector<uint8_t> generated(int w, int h, int k) {
  std::vector<uint8_t> p(size_t(w) * h);
  const int bw = std::max(1, w / 6), bh = std::max(1, h / 5);
  const int bx = (k * 3) % std::max(1, w - bw), by = (k * 2) % std::max(1, h - bh);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t c = uint8_t(((x / 20) + (y / 20)) % 8 + 1);
      if (x >= bx && x < bx + bw && y >= by && y < by + bh) c = uint8_t(64 + (x - bx + y - by) % 32);
      if (y >= h - h / 10 && ((x * 13 + y * 7 + k * 29) % 11) < 4) c = uint8_t(128 + (x + k) % 64);
      if (y >= h / 2 && y < h / 2 + 4 && (x + k) % 6 < 3) c = 200;
      p[size_t(y) * w + x] = c;
    }
  return p;
}

std::vector<uint8_t> generated_colours() {
  std::vector<uint8_t> c(768);
  for (int i = 0; i < 256; ++i) {
    c[3 * i] = uint8_t((i * 3) % 64);
    c[3 * i + 1] = uint8_t((i * 7 + 20) % 64);
    c[3 * i + 2] = uint8_t((255 - i) % 64);
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  flcw_options o;
  std::string out;
  long generate = 0, key = 0;
  int16_t chunk = FLCW_AUTO;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage_fail("%s needs a value", a.c_str());
      return argv[++i];
    };
    if (a == "-o") {
      out = value();
    } else if (a == "--generate") {
      generate = number(value(), 1, 65535, "frame count");
    } else if (a == "--size") {
      const std::string v = value();
      const size_t x = v.find('x');
      long w = 0, h = 0;
      if (x == std::string::npos || !parse_number(v.substr(0, x).c_str(), 1, 4096, w) ||
          !parse_number(v.substr(x + 1).c_str(), 1, 4096, h))
        usage_fail("not a size: %s", v.c_str());
      o.width = uint16_t(w);
      o.height = uint16_t(h);
    } else if (a == "--speed") {
      o.speed = uint32_t(number(value(), 1, 65535, "speed"));
    } else if (a == "--colours") {
      o.colour_chunk = int16_t(number(value(), 4, 11, "colour chunk"));
      if (o.colour_chunk != FLC_COLOR_256 && o.colour_chunk != FLC_COLOR_64) usage_fail("the colour chunk is 4 or 11");
    } else if (a == "--chunk") {
      const std::string v = value();
      chunk = v == "auto" ? int16_t(FLCW_AUTO) : int16_t(number(v.c_str(), 7, 16, "chunk"));
    } else if (a == "--key") {
      key = number(value(), 1, 65535, "key frame distance");
    } else if (a == "--ring") {
      o.ring = true;
    } else if (a == "--black") {
      o.black = true;
    } else if (a == "--cel") {
      o.cel = true;
      o.centre_x = uint16_t(number(value(), 0, 65535, "centre x"));
      o.centre_y = uint16_t(number(value(), 0, 65535, "centre y"));
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      inputs.push_back(a);
    }
  }
  if (out.empty() || (generate == 0) == inputs.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  check_output_path(out);

  std::vector<flcw_frame> frames;
  if (generate) {
    for (long k = 0; k < generate; ++k) frames.push_back({generated(o.width, o.height, int(k)), {}, FLCW_AUTO});
    frames[0].colours = generated_colours();
  } else {
    // One palette over the whole film: the colours in the order they first appear, at 6 bits.
    std::map<uint32_t, uint8_t> index;
    std::vector<uint8_t> colours(768, 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
      pc::video::Frame f;
      if (!pc::video::read_png(inputs[i], f)) fail("cannot read %s", inputs[i].c_str());
      if (i == 0) {
        if (f.width > 65535 || f.height > 65535) fail("%s is too large", inputs[i].c_str());
        o.width = uint16_t(f.width);
        o.height = uint16_t(f.height);
      } else if (f.width != o.width || f.height != o.height) {
        fail("%s is %dx%d, not %dx%d", inputs[i].c_str(), f.width, f.height, o.width, o.height);
      }
      flcw_frame fr;
      fr.pixels.reserve(f.pixels.size());
      for (uint32_t argb : f.pixels) {
        const uint32_t c = (argb >> 2) & 0x3F3F3F;
        auto it = index.find(c);
        if (it == index.end()) {
          if (index.size() == 256) fail("the frames have more than 256 colours (at 6 bits)");
          const uint8_t n = uint8_t(index.size());
          colours[3 * n] = uint8_t(c >> 16);
          colours[3 * n + 1] = uint8_t((c >> 8) & 0x3F);
          colours[3 * n + 2] = uint8_t(c & 0x3F);
          it = index.emplace(c, n).first;
        }
        fr.pixels.push_back(it->second);
      }
      frames.push_back(std::move(fr));
    }
    frames[0].colours = colours;
  }
  for (size_t k = 1; k < frames.size(); ++k) frames[k].chunk = key && k % size_t(key) == 0 ? int16_t(FLC_BRUN) : chunk;

  std::string error;
  if (!flc_write_file(out, o, frames, error)) fail("%s", error.c_str());
  return 0;
}
