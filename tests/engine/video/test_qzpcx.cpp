// PCX and IFF picture files: files of netpbm read, files written read back by netpbm, the run and
// chunk rules, damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpcx.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::operator+;
using zemo_test::exit_status;

// A picture of indices into a table of 6-bit colours.
struct Picture {
  // Rows follow each other without padding, so pixels holds w * h indices, each below
  // colours.size() / 3.
  uint16_t w = 0, h = 0;
  Bytes pixels;
  Bytes colours;   // 3 bytes each
};

// n colours, distinct at 6 bits (red and blue tell them apart), not grey; every colour appears, and
// the last row is one run.
Picture make_picture(int n, uint16_t w, uint16_t h) {
  // The picture needs at least n pixels, because the first n are overwritten with the indices 0 to
  // n - 1. The 255-colour case, 17 x 15, meets this exactly.
  Picture p{w, h, Bytes(size_t(w) * h), Bytes(size_t(n) * 3)};
  for (int k = 0; k < n; k++) {
    // Colour 70 becomes 6, 53, 23. Blue steps by 20 for each block of 64 indices and peaks at 63
    // in the fourth block, so all components stay within 6 bits.
    p.colours[size_t(k) * 3] = uint8_t(k & 63);
    p.colours[size_t(k) * 3 + 1] = uint8_t((k * 29 + 7) & 63);
    p.colours[size_t(k) * 3 + 2] = uint8_t((k >> 6) * 20 + 3);
  }
  for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = uint8_t((i * 5 + i / w) % size_t(n));
  // Writes each index once, in order, over the pattern; otherwise a converter could leave an
  // unused colour out of its table.
  for (size_t i = 0; i < size_t(n); i++) p.pixels[i] = uint8_t(i);
  // The last row becomes a run only where it does not touch the first n pixels. With 256 colours
  // at 17 x 16 there are 272 pixels and 273 would be needed, so that row keeps its indices.
  if (size_t(w) * h >= size_t(n) + w)
    std::fill(p.pixels.end() - w, p.pixels.end(), uint8_t(n / 2));
  return p;
}

std::string ppm_of(const Picture& p) {
  // Six bits widen to eight as value * 4 + 1, so 63 is written as 253. A reader gets the original
  // back by dropping the two low bits.
  std::string s = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (uint8_t i : p.pixels)
    for (int c = 0; c < 3; c++) s += char(p.colours[size_t(i) * 3 + size_t(c)] * 4 + 1);
  return s;
}

