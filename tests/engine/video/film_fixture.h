// The film tests' machine and material: a fresh C: drive, the exit caught, films built by the
// writer from generated pictures, and ffmpeg's decoding of the same files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzgfx.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tests/support/zemo_test.h"

namespace film_test {

namespace fs = std::filesystem;
using zemo_test::Bytes;
using zemo_test::Exited;
using zemo_test::le16;
using zemo_test::le32;

// A picture for frame k of a w x h film: a tiled background, a box that moves, a strip of noise
// that changes every frame, alternating colours that shift and a column that moves on odd frames, so the writer has runs, literals,
// changed and unchanged lines to encode.
inline Bytes picture(int w, int h, int k) {
  Bytes p(size_t(w) * h);
  const int bx = (3 + 7 * k) % std::max(1, w - w / 8), by = (2 + 3 * k) % std::max(1, h - h / 7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t c = uint8_t(((x / 16) + (y / 10)) % 16 + 16);
      if (x >= bx && x < bx + w / 8 && y >= by && y < by + h / 7) c = uint8_t(200 + (x + y) % 8);
      if (y >= h * 3 / 4 && y < h * 3 / 4 + h / 20 && (x * 31 + k * 17) % 7 < 3) c = uint8_t((x * (k + 3) + y) % 256);
      if (y >= h / 2 && y < h / 2 + h / 10 && x >= (5 * k) % w) c = uint8_t((x + k) % 2 ? 40 : 41 + y % 3);
      if (k % 2 && x == w - 1 - (k % w)) c = 99;
      p[size_t(y) * w + x] = c;
    }
  return p;
}

// 256 colours of 6-bit levels; variant v changes a few ranges of them.
inline Bytes colours(int v = 0) {
  Bytes c(768);
  for (int i = 0; i < 256; ++i) {
    c[3 * i] = uint8_t((i * 5 + (i % 50 < 10 ? v * 9 : 0)) % 64);
    c[3 * i + 1] = uint8_t((i * 11) % 64);
    c[3 * i + 2] = uint8_t((i * 17 + (i % 40 < 3 ? v * 13 : 0)) % 64);
  }
  return c;
}

// A film of `count` generated pictures, with the chunk of each frame from `chunks` (repeated;
// FLCW_AUTO when empty), all colours in the first frame and a change of colours at frame `recolour`.
inline Bytes make_film(flcw_options o, int count, std::vector<int16_t> chunks = {}, int recolour = -1) {
  std::vector<flcw_frame> frames(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    frames[size_t(k)].pixels = picture(o.width, o.height, k);
    frames[size_t(k)].chunk = chunks.empty() ? int16_t(FLCW_AUTO) : chunks[size_t(k) % chunks.size()];
  }
  frames[0].colours = colours(0);
  if (recolour > 0 && recolour < count) frames[size_t(recolour)].colours = colours(1);
  Bytes out;
  std::string error;
  EXPECT_TRUE(flc_encode(o, frames, out, error)) << error;
  return out;
}

inline bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// ffmpeg's frames of a film file, as RGB pictures.
inline std::vector<pc::video::Frame> ffmpeg_frames(const fs::path& film, const fs::path& dir) {
  fs::create_directories(dir);
  const std::string cmd = "ffmpeg -v error -nostdin -y -i '" + film.string() + "' -fps_mode passthrough -f image2 '" +
                          (dir / "frame%03d.png").string() + "'";
  std::vector<pc::video::Frame> out;
  if (std::system(cmd.c_str()) != 0) return out;
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.png", i);
    pc::video::Frame f;
    if (!pc::video::read_png((dir / name).string(), f)) break;
    out.push_back(std::move(f));
  }
  return out;
}

// Both pictures at 6 bits a channel.
inline ::testing::AssertionResult same_at_6_bits(const pc::video::Frame& ours, const pc::video::Frame& theirs) {
  if (ours.width != theirs.width || ours.height != theirs.height)
    return ::testing::AssertionFailure() << "size " << ours.width << "x" << ours.height << " against " << theirs.width
                                         << "x" << theirs.height;
  int bad = 0;
  std::string first;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x) {
      const uint32_t a = ours.at(x, y), b = theirs.at(x, y);
      if (((a >> 2) & 0x3F3F3F) != ((b >> 2) & 0x3F3F3F) && !bad++) {
        char t[96];
        std::snprintf(t, sizeof t, "(%d, %d): %06X against %06X", x, y, a & 0xFFFFFF, b & 0xFFFFFF);
        first = t;
      }
    }
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ, first " << first;
}

// A fresh C: drive for the files and the debug log, the exit turned into an exception, the
// drawing state as at start.
class FilmTest : public zemo_test::MachineTest {
 protected:
  FilmTest() : MachineTest("film") {}

  void SetUp() override {
    MachineTest::SetUp();
    draw_state = draw_state_t{};
    screen_state = screen_state_t{};
  }

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  // A stream over the bytes (a file on C:).
  std::FILE* stream_of(const Bytes& b, const std::string& name = "DATA.BIN") {
    put(name, b);
    return pc::dos::fopen("C:\\" + name, "rb");
  }
};

}  // namespace film_test
