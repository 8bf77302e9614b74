// Video modes: each mode's frame from its registers, the virtual width rules, the VESA windows,
// graphics start-up and the return to text mode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;
namespace vga = pc::vga;

namespace {

using zemo_test::exit_status;

// The index goes to port 0x3D4 before the value can be read at 0x3D5. The CRTC index register is
// left at this value.
uint8_t crtc_in(uint8_t index) {
  pc::outp(0x3D4, index);
  return pc::inp(0x3D5);
}
uint8_t seq_in(uint8_t index) {
  pc::outp(0x3C4, index);
  return pc::inp(0x3C5);
}

// The expected frame colour of a palette index, taken from the DAC as it stands at the time of the
// call, with full alpha on top. The palette must not change between presenting a frame and
// comparing it.
uint32_t rgb_of(uint8_t index) {
  uint8_t r, g, b;
  vga::get_dac(index, r, g, b);
  return 0xFF000000u | pc::video::dac_to_8bit(r) << 16 | pc::video::dac_to_8bit(g) << 8 | pc::video::dac_to_8bit(b);
}

// Writes one pixel by the address rule of the current model, straight into video memory.
void poke_pixel(int x, int y, uint8_t c) {
  // The stride comes from draw_state while the frame is built from the VGA registers, so a pixel
  // lands in the right place only when the two agree.
  const uint32_t bpl = draw_state.bytes_per_line;
  switch (draw_state.model) {
    case MODEL_LINEAR: vga::write8(vga::kWindowFirst + uint32_t(y) * bpl + uint32_t(x), c); break;
    case MODEL_MODEX:
      // One word write selects sequencer register 2, the map mask, and sets the plane bit. For x =
      // 5 the word is 0x0202, plane 1, and the byte written is at offset 1 of the line.
      pc::outpw(0x3C4, uint16_t((1u << (x & 3)) << 8 | 0x02));
      vga::write8(vga::kWindowFirst + uint32_t(y) * bpl + uint32_t(x / 4), c);
      break;
    // Goes straight to the card's memory without a window, so the cached bank in the drawing state
    // is not touched.
    case MODEL_BANKED: vga::svga_memory()[size_t(y) * bpl + size_t(x)] = c; break;
    default: FAIL() << "model " << int(draw_state.model);
  }
}

class ModeTest : public zemo_test::DisplayTest {
 protected:
  ModeTest() : DisplayTest("vmode-mode") {}

  // BIOS mode 3 puts the machine in text mode before each test, so what an earlier test set does
  // not carry over and the return to mode 3 can be checked.
  void SetUp() override {
    DisplayTest::SetUp();
    pc::Regs r;
    r.eax = 0x0003;
    pc::int86(0x10, r);
  }

  // The library has to be initialised before graphics_init(), which otherwise ends the program. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void start(int16_t mode = 1, uint16_t vw = 320) {
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    ASSERT_EQ(graphics_init(mode, vw), 1);
  }

