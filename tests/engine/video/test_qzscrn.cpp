// Off-screen surfaces: generation, redirecting the drawing state, copies to and from the screen,
// packed surfaces, the display origin, the DOS shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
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

using zemo_test::draw_pattern;
using zemo_test::exit_status;
using zemo_test::pattern;
using zemo_test::pattern_faults;


// Stripes over the whole visible screen: quick to draw in every model.
void stripe_screen() {
  // The horizontal lines use colours 1 to 250 and so cover the screen without 0. The vertical ones
  // step by 7, which is not a multiple of 4, so they fall into all four planes in turn: columns 1,
  // 8, 15 and 22 lie in planes 1, 0, 3 and 2.
  const int w = int(draw_state.screen_width), h = int(draw_state.screen_height);
  for (int y = 0; y < h; ++y) gfx_hline(uint8_t(1 + y % 250), 0, w - 1, y);
  for (int x = 1; x < w; x += 7) gfx_vline(x, 0, h - 1, uint8_t(x % 256));
}

// Gives what the display shows, colours and display start included, so comparing two frames tests
// more than comparing memory.
pc::video::Frame frame() {
  pc::video::Frame f;
  pc::video::present(f);
  return f;
}

class ScreenTest : public zemo_test::DisplayTest {
 protected:
  ScreenTest() : DisplayTest("pscr-scrn") {}

  // Starts the library at the severe exit level and then loads a palette of its own, which the
  // frame comparisons depend on.
  void start(int16_t mode, uint16_t vw) {
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    ASSERT_EQ(graphics_init(mode, vw), 1);
    // Every index its own colour, so that frames show the pixels.
    uint8_t table[PAL_BYTES];
    // Red holds the low six bits of the index and green the upper six, so together they identify
    // it and no two indices look alike. Index 100 gives 36, 25 and 60.
    for (int i = 0; i < 256; ++i) {
      table[3 * i] = uint8_t(i & 63);
      table[3 * i + 1] = uint8_t(i >> 2);
      table[3 * i + 2] = uint8_t((i * 7) & 63);
    }
    gfx_set_dac_nowait(0, 256, table, 0);
  }

