// Palettes: fixed colours, copies, contrast and brightness on upload, the chunk and QZC files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzpal.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;
using rgb = std::array<uint8_t, 3>;

using zemo_test::exit_status;

// Colours lie as consecutive byte triples, so colour 247 starts at byte 741. The index is not
// checked; callers keep it within 0 to 255.
rgb colour(const palette& p, int i) { return {p.colours[i * 3], p.colours[i * 3 + 1], p.colours[i * 3 + 2]}; }
void put(palette& p, int i, rgb c) { std::memcpy(p.colours + i * 3, c.data(), 3); }
// Reads the colour back from the VGA's own table, so a test sees what an upload really delivered
// rather than what the palette object holds.
rgb dac(int i) {
  rgb c;
  pc::vga::get_dac(uint8_t(i), c[0], c[1], c[2]);
  return c;
}

// Every colour different: the index spread over the three components.
palette ramp() {
  palette p = palette::palette_fixed(0);
  // Index 77 becomes 13, 19, 27. Red carries the low six bits and green the upper six, so the two
  // together identify the index, and the masks keep each component within 0 to 63.
  for (int i = 0; i < 256; ++i) put(p, i, {uint8_t(i & 63), uint8_t((i >> 2) & 63), uint8_t((i * 7) & 63)});
  return p;
}

bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Shifts rather than a memory copy fix the byte order whatever the host: 768 becomes 00 03 00 00.
bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class PaletteTest : public zemo_test::MachineTest {
 protected:
  PaletteTest() : MachineTest("vmode-pal") {}

  void SetUp() override {
    MachineTest::SetUp();
    pc::display::set_window_wanted(false);
    pc::Regs r;
    // BIOS function 0 in AH with mode 13h in AL: the 320 x 200 mode with 256 colours, in which all
    // the DAC entries are in use.
    r.eax = 0x0013;
    pc::int86(0x10, r);
  }
  void TearDown() override {
    MachineTest::TearDown();
    CMP_free_buffer();
  }

  void write_file(const std::string& name, const bytes& b) { zemo_test::write_bytes(root / name, b); }
  bytes read_file(const std::string& name) { return zemo_test::read_bytes(root / name); }
  // A stream over the bytes, through a file in the test directory.
  std::FILE* stream_of(const bytes& b) {
    // Each call overwrites the same STREAM.BIN, so close the previous stream before asking for the
    // next. The caller owns the returned stream.
    write_file("STREAM.BIN", b);
    return pc::dos::fopen("C:\\STREAM.BIN", "rb");
  }

};

TEST_F(PaletteTest, ConstructionGivesFixedColoursAndCounts) {
  // A default palette is black up to 240 and carries its fixed colours above that; the checks take
  // both sides of each boundary.
  const palette fresh;
  EXPECT_EQ(fresh.count, 256);
  EXPECT_EQ(colour(fresh, 0), (rgb{0, 0, 0}));
  EXPECT_EQ(colour(fresh, 239), (rgb{0, 0, 0}));
  EXPECT_EQ(colour(fresh, 240), (rgb{0, 0, 0}));
  EXPECT_EQ(colour(fresh, 241), (rgb{0, 0, 42}));
  EXPECT_EQ(colour(fresh, 246), (rgb{42, 21, 0}));
  EXPECT_EQ(colour(fresh, 247), (rgb{63, 63, 21}));
  EXPECT_EQ(colour(fresh, 253), (rgb{63, 63, 63}));
  EXPECT_EQ(colour(fresh, 254), (rgb{37, 37, 37}));
  EXPECT_EQ(colour(fresh, 255), (rgb{21, 21, 21}));
  EXPECT_EQ(fresh.contrast, 0);
  EXPECT_EQ(fresh.brightness, 0);

  // The argument 1 lowers the count to 240 but leaves the table as in a default palette. The count
  // therefore marks where filling stops, not how many colours exist.
  const palette fixed = palette::palette_fixed(1);
  EXPECT_EQ(fixed.count, 240);
  EXPECT_EQ(std::memcmp(fixed.colours, fresh.colours, PAL_BYTES), 0);

  for (const palette* black : {&default_palette}) {
    EXPECT_EQ(black->count, 256);
    EXPECT_EQ(colour(*black, 247), (rgb{0, 0, 0}));
    EXPECT_EQ(colour(*black, 255), (rgb{0, 0, 0}));
  }
  // With the argument 0 even the fixed colours are black, which makes such a palette a good blank
  // target for the load tests below.
  EXPECT_EQ(colour(palette::palette_fixed(0), 253), (rgb{0, 0, 0}));
}

