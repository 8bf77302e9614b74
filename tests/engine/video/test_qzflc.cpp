// The film player: every frame against ffmpeg's decoding of the same file, the decoders in each
// frame-buffer model, the streamed frame rule, the frame time by speed, truncated and damaged films.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzscrn.h"
#include "film_fixture.h"
#include "gfx_fixture.h"
#include "platform/vga.h"
#include "tests/support/video_bytes.h"

namespace {

using film_test::Bytes;
using film_test::le16;
using film_test::le32;
using zemo_test::flc_chunk;
using zemo_test::flc_header;
using zemo_test::flc_sub;
using zemo_test::operator+;

// A palette chunk: packets of {skip, count, levels}.
Bytes palette_data(const std::vector<std::pair<std::pair<uint8_t, uint8_t>, Bytes>>& packets) {
  Bytes b;
  le16(b, uint16_t(packets.size()));
  for (const auto& [head, levels] : packets) {
    b.push_back(head.first);
    b.push_back(head.second);
    b.insert(b.end(), levels.begin(), levels.end());
  }
  return b;
}

// The w x h pixels of the current surface at (x, y).
Bytes read_rect(int x, int y, int w, int h) {
  Bytes out;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.push_back(gfx_get_pixel(x + i, y + j));
  return out;
}

class Flc : public film_test::FilmTest {};

// ---------------------------------------------------------------- against ffmpeg

TEST_F(Flc, EveryFrameFromMemoryEqualsFfmpegs) {
  if (!film_test::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (int16_t colour_chunk : {FLC_COLOR_256, FLC_COLOR_64}) {
    SCOPED_TRACE(colour_chunk);
    flcw_options o;
    o.colour_chunk = colour_chunk;
    // Every image chunk the writer makes, forced and chosen, an unchanged frame, a frame without
    // an image chunk, and new colours part way.
    const Bytes film = film_test::make_film(
        o, 10, {FLC_BRUN, FLC_SS2, FLC_LC, FLC_COPY, FLCW_AUTO, FLC_BRUN, FLCW_NONE, FLC_SS2, FLCW_AUTO, FLC_LC}, 5);
    put("FILM.FLC", film);
    const auto theirs = film_test::ffmpeg_frames(root / "FILM.FLC", root / ("ff" + std::to_string(colour_chunk)));
    ASSERT_EQ(theirs.size(), 10u);

    gfx_test::mode_linear();
    flc f;
    ASSERT_EQ(f.load_file("FILM"), 10);
    for (int16_t n = 0; n < 10; ++n) {
      f.draw(0, 0, n, 1);
      EXPECT_TRUE(film_test::same_at_6_bits(gfx_test::frame(), theirs[size_t(n)])) << "frame " << n;
    }
  }
}

// ---------------------------------------------------------------- the decoders in each model

TEST_F(Flc, EveryModelShowsEachFrameInItsRectangle) {
  constexpr int kW = 64, kH = 40, kFrames = 8;
  flcw_options o;
  o.width = kW;
  o.height = kH;
  put("SMALL.FLC", film_test::make_film(o, kFrames, {FLC_BRUN, FLC_SS2, FLC_LC, FLC_COPY, FLCW_AUTO, FLC_SS2, FLC_LC,
                                                     FLC_BRUN}));
  struct Case {
    const char* what;
    std::function<void()> mode;
    int x, y;
  };
  gfx_test::HostSurface linear(100, 60, MODEL_LINEAR), planes(100, 60, MODEL_PLANES);
  const Case cases[] = {
      {"chained screen", [] { gfx_test::mode_linear(); }, 17, 9},
      {"mode X at an odd column", [] { gfx_test::mode_x(352); }, 3, 11},
      // Line 102 of 640 starts 65280 bytes in: the film crosses the first window end.
      {"banked, 16 KB granules", [] { gfx_test::mode_banked(16, true); }, 560, 100},
      {"banked, 64 KB granules", [] { gfx_test::mode_banked(64, false); }, 5, 98},
      {"linear surface", [&] { gfx_test::reset_state(); gfx_test::surface_on(linear); }, 30, 13},
      {"four plane buffers", [&] { gfx_test::reset_state(); gfx_test::surface_on(planes); }, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.mode();
    flc f;
    ASSERT_EQ(f.load_file("SMALL"), kFrames);
    for (int16_t n = 0; n < kFrames; ++n) {
      f.draw(int16_t(c.x), int16_t(c.y), n, 0);
      // The frame inside, nothing around it.
      Bytes want(size_t(kW + 2) * (kH + 2), 0);
      const Bytes pic = film_test::picture(kW, kH, n);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) want[size_t(y + 1) * (kW + 2) + size_t(x + 1)] = pic[size_t(y) * kW + x];
      ASSERT_EQ(read_rect(c.x - 1, c.y - 1, kW + 2, kH + 2), want) << "frame " << n;
    }
  }
  EXPECT_TRUE(linear.guard_intact());
  EXPECT_TRUE(planes.guard_intact());
}

TEST_F(Flc, FramesAreCutAtTheSurfaceEdges) {
  constexpr int kW = 64, kH = 40;
  flcw_options o;
  o.width = kW;
  o.height = kH;
  put("EDGE.FLC", film_test::make_film(o, 3, {FLC_BRUN, FLC_SS2, FLC_LC}));
  const Bytes pic = film_test::picture(kW, kH, 2);
  // A byte-run frame that passes the bottom of the screen draws the lines above it only.
  gfx_test::mode_linear();
  flc f;
  ASSERT_EQ(f.load_file("EDGE"), 3);
  for (int16_t n = 0; n < 3; ++n) f.draw(10, 180, n, 0);
  EXPECT_EQ(read_rect(10, 180, kW, 20), Bytes(pic.begin(), pic.begin() + 20 * kW));
  // Drawn beyond the bottom: nothing at all.
  gfx_test::mode_linear();
  f.draw(0, 200, 0, 0);
  EXPECT_EQ(read_rect(0, 0, 320, 200), Bytes(320 * 200, 0));

  // On a surface, a film past the right edge and above the top is cut there; nothing wraps into
  // the next line and nothing is written behind the surface.
  gfx_test::HostSurface s(100, 30, MODEL_LINEAR);
  gfx_test::reset_state();
  gfx_test::surface_on(s);
  for (int16_t n = 0; n < 3; ++n) f.draw(70, -15, n, 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      const int fx = x - 70, fy = y + 15;
      const uint8_t want = fx >= 0 && fy < kH ? pic[size_t(fy) * kW + fx] : 0;
      ASSERT_EQ(s.pixel(x, y), want) << x << ", " << y;
    }
  EXPECT_TRUE(s.guard_intact());
}

// ---------------------------------------------------------------- streaming

TEST_F(Flc, StreamedFilmShowsTheFirstChunkTwiceAndRestartsAtOne) {
  constexpr int kW = 32, kH = 20;
  flcw_options o;
  o.width = kW;
  o.height = kH;
  put("STREAM.FLC", film_test::make_film(o, 5, {FLC_BRUN, FLC_SS2, FLC_LC, FLCW_AUTO}));
  gfx_test::mode_linear();
  flc f;
  ASSERT_EQ(f.open_file("STREAM"), 1);
  EXPECT_TRUE(f.streaming());
  EXPECT_EQ(f.frame_records().size(), 1u);
  // Frame n shows chunk n - 1 from 2 on; the last chunk is never shown.
  const struct {
    int16_t frame;
    int chunk;
  } steps[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {1, 0}, {2, 1}, {0, 0}, {1, 0}};
  for (const auto& s : steps) {
    f.draw(0, 0, s.frame, 0);
    EXPECT_EQ(read_rect(0, 0, kW, kH), film_test::picture(kW, kH, s.chunk)) << "frame " << s.frame;
    EXPECT_EQ(f.last_frame, s.frame);
  }
  f.free();
  EXPECT_FALSE(f.streaming());
  EXPECT_EQ(f.last_frame, 0);
}

TEST_F(Flc, FramesOutOfOrderOrRangeAreFatal) {
  flcw_options o;
  o.width = 16;
  o.height = 8;
  put("SEQ.FLC", film_test::make_film(o, 7));
  gfx_test::mode_linear();
  flc streamed;
  ASSERT_EQ(streamed.open_file("SEQ"), 1);
  for (int16_t n = 0; n <= 3; ++n) streamed.draw(0, 0, n, 0);
  expect_fatal([&] { streamed.draw(0, 0, 5, 0); }, "FLC may only be played in a sequence (LAST 3, This 5)");
  expect_fatal([&] { streamed.draw(0, 0, 7, 0); }, "Illegal frame 7 in flc");
  flc loaded;
  ASSERT_EQ(loaded.load_file("SEQ"), 7);
  loaded.draw(0, 0, 6, 0);
  loaded.draw(0, 0, 2, 0);   // any order from memory
  expect_fatal([&] { loaded.draw(0, 0, -1, 0); }, "Illegal frame -1 in flc");
}

// ---------------------------------------------------------------- frame time

TEST_F(Flc, FrameTimeInRetracesBySpeed) {
  const struct {
    uint32_t speed;
    int retraces;
  } table[] = {
      {70, 4},   {100, 6},   {50, 2},  {40, 1},      {34, 1},     {1, 1},       {500, 34},
      {1000, 69}, {1001, 1}, {0, 1},  {0xFFFF, 1},  {0x10046, 4},   // the low 16 bits count, as a signed value
  };
  for (const auto& t : table) EXPECT_EQ(flc_frame_retraces(t.speed), t.retraces) << "speed " << t.speed;

  gfx_test::mode_linear();
  for (uint32_t speed : {70u, 100u, 0u}) {
    flcw_options o;
    o.width = 8;
    o.height = 4;
    o.speed = speed;
    put("T.FLC", film_test::make_film(o, 1));
    flc f;
    ASSERT_EQ(f.load_file("T"), 1);
    const uint64_t before = pc::vga::frame_index(pc::now());
    f.wait_frame();
    EXPECT_EQ(pc::vga::frame_index(pc::now()) - before, uint64_t(flc_frame_retraces(speed))) << "speed " << speed;
  }
}

// ---------------------------------------------------------------- damaged films

TEST_F(Flc, TruncatedFilmsEndInTheirFatalMessages) {
  flcw_options o;
  o.width = 32;
  o.height = 20;
  const Bytes film = film_test::make_film(o, 4, {FLC_BRUN, FLC_LC, FLC_SS2, FLC_BRUN});
  // Where each frame chunk starts.
  std::vector<size_t> starts;
  for (size_t at = 128; at < film.size(); at += get_le32(film.data() + at)) starts.push_back(at);
  ASSERT_EQ(starts.size(), 4u);
  const char* kShort = "Couldn't read header";
  auto load = [&](const Bytes& b) {
    put("CUT.FLC", b);
    flc f;
    return f.load_file("CUT");
  };
  auto cut = [&](size_t n) { return Bytes(film.begin(), film.begin() + long(n)); };

  expect_coded([&] { load(cut(10)); }, ERR_READWRITE, "");
  expect_coded([&] { load(cut(100)); }, ERR_READWRITE, "");
  Bytes wrong = film;
  wrong[4] = 0x11;
  expect_coded([&] { load(wrong); }, ERR_VERSION, "CUT.FLC");
  expect_fatal([&] { load(cut(128)); }, "flc no frame found");
  expect_fatal([&] { load(cut(starts[1] + 7)); }, kShort);    // in a frame chunk's header
  expect_fatal([&] { load(cut(starts[2] - 5)); }, kShort);    // in an image chunk's data
  expect_fatal([&] { load(cut(starts[1] + 16 + 3)); }, kShort);   // in a sub-chunk header
  // Cut at a chunk boundary, the frames found are the film.
  EXPECT_EQ(load(cut(starts[2])), 2);

  // Streamed, the frame after the end is the same fatal error.
  put("CUT.FLC", cut(starts[2]));
  gfx_test::mode_linear();
  flc s;
  ASSERT_EQ(s.open_file("CUT"), 1);
  s.draw(0, 0, 0, 0);
  s.draw(0, 0, 1, 0);
  s.draw(0, 0, 2, 0);
  expect_fatal([&] { s.draw(0, 0, 3, 0); }, kShort);

  // Below the severe exit level the loaders give 0 for each of those, and a streamed frame past
  // the end draws nothing.
  vexil_lib.exit_level = 0;
  for (const size_t n : {size_t(128), starts[1] + 7, starts[2] - 5, starts[1] + 16 + 3}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(load(cut(n)), 0);
  }
  EXPECT_EQ(load(cut(starts[2])), 2);
  flc t;
  ASSERT_EQ(t.open_file("CUT"), 1);
  t.draw(0, 0, 0, 0);
  t.draw(0, 0, 1, 0);
  t.draw(0, 0, 2, 0);
  t.draw(0, 0, 3, 0);
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
}

TEST_F(Flc, ChunksThatLieAboutTheirSizeStayInsideTheirFrame) {
  // Frame 0: a byte-run sub-chunk that claims more than its frame chunk holds (cut to it) after a
  // colour packet that would reach past colour 255. Frame 1: a line delta whose line count runs
  // past the film's height, with packets that run past its width. Frame 2: a word delta that skips
  // two lines, then past the bottom. Frame 3: a word delta whose packet count (the last-pixel
  // opcode, not recognised) is far more than its data. An unknown chunk between them is skipped.
  constexpr int kW = 8, kH = 4;
  Bytes run;
  for (int y = 0; y < kH; ++y) {
    run.push_back(1);
    run.push_back(uint8_t(kW));
    run.push_back(uint8_t(10 + y));
  }
  const Bytes pal = palette_data({{{250, 20}, Bytes(60, 33)}});
  Bytes lc;
  le16(lc, 2);      // first line
  le16(lc, 900);    // lines
  for (int y = 0; y < 2; ++y) {
    lc.push_back(1);
    lc.push_back(6);     // skip 6
    lc.push_back(0xFC);  // a run of 4 of colour 7: two inside the width, two past it
    lc.push_back(7);
  }
  Bytes ss2;
  le16(ss2, 3);
  le16(ss2, 0xFFFE);   // skip 2 lines
  le16(ss2, 1);
  ss2.insert(ss2.end(), {0, 1, 5, 6});
  le16(ss2, 0xFFF0);   // skip 16 lines: past the film, the end
  le16(ss2, 1);
  ss2.insert(ss2.end(), {0, 1, 1, 1});
  Bytes huge;
  le16(huge, 1);
  le16(huge, 0x8001);
  huge.insert(huge.end(), {0, 1, 8, 9});
  const Bytes film = flc_header(4, kW, kH) +
                     flc_chunk(FLC_FRAME_CHUNK, {flc_sub(FLC_COLOR_64, pal), flc_sub(FLC_BRUN, run, 5000)}) +
                     flc_chunk(0x1234, {}) + flc_chunk(FLC_FRAME_CHUNK, {flc_sub(FLC_LC, lc)}) +
                     flc_chunk(FLC_FRAME_CHUNK, {flc_sub(FLC_SS2, ss2)}) + flc_chunk(FLC_FRAME_CHUNK, {flc_sub(FLC_SS2, huge)});
  put("LIE.FLC", film);
  gfx_test::HostSurface s(40, 12, MODEL_LINEAR);
  gfx_test::reset_state();
  gfx_test::surface_on(s);
  flc f;
  ASSERT_EQ(f.load_file("LIE"), 4);
  ASSERT_TRUE(f.frame_records()[0].has_palette);
  f.pal = palette::palette_fixed(0);
  for (int16_t n = 0; n < 4; ++n) f.draw(1, 1, n, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(f.pal.colours[3 * i + c], i >= 250 ? 33 : 0) << i;
  Bytes want(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) want[size_t(y) * kW + x] = uint8_t(10 + y);
  want[2 * kW + 6] = want[2 * kW + 7] = want[3 * kW + 6] = want[3 * kW + 7] = 7;
  want[2 * kW] = 5;
  want[2 * kW + 1] = 6;
  want[0] = 8;
  want[1] = 9;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= 1 && x <= kW && y >= 1 && y <= kH;
      ASSERT_EQ(s.pixel(x, y), in ? want[size_t(y - 1) * kW + (x - 1)] : 0) << x << ", " << y;
    }
  EXPECT_TRUE(s.guard_intact());
}

TEST_F(Flc, HeaderCountBoundsTheFramesAndTheRingFrameIsNotRead) {
  flcw_options o;
  o.width = 16;
  o.height = 10;
  o.ring = true;
  const Bytes film = film_test::make_film(o, 3);
  put("RING.FLC", film);
  flc f;
  ASSERT_EQ(f.load_file("RING"), 3);
  EXPECT_EQ(f.frame_count(), 3);
  // The ring frame is there: four frame chunks after the header.
  int chunks = 0;
  for (size_t at = 128; at < film.size(); at += get_le32(film.data() + at)) ++chunks;
  EXPECT_EQ(chunks, 4);
  EXPECT_EQ(get_le32(film.data()), film.size());
}

}  // namespace
