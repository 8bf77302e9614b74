// Hotspot lists: the hover test with its labels, restore, enable and the other set operations, the
// files (the fixture in the writers' form, the older tag and envelopes from hand-made bytes, damaged
// files), loading from the main library, and the header file against its golden text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "ui_fixture.h"

namespace {

using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::data_path;
using zemo_test::le16;
using zemo_test::le32;
using zemo_test::read_bytes;
using zemo_test::stream_of;

void name(Bytes& b, const char* n, size_t size) {
  for (size_t i = 0; i < size; ++i) b.push_back(i < std::strlen(n) ? uint8_t(n[i]) : 0);
}
// A 30-byte hotspot record.
void record(Bytes& b, int colour, int id, int x0, int y0, int x1, int y1, int text, const char* n, int active) {
  b.push_back(uint8_t(colour));
  b.push_back(0);
  for (int v : {id, x0, y0, x1, y1, x0, y1 + 2, text}) le16(b, v);
  name(b, n, 10);
  le16(b, active);
}

class HotspotTest : public ui_test::UiTest {
 protected:
  menuhotspots set;
  font f;

  void SetUp() override {
    UiTest::SetUp();
    ui_test::make_test_font(f);
    set.set_font(&f);
  }

  void read_fixture() {
    std::FILE* h = stream_of(read_bytes(data_path("FIXHOT.QZH")));
    std::FILE* t = stream_of(read_bytes(data_path("FIXHOT.QZT")));
    ASSERT_EQ(set.read(h, t), 1);
    std::fclose(h);
    std::fclose(t);
  }

  // The whole frame buffer.
  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> v;
    for (int y = 0; y < int(draw_state.virtual_height); ++y)
      for (int x = 0; x < int(draw_state.virtual_width); ++x) v.push_back(plane_pixel(x, y));
    return v;
  }
  // The hover test at a mouse position; the cursor taken off again so that frames compare.
  int16_t hover_at(int x, int y) {
    move(x, y);
    const int16_t id = set.hover();
    mouse_hide();
    return id;
  }
};

// ---------------------------------------------------------------- hover

