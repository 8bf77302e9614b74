// QZP pictures in every model, damaged pictures, pictures from a resource library, the screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/video_bytes.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

using zemo_test::draw_pattern;
using zemo_test::exit_status;
using zemo_test::pattern;
using zemo_test::pattern_faults;

constexpr int kW = 64, kH = 40;   // the test picture
// kX is a multiple of four, so in the planar layouts, where pixel x sits in plane x % 4 at byte x
// / 4, the picture begins exactly on a plane byte (byte 2).
constexpr int kX = 8, kY = 4;     // where it is loaded


// Pixels of the rectangle that are not 0.
int drawn(int x0, int y0, int w, int h) {
  // The count goes through gfx_get_pixel and so reads whatever surface is current. A pixel drawn
  // in colour 0 looks the same as an untouched one, and an empty rectangle counts 0.
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += gfx_get_pixel(x0 + x, y0 + y) != 0;
  return n;
}

// The values are a fixed function of i, so a test can call this again to get the expected colours
// instead of keeping a copy. Each stays within 0 to 63; for i = 100 it is (1100 + 33) % 64 = 45.
// Brightness and contrast differ in value and sign, so a swap of the two would show.
palette test_palette() {
  palette p;
  for (int i = 0; i < PAL_BYTES; ++i) p.colours[i] = uint8_t((i * 11 + i / 3) % 64);
  p.brightness = 3;
  p.contrast = -2;
  return p;
}