  std::string log_text() {
    std::ifstream f(root / "out", std::ios::binary);
    // The log may be in lower or upper case, which matters on a case-sensitive file system. If
    // neither opens, the result is empty.
    if (!f) f.open(root / "OUT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

};

// ---------------------------------------------------------------- geometry

struct ModeCase {
  int16_t mode;
  uint32_t width, height;
  uint8_t model;
  uint16_t virtual_height;   // with the screen width as the virtual width
};

// Virtual heights follow two rules. Mode X divides 256000 pixels by the virtual width: 256000 /
// 360 = 711. Banked modes add the lines that fit in 64 KB to the screen height: 65536 / 640 = 102,
// and 102 + 480 = 582 for mode 12.
const ModeCase kModes[] = {
    {0, 320, 200, MODEL_LINEAR, 200},    {1, 320, 200, MODEL_MODEX, 800},     {2, 320, 240, MODEL_MODEX, 800},
    {3, 320, 350, MODEL_MODEX, 800},     {4, 320, 400, MODEL_MODEX, 800},     {5, 320, 480, MODEL_MODEX, 800},
    {6, 360, 350, MODEL_MODEX, 711},     {7, 360, 400, MODEL_MODEX, 711},     {8, 360, 480, MODEL_MODEX, 711},
    {9, 640, 240, MODEL_BANKED, 342},    {10, 640, 350, MODEL_BANKED, 452},   {11, 640, 400, MODEL_BANKED, 502},
    {12, 640, 480, MODEL_BANKED, 582},   {13, 800, 600, MODEL_BANKED, 681},   {14, 1024, 768, MODEL_BANKED, 832},
    {15, 1280, 1024, MODEL_BANKED, 1075},
};

// Joins the display fixture with the parameter interface, so each mode gets its own test with a
// fresh set-up.
class ModeGeometry : public ModeTest, public ::testing::WithParamInterface<ModeCase> {};

// The frame the VGA shows has the mode's size, and pixels written at the drawing state's stride
// appear where they belong: the registers and the drawing state agree. A wider virtual width moves
// only the stride.
TEST_P(ModeGeometry, FrameMatchesTheDrawingState) {
  const ModeCase m = GetParam();
  start(1, 320);
  for (uint16_t extra : {0, 64}) {
    SCOPED_TRACE(extra);
    const uint16_t vw = uint16_t(m.width + extra);
    set_video_mode(m.mode, vw);
    EXPECT_EQ(video_mode.current_mode, m.mode);
    EXPECT_EQ(draw_state.model, m.model);
    EXPECT_EQ(draw_state.screen_width, m.width);
    EXPECT_EQ(draw_state.screen_height, m.height);
    // Mode 0 ignores the requested width and stays at 320, so its second pass repeats the first.
    const uint16_t want_vw = m.mode == 0 ? 320 : vw;
    EXPECT_EQ(draw_state.virtual_width, want_vw);
    if (m.model == MODEL_MODEX) {
      // A mode X byte offset covers four pixels, one in each plane. With 64 extra pixels the line
      // grows by 16 bytes, which is also the skip from the end of one visible line to the start of
      // the next.
      EXPECT_EQ(draw_state.bytes_per_line, want_vw / 4u);
      EXPECT_EQ(draw_state.line_skip, extra / 4u);
      EXPECT_EQ(draw_state.virtual_height, 256000u / want_vw);
    } else {
      EXPECT_EQ(draw_state.bytes_per_line, want_vw);
      EXPECT_EQ(draw_state.line_skip, 0u);
    }
    // The table's heights hold only when the virtual width is the screen's; for the wider mode X
    // case the division above is checked instead.
    if (extra == 0) {
      EXPECT_EQ(draw_state.virtual_height, m.virtual_height);
    }
    EXPECT_EQ(screen_state.model, m.model);
    EXPECT_EQ(screen_state.bytes_per_line, draw_state.bytes_per_line);
    EXPECT_EQ(screen_state.virtual_width, draw_state.virtual_width);
    EXPECT_EQ(screen_state.virtual_height, draw_state.virtual_height);
    EXPECT_EQ(screen_state.screen_width, m.width);
    EXPECT_EQ(screen_state.screen_height, m.height);
    EXPECT_EQ(draw_state.origin_x, 0);
    EXPECT_EQ(draw_state.origin_y, 0);

    // Set after the mode, and different for each index: red holds the low six bits and green the
    // upper six, so no two indexes share a colour and a misplaced pixel cannot pass for another.
    for (int i = 0; i < 256; ++i) vga::set_dac(uint8_t(i), uint8_t(i & 63), uint8_t(i >> 2), uint8_t(63 - (i & 63)));
    const int w = int(m.width), h = int(m.height);
    const struct {
      int x, y;
      uint8_t c;
    } marks[] = {{0, 0, 11}, {w - 1, 0, 22}, {0, h - 1, 33}, {w - 1, h - 1, 44}, {w / 2 + 1, h / 2, 55}, {3, 1, 66}};
    for (const auto& k : marks) poke_pixel(k.x, k.y, k.c);
    // Just past the visible line: must not show.
    if (extra && m.mode != 0) poke_pixel(w, 0, 77);

    pc::video::Frame f;
    ASSERT_TRUE(pc::video::present(f));
    ASSERT_EQ(f.width, w);
    ASSERT_EQ(f.height, h);
    for (const auto& k : marks) EXPECT_EQ(f.at(k.x, k.y), rgb_of(k.c)) << k.x << "," << k.y;
    EXPECT_EQ(f.at(1, 0), rgb_of(0));
    EXPECT_EQ(f.at(0, 1), rgb_of(0)) << "the second line starts a whole virtual line later";
  }
}

// Test names come out as Mode0 to Mode15.
INSTANTIATE_TEST_SUITE_P(AllModes, ModeGeometry, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(ModeTest, VirtualWidthRules) {
  start();
  // In mode X a request is raised to at least the screen width and cut to at most 1310, and 321
  // and 363 come down to 320 and 360. At 1310 a line has 1310 / 4 = 327 bytes, of which 327 - 80 =
  // 247 are skipped, and 256000 / 1310 gives 195 lines. Banked modes have no skip.
  const struct {
    int16_t mode;
    uint16_t requested, width;
    uint32_t bytes_per_line, line_skip;
    uint16_t height;
  } cases[] = {
      {1, 321, 320, 80, 0, 800},  {1, 100, 320, 80, 0, 800},     {1, 2000, 1310, 327, 247, 195},
      {1, 640, 640, 160, 80, 400}, {1, 1400, 1310, 327, 247, 195}, {6, 363, 360, 90, 0, 711},
      {0, 640, 320, 320, 0, 200},  {12, 640, 640, 640, 0, 582},    {12, 100, 640, 640, 0, 582},
      {12, 1024, 1024, 1024, 0, 544},
  };
  for (const auto& c : cases) {
    set_video_mode(c.mode, c.requested);
    EXPECT_EQ(draw_state.virtual_width, c.width) << c.mode << " " << c.requested;
    EXPECT_EQ(draw_state.bytes_per_line, c.bytes_per_line) << c.mode << " " << c.requested;
    EXPECT_EQ(draw_state.line_skip, c.line_skip) << c.mode << " " << c.requested;
    EXPECT_EQ(draw_state.virtual_height, c.height) << c.mode << " " << c.requested;
    if (c.mode >= 1 && c.mode <= 8) {
      // The register counts in units of 8 pixels in mode X, so 320 gives 40 and 1310 gives 163.
      EXPECT_EQ(crtc_in(0x13), c.width / 8) << "line offset";
    }
  }
}

TEST_F(ModeTest, TweakedRegisterTables) {
  start();
  set_video_mode(2, 320);
  vga::Registers r;
  vga::snapshot(r);
  // The registers the tweak changes, paired by position with the values expected in them.
  const uint8_t index[] = {0x06, 0x07, 0x09, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17};
  const uint8_t value[] = {0x0D, 0x3E, 0x41, 0xEA, 0xAC, 0xDF, 0x00, 0xE7, 0x06, 0xE3};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.crtc[index[i]], value[i]) << std::hex << int(index[i]);
  EXPECT_EQ(r.crtc[0x13], 40);
  EXPECT_EQ(r.crtc[0x00], 0x5F) << "registers outside the pairs keep the BIOS mode's values";
  EXPECT_EQ(r.crtc[0x01], 0x4F);
  EXPECT_EQ(r.misc, 0x87);
  EXPECT_EQ(r.seq[0], 0x03) << "the sequencer runs again";
  EXPECT_EQ(r.seq[4] & 0x08, 0) << "chain-4 off";

  // Mode 7: the whole CRTC table but the line offset.
  set_video_mode(7, 360);
  vga::snapshot(r);
  // Indexed by CRTC register. The line offset is left out of the loop because it follows from the
  // virtual width, 360 / 8 = 45, and is checked on its own.
  const uint8_t mode7[24] = {0x6D, 0x59, 0x5A, 0x90, 0x60, 0x8B, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x9C, 0xAE, 0x8F, 0x2D, 0x00, 0x96, 0xB9, 0xC3};
  for (int i = 0; i < 24; ++i)
    if (i != 0x13) {
      EXPECT_EQ(r.crtc[i], mode7[i]) << std::hex << i;
    }
  EXPECT_EQ(r.crtc[0x13], 45);
  EXPECT_EQ(r.misc, 0x47);
}

TEST_F(ModeTest, Chain4Switch) {
  start(0, 320);
  EXPECT_EQ(seq_in(4), 0x0E);
  EXPECT_EQ(crtc_in(0x14), 0x40);
  EXPECT_EQ(crtc_in(0x17), 0xA3);
  // Turning chain-4 off clears bit 3 of sequencer register 4, drops doubleword addressing (0x40 in
  // CRTC 0x14) and sets byte mode (0x40 in CRTC 0x17). The drawing model must change in the same
  // call, or pixels would be addressed by the wrong rule.
  set_chain4(0);
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(seq_in(4), 0x06);
  EXPECT_EQ(crtc_in(0x14), 0x00);
  EXPECT_EQ(crtc_in(0x17), 0xE3);
  // The way back has to restore all three registers to what mode 0 set.
  set_chain4(1);
  EXPECT_EQ(draw_state.model, MODEL_LINEAR);
  EXPECT_EQ(seq_in(4), 0x0E);
  EXPECT_EQ(crtc_in(0x14), 0x40);
  EXPECT_EQ(crtc_in(0x17), 0xA3);
}

TEST_F(ModeTest, MouseAndGrabSettingsFollowTheMode) {
  start();
  // Only the mode decides these: the mode X modes grab planar and the others raw, and the mouse
  // scale is 2 in the banked modes tried here, which are 640 pixels wide or more.
  const struct {
    int16_t mode;
    uint16_t grab, scale;
  } cases[] = {{0, GRAB_RAW, 1}, {1, GRAB_PLANAR, 1}, {8, GRAB_PLANAR, 1}, {9, GRAB_RAW, 2}, {15, GRAB_RAW, 2}};
  for (const auto& c : cases) {
    set_video_mode(c.mode, 0);
    EXPECT_EQ(video_mode.grab_mode, c.grab) << c.mode;
    EXPECT_EQ(video_mode.mouse_x_scale, c.scale) << c.mode;
  }
}

// ---------------------------------------------------------------- VESA windows

TEST_F(ModeTest, VesaWindowsFromTheModeInformation) {
  start();
  // The bank step is the number of granules in 64 KB: 64 / 16 = 4 and 64 / 4 = 16. Writing moves
  // to window 1 only when the card has separate read and write windows.
  const struct {
    vga::VesaConfig config;
    int16_t bank_step;
    int32_t write_window;
  } cases[] = {{{64, false}, 1, 0}, {{16, false}, 4, 0}, {{16, true}, 4, 1}, {{4, true}, 16, 1}};
  for (const auto& c : cases) {
    // The configuration has to be in place before the mode is set, since the windows are taken
    // from the mode information at that point.
    vga::set_vesa_config(c.config);
    set_video_mode(12, 640);
    EXPECT_EQ(draw_state.granularity, int16_t(c.config.granularity_kb));
    EXPECT_EQ(draw_state.bank_step, c.bank_step);
    EXPECT_EQ(draw_state.read_window, 0);
    EXPECT_EQ(draw_state.write_window, c.write_window);
    EXPECT_EQ(draw_state.base, 0xA0000u);
    EXPECT_EQ(draw_state.read_base, 0xA0000u);
    EXPECT_EQ(draw_state.bank, 1000) << "no bank cached after the mode set";
    EXPECT_EQ(screen_state.display_shift, 0) << "CRTCDIV 8";
    EXPECT_EQ(video_mode.vesa_info[4], c.config.granularity_kb);
    // Window A's attributes: bit 0 says it exists, bit 1 that it can be read, bit 2 that it can be
    // written. With separate windows the write bit is missing.
    EXPECT_EQ(video_mode.vesa_info[0x02], c.config.separate_windows ? 0x03 : 0x07);
  }
}

TEST_F(ModeTest, CrtcDivisorSetsTheLineOffset) {
  start();
  // A divisor of 16 makes one unit of the line offset 16 pixels, so 1024 gives 64, and the display
  // shift goes up by one.
  vexil_lib.crtcdiv = 16;
  set_video_mode(12, 1024);
  EXPECT_EQ(screen_state.display_shift, 1);
  EXPECT_EQ(crtc_in(0x13), 1024 / 16);
  vexil_lib.crtcdiv = 8;
  set_video_mode(13, 800);
  EXPECT_EQ(crtc_in(0x13), 100) << "the BIOS's own offset when the virtual width is the screen's";
}

TEST_F(ModeTest, VesaLogicalLineLength) {
  start();
  // A divisor of 0 leaves the line length to the VESA function instead of the CRTC register.
  vexil_lib.crtcdiv = 0;
  // 1001 is not a multiple of 8; the next one is 126 * 8 = 1008, and stride and virtual width must
  // both take the rounded value.
  set_video_mode(12, 1001);
  EXPECT_EQ(screen_state.display_shift, DISPLAY_SHIFT_VESA);
  EXPECT_EQ(draw_state.virtual_width, 1008) << "the BIOS rounds the line up to 8 pixels";
  EXPECT_EQ(draw_state.bytes_per_line, 1008u);
  EXPECT_EQ(draw_state.virtual_height, 65536 / 1001 + 480) << "not recomputed";
  EXPECT_EQ(screen_state.virtual_width, 1008);
  EXPECT_NE(log_text().find("Virtual Width Function (1008 x 545 bpl 1008)"), std::string::npos) << log_text();

  for (int i = 0; i < 256; ++i) vga::set_dac(uint8_t(i), uint8_t(i & 63), uint8_t(i >> 2), 0);
  // The last visible pixel is at 479 * 1008 + 639, so a stride off by even one byte would move it
  // by 479.
  poke_pixel(639, 479, 200);
  pc::video::Frame f;
  ASSERT_TRUE(pc::video::present(f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.at(639, 479), rgb_of(200));
}

// ---------------------------------------------------------------- start-up and exit

TEST_F(ModeTest, NothingChangesWhileGraphicsAreOff) {
  // The library is initialised but graphics_init() is not called, so both calls below have to
  // leave the text mode and the drawing state alone.
  vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
  set_video_mode(1, 320);
  EXPECT_EQ(draw_state.model, MODEL_NONE);
  EXPECT_EQ(draw_state.virtual_width, 0);
  // 0x449 is the BIOS data area's byte for the current video mode.
  EXPECT_EQ(pc::peek8(0x449), 0x03) << "still in text mode";
  restore_text_mode();
  EXPECT_EQ(is_graphics_on(), 0);
}

TEST_F(ModeTest, GraphicsInitOnce) {
  vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
  // Set before graphics_init(), which reports it in the log line looked for at the end.
  vexil_lib.vgaram = 1024;
  EXPECT_EQ(graphics_init(1, 320), 1);
  EXPECT_EQ(is_graphics_on(), 1);
  // Mode X is built on BIOS mode 0x13, so the BIOS still reports that number.
  EXPECT_EQ(pc::peek8(0x449), 0x13);
  EXPECT_EQ(draw_state.model, MODEL_MODEX);
  EXPECT_EQ(video_mode.initialised_once, 1);

  // Again while on: nothing changes.
  EXPECT_EQ(graphics_init(12, 640), 1);
  EXPECT_EQ(video_mode.current_mode, 1);
  EXPECT_EQ(draw_state.model, MODEL_MODEX);

  // Off and on again: the mode is set, the bus is not measured again.
  restore_text_mode();
  EXPECT_EQ(is_graphics_on(), 0);
  EXPECT_EQ(pc::peek8(0x449), 0x03);
  EXPECT_EQ(graphics_init(0, 320), 1);
  EXPECT_EQ(draw_state.model, MODEL_LINEAR);

  const std::string log = log_text();
  const size_t speed = log.find("VGA Speed: 4");
  EXPECT_NE(speed, std::string::npos) << log;
  // Searching from just past the first match finds a second measurement if the restart made one.
  EXPECT_EQ(log.find("VGA Speed:", speed + 1), std::string::npos) << "measured once";
  EXPECT_NE(log.find("VGA Ram: 1024k"), std::string::npos);
}

TEST_F(ModeTest, ExitHandlerReturnsToTextMode) {
  start();
  // Leaving through pc::exit() runs the exit handler, which has to turn graphics off without a
  // call from the program.
  EXPECT_EQ(exit_status([] { pc::exit(0); }), 0);
  EXPECT_EQ(is_graphics_on(), 0);
  EXPECT_EQ(pc::peek8(0x449), 0x03);
  pc::video::Frame f;
  EXPECT_FALSE(pc::video::present(f)) << "a text screen";
}

TEST_F(ModeTest, GraphicsBeforeTheLibraryIsFatal) {
  // Called without start(), because that would initialise the library first. The error must come
  // before graphics is marked as on.
  EXPECT_EQ(exit_status([] { graphics_init(1, 320); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "vexil_lib_init() not called"), nullptr) << error_state.deferred;
  EXPECT_EQ(error_state.error_class, ERR_VGA);
  EXPECT_EQ(is_graphics_on(), 0);
}

TEST_F(ModeTest, UnknownModeIsFatal) {
  start();
  // 16 is the first number past the last mode, 15.
  EXPECT_EQ(exit_status([] { set_video_mode(16, 320); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "set_video_mode (16)"), nullptr) << error_state.deferred;
  EXPECT_NE(std::strstr(error_state.deferred, "VGA ERROR"), nullptr);
}

}  // namespace