TEST_F(HotspotTest, HoverIsStrictOnAllFourSidesAndSkipsInactiveHotspots) {
  read_fixture();
  menuhotspot::check_init(set, 0);
  const struct {
    int x, y;
    int16_t id;
  } cases[] = {
      {10, 20, 0}, {11, 20, 1}, {59, 20, 1}, {60, 20, 0},   // left and right edges
      {30, 10, 0}, {30, 11, 1}, {30, 39, 1}, {30, 40, 0},   // top and bottom edges
      {90, 20, 0},                                          // hotspot 2 is inactive
      {150, 20, 5}, {200, 20, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hover_at(c.x, c.y), c.id) << c.x << "," << c.y;
  set.enable(0, 2, 1);
  EXPECT_EQ(hover_at(90, 20), 2);
  menuhotspot::check_init(set, 1);   // the other list
  EXPECT_EQ(hover_at(30, 20), 3);
}

TEST_F(HotspotTest, LabelsAreDrawnAndPutBack) {
  read_fixture();
  menuhotspot::check_init(set, 0);
  paint_pattern();
  const std::vector<uint8_t> bare = frame();
  ASSERT_EQ(hover_at(30, 20), 1);
  // "Bank" in the test font: 4 glyphs of 4 x 6 with a full top row, in the label colour.
  for (int x = 10; x < 26; ++x) EXPECT_EQ(plane_pixel(x, 42), 253) << x;
  EXPECT_EQ(plane_pixel(26, 42), pattern(26, 42));
  EXPECT_EQ(plane_pixel(10, 48), pattern(10, 48));
  // Resting on it draws nothing again.
  plane_pixel(11, 42) = 7;
  EXPECT_EQ(hover_at(31, 21), 1);
  EXPECT_EQ(plane_pixel(11, 42), 7);
  plane_pixel(11, 42) = 253;
  // Leaving it puts the screen back.
  EXPECT_EQ(hover_at(200, 100), 0);
  EXPECT_EQ(frame(), bare);

  // From one hotspot straight onto another: only the second label is left.
  EXPECT_EQ(hover_at(150, 20), 5);
  const std::vector<uint8_t> only_second = frame();
  EXPECT_EQ(hover_at(200, 100), 0);
  EXPECT_EQ(hover_at(30, 20), 1);
  EXPECT_EQ(hover_at(150, 20), 5);
  EXPECT_EQ(frame(), only_second);

  // restore takes the label off; without a label it answers -1.
  EXPECT_EQ(set.restore(), 0);
  mouse_hide();
  EXPECT_EQ(frame(), bare);
  EXPECT_EQ(set.restore(), -1);
}

TEST_F(HotspotTest, TheDisplayOriginMovesHitsSidewaysAndLabelsDown) {
  read_fixture();
  menuhotspot::check_init(set, 0);
  paint_pattern();
  draw_state.origin_x = 8;
  EXPECT_EQ(hover_at(3, 20), 1);    // frame-buffer x 11
  EXPECT_EQ(hover_at(55, 20), 0);   // frame-buffer x 63
  EXPECT_EQ(plane_pixel(10, 42), pattern(10, 42)) << "the label went with the hotspot";
  draw_state.origin_x = 0;
  paint_pattern();
  draw_state.origin_y = 50;
  EXPECT_EQ(hover_at(30, 20), 1);   // y is compared without the origin
  EXPECT_EQ(plane_pixel(10, 92), 253);
  EXPECT_EQ(plane_pixel(10, 42), pattern(10, 42));
  draw_state.origin_y = 0;
}

TEST_F(HotspotTest, TextsEnableAndErrors) {
  read_fixture();
  menuhotspot::check_init(set, 0);
  paint_pattern();
  set.set_text(1, "Xx");
  EXPECT_EQ(hover_at(30, 20), 1);
  EXPECT_EQ(plane_pixel(17, 42), 253);
  EXPECT_EQ(plane_pixel(18, 42), pattern(18, 42));   // two glyphs, not four
  EXPECT_EQ(set.next_free_id(), 4);

  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 0 press left\nat 40 release left\n");
  while (poll_input() != POLL_LEFT) {   // held past the hold delay
  }
  EXPECT_EQ(set.restore(), 0);
  EXPECT_GE(since_base_ms(), 40u);   // after the release

  EXPECT_TRUE(ends_with([&] { menuhotspot::check_init(set, 2); }, "ERROR: Undefined id in menuhotspot::check_init"));
  EXPECT_TRUE(ends_with([&] { set.set_text(99, "x"); }, "ERROR: Illegal hotspot id 99\r\n"));
  EXPECT_TRUE(ends_with([&] { set.enable(2, 1, 1); }, "ERROR: menuhotspots illegal list\r\n"));
  EXPECT_TRUE(ends_with([&] { set.enable(-1, 1, 1); }, "ERROR: menuhotspots illegal list\r\n"));
  EXPECT_TRUE(ends_with([&] { set.enable(0, 3, 1); }, "ERROR: menuhotspots unknown id (3)\r\n"));
  EXPECT_TRUE(ends_with([&] { set.delete_list(2); }, "ERROR: Deleting not existing menuhotspot_list (2) in list"));
  EXPECT_TRUE(ends_with([&] { set.list(0)->remove(3); }, "ERROR: Deleting not existing menuhotspot (3) in list"));
}

TEST_F(HotspotTest, ListsAndHotspotsAreAddedAndRemoved) {
  read_fixture();
  set.add_lists(1);
  ASSERT_EQ(set.count(), 3);
  menuhotspot_list& l = *set.list(2);
  l.add(2);
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.at(0)->colour, 253);   // a new hotspot
  EXPECT_EQ(l.at(0)->x1, 40);
  EXPECT_EQ(l.at(0)->active, 1);
  l.header.set_name("NEW");
  l.remove(0);
  l.remove(0);
  char n[11];
  l.header.name_string(n);
  EXPECT_STREQ(n, "");   // the last one gone, the header is reset
  set.delete_list(0);
  char first[11];
  set.list(0)->header.name_string(first);
  EXPECT_STREQ(first, "BOSS");
  set.header.set_name("SET");
  set.delete_list(0);
  set.delete_list(0);
  EXPECT_EQ(set.count(), 0);
  EXPECT_STREQ(set.header.name(), "");
  EXPECT_EQ(set.hover(), 0);   // no list: nothing to hit
}

