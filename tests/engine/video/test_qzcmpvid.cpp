// Packed blocks into the video destinations: each must give what the decoder into memory gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzcmpvid.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;
namespace vga = pc::vga;

namespace {

using bytes = std::vector<uint8_t>;

using zemo_test::exit_status;

// A picture with runs (which RLE and LZSS code differently) and noise.
constexpr int kW = 64, kH = 40;
bytes picture(uint32_t seed) {
  std::mt19937 g(seed);
  bytes b(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) b[size_t(y) * kW + x] = (x / 8 + y) % 3 == 0 ? uint8_t(1 + y % 5) : uint8_t(1 + g() % 255);
  return b;
}

// Column p of every 4: the plane p of a planar picture.
bytes plane_of(const bytes& pic, int p) {
  // The result has rows of kW / 4 = 16 bytes and kH rows, so callers pack it with those sizes and
  // not with kW.
  bytes out;
  for (int y = 0; y < kH; ++y)
    for (int x = p; x < kW; x += 4) out.push_back(pic[size_t(y) * kW + x]);
  return out;
}

// A stream holding one block, positioned at its start.
struct block_file {
  // The temporary stream belongs to this struct and is closed with it. Both constructors rewind
  // after writing, because the unpackers read from the current position and would otherwise start
  // at the end of the data.
  std::FILE* f = std::tmpfile();
  block_file(int16_t mode, const uint8_t* data, int32_t bpr, int32_t rows) {
    EXPECT_EQ(CMP_pack_rows(mode, f, data, bpr, rows, 0), 1);
    std::rewind(f);
  }
  // Writes the bytes as they are, without the packer, so that a test can supply a damaged or
  // truncated block.
  explicit block_file(const bytes& raw) {
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::rewind(f);
  }
  ~block_file() { std::fclose(f); }
  long position() const { return std::ftell(f); }
};

using zemo_test::le32;
// Builds a block by hand: three le32 values (bytes per row, rows, size of the packed data), then
// the data itself. The size is taken from the data, so it agrees with what follows even when the
// rows it describes are incomplete.
bytes raw_block(int32_t bpr, int32_t rows, const bytes& data) {
  bytes b = le32(bpr);
  for (const bytes& part : {le32(rows), le32(int32_t(data.size())), data}) b.insert(b.end(), part.begin(), part.end());
  return b;
}

const char* mode_name(int16_t m) { return m == CMP_RLE ? "RLE" : "LZSS"; }

class CmpVideoTest : public zemo_test::DisplayTest {
 protected:
  CmpVideoTest() : DisplayTest("vmode-cmp") {}
  bytes pic = picture(7);

  void SetUp() override {
    DisplayTest::SetUp();
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    graphics_init(1, 320);
  }