// A P6 file of maxval 255: width, height, 8-bit red, green, blue.
bool parse_ppm(const std::string& s, uint16_t& w, uint16_t& h, Bytes& rgb) {
  std::istringstream in(s);
  std::string magic;
  int maxval = 0, iw = 0, ih = 0;
  in >> magic >> iw >> ih >> maxval;
  // The sizes are read as int and tested before the narrowing below, so a zero, negative or
  // unreadable size is turned down here.
  if (magic != "P6" || maxval != 255 || iw <= 0 || ih <= 0) return false;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would swallow
  // pixel bytes that happen to have the value of a blank or newline.
  in.get();
  w = uint16_t(iw);
  h = uint16_t(ih);
  rgb.resize(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  // A body shorter than the header promises gives a smaller count and so a false result.
  return size_t(in.gcount()) == rgb.size();
}

// The shell's status is 0 on success. The two tests that need these tools skip themselves
// otherwise, so the rest of the suite runs without netpbm.
bool have_netpbm() { return std::system("command -v ppmtopcx ppmtoilbm pcxtoppm >/dev/null 2>&1") == 0; }

struct Case {
  int colours;
  uint16_t w, h;
};
// Odd and even colour counts and widths; 70 columns make runs longer than 63.
const Case kCases[] = {{3, 5, 3}, {4, 8, 4}, {7, 9, 5}, {16, 70, 4}, {100, 21, 7}, {255, 17, 15}, {256, 17, 16}};

class PcxTest : public zemo_test::MachineTest {
 protected:
  PcxTest() : MachineTest("pfile-pcx") {}

  // Binary mode keeps the bytes unchanged. The stream is a temporary, so the file is flushed and
  // closed when the statement ends, before a reader opens it.
  void put(const std::string& name, const std::string& bytes) { std::ofstream(root / name, std::ios::binary) << bytes; }
  void put(const std::string& name, const Bytes& b) { put(name, std::string(b.begin(), b.end())); }
  std::string get(const std::string& name) const { return zemo_test::read_text(root / name); }
  // A netpbm command in the root directory, "%s" standing for the root.
  int run(const std::string& command) const {
    // The shell changes to the root directory first, so commands name their files without a path.
    // The quotes allow blanks in that path, and 0 means that the command succeeded.
    return std::system(("cd '" + root.string() + "' && " + command + " 2>/dev/null").c_str());
  }

  template <class F>
  int read_file(const std::string& name, F reader) {
    std::FILE* f = pc::dos::fopen("C:\\" + name, "rb");
    if (!f) {
      ADD_FAILURE() << name << " missing";
      // -1 keeps a missing file apart from the 0 with which the readers refuse a damaged one, so a
      // refusal test cannot pass because its file was never there.
      return -1;
    }
    const int r = reader(f);
    std::fclose(f);
    return r;
  }
  int read_pcx(const std::string& name, pic_bitmap& out) {
    return read_file(name, [&](std::FILE* f) { return PIC_read_pcx(f, out); });
  }
  int read_iff(const std::string& name, pic_bitmap& out) {
    return read_file(name, [&](std::FILE* f) { return PIC_read_iff(f, out); });
  }
};

// Every pixel shows the picture's colour through the file's palette.
void expect_same_colours(const Picture& p, const pic_bitmap& b) {
  // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
  // its next check.
  ASSERT_EQ(b.width, p.w);
  ASSERT_EQ(b.height, p.h);
  ASSERT_TRUE(b.has_palette);
  for (size_t i = 0; i < p.pixels.size(); i++) {
    // The comparison goes through both colour tables because a converter is free to order its
    // table differently; the indices themselves may differ.
    const uint8_t* want = &p.colours[size_t(p.pixels[i]) * 3];
    const uint8_t* got = &b.palette[size_t(b.pixels[i]) * 3];
    ASSERT_TRUE(std::memcmp(want, got, 3) == 0) << "pixel " << i % p.w << "," << i / p.w;
  }
}

// A PCX header for the hand-made files.
Bytes pcx_header(uint16_t w, uint16_t h, uint16_t line_bytes, uint8_t encoding = 1) {
  // Starts from the engine's own header and overrides the fields a case wants to vary. The file
  // stores the last column and row, not the size: a width of 5 is written as 4, and a width of 0
  // wraps to 0xFFFF, which one damaged case relies on.
  Bytes b(128, 0);
  PIC_pcx_header(b.data());
  b[2] = encoding;
  put_le16(&b[8], uint16_t(w - 1));
  put_le16(&b[10], uint16_t(h - 1));
  put_le16(&b[66], line_bytes);
  return b;
}

// IFF helpers: big-endian fields and chunks with their pad byte.
void be16(Bytes& b, uint16_t v) {
  // IFF stores the high byte first, the reverse of the PCX fields: 320 is written as 01 40.
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void be32(Bytes& b, uint32_t v) {
  be16(b, uint16_t(v >> 16));
  be16(b, uint16_t(v));
}
Bytes chunk(const char* id, const Bytes& data) {
  Bytes b(id, id + 4);
  // The length field leaves out the pad byte. A CMAP of 13 bytes declares 13 yet takes 8 + 13 + 1
  // = 22 bytes in the file, and a reader has to skip the extra one to find the next chunk.
  be32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
Bytes bmhd(uint16_t w, uint16_t h, uint8_t planes, uint8_t masking = 0, uint8_t compression = 1) {
  Bytes b;
  be16(b, w);
  be16(b, h);
  be32(b, 0);
  b.push_back(planes);
  b.push_back(masking);
  b.push_back(compression);
  // Eleven bytes are set up to here; the resize adds nine zeros to reach the fixed 20-byte length
  // of this header.
  b.resize(20, 0);
  return chunk("BMHD", b);
}
Bytes form(const char* type, const Bytes& chunks) {
  Bytes b{'F', 'O', 'R', 'M'};
  // The length covers the four-letter type and the chunks but not FORM and the length field
  // itself, hence the 4.
  be32(b, uint32_t(chunks.size() + 4));
  b.insert(b.end(), type, type + 4);
  return b + chunks;
}

// ---------------------------------------------------------------- files of other programs

TEST_F(PcxTest, NetpbmPcxAndIlbmFilesReadToTheirColours) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const Picture p = make_picture(c.colours, c.w, c.h);
    put("IN.PPM", ppm_of(p));
    // The option keeps pictures of few colours at 8 bits per pixel; PIC_read_pcx refuses 4-bit
    // files, as the damaged-file cases show.
    ASSERT_EQ(run("ppmtopcx -8bit IN.PPM > IN.PCX"), 0);
    // Up to 8 planes are allowed, so the colour count decides how many the file has and the cases
    // exercise different plane counts.
    ASSERT_EQ(run("ppmtoilbm -maxplanes 8 IN.PPM > IN.IFF"), 0);
    pic_bitmap pcx, iff;
    ASSERT_EQ(read_pcx("IN.PCX", pcx), 1);
    expect_same_colours(p, pcx);
    ASSERT_EQ(read_iff("IN.IFF", iff), 1);
    expect_same_colours(p, iff);
  }
  // The chunk names go to the log.
  EXPECT_NE(log().find(") BMHD\r\n"), std::string::npos);
  EXPECT_NE(log().find(") CMAP\r\n"), std::string::npos);
  EXPECT_NE(log().find(") BODY\r\n"), std::string::npos);
}

TEST_F(PcxTest, WrittenPcxFilesReadBackThroughNetpbm) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const Picture p = make_picture(c.colours, c.w, c.h);
    // Zero-filled to 768 bytes, since a picture brings 3 * n of them and both the writer and the
    // last comparison use the whole table.
    uint8_t pal[768] = {};
    std::memcpy(pal, p.colours.data(), p.colours.size());
    std::FILE* f = pc::dos::fopen("C:\\OUT.PCX", "wb");
    ASSERT_NE(f, nullptr);
    // The width is passed twice: first as the distance between rows in memory, then as the width
    // of the picture, which are equal for a packed picture.
    ASSERT_EQ(PIC_write_pcx(f, p.pixels.data(), p.w, p.w, p.h, pal), 1);
    // Closing flushes the stream; the netpbm command below reads the file from disk and would
    // otherwise find it incomplete.
    std::fclose(f);
    ASSERT_EQ(run("pcxtoppm OUT.PCX > OUT.PPM"), 0);
    uint16_t w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(parse_ppm(get("OUT.PPM"), w, h, rgb));
    ASSERT_EQ(w, p.w);
    ASSERT_EQ(h, p.h);
    // The output is 8-bit, so the shift brings it back to the 6-bit scale of the picture before
    // comparing.
    for (size_t i = 0; i < p.pixels.size(); i++)
      for (size_t k = 0; k < 3; k++)
        ASSERT_EQ(rgb[i * 3 + k] >> 2, p.colours[size_t(p.pixels[i]) * 3 + k]) << "pixel " << i;
    // And the engine reads its own file to the same indices.
    pic_bitmap back;
    ASSERT_EQ(read_pcx("OUT.PCX", back), 1);
    // Here the indices themselves must match, which the netpbm route cannot show because it
    // delivers colours alone.
    EXPECT_EQ(back.pixels, p.pixels);
    EXPECT_EQ(Bytes(back.palette, back.palette + 768), Bytes(pal, pal + 768));
  }
}