// ---------------------------------------------------------------- files

TEST_F(HotspotTest, TheFixtureWritesBackByteForByte) {
  read_fixture();
  std::FILE* h = std::tmpfile();
  std::FILE* t = std::tmpfile();
  ASSERT_EQ(set.write(h, t), 1);
  EXPECT_EQ(contents(h), read_bytes(data_path("FIXHOT.QZH")));
  EXPECT_EQ(contents(t), read_bytes(data_path("FIXHOT.QZT")));
  std::fclose(h);
  std::fclose(t);

  // By name: load_file, then save beside it.
  std::filesystem::copy_file(data_path("FIXHOT.QZH"), root / "FIXHOT.QZH");
  std::filesystem::copy_file(data_path("FIXHOT.QZT"), root / "FIXHOT.QZT");
  menuhotspots by_name;
  ASSERT_EQ(by_name.load_file("C:\\FIXHOT"), 1);
  EXPECT_STREQ(by_name.texts.get(3)->get(), "T\x81r");
  ASSERT_EQ(by_name.save("C:\\COPY"), 1);
  EXPECT_EQ(read_bytes((root / "COPY.QZH").string()), read_bytes(data_path("FIXHOT.QZH")));
  EXPECT_EQ(by_name.save("C:\\NODIR\\COPY"), 0);
  vexil_lib.exit_level = 0;
  EXPECT_EQ(by_name.load_file("C:\\NOSUCH"), 0);
}

TEST_F(HotspotTest, TagXFileHeaderAndMissingEnvelopesAreRead) {
  // FileHeader, no VersionMarker, tag 'x' without editor bytes; the first list without ObjectHeader,
  // the second with an extension block in front of it; count fields with their upper bytes set.
  Bytes b(76, 0);
  b[0] = 0xE7, b[1] = 0xF1;
  std::memcpy(&b[6 + 11], "HOTS", 4);
  b.push_back('x');
  b.push_back(2);
  b.push_back('p');
  le16(b, 1);
  le16(b, 0xFFFF);
  record(b, 15, 7, 1, 2, 30, 40, 1, "ONE", 1);
  le16(b, 0xF1DF);
  le16(b, 3);
  b.insert(b.end(), {9, 9, 9});
  le16(b, 0xF1EF);
  le32(b, 0);
  name(b, "SECOND", 10);
  b.push_back('p');
  le16(b, 2);
  le16(b, 0);
  record(b, 253, 8, 0, 0, 10, 10, 2, "TWO", 0);
  record(b, 253, 9, 20, 0, 30, 10, 2, "", 1);
  std::FILE* h = stream_of(b);
  std::FILE* t = stream_of({96, 9, 0, 0, 0, 2, 0, 'e', 'i', 'n', '\n', 'z', 'w', 'e', 'i', '\n'});
  ASSERT_EQ(set.read(h, t), 1);
  std::fclose(h);
  std::fclose(t);
  EXPECT_STREQ(set.header.name(), "HOTS");
  ASSERT_EQ(set.count(), 2);
  const menuhotspot& one = *set.list(0)->at(0);
  EXPECT_EQ(one.colour, 15);
  EXPECT_EQ(one.id, 7);
  EXPECT_EQ(one.y1, 40);
  EXPECT_EQ(one.label_y, 42);
  EXPECT_STREQ(one.name, "ONE");
  char n[11];
  set.list(1)->header.name_string(n);
  EXPECT_STREQ(n, "SECOND");
  ASSERT_EQ(set.list(1)->count(), 2);
  EXPECT_EQ(set.list(1)->at(0)->active, 0);
  EXPECT_EQ(set.list(1)->at(1)->id, 9);
  EXPECT_STREQ(set.texts.get(2)->get(), "zwei");
  for (uint8_t e : set.editor) EXPECT_EQ(e, 0);

  // Written in the writers' form: VersionMarker 2, tag 'y' with the editor bytes, each list with its
  // ObjectHeader counting the bytes behind it.
  h = std::tmpfile();
  t = std::tmpfile();
  ASSERT_EQ(set.write(h, t), 1);
  const Bytes w = contents(h);
  std::fclose(h);
  std::fclose(t);
  EXPECT_EQ(get_le16(w.data()), 0xF1DF);
  EXPECT_EQ(get_le16(w.data() + 2), 2);
  EXPECT_EQ(w[4], 'y');
  EXPECT_EQ(w[5 + 138], 2);
  EXPECT_EQ(get_le16(w.data() + 144), 0xF1EF);
  EXPECT_EQ(get_le32(w.data() + 146), 5u + 30u);
  EXPECT_EQ(w.size(), 144u + 16 + 35 + 16 + 65);
}