  // Host file names may be case-sensitive, so both spellings are tried. Without a log the result
  // is empty.
  std::string log_text() {
    std::ifstream f(root / "out", std::ios::binary);
    if (!f) f.open(root / "OUT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::string message() const { return error_state.deferred; }
};

// ---------------------------------------------------------------- generate

TEST_F(ScreenTest, GenerateLaysOutPlanesAndKeepsTheSameSize) {
  // A planar line of 320 pixels takes 80 bytes per plane, so each plane is 80 * 200 = 16000 bytes
  // and the four lie back to back in one block of 64000.
  screenbase s;
  ASSERT_EQ(s.generate(320, 200, SCREEN_PLANAR), 1);
  EXPECT_EQ(s.bytes_per_line, 80);
  EXPECT_EQ(s.memory_size(), 64000u);
  for (int p = 1; p < 4; ++p) EXPECT_EQ(s.planes[p] - s.planes[p - 1], 16000);

  // The same size with another type keeps type and memory.
  uint8_t* block = s.planes[0];
  // Only a new size makes generate start afresh; callers that want another type at the same size
  // have to free the surface first.
  ASSERT_EQ(s.generate(320, 200, SCREEN_LINEAR), 1);
  EXPECT_EQ(s.type, SCREEN_PLANAR);
  EXPECT_EQ(s.planes[0], block);

  ASSERT_EQ(s.generate(100, 50, SCREEN_LINEAR), 1);
  EXPECT_EQ(s.type, SCREEN_LINEAR);
  EXPECT_EQ(s.bytes_per_line, 100);
  EXPECT_EQ(s.memory_size(), 5000u);
  // Touches the last of the 100 * 50 bytes, so a memory checker would notice a block that is too
  // short.
  s.planes[0][4999] = 1;   // the whole block is there

  // Packed surfaces get their memory from a picture.
  ASSERT_EQ(s.generate(320, 200, SCREEN_PACKED), 1);
  EXPECT_EQ(s.type, SCREEN_PACKED);
  EXPECT_EQ(s.planes[0], nullptr);
  EXPECT_EQ(s.memory_size(), 0u);

  s.free();
  for (uint8_t* p : s.planes) EXPECT_EQ(p, nullptr);
}

// ---------------------------------------------------------------- on and off

TEST_F(ScreenTest, OnRedirectsDrawingAndOffRestoresTheScreenState) {
  start(1, 320);
  // An origin other than 0 makes it visible whether off() restores it, since on() sets it to 0.
  set_display_origin(0, 200);
  const draw_state_t screen = draw_state;

  screenbase a, b;
  ASSERT_EQ(a.generate(16, 8, SCREEN_LINEAR), 1);
  ASSERT_EQ(b.generate(16, 8, SCREEN_PLANAR), 1);
  std::memset(a.planes[0], 0, a.memory_size());
  std::memset(b.planes[0], 0, b.memory_size());

  a.on();
  EXPECT_EQ(draw_state.model, MODEL_LINEAR);
  EXPECT_EQ(draw_state.screen_width, 16u);
  EXPECT_EQ(draw_state.screen_height, 8u);
  EXPECT_EQ(draw_state.bytes_per_line, 16u);
  EXPECT_EQ(draw_state.virtual_height, 8);
  EXPECT_EQ(draw_state.origin_x, 0);
  EXPECT_EQ(draw_state.origin_y, 0);
  gfx_put_pixel(3, 2, 7);
  EXPECT_EQ(a.planes[0][2 * 16 + 3], 7);

  // A second on replaces the first; one off returns to the real screen.
  b.on();
  EXPECT_EQ(draw_state.model, MODEL_PLANES);
  // A planar line has 16 / 4 = 4 bytes in each plane.
  EXPECT_EQ(draw_state.bytes_per_line, 4u);
  gfx_put_pixel(7, 1, 9);
  // Pixel (7, 1) is in plane 7 % 4 = 3 at byte 7 / 4 = 1 of its line.
  EXPECT_EQ(b.planes[3][1 * 4 + 1], 9);
  // The saved screen state must survive the second on(). Had b.on() saved the state of a instead,
  // this off() would return to a surface and not to the screen.
  b.off();

  EXPECT_EQ(draw_state.model, screen.model);
  EXPECT_EQ(draw_state.base, screen.base);
  EXPECT_EQ(draw_state.bytes_per_line, screen.bytes_per_line);
  EXPECT_EQ(draw_state.line_skip, screen.line_skip);
  EXPECT_EQ(draw_state.screen_width, screen.screen_width);
  EXPECT_EQ(draw_state.screen_height, screen.screen_height);
  EXPECT_EQ(draw_state.virtual_width, screen.virtual_width);
  EXPECT_EQ(draw_state.virtual_height, screen.virtual_height);
  EXPECT_EQ(draw_state.origin_x, 0);
  EXPECT_EQ(draw_state.origin_y, 200);

  gfx_put_pixel(5, 201, 9);
  EXPECT_EQ(pc::vga::plane(1)[201 * 80 + 1], 9);
  EXPECT_EQ(a.planes[0][16 + 5], 0) << "drawing went to the first surface";

  // A surface freed while it is current hands drawing back to the screen.
  a.on();
  a.free();
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(draw_state.base, 0xA0000u);
}

// Each misuse ends the program with its message.
struct FatalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; what they need comes in
  // through s.
  void (*misuse)(screenbase& s);
  const char* text;
};

class ScreenFatal : public ScreenTest, public ::testing::WithParamInterface<FatalCase> {};

// The misuse must both end the program with status 1 and leave the text of its row in the message.
TEST_P(ScreenFatal, EndsTheProgramWithItsMessage) {
  start(1, 320);
  screenbase s;
  EXPECT_EQ(exit_status([&] { GetParam().misuse(s); }), 1);
  EXPECT_NE(message().find(GetParam().text), std::string::npos) << message();
}

const FatalCase kFatal[] = {
    {"OnNotGenerated", [](screenbase& s) { s.on(); }, "screenbase not generated (screenbase::on)"},
    {"GetTooWide",
     [](screenbase& s) {
       // The limit is the surface's own size, inclusive: 32 x 16 fits, and one more column, or one
       // more line in the next row, is refused.
       s.generate(32, 16, SCREEN_LINEAR);
       s.get(0, 0, 32, 16, 0, 0);   // exactly the surface's size copies
       s.get(0, 0, 33, 16, 0, 0);
     },
     "screenbase::get size too big"},
    {"GetTooHigh",
     [](screenbase& s) {
       s.generate(32, 16, SCREEN_LINEAR);
       s.get(0, 0, 32, 17, 0, 0);
     },
     "screenbase::get size too big"},
};
INSTANTIATE_TEST_SUITE_P(Misuses, ScreenFatal, ::testing::ValuesIn(kFatal),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- copies

struct CopyCase {
  const char* name;
  int16_t mode;
  uint8_t type;
};

class ScreenCopy : public ScreenTest, public ::testing::WithParamInterface<CopyCase> {};

// Saves the visible screen into a surface, clears the screen and copies it back. The comparison is
// between shown frames, so it works the same way for each memory layout.
TEST_P(ScreenCopy, GetVisibleAndPutRectRestoreTheScreen) {
  start(GetParam().mode, 0);
  stripe_screen();
  const pc::video::Frame before = frame();

  screenbase s;
  ASSERT_EQ(s.generate(uint16_t(screen_state.screen_width), uint16_t(screen_state.screen_height), GetParam().type), 1);
  s.get_visible();
  gfx_clear();
  // If clearing changed nothing, the equality at the end would prove nothing.
  ASSERT_NE(frame(), before);
  s.put_rect(0, 0, int16_t(s.width), int16_t(s.height), 0, 0);
  EXPECT_EQ(frame(), before);
}

// Mode X appears twice because its planes have to be copied both to a linear surface, which
// rearranges the pixels, and to a planar one.
const CopyCase kCopies[] = {
    {"Linear", 0, SCREEN_LINEAR},
    {"ModeX", 1, SCREEN_LINEAR},
    {"ModeXPlanar", 1, SCREEN_PLANAR},
    {"Banked", 12, SCREEN_LINEAR},
};
INSTANTIATE_TEST_SUITE_P(Models, ScreenCopy, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, DrawPutsAScreenSizedRectangleAtItsPosition) {
  start(1, 320);
  screenbase s;
  ASSERT_EQ(s.generate(320, 200, SCREEN_LINEAR), 1);
  s.on();
  draw_pattern(0, 0, 320, 200);
  s.off();
  s.draw(0, 40);
  EXPECT_EQ(pattern_faults(0, 40, 320, 200), 0);
  EXPECT_EQ(gfx_get_pixel(10, 39), 0);
}

// The pixels go from linear to planar and back, so both conversions have to be right for the
// memory to match.
TEST_F(ScreenTest, CopyRectBetweenSurfaces) {
  start(1, 320);
  screenbase linear, planar, back;
  ASSERT_EQ(linear.generate(64, 32, SCREEN_LINEAR), 1);
  ASSERT_EQ(planar.generate(64, 32, SCREEN_PLANAR), 1);
  ASSERT_EQ(back.generate(64, 32, SCREEN_LINEAR), 1);
  // Cleared so that equal bytes at the end cannot be left over from an earlier block.
  std::memset(back.planes[0], 0, back.memory_size());
  linear.on();
  draw_pattern(0, 0, 64, 32);
  linear.off();
  planar.copy_rect(linear, 0, 0, 64, 32, 0, 0);
  back.copy_rect(planar, 0, 0, 64, 32, 0, 0);
  EXPECT_EQ(std::memcmp(back.planes[0], linear.planes[0], 64 * 32), 0);
}

// ---------------------------------------------------------------- packed surfaces

class PackedSurface : public ScreenTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  // A 320 x 96 pattern saved from the mode X screen as a planar body.
  std::FILE* saved_body() {
    // Needs a mode X screen to be current, because that is what makes the body planar. The stream
    // is returned rewound and open, and the caller closes it. The screen is cleared so that the
    // pattern can come back only through the surface under test.
    draw_pattern(0, 0, 320, 96);
    std::FILE* f = pc::dos::fopen("C:\\BODY.BIN", "w+b");
    EXPECT_EQ(SCR_save_pic(0, 0, 320, 96, f, GetParam()), 1);
    std::rewind(f);
    gfx_clear();
    return f;
  }
};

// The stream is closed before the first draw, so the surface must hold all it needs in its planes.
// The same packed planes are then unpacked onto the screen and onto a planar and a linear surface.
TEST_P(PackedSurface, KeepsThePlanesPackedAndDrawsThemInEveryModel) {
  start(1, 320);
  std::FILE* f = saved_body();
  screenbase s;
  ASSERT_EQ(s.generate(320, 96, SCREEN_PACKED), 1);
  ASSERT_EQ(s.load_pic(0, 0, f), 1);
  std::fclose(f);
  EXPECT_EQ(s.packed_mode, GetParam());
  for (int p = 0; p < 4; ++p) ASSERT_NE(s.planes[p], nullptr);

  s.draw(0, 200);
  EXPECT_EQ(pattern_faults(0, 200, 320, 96), 0);

  for (uint8_t type : {SCREEN_PLANAR, SCREEN_LINEAR}) {
    screenbase target;
    ASSERT_EQ(target.generate(320, 100, type), 1);
    target.on();
    s.draw(0, 2);
    EXPECT_EQ(pattern_faults(0, 2, 320, 96), 0) << "surface type " << int(type);
    // Hands drawing back to the screen before target goes out of scope.
    target.off();
  }
}

TEST_P(PackedSurface, ATooSmallSurfaceIsFatalOnlyAtTheSevereLevel) {
  start(1, 320);
  std::FILE* f = saved_body();
  // Too few lines, too few columns: below the severe level a failure that keeps no plane.
  vexil_lib.exit_level = 0;
  // Each pair is short in one direction only, 95 lines against 96 or 316 columns against 320, so
  // both checks are exercised separately.
  for (const auto& [w, h] : {std::pair{320, 95}, std::pair{316, 96}}) {
    SCOPED_TRACE(w);
    screenbase small;
    ASSERT_EQ(small.generate(uint16_t(w), uint16_t(h), SCREEN_PACKED), 1);
    // The previous attempt has read from the stream, so each load needs a fresh start.
    std::rewind(f);
    EXPECT_EQ(small.load_pic(0, 0, f), 0);
    EXPECT_EQ(small.planes[0], nullptr);
  }
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  screenbase small;
  ASSERT_EQ(small.generate(320, 95, SCREEN_PACKED), 1);
  std::rewind(f);
  EXPECT_EQ(exit_status([&] { small.load_pic(0, 0, f); }), 1);
  // Here the width fits and only one line is missing; the expected text is nevertheless the one
  // about the width.
  EXPECT_NE(message().find("screenbase::width too small"), std::string::npos) << message();
  std::fclose(f);
}

TEST_F(ScreenTest, ADamagedPackedHeaderFailsBelowTheSevereLevel) {
  // A header a fuzzer found: type 11, 1319 x 9995.
  start(1, 320);
  const uint8_t damaged[] = {0x05, 0x0B, 0x27, 0x05, 0x0B, 0x27};
  screenbase s;
  ASSERT_EQ(s.generate(320, 200, SCREEN_PACKED), 1);
  vexil_lib.exit_level = 0;
  // The first array byte is left out, so the stream is just the five header bytes: type 0x0B, then
  // 0x0527 = 1319 and 0x270B = 9995, low byte first. Both sizes exceed the 320 x 200 surface, and
  // no plane data follows.
  std::FILE* f = zemo_test::stream_of(zemo_test::Bytes(damaged + 1, damaged + sizeof damaged));
  EXPECT_EQ(s.load_pic(0, 0, f), 0);
  std::fclose(f);
}

// A linear surface saves a chunky body, which has no separate planes to keep packed. The packed
// surface is far larger than the 32 x 8 picture, so its size cannot be the reason for the refusal.
TEST_P(PackedSurface, AChunkyBodyIsTheWrongVersion) {
  start(1, 320);
  screenbase linear;
  ASSERT_EQ(linear.generate(32, 8, SCREEN_LINEAR), 1);
  linear.on();
  std::FILE* f = pc::dos::fopen("C:\\CHUNKY.BIN", "w+b");
  ASSERT_EQ(SCR_save_pic(0, 0, 32, 8, f, GetParam()), 1);
  linear.off();
  screenbase s;
  ASSERT_EQ(s.generate(320, 200, SCREEN_PACKED), 1);

  // Below the severe exit level the load gives 0, at it the program ends.
  vexil_lib.exit_level = 0;
  std::rewind(f);
  EXPECT_EQ(s.load_pic(0, 0, f), 0);
  EXPECT_EQ(s.planes[0], nullptr);
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  std::rewind(f);
  EXPECT_EQ(exit_status([&] { s.load_pic(0, 0, f); }), 1);
  EXPECT_NE(message().find("WRONG VERSION"), std::string::npos) << message();
  std::fclose(f);
}

// The parameter serves both as the mode passed to SCR_save_pic and as the packed_mode expected
// after loading.
INSTANTIATE_TEST_SUITE_P(Packing, PackedSurface, ::testing::Values(CMP_RLE, CMP_LZSS),
                         [](const auto& info) { return info.param == CMP_RLE ? "Rle" : "Lzss"; });

// ---------------------------------------------------------------- display origin

uint16_t crtc_start() { return uint16_t(pc::vga::crtc(0x0C) << 8 | pc::vga::crtc(0x0D)); }

TEST_F(ScreenTest, DisplayOriginAndDisplayStart) {
  start(1, 320);
  set_display_origin(0, 200);
  EXPECT_EQ(screen_state.origin_y, 200);
  EXPECT_EQ(draw_state.origin_y, 200);
  EXPECT_EQ(crtc_start(), 0) << "the hardware is not touched";

  EXPECT_EQ(update_display_start(nullptr), 0);
  EXPECT_EQ(crtc_start(), 200 * 80);

  palette colours;
  for (int i = 0; i < PAL_BYTES; ++i) colours.colours[i] = uint8_t(i % 64);
  set_display_origin(0, 400);
  // The result is 1 when a palette was given and 0 for null.
  EXPECT_EQ(update_display_start(&colours), 1);
  EXPECT_EQ(crtc_start(), 400 * 80);
  uint8_t r, g, b;
  pc::vga::get_dac(100, r, g, b);
  // Index 100 has its parts at 300, 301 and 302 of the table, so red is 300 % 64 = 44 and blue is
  // 46.
  EXPECT_EQ(r, 300 % 64);
  EXPECT_EQ(b, 302 % 64);
}

// The origin is not moved here; the call itself must leave the start address and the shown frame
// as they are.
TEST_F(ScreenTest, DisplayStartOnTheLinearModeDoesNothing) {
  start(0, 320);
  stripe_screen();
  const pc::video::Frame before = frame();
  const uint16_t start_address = crtc_start();
  EXPECT_EQ(update_display_start(nullptr), 0);
  EXPECT_EQ(crtc_start(), start_address);
  EXPECT_EQ(frame(), before);
}

// ---------------------------------------------------------------- DOS shell

class ShellTest : public ScreenTest {
 protected:
  std::string saved_shell;
  // Tells a SHELL that was not set from one that was set but empty, so that the environment is
  // restored exactly.
  bool had_shell = false;

