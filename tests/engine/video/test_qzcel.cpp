// CEL films: palcel's frames and colours against ffmpeg, the centre of the prefix chunk, what
// celbase and palcel keep and draw, colour 0 over a background in mode X, delta images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzdelta.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzscrn.h"
#include "film_fixture.h"
#include "gfx_fixture.h"
#include "tests/support/video_bytes.h"

namespace {

using film_test::Bytes;
using film_test::le16;
using film_test::le32;
using zemo_test::operator+;
using zemo_test::flc_header;
using zemo_test::flc_chunk;
using zemo_test::flc_sub;

Bytes frame(const std::vector<std::pair<uint16_t, Bytes>>& subs) {
  std::vector<Bytes> parts;
  for (const auto& [type, data] : subs) parts.push_back(flc_sub(type, data));
  return flc_chunk(FLC_FRAME_CHUNK, parts);
}
Bytes prefix(uint16_t cx, uint16_t cy) {
  Bytes b;
  le32(b, 18);
  le16(b, FLC_PREFIX_CHUNK);
  le16(b, 0);
  b.resize(14, 0);
  le16(b, cx);
  le16(b, cy);
  return b;
}
Bytes one_colour(uint8_t index, uint8_t level) {
  Bytes b;
  le16(b, 1);
  b.insert(b.end(), {index, 1, level, level, level});
  return b;
}

// A linear surface of the film's size made current: what the CEL draws lands in its block.
struct Canvas {
  screenbase s;
  Canvas(uint16_t w, uint16_t h) {
    s.generate(w, h, SCREEN_LINEAR);
    std::memset(s.planes[0], 0, s.memory_size());
    s.on();
  }
  ~Canvas() { s.off(); }
  Bytes pixels() const { return Bytes(s.planes[0], s.planes[0] + size_t(s.width) * s.height); }
};

class Cel : public film_test::FilmTest {};

TEST_F(Cel, PalcelFramesAndColoursEqualFfmpegs) {
  if (!film_test::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int kW = 64, kH = 40, kFrames = 7;
  flcw_options o;
  o.width = kW;
  o.height = kH;
  o.cel = true;
  o.centre_x = 160;
  o.centre_y = 100;
  put("ANI.CEL", film_test::make_film(o, kFrames, {FLC_BRUN, FLC_SS2, FLC_LC, FLC_COPY, FLCW_AUTO}, 3));
  const auto theirs = film_test::ffmpeg_frames(root / "ANI.CEL", root / "ff");
  ASSERT_EQ(theirs.size(), size_t(kFrames));
  palcel p;
  ASSERT_EQ(p.load_file("ANI"), kFrames);
  Canvas c(kW, kH);
  for (int16_t n = 0; n < kFrames; ++n) {
    p.draw(0, 0, n);
    pc::video::Frame ours;
    ours.width = kW;
    ours.height = kH;
    for (uint8_t v : c.pixels()) {
      const uint8_t* rgb = p.pal.colours + 3 * v;
      using pc::video::dac_to_8bit;
      ours.pixels.push_back(0xFF000000u | dac_to_8bit(rgb[0]) << 16 | dac_to_8bit(rgb[1]) << 8 | dac_to_8bit(rgb[2]));
    }
    EXPECT_TRUE(film_test::same_at_6_bits(ours, theirs[size_t(n)])) << "frame " << n;
  }
}

TEST_F(Cel, CentreComesFromTheFirstPrefixChunk) {
  const Bytes f = frame({{FLC_BLACK, {}}});
  const struct {
    const char* what;
    Bytes file;
    int16_t x, y;
  } cases[] = {
      {"64 x 40 at (160, 100)", flc_header(1, 64, 40) + prefix(160, 100) + f, 128, 80},
      {"odd size: halves cut", flc_header(1, 63, 41) + prefix(160, 100) + f, 129, 80},
      {"only the first prefix counts", flc_header(2, 64, 40) + prefix(160, 100) + f + prefix(7, 7) + f, 128, 80},
      {"no prefix", flc_header(1, 64, 40) + f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("C.CEL", c.file);
    celbase cel;
    ASSERT_GE(cel.load_file("C"), 1);
    EXPECT_EQ(cel.centre_x, c.x);
    EXPECT_EQ(cel.centre_y, c.y);
    palcel pal;
    ASSERT_GE(pal.load_file("C"), 1);
    EXPECT_EQ(pal.centre_x, c.x);
    EXPECT_EQ(pal.centre_y, c.y);
  }
}

TEST_F(Cel, CelbaseKeepsImagesAndPalcelColoursTooAfterTheImage) {
  // Frame 0: byte run; frame 1: colours, a raw copy, colours after the image.
  constexpr int kW = 4, kH = 2;
  Bytes run;
  for (int y = 0; y < kH; ++y) run.insert(run.end(), {1, kW, 3});
  const Bytes raw{1, 2, 3, 4, 5, 6, 7, 8};
  put("K.CEL", flc_header(2, kW, kH) + frame({{FLC_BRUN, run}}) +
                   frame({{FLC_COLOR_64, one_colour(1, 11)}, {FLC_COPY, raw}, {FLC_COLOR_256, one_colour(2, 88)}}));
  celbase cel;
  ASSERT_EQ(cel.load_file("K"), 2);
  EXPECT_FALSE(cel.frame_records()[1].has_palette);
  palcel pal;
  ASSERT_EQ(pal.load_file("K"), 2);
  ASSERT_TRUE(pal.frame_records()[1].has_palette);
  EXPECT_EQ(pal.frame_records()[1].chunk_type, FLC_COPY);

  Canvas c(kW, kH);
  cel.draw(0, 0, 0);
  cel.draw(0, 0, 1);   // celbase draws no raw copy
  EXPECT_EQ(c.pixels(), Bytes(8, 3));
  pal.draw(0, 0, 1);   // palcel does, without a background
  EXPECT_EQ(c.pixels(), raw);
  // The later colour chunk replaced the earlier one; chunk 4 levels are kept at 6 bits.
  EXPECT_EQ(pal.pal.colours[3 * 1], 0);
  EXPECT_EQ(pal.pal.colours[3 * 2], 22);
  screenbase bg;
  bg.generate(kW, kH, SCREEN_LINEAR);
  pal.assign_background(&bg);
  std::memset(c.s.planes[0], 9, 8);
  pal.draw(0, 0, 1);   // with a background: no raw copy
  EXPECT_EQ(c.pixels(), Bytes(8, 9));
}

TEST_F(Cel, ColourZeroShowsTheBackgroundInModeXOnly) {
  constexpr int kW = 8, kH = 3;
  // Line 0 (byte run): literals 5 0 6, a run of three 0s, a run of two 7s.
  Bytes run{3, 0xFD, 5, 0, 6, 3, 0, 2, 7};
  run.insert(run.end(), {1, kW, 4, 1, kW, 4});   // lines 1 and 2: 4s
  // Word delta over it, line 1: literal words (0, 8) (9, 0), a repeated (0, 5) twice.
  // Line 2: a repeated (5, 0) twice, then a literal (3, 3).
  Bytes ss2;
  le16(ss2, 2);
  le16(ss2, 0xFFFF);   // skip line 0
  le16(ss2, 2);
  ss2.insert(ss2.end(), {0, 2, 0, 8, 9, 0, 0, 0xFE, 0, 5});
  le16(ss2, 2);
  ss2.insert(ss2.end(), {0, 0xFE, 5, 0, 0, 1, 3, 3});
  // Line delta, line 0 from column 6: a literal 0, then a run of one 0.
  Bytes lc;
  le16(lc, 0);
  le16(lc, 1);
  lc.insert(lc.end(), {2, 6, 1, 0, 0, 0xFF, 0});
  put("Z.CEL", flc_header(3, kW, kH) + frame({{FLC_BRUN, run}}) + frame({{FLC_SS2, ss2}}) + frame({{FLC_LC, lc}}));

  screenbase bg;
  ASSERT_EQ(bg.generate(320, 200, SCREEN_LINEAR), 1);
  for (size_t i = 0; i < bg.memory_size(); ++i) bg.planes[0][i] = uint8_t(100 + i % 97);
  celbase cel;
  ASSERT_EQ(cel.load_file("Z"), 3);
  cel.assign_background(&bg);
  constexpr int kX = 21, kY = 13, kOx = 8, kOy = 4;
  const uint8_t B = 0xEE;   // stands for "the background pixel"
  // After all three frames. In mode X a repeated word with a first byte 0 shows the background for
  // both its pixels, one with a non-zero first byte is written as it is; elsewhere 0 is 0.
  const Bytes want_modex = {
      5, B, 6, B, B, B, B, B,   //
      B, 8, 9, B, B, B, B, B,   //
      5, 0, 5, 0, 3, 3, 4, 4,   //
  };
  const Bytes want_chained = {
      5, 0, 6, 0, 0, 0, 0, 0,   //
      0, 8, 9, 0, 0, 5, 0, 5,   //
      5, 0, 5, 0, 3, 3, 4, 4,   //
  };
  for (bool modex : {true, false}) {
    SCOPED_TRACE(modex ? "mode X" : "chained");
    if (modex) {
      gfx_test::mode_x(640);
    } else {
      gfx_test::mode_linear();
    }
    draw_state.origin_x = kOx;
    draw_state.origin_y = kOy;
    for (int16_t n = 0; n < 3; ++n) cel.draw(kX, kY, n);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t want = (modex ? want_modex : want_chained)[size_t(y) * kW + x];
        if (want == B) want = bg.planes[0][size_t(kY + y - kOy) * 320 + size_t(kX + x - kOx)];
        EXPECT_EQ(gfx_get_pixel(kX + x, kY + y), want) << x << ", " << y;
      }
  }
}

TEST_F(Cel, MisuseIsFatal) {
  flcw_options o;
  o.width = 8;
  o.height = 4;
  put("M.CEL", film_test::make_film(o, 3));
  celbase cel;
  ASSERT_EQ(cel.load_file("M"), 3);
  Canvas c(8, 4);
  expect_fatal([&] { cel.draw(0, 0, 3); }, "Illegal frame 3 in cel");
  screenbase planar;
  planar.generate(16, 4, SCREEN_PLANAR);
  expect_fatal([&] { cel.assign_background(&planar); }, "Background must be LINEAR (celbase::assign_background)");
  put("E.CEL", flc_header(0, 8, 4) + frame({{FLC_BLACK, {}}}));
  expect_fatal([&] { cel.load_file("E"); }, "cel no frame found");
  EXPECT_EQ(cel.frame_count(), 0);
  // Below the severe exit level a film without frames is a failed load.
  vexil_lib.exit_level = 0;
  EXPECT_EQ(cel.load_file("E"), 0);
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
}

TEST_F(Cel, DeltaImagesDecodeOnFromTheFrameShownOrFromTheStart) {
  constexpr int kW = 24, kH = 10, kFrames = 6;
  flcw_options o;
  o.width = kW;
  o.height = kH;
  o.cel = true;
  put("D.CEL", film_test::make_film(o, kFrames, {FLC_BRUN, FLC_SS2, FLC_LC, FLCW_AUTO}));
  gfx_test::mode_x();
  const draw_state_t before = draw_state;
  deltaimages d;
  ASSERT_EQ(d.load_file("D"), 1);
  EXPECT_EQ(d.count(), kFrames);
  EXPECT_EQ(d.width(), kW);
  EXPECT_EQ(d.height(), kH);
  EXPECT_EQ(d.current, -1);
  for (int16_t n : {0, 1, 4, 2, 2, 5, 0}) {
    image* img = d.get(n);
    ASSERT_EQ(img->mode, IMG_RAW);
    ASSERT_EQ(img->size, uint32_t(kW * kH));
    EXPECT_EQ(Bytes(img->data, img->data + img->size), film_test::picture(kW, kH, n)) << "frame " << n;
    EXPECT_EQ(d.current, n);
  }
  // The screen is the current surface again, untouched.
  EXPECT_EQ(draw_state.model, before.model);
  EXPECT_EQ(draw_state.base, before.base);
  EXPECT_EQ(draw_state.bytes_per_line, before.bytes_per_line);
  EXPECT_EQ(draw_state.virtual_height, before.virtual_height);
  EXPECT_EQ(draw_state.screen_width, before.screen_width);
  EXPECT_EQ(draw_state.host_planes[0], before.host_planes[0]);
  EXPECT_EQ(gfx_get_pixel(0, 0), 0);
  expect_fatal([&] { d.get(kFrames); }, "Accessing not existing deltaimage (6)");
  d.free();
  EXPECT_EQ(d.count(), 0);
  EXPECT_EQ(d.picture.mode, IMG_EMPTY);
}

}  // namespace
