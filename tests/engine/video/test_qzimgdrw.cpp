// Image and sprite drawing: every routine on every surface it draws on presents the same frame, the
// others draw nothing; the sprite encoding; grabs; scaling; cut_out; damaged sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzimgdrw.h"
#include "engine/video/qzscrn.h"
#include "gfx_fixture.h"

namespace {

using namespace gfx_test;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- pictures
struct Pixels {
  // Rows lie one after another without padding, so w is also the stride and px holds w * h bytes.
  int w, h;
  Bytes px;
  // There is no bounds check, so callers keep x below w and y below h. In a picture 13 wide, (2,
  // 1) reads px[15].
  uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// Transparent stretches, a row of zeros, a row without any; colours below and above 128.
Pixels test_pixels(int w, int h, int seed) {
  Pixels p{w, h, Bytes(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // v runs from 0 to 10, and 0 to 3 become transparent. With seed 1, column 0 of row 0 gives 5
      // and so 20 + 5 * 23 + 1 = 136; column 1 gives 12 % 11 = 1 and so 0. Row 2 wraps past 255 in
      // a picture 40 wide, but none of its values lands on 0.
      const int v = (x * 7 + y * 13 + seed * 5) % 11;
      p.px[size_t(y) * w + x] = y == 1 ? 0 : y == 2 ? uint8_t(60 + x * 9) : v < 4 ? 0 : uint8_t(20 + v * 23 + seed);
    }
  return p;
}

// Every background pixel non-zero, so transparency and erasing show.
uint8_t background(int x, int y) { return x < 320 && y < 200 ? uint8_t(1 + (x * 3 + y * 5) % 251) : 0; }

// Lays the picture out by column group: group i takes columns i, i + 4, i + 8 and so on, as one
// count byte followed by that many pixels for each row. At 13 x 7, group 0 has columns 0, 4, 8 and
// 12, so 1 + 4 * 7 = 29 bytes come before the count of group 1.
Bytes planar_of(const Pixels& p) {
  Bytes out;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = img_group_columns(uint16_t(p.w), i);
    out.push_back(uint8_t(n));
    for (int r = 0; r < p.h; ++r)
      for (int k = 0; k < n; ++k) out.push_back(p.at(i + 4 * k, r));
  }
  return out;
}

// The encoder runs twice over the same pixels: with a null output it only returns the size, which
// sizes the buffer for the second, writing pass. Both calls must get the same stride, width and
// height, or the size no longer fits the data.
Bytes sprite_of(const Pixels& p) {
  Bytes out(img_sprite_encode(p.px.data(), uint32_t(p.w), uint16_t(p.w), uint16_t(p.h), nullptr));
  img_sprite_encode(p.px.data(), uint32_t(p.w), uint16_t(p.w), uint16_t(p.h), out.data());
  return out;
}

// An image holding bytes as it would after a read.
void make_image(image& img, uint8_t storage, int w, int h, const Bytes& bytes) {
  img.clear();
  // The spare byte keeps the allocation non-empty for a damaged image cut to 0 bytes. It is not
  // counted in size, so the drawing code is told only about the real bytes.
  img.data = new uint8_t[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), img.data);
  img.size = uint32_t(bytes.size());
  // Width and height come from the caller and are not checked against the bytes. The damaged-image
  // test relies on this to declare 13 x 7 over data that is too short or too long.
  img.width = uint16_t(w);
  img.height = uint16_t(h);
  img.mode = storage;
}

// Any storage other than raw and planar is encoded as a sprite here.
void make_image(image& img, uint8_t storage, const Pixels& p) {
  make_image(img, storage, p.w, p.h, storage == IMG_RAW ? p.px : storage == IMG_PLANAR ? planar_of(p) : sprite_of(p));
}

// What a 320 x 200 screen should show.
struct Canvas {
  // The expected frame is built in plain row-major pixels, without any of the drawing routines, so
  // it does not depend on a surface's memory layout.
  Bytes px = Bytes(320 * 200);
  Canvas() {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) px[size_t(y) * 320 + x] = background(x, y);
  }
  enum Op { Opaque, Transparent, Erase };
  // A negative w selects the whole picture and replaces h as well. Otherwise sx, sy, w and h must
  // lie inside the picture, and the scaled result inside 320 x 200, since nothing is clipped here.
  void draw(const Pixels& p, int x, int y, Op op, int sx = 0, int sy = 0, int w = -1, int h = -1, int scale = 1) {
    if (w < 0) w = p.w, h = p.h;
    for (int r = 0; r < h * scale; ++r)
      for (int c = 0; c < w * scale; ++c) {
        // Integer division repeats each source pixel: at scale 2, destination columns 0 and 1 both
        // read source column 0, and 2 and 3 read column 1.
        const uint8_t v = p.at(sx + c / scale, sy + r / scale);
        uint8_t& d = px[size_t(y + r) * 320 + size_t(x + c)];
        // Opaque also writes the picture's zeros. The other two operations leave the background
        // under a zero; under any other pixel, Transparent writes the colour and Erase writes 0.
        if (op == Opaque) d = v;
        else if (v) d = op == Transparent ? v : 0;
      }
  }
};