  // The picture at (x, y) of the banked frame buffer, and nothing beside it on its lines.
  ::testing::AssertionResult banked_holds(int x, int y) {
    // Reads the frame buffer memory directly and so does not depend on which bank is selected. It
    // needs x of at least 1 and memory that held zeros beside the picture, since the bytes at x -
    // 1 and x + kW must still be 0.
    const uint8_t* mem = vga::svga_memory();
    const size_t bpl = draw_state.bytes_per_line;
    for (int i = 0; i < kH; ++i) {
      const uint8_t* line = mem + size_t(y + i) * bpl;
      if (std::memcmp(line + x, pic.data() + size_t(i) * kW, kW) != 0)
        return ::testing::AssertionFailure() << "row " << i;
      if (line[x - 1] != 0 || line[x + kW] != 0) return ::testing::AssertionFailure() << "beside row " << i;
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult pixels_hold(int x, int y) {
    // Goes through gfx_get_pixel and not through memory, so it also serves mode X, where
    // neighbouring pixels lie in different planes.
    for (int i = 0; i < kH; ++i)
      for (int k = 0; k < kW; ++k)
        if (gfx_get_pixel(x + k, y + i) != pic[size_t(i) * kW + k])
          return ::testing::AssertionFailure() << "pixel " << k << "," << i;
    return ::testing::AssertionSuccess();
  }
};

// ---------------------------------------------------------------- the banked frame buffer

struct BankedCase {
  int16_t mode;
  vga::VesaConfig config;
};

class CmpBanked : public CmpVideoTest, public ::testing::WithParamInterface<BankedCase> {};

// At (200, 80) row 22 crosses the first window end; at (192, 80) row 22 ends exactly at it.
TEST_P(CmpBanked, UnpackVesaEqualsUnpackToMemory) {
  const BankedCase c = GetParam();
  vga::set_vesa_config(c.config);
  set_video_mode(12, 640);
  for (int x : {200, 192}) {
    std::memset(vga::svga_memory(), 0, vga::svga_memory_size());
    block_file b(c.mode, pic.data(), kW, kH);
    // The last argument is the distance from the end of one row to the start of the next, here the
    // 640-byte line less the 64 bytes drawn.
    ASSERT_EQ(CMP_unpack_vesa(c.mode, x, 80, b.f, 640 - kW), 1);
    EXPECT_TRUE(banked_holds(x, 80)) << x;
  }

  // Packing the rectangle back gives the block packed from memory.
  block_file from_memory(c.mode, pic.data(), kW, kH);
  // This relies on the loop above having finished with x = 192: the picture is still on screen at
  // (192, 80), and that is the rectangle packed here.
  std::FILE* out = std::tmpfile();
  ASSERT_EQ(CMP_pack_vesa(c.mode, out, 192, 80, kW, kH), 1);
  std::fseek(from_memory.f, 0, SEEK_END);
  const long n = std::ftell(from_memory.f);
  ASSERT_EQ(std::ftell(out), n);
  // The two buffers start with different fill values, so they can only compare equal once both
  // have really been filled from their streams.
  bytes want(size_t(n), 0), got(size_t(n), 1);
  std::rewind(from_memory.f);
  std::rewind(out);
  ASSERT_EQ(std::fread(want.data(), 1, want.size(), from_memory.f), want.size());
  ASSERT_EQ(std::fread(got.data(), 1, got.size(), out), got.size());
  std::fclose(out);
  EXPECT_EQ(got, want);
}

// The planes of a planar picture drawn pixel by pixel on a banked screen (RLE only).
TEST_F(CmpVideoTest, UnpackPixelsEqualsUnpackToMemory) {
  for (const vga::VesaConfig config : {vga::VesaConfig{64, false}, vga::VesaConfig{4, true}}) {
    vga::set_vesa_config(config);
    set_video_mode(12, 640);
    // Pixel k of a plane row belongs at column 200 + p + 4 * k. The four passes interleave, and
    // the picture is complete only after the last one, which is why the check follows the loop.
    for (int p = 0; p < 4; ++p) {
      const bytes plane = plane_of(pic, p);
      block_file b(CMP_RLE, plane.data(), kW / 4, kH);
      ASSERT_EQ(CMP_unpack_pixels(CMP_RLE, b.f, 200 + p, 80), 1);
    }
    EXPECT_TRUE(banked_holds(200, 80)) << config.granularity_kb;
  }
}

const BankedCase kBanked[] = {
    {CMP_RLE, {64, false}},  {CMP_RLE, {16, false}},  {CMP_RLE, {16, true}},  {CMP_RLE, {4, true}},
    {CMP_LZSS, {64, false}}, {CMP_LZSS, {16, false}}, {CMP_LZSS, {16, true}}, {CMP_LZSS, {4, true}},
};
// The names are put together from the parameters, for example RLEGranularity16TwoWindows. They
// have to stay unique, so a new case must differ from the others in mode, granularity or window
// layout.
INSTANTIATE_TEST_SUITE_P(Layouts, CmpBanked, ::testing::ValuesIn(kBanked), [](const auto& info) {
  return std::string(mode_name(info.param.mode)) + "Granularity" + std::to_string(info.param.config.granularity_kb) +
         (info.param.config.separate_windows ? "TwoWindows" : "OneWindow");
});

TEST_F(CmpVideoTest, UnpackVesaStopsAtTheFrameBufferEnd) {
  set_video_mode(12, 640);
  const size_t end = size_t(draw_state.bytes_per_line) * draw_state.virtual_height;
  std::memset(vga::svga_memory(), 0, vga::svga_memory_size());
  block_file b(CMP_RLE, pic.data(), kW, kH);
  // Only rows 0 to 4 of the 40 fit below this line. The call still returns 1: reaching the end of
  // the frame buffer cuts the picture and is not an error.
  const int y = draw_state.virtual_height - 5;
  ASSERT_EQ(CMP_unpack_vesa(CMP_RLE, 100, y, b.f, 640 - kW), 1);
  const uint8_t* mem = vga::svga_memory();
  EXPECT_EQ(std::memcmp(mem + size_t(y + 4) * 640 + 100, pic.data() + 4 * kW, kW), 0) << "the last line is written";
  // The 35 rows left over would take 35 lines of 640 bytes, so scanning 64 lines beyond the end
  // covers them.
  for (size_t i = end; i < end + 64 * 640; ++i) ASSERT_EQ(mem[i], 0) << "past the frame buffer at " << i;
}

TEST_F(CmpVideoTest, UnpackPixelsLeavesOutPixelsPastTheSurface) {
  set_video_mode(0, 320);
  const bytes plane = plane_of(pic, 0);
  block_file b(CMP_RLE, plane.data(), kW / 4, kH);
  ASSERT_EQ(CMP_unpack_pixels(CMP_RLE, b.f, 300, 180), 1);   // 16 columns reach x = 360, 40 rows y = 220
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 5; ++k) ASSERT_EQ(gfx_get_pixel(300 + 4 * k, 180 + i), plane[size_t(i) * (kW / 4) + k]);
  EXPECT_EQ(gfx_get_pixel(0, 0), 0) << "nothing wrapped round";
  EXPECT_EQ(gfx_get_pixel(0, 181), 0);
}

// ---------------------------------------------------------------- mode X planes and linear surfaces

TEST_F(CmpVideoTest, UnpackPlanesEqualsUnpackToMemory) {
  set_video_mode(1, 320);
  const int x = 40, y = 150;   // the frame buffer's first 200 lines of 800
  block_file b(CMP_RLE, pic.data(), kW, kH);
  // A plane holds 80 bytes per line, so the start is 150 * 80 + 40 / 4 = 12010 bytes into the
  // window. Each row takes 16 bytes in a plane, and the skip of 64 leads to the next line.
  ASSERT_EQ(CMP_unpack_planes(CMP_RLE, b.f, vga::kWindowFirst + uint32_t(y * 80 + x / 4), 80 - kW / 4), 1);
  EXPECT_TRUE(pixels_hold(x, y));
  EXPECT_EQ(gfx_get_pixel(x - 1, y), 0);
  EXPECT_EQ(gfx_get_pixel(x + kW, y), 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga::plane(p)[y * 80 + x / 4 + kW / 4], 0);

  // RLE only: an LZSS block is not read.
  block_file l(CMP_LZSS, pic.data(), kW, kH);
  // The result is 1 here too, so the stream position is what shows that the block was left unread.
  EXPECT_EQ(CMP_unpack_planes(CMP_LZSS, l.f, vga::kWindowFirst, 0), 1);
  EXPECT_EQ(l.position(), 0);

  // Rows wider than the row buffer are refused.
  const bytes wide(1284, 9);
  block_file w(CMP_RLE, wide.data(), 1284, 1);
  EXPECT_EQ(CMP_unpack_planes(CMP_RLE, w.f, vga::kWindowFirst, 0), 0);
}

TEST_F(CmpVideoTest, UnpackPlanesKeepsToTheWindow) {
  set_video_mode(1, 320);
  block_file b(CMP_RLE, pic.data(), kW, kH);
  // From line 810 on, only the first 10 rows fit in the 64 KB of each plane.
  ASSERT_EQ(CMP_unpack_planes(CMP_RLE, b.f, vga::kWindowFirst + 810u * 80u, 80 - kW / 4), 1);
  for (int p = 0; p < 4; ++p) {
    // Byte 5 of a row in plane p holds pixel 4 * 5 + p of that row.
    EXPECT_EQ(vga::plane(p)[810 * 80 + 5], pic[size_t(4 * 5 + p)]);
    EXPECT_EQ(vga::plane(p)[0], 0) << "nothing wrapped round";
  }
}

class CmpInterleaved : public CmpVideoTest, public ::testing::WithParamInterface<int16_t> {};

// The four planes of a planar picture, each into every fourth byte of a linear surface.
TEST_P(CmpInterleaved, EqualsUnpackToMemory) {
  const int16_t mode = GetParam();
  const size_t size = pic.size();
  std::unique_ptr<uint8_t[]> surface(new uint8_t[size]);
  std::memset(surface.get(), 0, size);
  for (int p = 0; p < 4; ++p) {
    const bytes plane = plane_of(pic, p);
    block_file b(mode, plane.data(), kW / 4, kH);
    // The destination is moved on by p bytes, so the size passed shrinks by p as well: it counts
    // the bytes from the given pointer to the end of the surface.
    ASSERT_EQ(CMP_unpack_interleaved(mode, b.f, surface.get() + p, 0, size - size_t(p)), 1);
  }
  EXPECT_EQ(bytes(surface.get(), surface.get() + size), pic);

  // A row skip: the planes of a 64-pixel picture on a 100-pixel surface.
  const size_t wide_size = size_t(100) * kH;
  std::unique_ptr<uint8_t[]> wide(new uint8_t[wide_size]);
  std::memset(wide.get(), 0, wide_size);
  for (int p = 0; p < 4; ++p) {
    const bytes plane = plane_of(pic, p);
    block_file b(mode, plane.data(), kW / 4, kH);
    // The skip is counted in surface bytes, 100 - 64 = 36, and not in bytes of the plane.
    ASSERT_EQ(CMP_unpack_interleaved(mode, b.f, wide.get() + p, 100 - kW, wide_size - size_t(p)), 1);
  }
  for (int y = 0; y < kH; ++y) {
    ASSERT_EQ(std::memcmp(wide.get() + y * 100, pic.data() + y * kW, kW), 0) << y;
    ASSERT_EQ(wide[size_t(y) * 100 + kW], 0);
  }
}

TEST_P(CmpInterleaved, RowsLimitedByTheVirtualHeightInRle) {
  const int16_t mode = GetParam();
  const size_t size = pic.size();
  std::unique_ptr<uint8_t[]> surface(new uint8_t[size]);
  std::memset(surface.get(), 0, size);
  // RLE rows are limited by this global even though the destination is plain memory, while LZSS
  // pays no attention to it. A caller that unpacks RLE into a tall surface therefore depends on
  // the virtual height being large enough.
  draw_state.virtual_height = 10;
  const bytes plane = plane_of(pic, 0);
  block_file b(mode, plane.data(), kW / 4, kH);
  ASSERT_EQ(CMP_unpack_interleaved(mode, b.f, surface.get(), 0, size), 1);
  const int rows = mode == CMP_RLE ? 10 : kH;
  // Column 0 of each row comes from plane 0, the only plane unpacked here. Since the picture has
  // no zeros, a 0 means the row was not reached.
  for (int y = 0; y < kH; ++y) EXPECT_EQ(surface[size_t(y) * kW], y < rows ? pic[size_t(y) * kW] : 0) << y;
}

TEST_P(CmpInterleaved, OverrunIsFatal) {
  const int16_t mode = GetParam();
  // The surface ends after 39 * 64 = 2496 bytes, which is just where the first pixel of the last
  // row would go.
  const size_t size = pic.size() - kW;   // one row short
  std::unique_ptr<uint8_t[]> surface(new uint8_t[size]);
  const bytes plane = plane_of(pic, 0);
  block_file b(mode, plane.data(), kW / 4, kH);
  EXPECT_EQ(exit_status([&] { CMP_unpack_interleaved(mode, b.f, surface.get(), 0, size); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "Depack too long"), nullptr) << error_state.deferred;
}

INSTANTIATE_TEST_SUITE_P(Modes, CmpInterleaved, ::testing::Values(CMP_RLE, CMP_LZSS),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

// ---------------------------------------------------------------- damaged blocks and other modes

TEST_F(CmpVideoTest, RunPastTheRowEndIsFatal) {
  set_video_mode(12, 640);
  // Rows of 4: a run of 6 crosses the first row's end.
  block_file b(raw_block(4, 2, {0x86, 0x01, 0x82, 0x01}));
  // The two runs give 6 + 2 = 8 bytes, which is the right total for two rows of 4. The error
  // therefore comes from the row boundary and not from the size of the block.
  EXPECT_EQ(exit_status([&] { CMP_unpack_vesa(CMP_RLE, 0, 0, b.f, 636); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "Depack too long 6"), nullptr) << error_state.deferred;
}

TEST_F(CmpVideoTest, ShortBlocksReturnZero) {
  set_video_mode(12, 640);
  // The size in the header matches the two data bytes, so the block runs out between rows. This is
  // reported by a result of 0 and does not end the program, unlike a run that is too long.
  block_file cut(raw_block(4, 2, {0x84, 0x01}));   // the second row is missing
  EXPECT_EQ(CMP_unpack_vesa(CMP_RLE, 0, 0, cut.f, 636), 0);
  EXPECT_EQ(vga::svga_memory()[3], 0x01) << "the complete first row is drawn";
  // Three bytes are fewer than even the first of the three header values needs.
  block_file header(bytes{1, 0, 0});
  EXPECT_EQ(CMP_unpack_pixels(CMP_RLE, header.f, 0, 0), 0);
}

TEST_F(CmpVideoTest, OtherModesReadNothing) {
  set_video_mode(12, 640);
  // One block serves the four calls below because none of them may move the stream. The single
  // position check after them covers them together.
  block_file b(CMP_RLE, pic.data(), kW, kH);
  uint8_t dest[16];
  EXPECT_EQ(CMP_unpack_interleaved(2, b.f, dest, 0, sizeof dest), 1);
  EXPECT_EQ(CMP_unpack_pixels(CMP_LZSS, b.f, 0, 0), 1);
  EXPECT_EQ(CMP_unpack_vesa(2, 0, 0, b.f, 0), 1);
  EXPECT_EQ(CMP_unpack_planes(2, b.f, vga::kWindowFirst, 0), 1);
  EXPECT_EQ(b.position(), 0);
  std::FILE* out = std::tmpfile();
  // Packing follows the same rule as unpacking: an unknown mode gives 1 and leaves the stream as
  // it was.
  EXPECT_EQ(CMP_pack_vesa(2, out, 0, 0, 8, 8), 1);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