  void SetUp() override {
    ScreenTest::SetUp();
    if (const char* s = std::getenv("SHELL")) {
      had_shell = true;
      // Copied into a string, because the pointer from getenv may become invalid once setenv
      // changes the variable.
      saved_shell = s;
    }
  }
  void TearDown() override {
    if (had_shell) ::setenv("SHELL", saved_shell.c_str(), 1);
    else ::unsetenv("SHELL");
    ScreenTest::TearDown();
  }
  // A shell that ends with the status of its last command.
  void fake_shell(int status) {
    // The script writes the PROMPT it was given to prompt.txt and ends with the wanted status, so
    // a test sees both what the shell received and how its result is handled.
    const fs::path script = root / "fakeshell";
    // The temporary stream closes at the end of the statement; a script still open for writing
    // might not be started.
    std::ofstream(script) << "#!/bin/sh\necho \"$PROMPT\" > \"" << (root / "prompt.txt").string() << "\"\nexit "
                          << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("SHELL", script.c_str(), 1);
  }
};

TEST_F(ShellTest, StatusOfTheLastCommandIsLoggedAndTheGameGoesOn) {
  start(1, 320);
  stripe_screen();
  palette colours;
  for (int i = 0; i < PAL_BYTES; ++i) colours.colours[i] = uint8_t((i * 5) % 64);
  colours.set();
  set_display_origin(0, 200);
  update_display_start(nullptr);
  const pc::video::Frame before = frame();
  // The frame shows only the visible page, so the whole of plane 2, 80 bytes by 800 lines, is kept
  // as well to show that hidden lines come back too.
  std::vector<uint8_t> frame_buffer(pc::vga::plane(2), pc::vga::plane(2) + 80 * 800);

  fake_shell(3);
  // Drops earlier output, so that the line count below sees only what shell_to_dos prints.
  console.clear();
  shell_to_dos();

  // The user's last command failed: logged, and the game goes on.
  EXPECT_NE(log_text().find("Spawn 3"), std::string::npos) << log_text();
  EXPECT_EQ(draw_state.graphics_on, 1);
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(frame(), before) << "frame buffer, colours and shown page come back";
  EXPECT_EQ(std::vector<uint8_t>(pc::vga::plane(2), pc::vga::plane(2) + 80 * 800), frame_buffer);

  std::ifstream prompt(root / "prompt.txt");
  std::string line;
  std::getline(prompt, line);
  EXPECT_EQ(line, "YDCAMWBZX: $w$h");
  EXPECT_NE(console.find("\xBA Type 'EXIT' to return to program. \xBA\r\n"), std::string::npos);
  // Four lines of 37 characters.
  size_t lines = 0;
  // Steps from one CR LF to the next. The length is taken without the two end characters, and text
  // after the last CR LF would not be counted.
  for (size_t at = 0, end; (end = console.find("\r\n", at)) != std::string::npos; at = end + 2, ++lines)
    EXPECT_EQ(end - at, 37u);
  EXPECT_EQ(lines, 4u);
}

// A shell that ran and ended with an error is only logged; one that could not be started gives -1
// and ends the program with status 1.
TEST_F(ShellTest, AShellThatCannotStartIsFatal) {
  start(1, 320);
  ::setenv("SHELL", (root / "no-such-shell").c_str(), 1);
  EXPECT_EQ(exit_status([] { shell_to_dos(); }), 1);
  EXPECT_NE(message().find("Spawn -1"), std::string::npos) << message();
}

}  // namespace