TEST_F(PaletteTest, CopyRangeKeepsToTheCountAndTheTable) {
  const palette source = ramp();
  struct Case {
    int16_t source_first, count, first;
    int copied_first, copied_count;   // colours of the destination that change
  } cases[] = {
      {0, 256, 0, 0, 240},    // cut to the 240 colours the palette may fill
      {0, 10, 250, 0, 0},     // nothing at or above the count can be filled
      {5, 20, 100, 100, 20},
      {250, 10, 0, 0, 0},     // the source has no colours past 255
      {0, 0, 0, 0, 0},
      {-1, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new palette for each case, with a count of 240, so that one copy cannot hide what another
    // did.
    palette p = palette::palette_fixed(1);
    const palette before = p;
    p.copy_range(source, c.source_first, c.count, c.first);
    for (int i = 0; i < 256; ++i) {
      // With a copied_count of 0 this is false for all 256 colours, so the refused cases demand an
      // unchanged table.
      const bool copied = i >= c.copied_first && i < c.copied_first + c.copied_count;
      // Source and destination advance together: in the case 5, 20, 100, colour 100 comes from
      // source colour 5 and colour 119 from source colour 24.
      const rgb want = copied ? colour(source, c.source_first + (i - c.copied_first)) : colour(before, i);
      ASSERT_EQ(colour(p, i), want) << "case " << c.source_first << "," << c.count << "," << c.first << " colour " << i;
    }
  }

  palette whole;
  palette levels = ramp();
  levels.contrast = -3;
  levels.brightness = 7;
  // The whole copy takes the two levels along with the colours. Both are set to nonzero values
  // first because a default palette has zeros there.
  whole.copy(levels);
  EXPECT_EQ(std::memcmp(whole.colours, levels.colours, PAL_BYTES), 0);
  EXPECT_EQ(whole.contrast, -3);
  EXPECT_EQ(whole.brightness, 7);
}

TEST_F(PaletteTest, RangeFieldsAreCutAtTheTableEnd) {
  palette p;
  // 250 + 20 would pass the end of the table, so the count becomes 256 - 250 = 6. The byte fields
  // are three times the colour fields: 250 * 3 = 750 and 6 * 3 = 18.
  p.set_range_fields(250, 20);
  p.set_range_bytes(250, 20);
  EXPECT_EQ(p.range[0], 250);
  EXPECT_EQ(p.range[1], 6);
  EXPECT_EQ(p.range[2], 0);
  EXPECT_EQ(p.range[3], 750);
  EXPECT_EQ(p.range[4], 18);
  // A count of 0 leaves the fields as the previous call set them, so the old values 250 and 750
  // must still be there.
  p.set_range_fields(3, 0);
  p.set_range_bytes(3, 0);
  EXPECT_EQ(p.range[0], 250);
  EXPECT_EQ(p.range[3], 750);
}

// The worked examples: the adjusted colour reaches the DAC, the palette keeps its own.
TEST_F(PaletteTest, ContrastAndBrightnessApplyOnUpload) {
  struct Case {
    int8_t contrast, brightness;
    rgb in, out;
  } cases[] = {
      {10, 0, {40, 40, 10}, {50, 50, 20}},  // one dark component: moves up
      {10, 0, {10, 10, 40}, {0, 0, 30}},    // two dark components: moves down
      {10, 0, {60, 62, 63}, {63, 63, 63}},  // clamped
      {0, -5, {3, 0, 63}, {0, 0, 58}},
      {-4, 2, {31, 32, 31}, {37, 38, 37}},  // a negative contrast moves dark colours up
      {0, 0, {1, 2, 3}, {1, 2, 3}},
  };
  // In the fifth case two components are 31, which still counts as dark, so contrast is
  // subtracted: 31 - (-4) + 2 = 37. In the first case two components are bright, so it is added:
  // 40 + 10 = 50. Results are then held within 0 to 63.
  for (const Case& c : cases) {
    palette p = ramp();
    put(p, 77, c.in);
    p.contrast = c.contrast;
    p.brightness = c.brightness;
    p.set();
    EXPECT_EQ(dac(77), c.out) << int(c.contrast) << " " << int(c.brightness);
    EXPECT_EQ(colour(p, 77), c.in);
    // With both levels at zero the upload takes the palette's own bytes directly; otherwise it
    // goes through the shared buffer, which is how the palette's colours survive the adjustment.
    EXPECT_EQ(palette_upload_table, (c.contrast || c.brightness) ? palette_dac_buffer : p.colours);
  }
}

TEST_F(PaletteTest, RangeUploadsStopAtTheLastColour) {
  const palette p = ramp();
  auto clear_dac = [] {
    // No ramp colour equals 1, 1, 1: red 1 occurs at indices 1, 65, 129 and 193, where green is 0,
    // 16, 32 and 48. An entry that was not uploaded can thus be told from one that was.
    for (int i = 0; i < 256; ++i) pc::vga::set_dac(uint8_t(i), 1, 1, 1);
  };
  auto uploaded = [&](int dac_first, int src_first, int n) {
    // Looks at the whole DAC, so an upload that spills outside its range fails as surely as one
    // that falls short. With n = 0 all entries must still hold the marker.
    for (int i = 0; i < 256; ++i) {
      const bool in = i >= dac_first && i < dac_first + n;
      const rgb want = in ? colour(p, src_first + (i - dac_first)) : rgb{1, 1, 1};
      if (dac(i) != want) return ::testing::AssertionFailure() << "DAC entry " << i;
    }
    return ::testing::AssertionSuccess();
  };
  clear_dac();
  // Each upload runs on a temporary copy, so the constant p stays the reference for the
  // comparison.
  palette(p).set_range(250, 20);
  EXPECT_TRUE(uploaded(250, 250, 6));
  clear_dac();
  palette(p).set_range(10, 0);
  EXPECT_TRUE(uploaded(0, 0, 0));
  clear_dac();
  palette(p).set_entry(42);
  EXPECT_TRUE(uploaded(42, 42, 1));
  clear_dac();
  // The arguments are the first source colour, the count and the first DAC entry. Here the DAC end
  // limits the count, 256 - 240 = 16; in the call from colour 250 the source end does, 256 - 250 =
  // 6.
  palette(p).set_range_at(16, 32, 240);   // cut to the 16 entries from 240
  EXPECT_TRUE(uploaded(240, 16, 16));
  clear_dac();
  palette(p).set_range_at(250, 32, 0);    // cut to the 6 colours from 250
  EXPECT_TRUE(uploaded(0, 250, 6));
  clear_dac();
  palette(p).set_range_nowait(0, 8, 100);
  EXPECT_TRUE(uploaded(100, 0, 8));
}

TEST_F(PaletteTest, AdjustedRangeUploadsOnlyItsColours) {
  palette p = ramp();
  // Any nonzero level forces the path through palette_dac_buffer, which is what this test needs to
  // look at.
  p.brightness = 1;
  // 0xEE is above 63, so no adjusted component can produce it and an untouched byte stays
  // recognisable.
  std::memset(palette_dac_buffer, 0xEE, sizeof palette_dac_buffer);
  p.set_range(10, 2);
  // Colour 10 of the ramp is 10, 2, 6, the blue coming from 70 & 63. One step of brightness makes
  // it 11, 3, 7.
  EXPECT_EQ(dac(10), (rgb{uint8_t(10 + 1), uint8_t(2 + 1), uint8_t(70 % 64 + 1)}));
  EXPECT_EQ(palette_dac_buffer[9 * 3], 0xEE);    // colours outside the range are not computed
  EXPECT_EQ(palette_dac_buffer[12 * 3], 0xEE);
}

TEST_F(PaletteTest, FromDacReadsTheCountOfColours) {
  for (int i = 0; i < 256; ++i) pc::vga::set_dac(uint8_t(i), uint8_t(i & 63), uint8_t(63 - (i & 63)), uint8_t(i >> 2));
  palette all = palette::palette_fixed(0);
  all.from_dac();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(colour(all, i), dac(i)) << i;
  palette low = palette::palette_fixed(1);
  // The count of 240 stops the read after entry 239. Entry 240 holds 48, 15, 60 in the DAC, yet
  // colour 240 stays black and 247 keeps its fixed yellow.
  low.from_dac();
  EXPECT_EQ(colour(low, 239), dac(239));
  EXPECT_EQ(colour(low, 240), (rgb{0, 0, 0}));
  EXPECT_EQ(colour(low, 247), (rgb{63, 63, 21}));
}

// ---------------------------------------------------------------- chunks and files

TEST_F(PaletteTest, WrittenChunkHasItsLayout) {
  palette p = palette::palette_fixed(0);
  p.brightness = -2;
  p.contrast = 5;
  put(p, 0, {1, 2, 3});
  ASSERT_EQ(p.save_file("BLACK"), 1);
  // 768 bytes, one row: a literal of the three bytes, then runs of zeros (127 x 6, then 3).
  bytes data = {0x03, 1, 2, 3};
  // The high bit of a control byte marks a run and the low seven bits give its length. The
  // literal's 3 bytes, 6 * 127 and the last 3 make 768.
  for (int i = 0; i < 6; ++i) data.insert(data.end(), {0xFF, 0x00});
  data.insert(data.end(), {0x83, 0x00});
  // After the kind byte come brightness (-2 is 0xFE) and contrast as signed bytes, then the
  // unpacked width, the row count and the packed length, here 18.
  const bytes want = cat({{'!', 0xFE, 0x05}, le32(768), le32(1), le32(uint32_t(data.size())), data});
  EXPECT_EQ(read_file("BLACK.QZC"), want);
}

TEST_F(PaletteTest, FileRoundTrip) {
  palette p = ramp();
  p.contrast = -7;
  p.brightness = 12;
  ASSERT_EQ(p.save_file("RAMP"), 1);
  // The target starts black and its levels differ from those saved, so a field that load_file
  // skipped would show.
  palette q = palette::palette_fixed(0);
  ASSERT_EQ(q.load_file("RAMP"), 1);
  EXPECT_EQ(std::memcmp(q.colours, p.colours, PAL_BYTES), 0);
  EXPECT_EQ(q.contrast, -7);
  EXPECT_EQ(q.brightness, 12);
}

TEST_F(PaletteTest, ReadTakesBothKindsAndRefusesOthers) {
  // Legacy runs: a literal of 3, a run of 5, a literal cut short by the packed size.
  const bytes runs = {0x03, 9, 8, 7, 0x85, 4, 0x02, 1};
  std::FILE* f = stream_of(cat({{' ', 0x01, 0xFF}, le16(uint16_t(runs.size())), runs, {0x99}}));
  palette p = ramp();
  ASSERT_EQ(p.read(f), 1);
  EXPECT_EQ(colour(p, 0), (rgb{9, 8, 7}));
  EXPECT_EQ(colour(p, 1), (rgb{4, 4, 4}));
  // The literal fills bytes 0 to 2 and the run bytes 3 to 7. The last literal announces two bytes
  // but the packed size allows one, which lands in byte 8 and makes this colour 4, 4, 1.
  EXPECT_EQ(colour(p, 2), (rgb{4, 4, 1}));
  EXPECT_EQ(colour(p, 3), colour(ramp(), 3));
  EXPECT_EQ(p.brightness, 1);
  EXPECT_EQ(p.contrast, -1);
  EXPECT_EQ(std::fgetc(f), 0x99);   // the chunk ends at its packed size
  std::fclose(f);

  // A run longer than the palette stores 768 bytes only.
  f = stream_of(cat({{' ', 0, 0}, le16(14), {0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 6}}));
  ASSERT_EQ(p.read(f), 1);
  // Six runs of 127 fill 762 bytes, exactly colours 0 to 253. The seventh has room for 6 of its
  // 127 bytes, and the surplus is dropped while the input is still consumed to its end.
  EXPECT_EQ(colour(p, 253), (rgb{5, 5, 5}));
  EXPECT_EQ(colour(p, 254), (rgb{6, 6, 6}));
  EXPECT_EQ(colour(p, 255), (rgb{6, 6, 6}));
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);

  // Neither kind, and the end of the stream: 0, nothing consumed.
  f = stream_of({'X', 1, 2});
  EXPECT_EQ(p.read(f), 0);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  f = stream_of({});
  EXPECT_EQ(p.read(f), 0);
  std::fclose(f);
}