TEST_F(HotspotTest, HeaderFileMatchesItsGoldenText) {
  read_fixture();
  ASSERT_EQ(set.write_header("C:\\fixhot"), 1);
  EXPECT_EQ(read_bytes((root / "FIXHOT.h").string()), read_bytes(data_path("FIXHOT.h")));
}

TEST_F(HotspotTest, DamagedFilesGetTheCodedError) {
  const Bytes hot = read_bytes(data_path("FIXHOT.QZH")), txt = read_bytes(data_path("FIXHOT.QZT"));
  vexil_lib.exit_level = 0;
  for (size_t n = 0; n < hot.size(); ++n) {
    std::FILE* h = stream_of(Bytes(hot.begin(), hot.begin() + long(n)));
    std::FILE* t = stream_of(txt);
    EXPECT_EQ(set.read(h, t), 0) << n;
    std::fclose(h);
    std::fclose(t);
  }
  // The first list's tag at 160, its count at 161; the number of lists at 143.
  const struct {
    const char* what;
    size_t at;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"a set tag that is none", 4, {'z'}, "WRONG VERSION."},
      {"a list tag that is none", 160, {'q'}, "WRONG VERSION.)\r\nmenuhotspotlist"},
      {"more hotspots than the file holds", 161, {0x00, 0x10}, "WRONG FILE FORMAT.)\r\nmenuhotspotlist"},
      {"more lists than a set holds", 143, {128}, "WRONG FILE FORMAT.)\r\nmenuhotspots"},
      {"a list that is not there", 143, {3}, "WRONG VERSION.)\r\nmenuhotspotlist"},
  };
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = hot;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.at));
    std::FILE* h = stream_of(b);
    std::FILE* t = stream_of(txt);
    EXPECT_TRUE(ends_with([&] { set.read(h, t); }, c.error));
    std::fclose(h);
    std::fclose(t);
  }
}

TEST_F(HotspotTest, LoadsFromTheMainLibrary) {
  const Bytes hot = read_bytes(data_path("FIXHOT.QZH")), txt = read_bytes(data_path("FIXHOT.QZT"));
  // The library: the two files and a hotspot file with a wrong tag, then "QZR1.0", base, count,
  // entries, offset.
  Bytes lib = hot;
  lib.insert(lib.end(), txt.begin(), txt.end());
  lib.insert(lib.end(), hot.begin(), hot.end());
  lib[hot.size() + txt.size() + 4] = 'z';
  const uint32_t dir = uint32_t(lib.size());
  name(lib, "QZR1.0", 6);
  le16(lib, 0);
  le16(lib, 3);
  const struct {
    const char* n;
    int id;
    size_t at, size;
  } entries[] = {{"FIXHOT.QZH", 1, 0, hot.size()}, {"FIXHOT.QZT", 2, hot.size(), txt.size()},
                 {"BAD.QZH", 3, hot.size() + txt.size(), hot.size()}};
  for (const auto& e : entries) {
    name(lib, e.n, 14);
    le16(lib, e.id);
    le32(lib, uint32_t(e.at));
    le32(lib, uint32_t(e.size));
    le32(lib, 0);
    lib.push_back(0);
    lib.push_back(0);
    name(lib, "", 18);
  }
  le32(lib, dir);
  {
    std::ofstream out(root / "LIB.QZR", std::ios::binary);
    out.write(reinterpret_cast<const char*>(lib.data()), std::streamsize(lib.size()));
  }
  ASSERT_EQ(main_resource.open("C:\\LIB"), 1);
  set.load(1, 2);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.list(0)->count(), 3);
  vexil_lib.exit_level = 0;
  EXPECT_TRUE(ends_with([&] { set.load(3, 2); }, "RESOURCE FILE ERROR)\r\nmenuhotspots::load (3 2)"));
  main_resource.close();
}

}  // namespace