// ---------------------------------------------------------------- PCX runs and layout

TEST_F(PcxTest, RowEncodingRuns) {
  // A run is 0xC0 plus a count of at most 63, followed by the pixel. A lone pixel of 0xC0 or above
  // would read as a count, so it is written as a run of 1. From three equal pixels on, a run pays
  // off.
  const struct {
    Bytes row, runs;
  } cases[] = {
      {Bytes(70, 9), {0xFF, 9, 0xC7, 9}},                    // 63 and 7
      {Bytes(63, 4), {0xFF, 4}},
      {Bytes(64, 4), {0xFF, 4, 4}},                           // a single pixel after a full run
      {{0xC0}, {0xC1, 0xC0}},                                 // a literal that looks like a count
      {{1, 2, 2, 2, 3}, {1, 0xC3, 2, 3}},
      {{5, 5}, {5, 5}},                                       // two equal pixels are no run
      {{7, 7, 7}, {0xC3, 7}},
      {{0xC5, 0xC5, 0xC5, 0xC5, 1}, {0xC4, 0xC5, 1}},
  };
  for (const auto& c : cases) {
    // Allows for the worst row, in which no neighbours are equal and all pixels are 0xC0 or above:
    // each then takes two bytes.
    Bytes out(2 * c.row.size() + 2);
    // The encoder returns the number of bytes it wrote, and the vector is cut to that length for
    // the comparison.
    out.resize(PIC_pcx_encode_row(c.row.data(), uint16_t(c.row.size()), out.data()));
    EXPECT_EQ(out, c.runs) << "row of " << c.row.size();
  }
}