TEST_F(PaletteTest, DamagedFiles) {
  palette p = ramp();
  ASSERT_EQ(p.save_file("GOOD"), 1);
  bytes good = read_file("GOOD.QZC");
  // The header still promises the full packed length, so the data runs out during unpacking.
  write_file("CUT.QZC", bytes(good.begin(), good.end() - 3));
  write_file("ALIEN.QZC", {'Q', 'Z', 'C'});

  // Below the severe exit level a damaged or missing file is a failed load, the colours unchanged.
  vexil_lib.exit_level = 0;
  const palette before = p;
  EXPECT_EQ(p.load_file("CUT"), 0);
  EXPECT_EQ(p.load_file("ALIEN"), 0);
  EXPECT_EQ(p.load_file("MISSING"), 0);
  EXPECT_EQ(std::memcmp(p.colours, before.colours, sizeof p.colours), 0);

  // At the severe level the read's failure path ends the program first, as a pack error.
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  // exit_status runs the call and hands back the status with which it ended the program, so the
  // deferred message can be examined afterwards.
  EXPECT_EQ(exit_status([&] { p.load_file("CUT"); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "PACK ERROR."), nullptr) << error_state.deferred;
  EXPECT_EQ(exit_status([&] { p.load_file("ALIEN"); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "Palette ALIEN.QZC could not be loaded"), nullptr);
  EXPECT_EQ(exit_status([&] { p.load_file("MISSING"); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "FILE COULD NOT BE OPENED."), nullptr);

  // A packed block wider than the 768 colours never writes past them.
  const bytes wide = cat({{'!', 0, 0}, le32(800), le32(1), le32(14), {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1,
                                                                      0xFF, 1, 0xA6, 1}});
  // 6 * 127 + 38 = 800 bytes, matching the declared width. The block is consistent in itself and
  // is refused purely for being longer than a palette.
  write_file("WIDE.QZC", wide);
  EXPECT_EQ(exit_status([&] { p.load_file("WIDE"); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "Depack too long"), nullptr) << error_state.deferred;
}

TEST_F(PaletteTest, LoadFromTheMainResourceLibrary) {
  palette p = ramp();
  p.brightness = 3;
  ASSERT_EQ(p.save_file("ENTRY"), 1);
  const bytes chunk = read_file("ENTRY.QZC");
  const bytes junk = {'J', 'U', 'N', 'K'};

  // Entry 7 holds the chunk, entry 8 something else; then the directory and its offset.
  bytes lib = cat({chunk, junk});
  // Taken before the directory is appended, since the library ends with this offset and a reader
  // finds the directory through it.
  const uint32_t dir = uint32_t(lib.size());
  lib = cat({lib, {'Q', 'Z', 'R', '1', '.', '0'}, le16(0), le16(2)});
  struct {
    const char* name;
    int16_t id;
    uint32_t offset, size;
  } entries[] = {{"ENTRY.QZC", 7, 0, uint32_t(chunk.size())}, {"JUNK.QZC", 8, uint32_t(chunk.size()), 4}};
  for (const auto& e : entries) {
    qzres_entry q;
    std::strcpy(q.name, e.name);
    q.id = e.id;
    q.offset = int32_t(e.offset);
    q.size = int32_t(e.size);
    uint8_t raw[qzres_entry::kSize];
    // The entry goes through its own serialiser, so the file does not depend on how the compiler
    // lays out the struct.
    q.to_bytes(raw);
    lib.insert(lib.end(), raw, raw + sizeof raw);
  }
  lib = cat({lib, le32(dir)});
  write_file("PALS.QZR", lib);
  ASSERT_EQ(main_resource.open("C:\\PALS"), 1);

  palette q = palette::palette_fixed(0);
  EXPECT_EQ(q.load(7), 1);
  EXPECT_EQ(std::memcmp(q.colours, p.colours, PAL_BYTES), 0);
  EXPECT_EQ(q.brightness, 3);
  // Entry 8 is found in the directory, but its first byte 'J' is neither chunk kind, so the load
  // ends the program with a message naming the id.
  EXPECT_EQ(exit_status([&] { q.load(8); }), 1);
  EXPECT_NE(std::strstr(error_state.deferred, "palette::load (8)"), nullptr) << error_state.deferred;
  EXPECT_NE(std::strstr(error_state.deferred, "RESOURCE FILE ERROR"), nullptr);
  // main_resource is global, so it is closed here rather than left open for whatever runs next.
  main_resource.close();
}

}  // namespace
