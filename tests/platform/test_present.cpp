// Presentation: the picture decoded from the registers in each 256-colour layout, its geometry,
// scrolling and split screen, the DAC, the files, and the frames of a deterministic run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "vga_fixture.h"

namespace {

using namespace vgatest;
namespace vga = pc::vga;
using pc::video::Frame;

// The sum wraps to a byte: pat(17, 3) is 119 + 39 + 6 = 164. Within the screens drawn here, a step
// of one pixel across or down always changes the value, so a picture shifted by one cannot pass.
uint8_t pat(int x, int y) { return uint8_t(x * 7 + y * 13 + ((x * y) >> 3)); }

// Fills an unchained screen of `line_bytes` bytes a line and `lines` lines with the pattern.
void fill_planes(int line_bytes, int lines) {
  // This stores straight into the planes, so neither the map mask nor the chain setting matters.
  // Pixel x lies in plane x & 3 at byte x / 4: with 160 bytes a line, pixel (13, 2) goes to plane
  // 1, offset 323. The callers fill 64000 bytes of each plane at most.
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < line_bytes * 4; ++x) vga::plane(x & 3)[y * line_bytes + x / 4] = pat(x, y);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes(std::filesystem::file_size(p), '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

Frame shot() {
  Frame f;
  pc::video::present(f);
  return f;
}

// The random suffix keeps parallel runs apart. The path is only cleared, not created; a caller
// that writes files there itself must create it first.
std::filesystem::path temp_dir(const char* what) {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / (std::string("zemo_") + what + "_" + std::to_string(rd()));
  std::filesystem::remove_all(p);
  return p;
}

class Present : public VgaTest {};

TEST_F(Present, Mode13hAndModeXShowTheSamePattern) {
  ramp_palette();
  for (int y = 0; y < 200; ++y) {
    uint8_t row[320];
    for (int x = 0; x < 320; ++x) row[x] = pat(x, y);
    vga::write_block(kA000 + uint32_t(y * 320), row, 320);
  }
  const Frame chained = shot();

  // Setting the mode again brings back the chained layout and the mode's own palette, so the ramp
  // has to be loaded a second time before the two pictures can be compared.
  int10(0x0013);
  ramp_palette();
  unchain();
  for (int p = 0; p < 4; ++p) {
    // One plane is enabled at a time, and x starts at p and steps by 4, so each write reaches one
    // pixel only. Pixel 6 is written with p = 2 at byte 1 of its line.
    map_mask(uint8_t(1 << p));
    for (int y = 0; y < 200; ++y)
      for (int x = p; x < 320; x += 4) vga::write8(kA000 + uint32_t(y * 80 + x / 4), pat(x, y));
  }
  const Frame unchained = shot();

  ASSERT_EQ(chained.width, 320);
  ASSERT_EQ(chained.height, 200);
  EXPECT_TRUE(chained == unchained);
  // Equal pictures could still be equally wrong, so the pixels are also checked against the
  // pattern itself.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(chained.at(x, y), rgb_of(pat(x, y))) << x << "," << y;
}

TEST_F(Present, PictureSizeComesFromTheRegistersNotTheModeNumber) {
  // Bit 7 of CRTC register 11h write-protects registers 00h to 07h. Without clearing it, the new
  // values for 01h and 07h below would be ignored.
  auto unprotect = [] { crtc_out(0x11, crtc_in(0x11) & 0x7F); };
  struct Case {
    const char* what;
    std::function<void()> setup;
    int width, height;
    bool graphics;
  };
  const Case cases[] = {
      {"mode 13h", [] {}, 320, 200, true},
      {"no line doubling", [] { crtc_out(0x09, 0x40); }, 320, 400, true},
      {"double scan instead", [] { crtc_out(0x09, 0xC0); }, 320, 200, true},
      {"360 x 480 timing",
       [&] {
         // Register 01h holds the character count less one: 59h is 89, so 90 characters of 4
         // pixels make 360. The last line is DFh plus bit 8 from bit 1 of register 07h, 1DFh =
         // 479, hence 480 lines; 40h in register 09h shows each line once.
         unprotect();
         crtc_out(0x01, 0x59);
         crtc_out(0x12, 0xDF);
         crtc_out(0x07, 0x3E);
         crtc_out(0x09, 0x40);
       },
       360, 480, true},
      {"text mode 03h", [] { int10(0x0003); }, 720, 400, false},
      {"VESA 640 x 480", [] { int10(0x4F02, 0x101); }, 640, 480, true},
      {"VESA 1024 x 768", [] { int10(0x4F02, 0x105); }, 1024, 768, true},
      {"VESA 640 x 480 re-timed to 240 lines",
       [&] {
         int10(0x4F02, 0x101);
         unprotect();
         crtc_out(0x07, 0x3E);
         // The low bits of 09h are 1, so each row is shown on two scan lines and the 480 lines
         // give a picture of 240.
         crtc_out(0x09, 0x41);
         crtc_out(0x12, 0xDF);
       },
       640, 240, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh mode 13h, so register changes do not carry over from the case
    // before.
    int10(0x0013);
    c.setup();
    Frame f;
    EXPECT_EQ(pc::video::present(f), c.graphics) << c.what;
    EXPECT_EQ(f.width, c.width) << c.what;
    EXPECT_EQ(f.height, c.height) << c.what;
    // Text mode makes present() return false, yet the frame still gets its size and is filled with
    // opaque black.
    if (!c.graphics) {
      EXPECT_TRUE(std::all_of(f.pixels.begin(), f.pixels.end(), [](uint32_t p) { return p == 0xFF000000u; }));
    }
  }
}

TEST_F(Present, StartAddressAndPanningScrollAVirtualScreen) {
  ramp_palette();
  unchain(160);   // 640 pixels a line
  fill_planes(160, 400);
  struct Origin {
    int x, y;
  };
  // The origins stay inside the virtual screen: 318 + 319 = 637 is below 640 and 199 + 199 = 398
  // is below 400. The last one needs panning alone, as its start address is 0.
  for (Origin o : {Origin{0, 0}, Origin{7, 3}, Origin{13, 100}, Origin{318, 199}, Origin{2, 0}}) {
    // The start address counts bytes in a plane, so it moves in steps of four pixels and panning
    // supplies the rest. Origin (7, 3) gives 3 * 160 + 1 = 481 and a pan of 3 pixels.
    const uint16_t start = uint16_t(o.y * 160 + o.x / 4);
    crtc_out(0x0C, uint8_t(start >> 8));
    crtc_out(0x0D, uint8_t(start));
    // In 256-colour modes the panning register takes two counts a pixel, so 3 pixels are written
    // as 6.
    attr_out(0x13, uint8_t((o.x & 3) * 2));
    const Frame f = shot();
    ASSERT_EQ(f.width, 320);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(f.at(x, y), rgb_of(pat(o.x + x, o.y + y))) << "origin " << o.x << "," << o.y << " at " << x << ","
                                                            << y;
  }
}

TEST_F(Present, SplitScreenShowsAddressZeroBelowTheLineCompare) {
  ramp_palette();
  unchain(80);
  fill_planes(80, 800);
  const uint16_t start = 300 * 80;
  crtc_out(0x0C, uint8_t(start >> 8));
  crtc_out(0x0D, uint8_t(start));
  // Line compare 239 (bits 8 and 9 clear): scan lines 0..239 are the top 120 lines.
  crtc_out(0x18, 239);
  // Bit 4 here is bit 8 of the line compare, and bit 6 of register 09h is bit 9. The write
  // protection of registers 00h to 07h exempts this one bit, so no unlocking is needed.
  crtc_out(0x07, crtc_in(0x07) & ~0x10);
  crtc_out(0x09, crtc_in(0x09) & ~0x40);
  for (bool split_unpanned : {false, true}) {
    // Bit 5 (20h) of the mode control register stops panning below the split. Both settings are
    // tried, with the top part panned each time.
    attr_out(0x10, split_unpanned ? 0x61 : 0x41);
    attr_out(0x13, 4);   // two pixels
    const Frame f = shot();
    for (int y = 0; y < 200; ++y) {
      const bool top = y < 120;
      const int pan = top || !split_unpanned ? 2 : 0;
      const int row = (top ? 300 + y : y - 120) * 80;
      for (int x = 0; x < 320; ++x) {
        const int c = x + pan;   // panned past the line's end, the next line's bytes show
        // The expected value is read from the planes, not from pat(): column 320 is byte 80 of the
        // row, which is pixel 0 of the next line and not pat(320, row).
        ASSERT_EQ(f.at(x, y), rgb_of(vga::plane(c & 3)[row + c / 4])) << x << "," << y << " unpanned " << split_unpanned;
      }
    }
  }
}

TEST_F(Present, ColoursGoThroughThePelMaskAndSpreadSixBitsToEight) {
  vga::set_dac(0x05, 63, 32, 1);
  vga::set_dac(0x35, 0, 0, 0);
  vga::write8(kA000, 0x35);
  // With the full mask, pixel 35h shows its own black entry. Mask 0Fh turns it into 05h, whose
  // parts 63, 32 and 1 become FFh, 82h and 04h: the top bits are repeated below, as in 32 * 4 + 32
  // / 16 = 130.
  EXPECT_NE(shot().at(0, 0), 0xFFFF8204u);
  pc::outp(0x3C6, 0x0F);
  EXPECT_EQ(shot().at(0, 0), 0xFFFF8204u);
  pc::outp(0x3C6, 0xFF);
}

TEST_F(Present, SvgaPictureFollowsTheDisplayStartAndLineLength) {
  ASSERT_EQ(int10(0x4F02, 0x101).ax(), 0x004F);
  // The line becomes 1024 pixels long while 640 are shown, so the fill below must step by 1024
  // bytes a line.
  ASSERT_EQ(int10(0x4F06, 0x00, 1024).ax(), 0x004F);
  uint8_t* mem = vga::svga_memory();
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 1024; ++x) mem[y * 1024 + x] = pat(x, y);
  ramp_palette();
  ASSERT_EQ(int10(0x4F07, 0x00, 6, 5).ax(), 0x004F);
  const Frame f = shot();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(f.at(x, y), rgb_of(pat(x + 6, y + 5))) << x << "," << y;
}

TEST_F(Present, PngAndPpmFilesKeepThePicture) {
  ramp_palette();
  for (uint32_t a = 0; a < 64000; ++a) vga::write8(kA000 + a, uint8_t(a * 31 / 7));
  const auto dir = temp_dir("files");
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "f.png").string(), ppm = (dir / "f.ppm").string();
  ASSERT_TRUE(pc::display::save_png(png));
  ASSERT_TRUE(pc::display::save_ppm(ppm));
  Frame back;
  ASSERT_TRUE(pc::video::read_png(png, back));
  EXPECT_TRUE(back == shot());
  const std::string bytes = read_file(ppm);
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(bytes.size(), header.size() + 320 * 200 * 3);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  const uint32_t p = back.at(17, 3);
  // Pixel (17, 3) is number 977, so its three bytes start 2931 past the header of 15. The file
  // stores red first, whereas the frame's word has red in bits 16 to 23 and blue lowest.
  const size_t at = header.size() + (3 * 320 + 17) * 3;
  EXPECT_EQ(uint8_t(bytes[at]), uint8_t(p >> 16));
  EXPECT_EQ(uint8_t(bytes[at + 2]), uint8_t(p));
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(pc::video::read_png((dir / "missing.png").string(), back));
}

// A scrolling run with the frames going to files: one file for each picture that changed, and the
// same files byte for byte when it runs again.
std::vector<std::string> scrolling_run(const std::filesystem::path& dir, uint64_t& written) {
  // Starting at a frame boundary puts both runs at the same phase of the retrace; otherwise the
  // second could catch a different set of pictures.
  pc::run_until(vga::frame_time(vga::frame_index(pc::now()) + 1));
  pc::display::set_frames_dir(dir.string());
  int10(0x0013);
  ramp_palette();
  unchain(80);
  fill_planes(80, 800);
  for (int i = 0; i < 10; ++i) {
    // Each step moves three lines down and one pixel right. For i = 9 the start is 27 * 80 + 2 =
    // 2162 with a pan of one pixel, which is origin (9, 27).
    const uint16_t start = uint16_t(i * 3 * 80 + i / 4);
    crtc_out(0x0C, uint8_t(start >> 8));
    crtc_out(0x0D, uint8_t(start));
    attr_out(0x13, uint8_t((i & 3) * 2));
    // 17045 timer ticks are about 1/70 second, so every picture stays up for about two frames and
    // the repeat must not produce a file.
    pc::advance(2 * 17045);
  }
  written = pc::display::frames_written();
  pc::display::set_frames_dir("");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the runs are
  // compared.
  std::sort(files.begin(), files.end());
  std::vector<std::string> contents;
  // The bare file name is kept with the bytes. The two directories differ, so a full path would
  // make equal runs look unequal.
  for (const std::string& name : files) contents.push_back(name + ":" + read_file(dir / name));
  std::filesystem::remove_all(dir);
  return contents;
}

TEST_F(Present, DeterministicRunsWriteTheSameFrames) {
  uint64_t written1 = 0, written2 = 0;
  const auto first = scrolling_run(temp_dir("frames1"), written1);
  const auto second = scrolling_run(temp_dir("frames2"), written2);
  EXPECT_EQ(written1, 10u) << "twenty retraces, ten different pictures";
  EXPECT_EQ(first.size(), 10u);
  EXPECT_EQ(written2, written1);
  EXPECT_TRUE(first == second);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().substr(0, 10), "000000.png");
}

}  // namespace