TEST_F(PcxTest, WrittenFileLayout) {
  // 0xC0 is the one pixel that needs two bytes, so ten pixels take eleven bytes in the file.
  const Bytes pixels = {1, 2, 3, 0xC0, 4, 5, 6, 7, 8, 9};   // 5 x 2
  uint8_t pal[768];
  for (int i = 0; i < 768; i++) pal[i] = uint8_t(i % 64);
  std::FILE* f = pc::dos::fopen("C:\\L.PCX", "wb");
  ASSERT_EQ(PIC_write_pcx(f, pixels.data(), 5, 5, 2, pal), 1);
  std::fclose(f);
  const std::string s = get("L.PCX");
  // A 128-byte header, 11 bytes of pixels, then the mark byte and 768 bytes of colours.
  ASSERT_EQ(s.size(), 128u + 11 + 769);
  // char may be signed, so bytes above 127 are converted before they are compared.
  const auto u8 = [&](size_t i) { return uint8_t(s[i]); };
  EXPECT_EQ(Bytes({u8(0), u8(1), u8(2), u8(3)}), Bytes({10, 5, 1, 8}));
  EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(&s[8])), 4);
  EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(&s[10])), 1);
  EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(&s[12])), 300);
  EXPECT_EQ(u8(65), 1);
  EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(&s[66])), 5);   // not rounded to even
  EXPECT_EQ(get_le16(reinterpret_cast<const uint8_t*>(&s[68])), 1);
  EXPECT_EQ(s.substr(70, 2), "\r\n");
  EXPECT_EQ(s.substr(102, 3), std::string("\r\n\0", 3));
  EXPECT_EQ(s.substr(128, 11), std::string("\x01\x02\x03\xC1\xC0\x04\x05\x06\x07\x08\x09"));
  EXPECT_EQ(u8(128 + 11), 0x0C);
  // The colours begin right after the mark, and each component is stored as its 6-bit value times
  // 4.
  EXPECT_EQ(u8(128 + 12 + 3 * 21 + 1), (3 * 21 + 1) % 64 * 4);
  pic_info info;
  f = pc::dos::fopen("C:\\L.PCX", "rb");
  ASSERT_EQ(PIC_info_pcx(f, info), 1);
  std::fclose(f);
  EXPECT_EQ(info.kind, PIC_KIND_PCX);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.colours, 256);
  EXPECT_EQ(info.palette, 1);
  EXPECT_EQ(info.version, 5);
  EXPECT_EQ(info.compression, 1);
}