// ---------------------------------------------------------------- surfaces
enum Screen { kModeX, kModeXWide, kChained, kBanked64, kBanked16, kBanked4Split, kLinearSurface, kPlaneSurface, kScreens };
// Indexed by Screen, so the order must follow the enum.
const char* const kScreenNames[kScreens] = {"mode X",        "mode X 640", "chained",        "banked 64",
                                            "banked 16",     "banked 4 two windows", "linear surface", "plane surface"};
// The masks hold one bit for each Screen value, bit s for screen s. Mode X is bits 0 and 1, which
// makes 3. Reordering the enum is harmless as long as the masks are built from its names.
constexpr unsigned kAnyModeX = 1u << kModeX | 1u << kModeXWide;
constexpr unsigned kAnyLinear = 1u << kChained | 1u << kLinearSurface;
constexpr unsigned kAnyBanked = 1u << kBanked64 | 1u << kBanked16 | 1u << kBanked4Split;
constexpr unsigned kPlanes = 1u << kPlaneSurface;

// A screen with the background on it; host surfaces are made current and shown on the mode X screen
// at the end.
struct Stage {
  // Set only for the two host surfaces; finish() uses it to tell them from the screens that are
  // shown directly.
  std::unique_ptr<HostSurface> hs;

  explicit Stage(Screen s) {
    switch (s) {
      case kModeX: mode_x(); break;
      case kModeXWide: mode_x(640); break;
      case kChained: mode_linear(); break;
      case kBanked64: mode_banked(64, false); break;
      case kBanked16: mode_banked(16, false); break;
      case kBanked4Split: mode_banked(4, true); break;
      case kLinearSurface:
      case kPlaneSurface: mode_x(); break;
      default: break;
    }
    // The background goes into the surface through its own descriptor before the surface is made
    // current. The mode X screen set up above stays behind it and is used only to show the result.
    if (s == kLinearSurface || s == kPlaneSurface) {
      hs = std::make_unique<HostSurface>(320, 200, s == kLinearSurface ? MODEL_LINEAR : MODEL_PLANES);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) gfx_screenbase_put_pixel(x, y, background(x, y), hs->s);
      surface_on(*hs);
    } else {
      paint(background);
    }
  }
  // Called once, after the drawing. A host surface has to be switched off first, so that the copy
  // lands on the mode X screen and not in the surface being shown.
  pc::video::Frame finish() {
    if (hs) {
      surface_off();
      gfx_put_screenbase(0, 0, 320, 200, 0, 0, hs->s);
      EXPECT_TRUE(hs->guard_intact());
    }
    return frame();
  }
};

// ---------------------------------------------------------------- every routine on every surface
enum class Call { Put, Transparent, Bottom, Part, PartTransparent, Erase, ErasePart, Scaled1, Scaled2 };

// One table row: the call to make, the storage of the images it is given, and a bit mask of the
// screens where it must draw. On the remaining screens the same call must leave the background as
// it was.
struct Routine {
  const char* name;
  Call call;
  uint8_t storage;
  unsigned listed;   // the surfaces it draws on
};
// GoogleTest finds this overload by argument-dependent lookup and prints the routine's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

// Every start column modulo 4, an image with an empty column group, rows across the banked screen's
// first window end (line 102, x = 256).
struct Placed {
  int image, x, y, sx, sy, w, h;   // the part drawn by the part routines
};
// Two entries cross the window end: the image 40 wide at (230, 101) and the one 13 wide at (250,
// 99). Some parts reach past their image on purpose: the third asks for 9 x 5 from (10, 5) of a 13
// x 7 image, which leaves 3 x 2. At scale 2 the first image covers x = 3 to 28 and the second
// begins at 24, so the drawing order matters.
const Placed kPlaced[] = {
    {0, 3, 5, 2, 1, 9, 5},    {0, 24, 5, 0, 0, 13, 7}, {0, 45, 6, 10, 5, 9, 5},  {0, 66, 7, 1, 2, 11, 4},
    {1, 90, 10, 1, 1, 9, 9},  {1, 97, 10, 0, 0, 3, 5}, {2, 230, 101, 5, 0, 30, 4}, {0, 250, 99, 0, 0, 13, 7},
    {2, 100, 150, 0, 1, 40, 3},
};