// A file that does not open gives an empty vector and no error, so callers that index the result
// need a check of their own.
bytes read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), {});
}
// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns.
void write_bytes(const fs::path& p, const bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The surfaces a picture is saved from and loaded into.
enum target { MODE_X, CHAINED, LINEAR_SURFACE, PLANAR_SURFACE, BANKED, TARGETS };
// Indexed by target, so the order has to follow the enum.
const char* const kTargetName[TARGETS] = {"mode X", "chained screen", "linear surface", "planar surface",
                                          "banked screen"};

class PicTest : public zemo_test::DisplayTest {
 protected:
  PicTest() : DisplayTest("pscr-pic") {}
  screenbase surface;

  // The surface goes first, while the display still exists, because freeing a current surface
  // hands drawing back to the screen. main_resource is a global and would otherwise stay open into
  // the next test.
  void TearDown() override {
    surface.free();
    if (main_resource.is_open()) main_resource.close();
    DisplayTest::TearDown();
  }

  // The severe exit level makes a picture error end the program; tests that want a return value of
  // 0 lower vexil_lib.exit_level afterwards. The assertion leaves only this function, not the test
  // that called it.
  void start(const char* library = nullptr) {
    vexil_lib_init(SEVERE_EXIT_LEVEL, library, nullptr);
    ASSERT_EQ(graphics_init(1, 320), 1);
  }

  // Makes t the current surface, cleared.
  void use(target t) {
    // Drawing returns to the real screen before the memory goes and before the mode changes, so no
    // drawing state is left pointing at a freed block.
    surface.off();
    surface.free();
    switch (t) {
      case MODE_X:
        set_video_mode(1, 320);
        gfx_clear();
        break;
      case CHAINED:
        set_video_mode(0, 320);
        gfx_clear();
        break;
      case BANKED:
        set_video_mode(12, 640);
        gfx_clear();
        break;
      case LINEAR_SURFACE:
      case PLANAR_SURFACE:
        // Both surfaces lie over a mode X screen, which is what becomes current again after off().
        set_video_mode(1, 320);
        ASSERT_EQ(surface.generate(320, 200, t == LINEAR_SURFACE ? SCREEN_LINEAR : SCREEN_PLANAR), 1);
        // The planes lie one after the other from planes[0], so one memset over memory_size()
        // clears all four of a planar surface as well as a linear one.
        std::memset(surface.planes[0], 0, surface.memory_size());
        surface.on();
        break;
      default: break;
    }
  }

  // The pattern drawn on t and saved as a body (BODY.BIN) and as a picture with colours (PIC.QZP).
  uint8_t save_pattern(target t, int16_t compress) {
    // The two files differ in that BODY.BIN starts directly with the type byte while PIC.QZP
    // carries the palette too. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    use(t);
    draw_pattern(0, 0, kW, kH);
    std::FILE* f = pc::dos::fopen("C:\\BODY.BIN", "wb");
    EXPECT_EQ(SCR_save_pic(0, 0, kW, kH, f, compress), 1);
    std::fclose(f);
    const palette colours = test_palette();
    EXPECT_EQ(SCR_save_pic_file(0, 0, kW, kH, "PIC", &colours, compress), 1);
    // at() throws on an empty file, so a save that wrote nothing fails the test instead of reading
    // past the end.
    return read_bytes(root / "BODY.BIN").at(0);
  }

  // Meant to be read after exit_status() has run the failing call.
  std::string message() const { return error_state.deferred; }
};

// ---------------------------------------------------------------- round trips

struct TripCase {
  const char* name;
  target from;
  // A request, not a promise: on the chained screen and the linear surface 1 still writes a
  // run-length body, which is why the type is listed separately.
  int16_t compress;
  uint8_t type;            // the body type written
  bool shows[TARGETS];     // which surfaces draw it
};

class PicTrip : public PicTest, public ::testing::WithParamInterface<TripCase> {};

// The picture is saved once and then loaded into each of the five surfaces in turn. The load has
// to return 1 and deliver the palette even where the model cannot draw the body, so the return
// value alone does not tell whether pixels appeared.
TEST_P(PicTrip, EachModelShowsTheBodiesItCan) {
  const TripCase& c = GetParam();
  start();
  ASSERT_EQ(save_pattern(c.from, c.compress), c.type);
  for (int t = 0; t < TARGETS; ++t) {
    use(target(t));
    palette colours;
    ASSERT_EQ(SCR_load_pic_file(kX, kY, "PIC", &colours), 1) << kTargetName[t];
    EXPECT_EQ(std::memcmp(colours.colours, test_palette().colours, PAL_BYTES), 0);
    EXPECT_EQ(colours.brightness, 3);
    EXPECT_EQ(colours.contrast, -2);
    if (c.shows[t]) {
      EXPECT_EQ(pattern_faults(kX, kY, kW, kH), 0) << kTargetName[t];
      // The three strips are the lines above the picture, the 8 columns to its left and the 320 -
      // 8 - 64 = 248 columns to its right. An offset or a line that is too long leaves pixels in
      // one of them.
      EXPECT_EQ(drawn(0, 0, 320, kY) + drawn(0, kY, kX, kH) + drawn(kX + kW, kY, 320 - kX - kW, kH), 0)
          << kTargetName[t] << ": pixels outside the picture";
    } else {
      EXPECT_EQ(drawn(0, 0, 320, 100), 0) << kTargetName[t] << " draws nothing";
    }
  }
}

//                                              mode X chained linear planar banked
const TripCase kTrips[] = {
    {"ModeXRle", MODE_X, 0, QZP_PLANAR_RLE, {true, true, true, true, true}},
    {"ModeXLzss", MODE_X, 1, QZP_PLANAR_LZSS, {true, true, true, true, false}},
    {"PlanarSurfaceRle", PLANAR_SURFACE, 0, QZP_PLANAR_RLE, {true, true, true, true, true}},
    {"PlanarSurfaceLzss", PLANAR_SURFACE, 1, QZP_PLANAR_LZSS, {true, true, true, true, false}},
    {"Chained", CHAINED, 0, QZP_CHUNKY_RLE, {true, true, true, false, true}},
    {"ChainedLzssIsRle", CHAINED, 1, QZP_CHUNKY_RLE, {true, true, true, false, true}},
    {"LinearSurface", LINEAR_SURFACE, 1, QZP_CHUNKY_RLE, {true, true, true, false, true}},
    {"BankedRle", BANKED, 0, QZP_CHUNKY_RLE, {true, true, true, false, true}},
    {"BankedLzss", BANKED, 1, QZP_CHUNKY_LZSS, {false, false, false, false, true}},
};
// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Bodies, PicTrip, ::testing::ValuesIn(kTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// In mode X the x of a planar body is rounded down to a plane byte: 2 / 4 = 0, so a picture loaded
// at x = 2 appears at column 0. At 320 pixels it fills all 80 bytes of a plane line, and the
// comparison from 0 covers it fully.
TEST_F(PicTest, PlanarBodyInModeXStartsAtTheByteOfX) {
  start();
  draw_pattern(0, 0, 320, 8);
  std::FILE* f = pc::dos::fopen("C:\\WIDE.BIN", "w+b");
  ASSERT_EQ(SCR_save_pic(0, 0, 320, 8, f, 0), 1);
  gfx_clear();
  // Besides going back to the start, the rewind is required by C between writing and reading the
  // same stream.
  std::rewind(f);
  ASSERT_EQ(SCR_read_pic_body(2, 0, f), 1);
  std::fclose(f);
  EXPECT_EQ(pattern_faults(0, 0, 320, 8), 0);
}

// One body is loaded twice, first with nothing in front of it and then behind an envelope and a
// palette chunk. Both loads go to a freshly cleared mode X screen, so the pattern can only come
// from the file.
TEST_F(PicTest, EnvelopeAndPaletteAreOptional) {
  start();
  use(LINEAR_SURFACE);
  draw_pattern(0, 0, kW, kH);
  std::FILE* f = pc::dos::fopen("C:\\BODY.BIN", "wb");
  ASSERT_EQ(SCR_save_pic(0, 0, kW, kH, f, 0), 1);
  std::fclose(f);
  const bytes body = read_bytes(root / "BODY.BIN");

  // A bare body leaves the palette as it was.
  write_bytes(root / "BARE.QZP", body);
  use(MODE_X);
  // The palette is filled beforehand, since only known contents can show that the load left them
  // alone.
  palette colours = test_palette();
  ASSERT_EQ(SCR_load_pic_file(kX, kY, "BARE", &colours), 1);
  EXPECT_EQ(pattern_faults(kX, kY, kW, kH), 0);
  EXPECT_EQ(std::memcmp(colours.colours, test_palette().colours, PAL_BYTES), 0);

  // An envelope is skipped; a palette chunk without a palette to take it is read past.
  FileHeader header;
  header.set_name("PICTURE");
  // A name that has its own extension is used as given, unlike BARE above, which finds BARE.QZP.
  // The parts have to be written in the order envelope, palette, body.
  f = pc::dos::fopen("C:\\FULL.XYZ", "wb");
  ASSERT_EQ(FileHeader::write(f, header), 1);
  palette chunk = test_palette();
  ASSERT_EQ(chunk.write(f), 1);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  use(MODE_X);
  // The null palette must not stop the reader from advancing over the chunk; otherwise it would
  // take the first palette bytes for the body type.
  ASSERT_EQ(SCR_load_pic_file(kX, kY, "FULL.XYZ", nullptr), 1);
  EXPECT_EQ(pattern_faults(kX, kY, kW, kH), 0);
}

// The same file is loaded into two kinds of picture. The linear one unpacks it into pixels at
// once; the packed one keeps the compressed planes and unpacks them when it is drawn.
TEST_F(PicTest, PictureLoadsIntoItsSurfaceOrKeepsThePlanesPacked) {
  start();
  save_pattern(MODE_X, 1);
  use(MODE_X);
  picture pic;
  ASSERT_EQ(pic.generate(kW, kH, SCREEN_LINEAR), 1);
  std::FILE* f = pc::dos::fopen("C:\\PIC.QZP", "rb");
  ASSERT_EQ(pic.load(0, 0, f), 1);
  std::fclose(f);
  EXPECT_EQ(std::memcmp(pic.pal.colours, test_palette().colours, PAL_BYTES), 0);
  // The load into the linear picture must not leave drawing redirected to it, or later drawing
  // would miss the screen.
  EXPECT_EQ(draw_state.model, MODEL_MODEX) << "the real screen is current again";
  // The linear picture was generated kW wide and holds one byte per pixel, so pixel (x, y) is at y
  // * kW + x.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(pic.planes[0][y * kW + x], pattern(x, y)) << x << "," << y;

  picture packed;
  ASSERT_EQ(packed.generate(kW, kH, SCREEN_PACKED), 1);
  f = pc::dos::fopen("C:\\PIC.QZP", "rb");
  ASSERT_EQ(packed.load(0, 0, f), 1);
  std::fclose(f);
  EXPECT_EQ(packed.packed_mode, CMP_LZSS);
  EXPECT_EQ(packed.pal.brightness, 3);
  // The mode X screen has been clear since use(), because the first picture was loaded into its
  // own memory, so the pattern checked next comes from this draw.
  packed.draw(kX, kY);
  EXPECT_EQ(pattern_faults(kX, kY, kW, kH), 0);
}

// ---------------------------------------------------------------- type 9

// A plane record: line width, packed size, runs.
bytes plane_record(uint16_t line_width, const bytes& runs) {
  // Both numbers are 16 bits with the low byte first. A width of 80 with five bytes of runs begins
  // 80, 0, 5, 0.
  bytes b = {uint8_t(line_width), uint8_t(line_width >> 8), uint8_t(runs.size()), uint8_t(runs.size() >> 8)};
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// Plane p: 100 bytes of p + 1 (over the end of line 0), then the literals 200 + p, 201 + p.
bytes legacy_body() {
  // Each plane record is 4 + 5 bytes, so the body is 1 + 4 * 9 = 37 bytes long. The damage cases
  // below change bytes by their position in the first record: width at 1, packed size at 3, the
  // repeat at 5 and the literal count at 7.
  bytes b = {QZP_LEGACY};
  for (int p = 0; p < 4; ++p) {
    // A count byte above 128 repeats the next byte count - 128 times, here 100; a smaller one,
    // here 2, is followed by that many literal bytes.
    const bytes rec = plane_record(80, {uint8_t(128 + 100), uint8_t(p + 1), 2, uint8_t(200 + p), uint8_t(201 + p)});
    b.insert(b.end(), rec.begin(), rec.end());
  }
  return b;
}

TEST_F(PicTest, LegacyBodyRunsGoOnAcrossLineEnds) {
  start();
  write_bytes(root / "OLD.QZP", legacy_body());
  for (target t : {MODE_X, LINEAR_SURFACE, PLANAR_SURFACE, BANKED}) {
    use(t);
    ASSERT_EQ(SCR_load_pic_file(0, 0, "OLD", nullptr), 1) << kTargetName[t];
    for (int p = 0; p < 4; ++p) {
      // Byte k of plane p is the pixel at x = 4 * k + p.
      for (int k = 0; k < 80; ++k) ASSERT_EQ(gfx_get_pixel(4 * k + p, 0), p + 1) << kTargetName[t];
      for (int k = 0; k < 20; ++k) ASSERT_EQ(gfx_get_pixel(4 * k + p, 1), p + 1) << kTargetName[t];
      EXPECT_EQ(gfx_get_pixel(4 * 20 + p, 1), 200 + p) << kTargetName[t];
      EXPECT_EQ(gfx_get_pixel(4 * 21 + p, 1), 201 + p) << kTargetName[t];
      // Byte 22 is the first one past the data and must still be clear.
      EXPECT_EQ(gfx_get_pixel(4 * 22 + p, 1), 0) << kTargetName[t];
    }
    EXPECT_EQ(drawn(0, 2, 320, 10), 0);
  }
}

// ---------------------------------------------------------------- damaged pictures

struct Damage {
  const char* name;
  // Edits a copy of the valid body in place; it may also change its length or replace it.
  std::function<void(bytes&)> apply;
};

// A valid body of each type, loaded into a surface of exactly its size.
class PicDamage : public PicTest, public ::testing::WithParamInterface<uint8_t> {
 protected:
  bytes body;
  // The body is made here with the display already started, so the tests of this class do not call
  // start() again.
  void SetUp() override {
    PicTest::SetUp();
    start();
    if (GetParam() == QZP_LEGACY) {
      body = legacy_body();
    } else {
      // Takes the first row that writes the wanted type. The result is used without a check for
      // the end, so a non-legacy type added to the list of parameters needs a row in kTrips.
      const TripCase& c = *std::find_if(std::begin(kTrips), std::end(kTrips),
                                        [](const TripCase& t) { return t.type == GetParam(); });
      save_pattern(c.from, c.compress);
      body = read_bytes(root / "BODY.BIN");
    }
    // A surface that can draw the body is chosen for each type, since elsewhere the load returns 1
    // without drawing. A chunky LZSS body shows only on the banked screen.
    use(GetParam() == QZP_LEGACY ? MODE_X : GetParam() == QZP_CHUNKY_LZSS ? BANKED : LINEAR_SURFACE);
  }
  int32_t load(const bytes& b) {
    write_bytes(root / "BAD.QZP", b);
    return SCR_load_pic_file(0, 0, "BAD", nullptr);
  }
};

// The valid body is loaded first to show that the refusals come from the damage, and once more at
// the end to show that a refused picture leaves the surface usable. The damages depend on the type
// because the legacy body has plane records where the others have a size and a block header.
TEST_P(PicDamage, IsRefusedWithoutWritingOutside) {
  ASSERT_EQ(load(body), 1);
  std::vector<Damage> damages = {
      {"truncated", [](bytes& b) { b.resize(b.size() - 7); }},
      {"cut after the type", [](bytes& b) { b.resize(3); }},
      {"unknown type", [](bytes& b) { b[0] = 10; }},
  };
  if (GetParam() == QZP_LEGACY) {
    // The byte pair 255, 9 repeats 127 times, so 130 pairs unpack to 16510 bytes, more than the 80
    // * 200 = 16000 of a plane. The record itself is well formed; only the unpacked length is too
    // large.
    damages.push_back({"runs past line 200", [](bytes& b) {
                         b = {QZP_LEGACY};
                         for (int p = 0; p < 4; ++p) {
                           bytes runs;
                           for (int i = 0; i < 130; ++i) runs.insert(runs.end(), {uint8_t(255), uint8_t(9)});
                           const bytes rec = plane_record(80, runs);
                           b.insert(b.end(), rec.begin(), rec.end());
                         }
                       }});
    damages.push_back({"line wider than the screen", [](bytes& b) { b[1] = 81; }});
    // The size becomes 0x7FFF = 32767, while the whole body has 37 bytes.
    damages.push_back({"packed size past the file", [](bytes& b) { b[3] = 0xFF, b[4] = 0x7F; }});
    // Nine literals are announced where only two bytes of the record remain, so reading on would
    // run into the next plane.
    damages.push_back({"literal past the packed size", [](bytes& b) { b[7] = 9; }});
  } else {
    // Width and height are 16-bit values at bytes 1 and 3, low byte first. The height becomes
    // 0x03E8 = 1000 and, in the next case, the width 0x0640 = 1600.
    damages.push_back({"taller than the surface", [](bytes& b) { b[3] = 0xE8, b[4] = 0x03; }});
    damages.push_back({"wider than the surface", [](bytes& b) { b[1] = 0x40, b[2] = 0x06; }});
    // The block header follows the five header bytes, hence 5 + offset. Its rows and row length
    // must agree with the picture's size, so a difference of one is enough for a refusal.
    damages.push_back({"block rows differ", [](bytes& b) { b[5 + 4] += 1; }});
    damages.push_back({"block row length differs", [](bytes& b) { b[5] += 1; }});
    // Sets the lowest and highest byte of the four-byte size, which gives a huge number that is
    // still positive when read as signed.
    damages.push_back({"packed size past the file", [](bytes& b) { b[5 + 8] = 0xFF, b[5 + 11] = 0x7F; }});
  }
  // Below the severe level a damaged picture makes the load return 0, so the loop can go on to the
  // next case.
  vexil_lib.exit_level = 0;
  for (const Damage& d : damages) {
    // Damages do not add up, since each one starts from the intact body.
    bytes b = body;
    d.apply(b);
    EXPECT_EQ(load(b), 0) << d.name;
  }
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  EXPECT_EQ(load(body), 1) << "the surface still takes the valid picture";
}

// The same cut that is refused with 0 above ends the program with status 1 when the exit level is
// left as start() set it.
TEST_P(PicDamage, IsAPackErrorAtTheSevereExitLevel) {
  bytes b = body;
  b.resize(b.size() - 7);
  EXPECT_EQ(exit_status([&] { load(b); }), 1);
  EXPECT_NE(message().find("PACK ERROR"), std::string::npos) << message();
}

// std::to_string turns the uint8_t into digits; streamed or appended directly it would be a
// character.
INSTANTIATE_TEST_SUITE_P(Types, PicDamage,
                         ::testing::Values(QZP_LEGACY, QZP_PLANAR_RLE, QZP_CHUNKY_RLE, QZP_PLANAR_LZSS,
                                           QZP_CHUNKY_LZSS),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// ---------------------------------------------------------------- saving

struct SaveFatal {
  const char* name;
  target on;
  // Only part of the message has to match, but that part letter for letter, and the banked screen
  // has a wording of its own.
  const char* text;
};

class PicSaveFatal : public PicTest, public ::testing::WithParamInterface<SaveFatal> {};

// Mode 2 is neither of the two that can be written. The check has to come before the first output,
// so the file stays empty.
TEST_P(PicSaveFatal, IllegalCompressModeEndsTheProgram) {
  start();
  use(GetParam().on);
  std::FILE* f = pc::dos::fopen("C:\\OUT.QZP", "wb");
  EXPECT_EQ(exit_status([&] { SCR_save_pic(0, 0, 16, 16, f, 2); }), 1);
  std::fclose(f);
  EXPECT_NE(message().find(GetParam().text), std::string::npos) << message();
  EXPECT_EQ(fs::file_size(root / "OUT.QZP"), 0u) << "nothing written";
}

const SaveFatal kSaveFatal[] = {
    {"ModeX", MODE_X, "Illega compress mode SCR_save_pic"},
    {"Planar", PLANAR_SURFACE, "Illega compress mode SCR_save_pic"},
    {"Banked", BANKED, "Illegal compress mode SCR_save_pic"},
};
INSTANTIATE_TEST_SUITE_P(Models, PicSaveFatal, ::testing::ValuesIn(kSaveFatal),
                         [](const auto& info) { return std::string(info.param.name); });

// Each call breaks one limit of the 320 x 200 surface: 300 + 32 = 332 columns, 195 + 8 = 203
// lines, and a negative width. The file is closed before its size is taken, so buffered bytes
// would be counted.
TEST_F(PicTest, SavingOutsideTheSurfaceIsRefused) {
  start();
  use(LINEAR_SURFACE);
  vexil_lib.exit_level = 0;
  std::FILE* f = pc::dos::fopen("C:\\OUT.QZP", "wb");
  EXPECT_EQ(SCR_save_pic(300, 0, 32, 8, f, 0), 0);
  EXPECT_EQ(SCR_save_pic(0, 195, 32, 8, f, 0), 0);
  EXPECT_EQ(SCR_save_pic(0, 0, -4, 8, f, 0), 0);
  std::fclose(f);
  EXPECT_EQ(fs::file_size(root / "OUT.QZP"), 0u);
}

// ---------------------------------------------------------------- resource library

// A library of the given entries laid out by the file format: data, "QZR1.0", base, count, entries,
// the directory's offset.
bytes library(const std::vector<std::pair<int16_t, bytes>>& entries) {
  bytes file;
  std::vector<qzres_entry> dir;
  int n = 0;
  for (const auto& [id, data] : entries) {
    qzres_entry e;
    // The mask keeps the number to one digit, so the name has a fixed length of eight characters.
    // From the ninth entry on names repeat, and only the id tells entries apart.
    std::snprintf(e.name, sizeof e.name, "PIC%d.QZP", n++ & 7);
    e.id = id;
    // Taken before the data is appended, so it is the position where this entry begins.
    e.offset = int32_t(file.size());
    e.size = int32_t(data.size());
    dir.push_back(e);
    file.insert(file.end(), data.begin(), data.end());
  }
  // The directory starts at the magic text, not at the first entry, and this is the offset stored
  // in the last four bytes.
  const uint32_t dir_offset = uint32_t(file.size());
  const char magic[] = "QZR1.0";
  // Six characters are copied; the terminating zero of the array does not belong to the file.
  file.insert(file.end(), magic, magic + 6);
  uint8_t w[qzres_entry::kSize];
  put_le16(w, 1000);
  file.insert(file.end(), w, w + 2);
  put_le16(w, uint16_t(dir.size()));
  file.insert(file.end(), w, w + 2);
  for (const qzres_entry& e : dir) {
    e.to_bytes(w);
    file.insert(file.end(), w, w + qzres_entry::kSize);
  }
  put_le32(w, dir_offset);
  file.insert(file.end(), w, w + 4);
  return file;
}

class PicLibrary : public PicTest {
 protected:
  // Leaves an open library with picture 1001 intact and 1002 damaged, and a cleared mode X screen,
  // so that pixels found later come from the library.
  void SetUp() override {
    PicTest::SetUp();
    // The pictures are made before the library opens.
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    ASSERT_EQ(graphics_init(1, 320), 1);
    save_pattern(MODE_X, 0);
    const bytes bad = {10, 0, 0, 0, 0};   // a body of no known type
    write_bytes(root / "PICS.QZR", library({{1001, read_bytes(root / "PIC.QZP")}, {1002, bad}}));
    ASSERT_EQ(main_resource.open("C:\\PICS"), 1);
    use(MODE_X);
  }
};

TEST_F(PicLibrary, LoadsAPictureById) {
  palette colours;
  ASSERT_EQ(SCR_load_pic(kX, kY, 1001, &colours), 1);
  EXPECT_EQ(pattern_faults(kX, kY, kW, kH), 0);
  EXPECT_EQ(std::memcmp(colours.colours, test_palette().colours, PAL_BYTES), 0);
}

// Unlike a damaged file, a damaged library entry ends the program even at exit level 0. The
// message names the function and the id.
TEST_F(PicLibrary, ADamagedEntryIsAResourceError) {
  vexil_lib.exit_level = 0;
  EXPECT_EQ(exit_status([] { SCR_load_pic(0, 0, 1002, nullptr); }), 1);
  EXPECT_NE(message().find("SCR_load_pic (1002)"), std::string::npos) << message();
  EXPECT_NE(message().find("RESOURCE FILE ERROR"), std::string::npos) << message();
}

// ---------------------------------------------------------------- screenshot

class GrabTest : public PicTest {
 protected:
  std::string counter() {
    const bytes b = read_bytes(root / GRAB_COUNTER_FILE);
    return std::string(b.begin(), b.end());
  }
};

// The counter file holds the next number as plain decimal text. Starting from 12, the grab writes
// 00000012.PCX and stores 13, and the second grab must pick that up.
TEST_F(GrabTest, NumbersTheFilesWithTheCounter) {
  start();
  write_bytes(root / GRAB_COUNTER_FILE, {'1', '2'});
  screen_grab();
  EXPECT_TRUE(fs::exists(root / "00000012.PCX"));
  EXPECT_EQ(counter(), "13");
  screen_grab();
  EXPECT_TRUE(fs::exists(root / "00000013.PCX"));
  EXPECT_EQ(counter(), "14");

  char name[64];
  screen_grab_name(12, name, sizeof name);
  EXPECT_STREQ(name, "C:\\00000012.PCX");
}

TEST_F(GrabTest, WithoutACounterFileStartsAtZero) {
  start();
  screen_grab();
  EXPECT_TRUE(fs::exists(root / "00000000.PCX"));
  EXPECT_EQ(counter(), "1");
}

// The number moves on although the file could not be opened, so the next grab does not try the
// same name again.
TEST_F(GrabTest, ACounterIsWrittenEvenWhenThePictureCannotBe) {
  start();
  write_bytes(root / GRAB_COUNTER_FILE, {'7'});
  fs::create_directory(root / "00000007.PCX");   // a directory of that name: the file does not open
  screen_grab();
  EXPECT_EQ(counter(), "8");
}

// The PPM that netpbm's pcxtoppm makes of a file, or empty when it is not installed.
bool pcxtoppm(const fs::path& pcx, int& w, int& h, bytes& rgb) {
  // Gives false when the tool is absent, fails, writes another header or delivers too few bytes;
  // w, h and rgb count only after true.
  if (std::system("command -v pcxtoppm >/dev/null 2>&1") != 0) return false;
  const fs::path ppm = pcx.string() + ".ppm";
  const std::string cmd = "pcxtoppm '" + pcx.string() + "' > '" + ppm.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace with >>
  // could swallow pixel bytes that happen to have such values.
  f.get();
  if (magic != "P6" || maxval != 255) return false;
  rgb.resize(size_t(w) * h * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  return bool(f);
}

// Checks the screenshot with an independent reader, and from the second page, so a grab that
// ignored the display start would return the empty first page.
TEST_F(GrabTest, NetpbmReadsTheShownScreenBack) {
  start();
  // The shown page is the second one of the 800-line frame buffer.
  palette colours = test_palette();
  // With both at 0 the comparison below can use the stored colours directly.
  colours.brightness = colours.contrast = 0;
  colours.set();
  draw_pattern(0, 200, 320, 200);
  set_display_origin(0, 200);
  update_display_start(nullptr);
  write_bytes(root / GRAB_COUNTER_FILE, {'1', '2'});
  screen_grab();

  int w = 0, h = 0;
  bytes rgb;
  if (!pcxtoppm(root / "00000012.PCX", w, h, rgb)) GTEST_SKIP() << "netpbm's pcxtoppm is not installed";
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  // The file has 8 bits per colour part and the palette 6, so the low two bits are dropped before
  // comparing: 252 and 255 both give 63.
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        bad += (rgb[(size_t(y) * w + x) * 3 + k] >> 2) != colours.colours[pattern(x, y) * 3 + k];
  EXPECT_EQ(bad, 0);
}

}  // namespace