TEST_F(PcxTest, RunsGoOnAcrossRowsAndThePadColumnIsDropped) {
  // 3 x 3 with 4 bytes a line: one run of 8 fills two lines, pad bytes included.
  put("R.PCX", pcx_header(3, 3, 4) + Bytes{0xC8, 6, 1, 0xC2, 2, 3, 0xEE});
  pic_bitmap b;
  ASSERT_EQ(read_pcx("R.PCX", b), 1);
  EXPECT_EQ(b.width, 3);
  // The run of 8 covers two lines of 4. The third line is 1, 2, 2 and the pad 3, and each fourth
  // byte is dropped. The 0xEE behind it is not the colour mark, so the bitmap has no palette.
  EXPECT_EQ(b.pixels, Bytes({6, 6, 6, 6, 6, 6, 1, 2, 2}));
  EXPECT_FALSE(b.has_palette);
  // Raw data (encoding 0), at (1, 1) of a larger buffer; a file without colours keeps the palette.
  put("RAW.PCX", pcx_header(2, 2, 2, 0) + Bytes{1, 2, 3, 4});
  // The 0xAA filling shows whether a pixel lands outside the 2 x 2 area.
  Bytes buf(4 * 3, 0xAA);
  uint8_t pal[768];
  std::memset(pal, 0x11, sizeof pal);
  // The buffer has 4 bytes a row, 4 columns and 3 rows, and the picture goes to column 1, row 1.
  // The pixels 1 and 2 therefore land at offsets 5 and 6, and 3 and 4 at 9 and 10.
  const pic_target t{buf.data(), 4, 4, 3, 1, 1, pal};
  ASSERT_EQ(read_file("RAW.PCX", [&](std::FILE* f) { return PIC_read_pcx(f, t); }), 1);
  EXPECT_EQ(buf, Bytes({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 0xAA, 0xAA, 3, 4, 0xAA}));
  EXPECT_EQ(Bytes(pal, pal + 768), Bytes(768, 0x11));
}