// One instance for each row of kRoutines, each of which goes through every screen.
class Routines : public ::testing::TestWithParam<Routine> {};

TEST_P(Routines, PresentTheSameFrameOnEverySurfaceTheyDrawOnAndNothingElsewhere) {
  const Routine& rt = GetParam();
  const Pixels pictures[] = {test_pixels(13, 7, 1), test_pixels(3, 5, 2), test_pixels(40, 4, 3)};
  image images[3];
  for (int i = 0; i < 3; ++i) make_image(images[i], rt.storage, pictures[i]);

  // The expected frame is built once and compared with every screen, which is what makes the
  // screens agree with each other as well. It draws the placements in the same order as the calls
  // below, because some overlap when scaled.
  Canvas want;
  for (const Placed& p : kPlaced) {
    const Pixels& px = pictures[p.image];
    // The part cut to the image.
    const int pw = std::min(p.w, px.w - p.sx), ph = std::min(p.h, px.h - p.sy);
    switch (rt.call) {
      case Call::Put: want.draw(px, p.x, p.y, Canvas::Opaque); break;
      // These three share one expectation: put_bottom is given the line of the image's last row,
      // and a scale of 1 must give the same pixels as a plain transparent draw.
      case Call::Transparent:
      case Call::Bottom:
      case Call::Scaled1: want.draw(px, p.x, p.y, Canvas::Transparent); break;
      case Call::Part: want.draw(px, p.x, p.y, Canvas::Opaque, p.sx, p.sy, pw, ph); break;
      case Call::PartTransparent: want.draw(px, p.x, p.y, Canvas::Transparent, p.sx, p.sy, pw, ph); break;
      case Call::Erase: want.draw(px, p.x, p.y, Canvas::Erase); break;
      case Call::ErasePart: want.draw(px, p.x, p.y, Canvas::Erase, p.sx, p.sy, pw, ph); break;
      case Call::Scaled2: want.draw(px, p.x, p.y, Canvas::Transparent, 0, 0, -1, -1, 2); break;
    }
  }

  for (int s = 0; s < kScreens; ++s) {
    SCOPED_TRACE(kScreenNames[s]);
    // A fresh stage for each screen sets the mode and paints the background again, so nothing
    // drawn on the previous screen carries over.
    Stage stage{Screen(s)};
    for (const Placed& p : kPlaced) {
      image& img = images[p.image];
      const auto x = int16_t(p.x), y = int16_t(p.y);
      switch (rt.call) {
        case Call::Put: img.put(x, y, 0); break;
        case Call::Transparent: img.put(x, y, 1); break;
        case Call::Bottom: img.put_bottom(x, int16_t(y + img.height - 1)); break;
        // The uncut p.w and p.h are passed, unlike in the expected frame, so the routine itself
        // has to cut the part to the image.
        case Call::Part: img.put_part(x, y, int16_t(p.sx), int16_t(p.sy), int16_t(p.w), int16_t(p.h), 0); break;
        case Call::PartTransparent:
          img.put_part(x, y, int16_t(p.sx), int16_t(p.sy), int16_t(p.w), int16_t(p.h), 1);
          break;
        case Call::Erase: img.erase(x, y); break;
        case Call::ErasePart: img.erase_part(x, y, int16_t(p.sx), int16_t(p.sy), int16_t(p.w), int16_t(p.h)); break;
        case Call::Scaled1: gfx_put_scaled(x, y, img, 1.0f, 1.0f); break;
        case Call::Scaled2: gfx_put_scaled(x, y, img, 2.0f, 2.0f); break;
      }
    }
    // The shift binds tighter than the mask, so this takes bit s of the list.
    const bool listed = rt.listed >> s & 1;
    // A screen that is not listed must show the untouched background, which catches a routine that
    // draws where it should refuse.
    EXPECT_TRUE(frame_shows(stage.finish(), 320, 200, listed ? want.px : Canvas().px)) << (listed ? "" : "drew");
  }
}