// Where the window shows the picture, and the size a window takes for a mode.
TEST(WindowGeometry, PictureRectsAndWindowSizes) {
  using pc::video::Rect;
  // The frame counts as fw wide and 3/4 of that high. At 1300 x 700 a 320 x 240 frame fits four
  // times across but twice down, so 640 x 480 is centred at (330, 110). At 300 x 200 no multiple
  // fits: 200 * 4 / 3 = 266 wide, then 266 * 3 / 4 = 199 high, both rounded down.
  const struct {
    int ww, wh, fw;
    Rect want;
  } pictures[] = {
      {960, 720, 320, {0, 0, 960, 720}},        // three times
      {960, 720, 640, {160, 120, 640, 480}},    // 640 once, centred: never stretched by 1.5
      {1000, 800, 320, {20, 40, 960, 720}},     // resized: the largest multiple that fits, centred
      {1300, 700, 320, {330, 110, 640, 480}},   // the height decides
      {300, 200, 320, {17, 0, 266, 199}},       // smaller than the frame: the largest 4:3 rectangle
  };
  for (const auto& c : pictures) {
    SCOPED_TRACE(std::to_string(c.ww) + "x" + std::to_string(c.wh) + " " + std::to_string(c.fw));
    EXPECT_EQ(pc::video::picture_rect(c.ww, c.wh, c.fw), c.want);
  }
  // Here aw and ah are the room available. A width of 1280 needs 960 lines, more than 738, so the
  // height sets the size: 738 * 4 / 3 = 984.
  const struct {
    int fw, aw, ah;
    Rect want;
  } windows[] = {
      {320, 1024, 738, {0, 0, 960, 720}},     // 320 x 240 three times
      {640, 1024, 738, {0, 0, 640, 480}},     // once
      {640, 1920, 1050, {0, 0, 1280, 960}},   // twice
      {800, 1920, 1050, {0, 0, 800, 600}},    // twice would be 1200 lines
      {1280, 1024, 738, {0, 0, 984, 738}},    // not even once: the largest 4:3 rectangle
  };
  for (const auto& c : windows) {
    SCOPED_TRACE(std::to_string(c.fw) + " in " + std::to_string(c.aw) + "x" + std::to_string(c.ah));
    EXPECT_EQ(pc::video::window_for_mode(c.fw, c.aw, c.ah), c.want);
  }
}