TEST_F(PcxTest, DamagedPcxFilesAreRefusedWithTheirClass) {
  Bytes not8 = pcx_header(2, 2, 2);
  not8[3] = 4;
  Bytes maker = pcx_header(2, 2, 2);
  maker[0] = 11;
  Bytes planes = pcx_header(2, 2, 2);
  planes[65] = 3;
  // ERR_VERSION stands for a header that can be read but names a variant the reader does not take;
  // ERR_FORMAT stands for contradictory sizes, data that ends early or a picture that does not
  // fit. Several cases miss by one: 0xCF gives 15 of 16 pixels, the raw data is 15 bytes long, and
  // the palette has 767.
  const struct {
    const char* what;
    Bytes file;
    int16_t cls;
  } cases[] = {
      {"short header", Bytes(100, 10), ERR_FORMAT},
      {"4 bits", not8 + Bytes{1, 2, 3, 4}, ERR_VERSION},
      {"manufacturer", maker + Bytes{1, 2, 3, 4}, ERR_VERSION},
      {"three planes", planes + Bytes(12, 1), ERR_VERSION},
      {"runs end early", pcx_header(4, 4, 4) + Bytes{0xCF, 7}, ERR_FORMAT},
      {"count without pixel", pcx_header(2, 1, 2) + Bytes{0xC2}, ERR_FORMAT},
      {"raw data short", pcx_header(4, 4, 4, 0) + Bytes(15, 1), ERR_FORMAT},
      {"x max below x min", pcx_header(0, 2, 2) + Bytes(4, 1), ERR_FORMAT},
      {"line shorter than width", pcx_header(5, 2, 4) + Bytes(10, 1), ERR_FORMAT},
      {"too big for the buffer", pcx_header(5, 2, 5) + Bytes(10, 1), ERR_FORMAT},
      // The colour mark after the pixels with fewer than 768 bytes behind it.
      {"palette cut by one byte", pcx_header(2, 2, 2) + Bytes{0xC4, 9, 0x0C} + Bytes(767, 1), ERR_FORMAT},
      {"palette mark alone", pcx_header(2, 2, 2) + Bytes{0xC4, 9, 0x0C}, ERR_FORMAT},
      {"raw data, palette cut", pcx_header(2, 2, 2, 0) + Bytes{1, 2, 3, 4, 0x0C} + Bytes(700, 1), ERR_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("D.PCX", c.file);
    Bytes buf(4 * 4, 0x55);
    // A 4 x 4 target, which a width of 5 exceeds. It asks for no colours, yet a cut colour table
    // still makes the read fail.
    const pic_target t{buf.data(), 4, 4, 4, 0, 0, nullptr};
    // Set to an unrelated class before each read, so a value left by the previous case cannot
    // satisfy the check.
    error_state.error_class = ERR_DBASE;
    EXPECT_EQ(read_file("D.PCX", [&](std::FILE* f) { return PIC_read_pcx(f, t); }), 0);
    EXPECT_EQ(error_state.error_class, c.cls);
  }
  // A size the data cannot fill is refused before any pixel memory is taken.
  put("HUGE.PCX", pcx_header(65535, 65535, 65535) + Bytes{0xFF, 1});
  pic_bitmap big;
  EXPECT_EQ(read_pcx("HUGE.PCX", big), 0);
  // One run of 63 pixels cannot come near 65535 * 65535, and the empty vector shows that the
  // refusal came before the allocation.
  EXPECT_TRUE(big.pixels.empty());
  // The width stays below the 2049 refused as too wide further down, so the size itself is at
  // issue. The body unpacks to 128 bytes, half of one 256-byte plane row.
  put("HUGE.IFF", form("ILBM", bmhd(2048, 65535, 8) + chunk("CMAP", {0, 0, 0}) + chunk("BODY", {0x81, 0})));
  EXPECT_EQ(read_iff("HUGE.IFF", big), 0);
  EXPECT_TRUE(big.pixels.empty());
  // A caller that stops at the failure names the class.
  put("D.PCX", pcx_header(4, 4, 4) + Bytes{0xCF, 7});
  pic_bitmap b;
  // The reader itself merely returns 0 and leaves the class behind; fail_on_error turns that class
  // into the message and the exit.
  EXPECT_EQ(exit_status([&] {
              if (!read_pcx("D.PCX", b)) fail_on_error();
            }),
            1);
  EXPECT_NE(console.find("WRONG FILE FORMAT."), std::string::npos) << console;
}

// ---------------------------------------------------------------- IFF chunks

TEST_F(PcxTest, IlbmMaskPlanesOddChunksAndChunkyPbmBodies) {
  // 3 x 2, two planes and a mask plane; each plane row is 2 bytes, one literal run of 2.
  // Row 0 pixels 1 2 3: plane 0 bits 101, plane 1 bits 011. Row 1 pixels 0 3 0.
  const Bytes body = {1, 0xA0, 0, 1, 0x60, 0, 1, 0xE0, 0,     // row 0: planes 0, 1, mask
                      1, 0x40, 0, 1, 0x40, 0, 1, 0xE0, 0};    // row 1
  // Components are stored with 8 bits and come back divided by 4: 48 gives 12 and 252 gives 63.
  // The 13th byte belongs to an incomplete fifth colour and is still taken over.
  const Bytes cmap = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 252};   // 13 bytes: odd, padded
  put("M.IFF", form("ILBM", bmhd(3, 2, 2, 1) + chunk("CAMG", {0, 0, 0}) + chunk("CMAP", cmap) +
                                chunk("BODY", body)));
  pic_bitmap b;
  ASSERT_EQ(read_iff("M.IFF", b), 1);
  // Plane 0 supplies bit 0 and plane 1 bit 1, leftmost pixel first: 0xA0 is 101 and 0x60 is 011,
  // which give 1, 2, 3. The mask row has to be unpacked as well, or the next row would start in
  // the wrong place.
  EXPECT_EQ(b.pixels, Bytes({1, 2, 3, 0, 3, 0}));
  EXPECT_EQ(Bytes(b.palette, b.palette + 14), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 63, 0}));
  // The CAMG chunk has no reader here; it is logged and skipped, including its pad byte, as its
  // length of 3 is odd.
  EXPECT_NE(log().find(") UNKNOW\r\n"), std::string::npos);
  // PBM: chunky rows of an even length; a run repeats, -128 is nothing.
  put("P.LBM", form("PBM ", bmhd(3, 2, 8) + chunk("CMAP", {0, 0, 0}) +
                                chunk("BODY", {0x80, 0xFD, 9, 0x80, 3, 5, 6, 7, 0})));
  ASSERT_EQ(read_iff("P.LBM", b), 1);
  // 0xFD is -3 and repeats the next byte 4 times, filling three pixels and the pad. The literal
  // control 3 then copies four bytes, of which the last is the pad again.
  EXPECT_EQ(b.pixels, Bytes({9, 9, 9, 5, 6, 7}));
}