// A list of 0 means the call draws on none of the screens: a part of a planar image, erasing with
// a planar one and scaling a sprite. A routine that gains or loses a surface needs its mask
// changed here, since both directions are checked.
const Routine kRoutines[] = {
    {"PutRaw", Call::Put, IMG_RAW, kAnyModeX | kAnyLinear | kAnyBanked},
    {"PutPlanar", Call::Put, IMG_PLANAR, kAnyModeX | kAnyLinear | kAnyBanked},
    {"PutSprite", Call::Put, IMG_SPRITE, kAnyModeX},
    {"TransparentRaw", Call::Transparent, IMG_RAW, kAnyModeX | kAnyLinear | kAnyBanked},
    {"TransparentPlanar", Call::Transparent, IMG_PLANAR, kAnyModeX | kAnyLinear | kAnyBanked | kPlanes},
    {"TransparentSprite", Call::Transparent, IMG_SPRITE, kAnyModeX},
    {"BottomSprite", Call::Bottom, IMG_SPRITE, kAnyModeX},
    {"BottomPlanar", Call::Bottom, IMG_PLANAR, kAnyModeX | kAnyLinear | kAnyBanked | kPlanes},
    {"Part", Call::Part, IMG_RAW, kAnyModeX | kAnyBanked},
    {"PartTransparent", Call::PartTransparent, IMG_RAW, kAnyModeX | kAnyBanked},
    {"PartOfAPlanarImage", Call::Part, IMG_PLANAR, 0},
    {"EraseRaw", Call::Erase, IMG_RAW, kAnyLinear},
    {"ErasePlanar", Call::Erase, IMG_PLANAR, 0},
    {"ErasePart", Call::ErasePart, IMG_RAW, kAnyModeX | kAnyLinear | kAnyBanked},
    {"ScaledOnce", Call::Scaled1, IMG_RAW, kAnyModeX | kAnyLinear | kAnyBanked | kPlanes},
    {"ScaledTwice", Call::Scaled2, IMG_RAW, kAnyModeX | kAnyLinear | kAnyBanked | kPlanes},
    {"ScaledSprite", Call::Scaled2, IMG_SPRITE, 0},
};

// GoogleTest builds the test names from these strings, so each must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, Routines, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// The plane bytes of the 320-wide mode X screen that differ from a snapshot outside the rectangle.
int changed_outside(const Bytes& before, int x, int y, int w, int h) {
  int n = 0;
  for (int p = 0; p < 4; ++p)
    for (uint32_t o = 0; o < 0x10000; ++o) {
      if (pc::vga::plane(p)[o] == before[size_t(p) * 0x10000 + o]) continue;
      // Turns a plane byte back into a pixel at 80 bytes a line. Plane 1, offset 2405 gives x = 5
      // * 4 + 1 = 21 and y = 30. All 64 KB of each plane are scanned, so a stray write below the
      // visible screen counts too.
      const int px = int(o % 80) * 4 + p, py = int(o / 80);
      if (px < x || px >= x + w || py < y || py >= y + h) ++n;
    }
  return n;
}
// The planes follow each other at 0x10000 bytes each, the layout changed_outside() indexes and the
// damaged-image test copies back from.
Bytes planes_now() {
  Bytes b(4 * 0x10000);
  for (int p = 0; p < 4; ++p) std::copy_n(pc::vga::plane(p), 0x10000, b.begin() + p * 0x10000);
  return b;
}

// ---------------------------------------------------------------- sprites
TEST(Sprites, EncodingOfTheModeXScreen) {
  mode_x();
  // 20 x 1 at x = 5: group 0 (columns 0, 4, ..., 16) is 0 0 7 9 0, group 1 all transparent, group 2
  // all opaque, group 3 begins and ends opaque.
  const uint8_t groups[4][5] = {{0, 0, 7, 9, 0}, {0, 0, 0, 0, 0}, {0x21, 0x22, 0x23, 0x24, 0x25}, {8, 0, 0, 0, 6}};
  // Column 5 is in plane 1, so groups 0 to 3 are read from planes 1, 2, 3 and 0, the last starting
  // one byte further along the line. A start in plane 0 would not exercise that wrap.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) gfx_put_pixel(5 + i + 4 * k, 3, groups[i][k]);
  // After the count, each row starts with its first pixel as a flag: zero means the first run is
  // transparent, anything else that it is opaque. Runs then alternate, and only opaque ones carry
  // pixels. Group 0, with 0 0 7 9 0, becomes flag 0, skip 2, copy 2 (7 and 9), skip 1. The four
  // groups take 7 + 3 + 8 + 7 = 25 bytes.
  const Bytes want = {5, 0x00, 0x02, 0x02, 0x07, 0x09, 0x01,                 // count, flag, runs
                      5, 0x00, 0x05,                                         // one transparent run
                      5, 0x21, 0x05, 0x21, 0x22, 0x23, 0x24, 0x25,           // one opaque run
                      5, 0x08, 0x01, 0x08, 0x03, 0x01, 0x06};
  ASSERT_EQ(gfx_encode_sprite(nullptr, 5, 3, 20, 1, 0), want.size());
  Bytes got(want.size() + 4, 0xEE);
  // The last argument chooses the pass: 0 only counts and returns the size, 1 writes and returns
  // 0. The result of the writing pass is therefore no measure of the bytes written.
  EXPECT_EQ(gfx_encode_sprite(got.data(), 5, 3, 20, 1, 1), 0u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + long(want.size())), want);
  EXPECT_EQ(got[want.size()], 0xEE);   // nothing past the counted size

  // Three columns: the fourth group is its count byte alone.
  const Bytes narrow = {1, 0x00, 0x01, 1, 0x00, 0x01, 1, 0x21, 0x01, 0x21, 0};
  ASSERT_EQ(gfx_encode_sprite(nullptr, 5, 3, 3, 1, 0), narrow.size());
  got.assign(narrow.size(), 0xEE);
  gfx_encode_sprite(got.data(), 5, 3, 3, 1, 1);
  EXPECT_EQ(got, narrow);
}