TEST_F(PcxTest, DamagedIffFilesAreRefused) {
  const Bytes cmap = chunk("CMAP", {0, 0, 0});
  // Rows of a plane are rounded up to 16 bits, so even a single pixel needs two bytes: control
  // byte 1 copies both.
  const Bytes row = chunk("BODY", {1, 0x80, 0});   // 1 x 1, one plane
  Bytes cut = form("ILBM", bmhd(1, 1, 1) + cmap + row);
  // The body's three bytes and its pad end the file, so one data byte is left while the chunk
  // still declares three.
  cut.resize(cut.size() - 3);
  // The order of chunks matters: a body is refused unless the size and the colours came before it.
  // In the run case 0xFD asks for 4 bytes in a row of 2; in the literal case control byte 1 asks
  // for two bytes and one is there.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"not compressed", form("ILBM", bmhd(1, 1, 1, 0, 0) + cmap + row)},
      {"nine planes", form("ILBM", bmhd(1, 1, 9) + cmap + row)},
      {"too wide", form("ILBM", bmhd(2049, 1, 1) + cmap + row)},
      {"form type", form("ACBM", bmhd(1, 1, 1) + cmap + row)},
      {"body first", form("ILBM", row + bmhd(1, 1, 1) + cmap)},
      {"no colours", form("ILBM", bmhd(1, 1, 1) + row)},
      {"run past the row", form("ILBM", bmhd(1, 1, 1) + cmap + chunk("BODY", {0xFD, 1}))},
      {"literal past the body", form("ILBM", bmhd(1, 1, 1) + cmap + chunk("BODY", {1, 0x80}))},
      {"chunk past the file", cut},
      {"short BMHD", form("ILBM", chunk("BMHD", Bytes(10, 1)) + cmap + row)},
      {"too big for the buffer", form("ILBM", bmhd(5, 1, 1) + cmap + chunk("BODY", {1, 0, 0}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("D.IFF", c.file);
    Bytes buf(4 * 4, 0x55);
    const pic_target t{buf.data(), 4, 4, 4, 0, 0, nullptr};
    EXPECT_EQ(read_file("D.IFF", [&](std::FILE* f) { return PIC_read_iff(f, t); }), 0);
    EXPECT_EQ(error_state.error_class, ERR_FORMAT);
  }
  // The case without compression leaves its own line in the log, although its error class is the
  // same as that of the others.
  EXPECT_NE(log().find(") NOT COMPRESSED\r\n"), std::string::npos);
}

// ---------------------------------------------------------------- on the current surface

TEST_F(PcxTest, PicturesOnTheCurrentSurfaceByKind) {
  // The drawing state is global, so it is put back to its defaults before a surface is made
  // current.
  draw_state = draw_state_t{};
  screenbase s;
  ASSERT_EQ(s.generate(32, 16, 1), 1);
  s.on();
  // The values go from 1 at the origin to 199 at the far corner, so none is 0 and a pixel that was
  // cleared instead of drawn would be noticed.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) gfx_put_pixel(x, y, uint8_t((x * 3 + y * 7) % 200 + 1));
  const auto at = [](int x, int y) { return gfx_get_pixel(x, y); };
  palette pal;
  for (int i = 0; i < 768; i++) pal.colours[i] = uint8_t(i * 5 % 64);
  for (int16_t kind : {PIC_KIND_PCX, PIC_KIND_QZP}) {
    SCOPED_TRACE(kind);
    // Kept aside before saving, since the file is loaded onto the same surface. The area at (20,
    // 9) does not overlap the one at (2, 3), so the second kind saves the same pixels as the
    // first.
    Bytes before(9 * 5);
    for (int r = 0; r < 5; r++)
      for (int c = 0; c < 9; c++) before[size_t(r) * 9 + c] = at(2 + c, 3 + r);
    // The name has no extension; the kind supplies it, and the PCX round leaves SHOT.PCX, which is
    // opened again below.
    ASSERT_EQ(PIC_save_file(2, 3, 9, 5, "C:\\SHOT", &pal, kind, 0, 1), 1);
    // A new palette per kind, whose default colours differ from the saved ones, so equality proves
    // that the file supplied them.
    palette back;
    ASSERT_EQ(PIC_load_file(20, 9, "C:\\SHOT", &back, kind), 1);
    for (int r = 0; r < 5; r++)
      for (int c = 0; c < 9; c++) ASSERT_EQ(at(20 + c, 9 + r), before[size_t(r) * 9 + c]) << c << "," << r;
    EXPECT_EQ(Bytes(back.colours, back.colours + 768), Bytes(pal.colours, pal.colours + 768));
  }
  // Past the surface's right edge: refused, nothing drawn.
  const uint8_t corner = at(31, 0);
  EXPECT_EQ(PIC_load_file(24, 0, "C:\\SHOT", nullptr, PIC_KIND_PCX), 0);
  EXPECT_EQ(error_state.error_class, ERR_FORMAT);
  EXPECT_EQ(at(31, 0), corner);
  std::FILE* f = pc::dos::fopen("C:\\SHOT.PCX", "rb");
  EXPECT_EQ(PIC_load(0, 0, f, nullptr, 7), 1);   // another kind reads nothing
  // The call reports success for a kind it does not know, so the unmoved position is what shows
  // that nothing was read.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  s.off();
}

// ---------------------------------------------------------------- information

TEST_F(PcxTest, InformationOfQzpAndPcxFilesByExtension) {
  // A type 9 body: 320 x 200, not compressed; a type 13 body after a palette chunk: compressed.
  put("OLD.QZP", Bytes{9, 0, 0, 0, 0});
  {
    std::FILE* f = pc::dos::fopen("C:\\NEW.QZP", "wb");
    palette pal;
    ASSERT_EQ(pal.write(f), 1);
    // The type byte is followed by width and height, low byte first: 64 + 256 = 320, and 100.
    const uint8_t body[] = {13, 64, 1, 100, 0};
    std::fwrite(body, 1, sizeof body, f);
    std::fclose(f);
  }
  // The 100 bytes of 1 contain no colour mark, so the expected palette field for this file is 0.
  put("P.PCX", pcx_header(7, 3, 8) + Bytes(100, 1));
  const struct {
    const char* name;
    pic_info want;
  } cases[] = {
      {"C:\\old.qzp", {PIC_KIND_QZP, 320, 200, 256, 0, 9, 0}},
      {"C:\\NEW.QZP", {PIC_KIND_QZP, 320, 100, 256, 1, 13, 1}},
      {"C:\\P.pcx", {PIC_KIND_PCX, 7, 3, 256, 0, 5, 1}},
  };
  // Lower-case names and extensions are among the cases; both must lead to the files written in
  // upper case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pic_info got;
    ASSERT_EQ(PIC_info(c.name, got), 1);
    // Compares the two structs byte for byte, so all the fields are checked at once, including any
    // added later.
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&got), reinterpret_cast<const uint8_t*>(&got + 1)),
              Bytes(reinterpret_cast<const uint8_t*>(&c.want), reinterpret_cast<const uint8_t*>(&c.want + 1)));
  }
  pic_info got;
  // This variant takes the extension as a separate argument and leads to the same file as the full
  // name.
  ASSERT_EQ(PIC_info_file("C:\\P", "PCX", got), 1);
  EXPECT_EQ(got.width, 7);
  // Without a dot there is no extension to choose a reader by, and the call ends the program
  // instead of returning 0.
  EXPECT_EQ(exit_status([&] { PIC_info("C:\\NODOT", got); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("ERROR: Unknown pic C:\\NODOT\r\n"), std::string::npos);
  EXPECT_NE(log().find(") \r\nERROR: Unknown pic C:\\NODOT\r\n(File: qzpcx.cpp"), std::string::npos) << log();
  EXPECT_EQ(exit_status([&] { PIC_info("C:\\P.bmp", got); }), 1);
  // The message shows the extension in upper case although the name has it in lower case.
  EXPECT_NE(std::string(error_state.deferred).find("ERROR: Unknown pictype BMP\r\n"), std::string::npos);
  EXPECT_NE(log().find(") \r\nERROR: Unknown pictype BMP\r\n(File: qzpcx.cpp"), std::string::npos) << log();
}

}  // namespace