TEST(Sprites, GrabbedAndDrawnBackAtEveryColumnModulo4) {
  const Pixels pic = test_pixels(13, 7, 4);
  // The four grab positions put the picture's first column in each plane in turn, for both
  // storages that are split into column groups.
  for (uint8_t storage : {IMG_PLANAR, IMG_SPRITE})
    for (int gx = 0; gx < 4; ++gx) {
      SCOPED_TRACE("storage " + std::to_string(storage) + ", grabbed at x = " + std::to_string(gx));
      mode_x();
      paint(background);
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) gfx_put_pixel(gx + x, 20 + y, pic.at(x, y));
      image img;
      // The grab reads the screen, so the pixels placed above are its only source; a wrong plane
      // or byte shows up in the draws further down.
      ASSERT_EQ(img.get(uint16_t(gx), 20, 13, 7, storage), 1);
      // The grab routines give the bytes of the image's grab.
      Bytes mine(img.size, 0xEE);
      if (storage == IMG_SPRITE) {
        ASSERT_EQ(gfx_encode_sprite(nullptr, gx, 20, 13, 7, 0), img.size);
        gfx_encode_sprite(mine.data(), gx, 20, 13, 7, 1);
      } else {
        ASSERT_TRUE(gfx_get_image(mine.data(), gx, 20, 13, 7, IMG_PLANAR));
      }
      EXPECT_EQ(mine, Bytes(img.data, img.data + img.size));

      Canvas want;
      want.draw(pic, gx, 20, Canvas::Opaque);
      for (int k = 0; k < 4; ++k) {   // x = 6, 27, 48, 69: every plane
        img.put(int16_t(6 + 21 * k), 60, 1);
        img.put(int16_t(6 + 21 * k), 100, 0);
        want.draw(pic, 6 + 21 * k, 60, Canvas::Transparent);
        want.draw(pic, 6 + 21 * k, 100, Canvas::Opaque);
      }
      EXPECT_TRUE(frame_shows(frame(), 320, 200, want.px));
    }
}

// ---------------------------------------------------------------- grabs
TEST(Grabs, RawAndPlanarOnEverySurfaceTheyGrabFrom) {
  for (int s = 0; s < kScreens; ++s) {
    SCOPED_TRACE(kScreenNames[s]);
    Stage stage{Screen(s)};
    const bool raw_listed = s != kPlaneSurface;
    const bool planar_listed = (kAnyModeX | kAnyLinear) >> s & 1;
    // Across the banked screen's window end.
    Pixels there{13, 7, Bytes(13 * 7)};
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) there.px[size_t(y) * 13 + x] = background(250 + x, 99 + y);
    // 13 * 7 pixels plus 4 is exactly the planar size, one count byte for each group. The raw grab
    // uses the first 91 bytes, the planar one the whole buffer.
    Bytes got(13 * 7 + 4, 0xEE);
    EXPECT_EQ(gfx_get_image(got.data(), 250, 99, 13, 7, IMG_RAW), raw_listed);
    if (raw_listed) {
      EXPECT_EQ(Bytes(got.begin(), got.begin() + 13 * 7), there.px);
    }
    if (s == kBanked4Split) {
      // The write window follows the read window to the bank read last.
      EXPECT_EQ(draw_state.bank, 16);
      EXPECT_EQ(pc::vga::window_position(0), 16u);
      EXPECT_EQ(pc::vga::window_position(1), 16u);
    }
    got.assign(got.size(), 0xEE);
    EXPECT_EQ(gfx_get_image(got.data(), 250, 99, 13, 7, IMG_PLANAR), planar_listed);
    // A refused grab must leave the buffer untouched, so the fill value is expected all the way
    // through.
    EXPECT_EQ(got, planar_listed ? planar_of(there) : Bytes(got.size(), 0xEE));
    EXPECT_FALSE(gfx_get_image(got.data(), 250, 99, 13, 7, IMG_SPRITE));
    EXPECT_EQ(gfx_encode_sprite(nullptr, 250, 99, 13, 7, 0) != 0, s == kModeX || s == kModeXWide);
  }
}

TEST(Banked, ARowAcrossTheWindowEndContinuesInTheNextBankAndSoDoTheRowsAfterIt) {
  mode_banked(4, true);
  const Pixels p = test_pixels(16, 3, 5);
  image img;
  make_image(img, IMG_RAW, p);
  img.put(250, 101, 0);   // line 102 crosses offset 65536 at x = 256
  EXPECT_EQ(draw_state.bank, 16);
  EXPECT_EQ(draw_state.bank_window, 1);
  EXPECT_EQ(pc::vga::window_position(1), 16u);
  // Reads the memory directly at 640 bytes a line, past the windows. Row 102 starts at 102 * 640 +
  // 250 = 65530, so 6 pixels end the first 64 KB and 10 follow in the next bank; row 103 shows
  // that drawing went on from there.
  const uint8_t* mem = pc::vga::svga_memory();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(mem[size_t(101 + y) * 640 + 250 + x], p.at(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------- scaling
TEST(Scaled, SizesSamplingAndRefusals) {
  mode_linear();
  paint(background);
  Canvas want;
  auto at = [&](int x, int y) -> uint8_t& { return want.px[size_t(y) * 320 + x]; };

  image four;
  make_image(four, IMG_RAW, Pixels{4, 2, {11, 12, 13, 14, 21, 22, 23, 24}});
  // A target pixel takes the source pixel under its centre: column 0 gives (0 + 0.5) * 4 / 2 = 2 /
  // 2 = 1 and column 1 gives 3, both in row 1, hence 22 and 24.
  gfx_put_scaled(10, 10, four, 0.5f, 0.5f);   // 2 x 1: the pixels under the centres
  at(10, 10) = 22;
  at(11, 10) = 24;

  image three;
  make_image(three, IMG_RAW, Pixels{3, 1, {31, 0, 33}});
  // The ratio uses the rounded size: (c + 0.5) * 3 / 5 gives 0.3, 0.9, 1.5, 2.1 and 2.7. Column 12
  // takes the zero in the middle and keeps the background.
  gfx_put_scaled(10, 20, three, 1.5f, 1.0f);   // round(4.5) = 5 columns: 0 0 1 2 2
  at(10, 20) = at(11, 20) = 31;
  at(13, 20) = at(14, 20) = 33;
  // This form takes the draw mode and percentages, and cuts the size down where gfx_put_scaled()
  // rounds it, so the same factor of 1.5 gives one column fewer.
  three.put_scaled(10, 30, 1, 150, 100);   // trunc(4.5) = 4 columns: 0 1 1 2
  at(10, 30) = 31;
  at(13, 30) = 33;
  three.put_scaled(10, 40, 0, 150, 200);   // opaque, two rows
  for (int y : {40, 41}) {
    at(10, y) = 31;
    at(11, y) = at(12, y) = 0;
    at(13, y) = 33;
  }

  // Nothing for empty sizes, factors that are not positive numbers, other storage and other modes.
  gfx_put_scaled(50, 50, three, 0.0f, 1.0f);
  gfx_put_scaled(50, 50, three, -1.0f, 1.0f);
  gfx_put_scaled(50, 50, three, std::nanf(""), 1.0f);
  gfx_put_scaled(50, 50, three, INFINITY, 1.0f);
  gfx_put_scaled(50, 50, three, 0.1f, 1.0f);   // round(0.3) = 0
  three.put_scaled(50, 50, 1, 30, 100);        // trunc(0.9) = 0
  three.put_scaled(50, 50, 1, -100, 100);
  three.put_scaled(50, 50, 2, 100, 100);
  image planar;
  make_image(planar, IMG_PLANAR, test_pixels(8, 4, 1));
  gfx_put_scaled(50, 50, planar, 1.0f, 1.0f);
  planar.put_scaled(50, 50, 0, 100, 100);
  EXPECT_TRUE(frame_shows(frame(), 320, 200, want.px));
}

// ---------------------------------------------------------------- cut_out
TEST(CutOut, ARawCopyClearedUnderTheMaskAndTheSurfaceKept) {
  mode_x();
  paint(background);
  const Pixels pic = test_pixels(13, 7, 6);
  // The mask is narrower and taller than the 13 x 7 picture, so only the shared 9 x 7 corner may
  // be cleared; columns 9 to 12 keep their pixels.
  Pixels mask{9, 9, Bytes(81)};
  for (int i = 0; i < 81; ++i) mask.px[size_t(i)] = i % 3 == 0 ? uint8_t(5 + i) : 0;
  image source, mask_image, out;
  make_image(source, IMG_PLANAR, pic);
  make_image(mask_image, IMG_RAW, mask);
  out.cut_out(source, mask_image);
  Bytes want = pic.px;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      if (mask.at(x, y)) want[size_t(y) * 13 + x] = 0;
  EXPECT_EQ(out.mode, IMG_RAW);
  EXPECT_EQ(out.width, 13);
  EXPECT_EQ(out.height, 7);
  ASSERT_EQ(out.size, 13u * 7);
  EXPECT_EQ(Bytes(out.data, out.data + out.size), want);
  // The copy is drawn through a scratch surface, so the drawing state has to come back to the mode
  // X screen and the screen itself must be unchanged.
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(draw_state.base, 0xA0000u);
  EXPECT_TRUE(frame_shows(frame(), 320, 200, Canvas().px));

  // Another surface that was current stays current; a sprite source draws nothing on the linear
  // scratch surface, so its copy is clear.
  HostSurface hs(32, 16, MODEL_PLANES);
  surface_on(hs);
  image sprite;
  make_image(sprite, IMG_SPRITE, pic);
  // out still holds the first result, so this also covers replacing an image's old contents.
  out.cut_out(sprite, mask_image);
  EXPECT_EQ(Bytes(out.data, out.data + out.size), Bytes(13 * 7, 0));
  EXPECT_EQ(draw_state.model, MODEL_PLANES);
  EXPECT_EQ(draw_state.host_planes[1], reinterpret_cast<uintptr_t>(hs.s.planes[1]));
  EXPECT_EQ(draw_state.screen_width, 32u);
  // Four pixels share a byte offset across the planes: 32 / 4 = 8 bytes a line for 16 lines.
  EXPECT_EQ(draw_state.host_plane_bytes, 8u * 16);
}

// ---------------------------------------------------------------- what is not drawn
TEST(Combinations, OtherModesStorageAndSurfacesDrawNothing) {
  mode_x();
  paint(background);
  const Pixels pic = test_pixels(13, 7, 2);
  image raw, empty;
  make_image(raw, IMG_RAW, pic);
  raw.put(10, 10, 2);
  raw.put_part(10, 10, 0, 0, 5, 5, 2);
  raw.put_part(10, 10, 13, 0, 5, 5, 0);   // a part wholly beside the image
  // Rows -7 to -3 all lie above the image, so cutting the part leaves nothing.
  raw.put_part(10, 10, 0, -7, 5, 5, 0);
  empty.put(10, 10, 0);
  empty.put_bottom(10, 10);
  gfx_put_image(raw.data, 10, 10, 13, 7, 4, raw.size);
  gfx_put_image(raw.data, 10, 10, 0, 7, IMG_RAW, raw.size);
  gfx_put_part(raw.data, 10, 10, 5, 5, -1);
  // The model is changed by hand, without a mode set, and must be put back before the frame is
  // read.
  draw_state.model = MODEL_PACKED;
  raw.put(10, 10, 0);
  EXPECT_EQ(gfx_encode_sprite(nullptr, 0, 0, 8, 8, 0), 0u);
  draw_state.model = MODEL_MODEX;
  EXPECT_TRUE(frame_shows(frame(), 320, 200, Canvas().px));
}

// ---------------------------------------------------------------- damaged images
class Fatal : public FatalTest {
 protected:
  Fatal() : FatalTest("pdraw") {}
};

TEST_F(Fatal, DamagedImagesEndWithTheCodedErrorAndNothingWrittenOutsideThem) {
  const Pixels pic = test_pixels(13, 7, 7);
  const Bytes sprite = sprite_of(pic);
  struct Case {
    std::string name;
    uint8_t storage;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Each case differs from a valid sprite in one byte, so the error can only come from that byte.
  auto with = [&](std::string name, size_t at, uint8_t v) {
    Bytes b = sprite;
    b[at] = v;
    cases.push_back({std::move(name), IMG_SPRITE, b});
  };
  // Byte 0 is the count of group 0, which is 4 for a width of 13; 5 disagrees with the image's
  // width.
  with("group count", 0, uint8_t(sprite[0] + 1));
  with("run past the row", 2, 200);   // the first run of group 0's first row
  with("empty run", 2, 0);
  Bytes longer = sprite;
  longer.push_back(0);
  cases.push_back({"bytes left over", IMG_SPRITE, longer});
  // Steps by 5 bytes until 3 or fewer are missing, then by 1. The first case, of length 0, is an
  // image without any data.
  for (size_t n = 0; n < sprite.size(); n += n + 3 < sprite.size() ? 5 : 1)
    cases.push_back({"cut to " + std::to_string(n), IMG_SPRITE, Bytes(sprite.begin(), sprite.begin() + long(n))});
  cases.push_back({"short raw", IMG_RAW, Bytes(pic.px.begin(), pic.px.end() - 1)});
  Bytes planar = planar_of(pic);
  planar[1 + 4 * 7] = 9;   // group 1's count
  cases.push_back({"planar group count", IMG_PLANAR, planar});

  mode_x();
  paint(background);
  const Bytes before = planes_now();
  for (const Case& c : cases)
    for (int16_t draw_mode : {0, 1}) {
      SCOPED_TRACE(c.name + (draw_mode ? ", transparent" : ", opaque"));
      // A damaged image may be partly drawn before the error, so the planes are restored before
      // each case. Changes inside the 13 x 7 rectangle are accepted; only those outside it count.
      for (int p = 0; p < 4; ++p) std::copy_n(before.begin() + p * 0x10000, 0x10000, pc::vga::plane(p));
      image img;
      make_image(img, c.storage, 13, 7, c.bytes);
      // Emptied for each case, so the message found below belongs to this draw.
      console.clear();
      EXPECT_EQ(exit_status([&] { img.put(21, 30, draw_mode); }), 1);
      EXPECT_EQ(changed_outside(before, 21, 30, 13, 7), 0);
      EXPECT_NE(console.find("ERROR ( 3:WRONG FILE FORMAT.)\r\nimage\r\n"), std::string::npos) << console;
    }
  EXPECT_NE(log().find(") image\r\n"), std::string::npos) << log();

  // Below the severe exit level the draw ends quietly.
  vexil_lib.exit_level = 0;
  for (int p = 0; p < 4; ++p) std::copy_n(before.begin() + p * 0x10000, 0x10000, pc::vga::plane(p));
  image img;
  // cases[1] is the run of 200 pixels in a row of 4. With the exit level lowered, the program goes
  // on (-1 from exit_status), yet the run must still not be written past the rectangle.
  make_image(img, IMG_SPRITE, 13, 7, cases[1].bytes);
  EXPECT_EQ(exit_status([&] { img.put(21, 30, 1); }), -1);
  EXPECT_EQ(changed_outside(before, 21, 30, 13, 7), 0);
}

#ifdef ZEMO_CHECKED
TEST_F(Fatal, RectanglesOutsideTheSurfaceEndTheProgramBeforeAnyWrite) {
  HostSurface hs(32, 8, MODEL_LINEAR, 0x44);
  surface_on(hs);
  image img;
  make_image(img, IMG_RAW, test_pixels(13, 7, 1));
  EXPECT_EQ(exit_status([&] { img.put(25, 2, 0); }), 1);   // the last row ends 6 bytes past the block
  // The offset is 2 * 32 + 25 = 89 and the extent 6 * 32 + 13 = 205 bytes, from the first pixel to
  // the last. Together they reach 294, beyond the 32 * 8 = 256 bytes of the surface.
  EXPECT_NE(console.find("ERROR: Drawing outside the surface (offset 89, 205 bytes, surface 256 bytes)"), std::string::npos)
      << console;
  EXPECT_EQ(exit_status([&] { img.put_bottom(0, 3); }), 1);   // the top row above line 0
  EXPECT_EQ(exit_status([&] { gfx_put_scaled(0, 0, img, 1.0f, 2.0f); }), 1);   // 14 rows on 8
  EXPECT_TRUE(hs.guard_intact());
  // Every byte still has its fill value, so the check comes before the first row is written, not
  // at the row that fails.
  EXPECT_EQ(std::count(hs.block.begin(), hs.block.begin() + 256, 0x44), 256);

  mode_x();
  image sprite;
  make_image(sprite, IMG_SPRITE, test_pixels(13, 7, 1));
  // Line 816 of 80 bytes: the last row reaches past the 64 KB of the planes.
  EXPECT_EQ(exit_status([&] { sprite.put(0, 816, 1); }), 1);
  EXPECT_EQ(exit_status([&] { sprite.put(0, 812, 1); }), -1);
}
#endif

}  // namespace
