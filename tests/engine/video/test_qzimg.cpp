// Images and image lists: the records and the list file, loading by number, the list operations,
// grabbing in the three storage modes, damaged files.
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
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "gfx_fixture.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::le16;
using zemo_test::le32;
using zemo_test::operator+;

// An image record as the files hold it; name nullptr: without the object header.
Bytes record(const char* name, uint8_t type, uint16_t extra, uint8_t mode, uint16_t w, uint16_t h, const Bytes& data,
             int64_t size = -1) {
  // A size of -1 declares the length of data itself; another value goes into the size field as
  // given, so a record can claim more pixels than it holds.
  Bytes body{type};
  if (type == IMG_RECORD_EXTRA) le16(body, extra);
  le32(body, size < 0 ? uint32_t(data.size()) : uint32_t(size));
  body.push_back(mode);
  le16(body, w);
  le16(body, h);
  body = body + data;
  if (!name) return body;
  Bytes head;
  le16(head, OBJECT_HEADER_MAGIC);
  // The length counts the header too: 2 bytes of magic, 4 of length and 10 of name make the 16
  // added to the body.
  le32(head, uint32_t(body.size() + 16));
  // Names shorter than 10 bytes are filled up with zeros; longer ones are cut off, without a
  // terminator.
  for (size_t i = 0; i < 10; i++) head.push_back(i < std::strlen(name) ? uint8_t(name[i]) : 0);
  return head + body;
}
Bytes list_head(uint8_t count) { return Bytes{0xDF, 0xF1, 2, 0, IMG_LIST, count}; }

// The planar block of a w x h raw block.
Bytes planar_of(const Bytes& raw, uint16_t w, uint16_t h) {
  // Group i takes the columns i, i + 4, i + 8 and so on, row by row, behind a byte with its column
  // count. A 6 x 3 block gives groups of 2, 2, 1 and 1 columns, so 18 pixels and 4 count bytes
  // make 22 bytes.
  Bytes out;
  for (int i = 0; i < 4; i++) {
    const uint16_t cols = img_group_columns(w, i);
    out.push_back(uint8_t(cols));
    for (uint32_t r = 0; r < h; r++)
      for (uint32_t k = 0; k < cols; k++) out.push_back(raw[r * w + uint32_t(i) + 4 * k]);
  }
  return out;
}
Bytes sprite_of(const Bytes& raw, uint16_t w, uint16_t h) {
  // The call with a null target only measures; its result sizes the buffer that the second call
  // fills.
  Bytes out(img_sprite_encode(raw.data(), w, w, h, nullptr));
  img_sprite_encode(raw.data(), w, w, h, out.data());
  return out;
}
// A raw block with transparent stretches.
Bytes pattern(uint16_t w, uint16_t h, uint32_t seed) {
  Bytes b(size_t(w) * h);
  // Two zeros alternate with three opaque pixels, the + 1 keeping the latter off 0. Seed 1 starts
  // 0, 9, 16, 23, 0, 0. When the width is no multiple of 5 the stretches shift from row to row, so
  // the sprite rows differ in their runs.
  for (size_t i = 0; i < b.size(); i++) b[i] = (i + seed) % 5 < 2 ? 0 : uint8_t((i * 7 + seed) % 251 + 1);
  return b;
}
Bytes data_of(const image& img) { return img.data ? Bytes(img.data, img.data + img.size) : Bytes{}; }

class ImgTest : public gfx_test::FatalTest {
 protected:
  ImgTest() : FatalTest("pfile-img") {}

  void TearDown() override {
    // The library opened by open_library must be closed before the base class tears down. Tests
    // that open none come through here as well.
    main_resource.close();
    FatalTest::TearDown();
  }

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  Bytes get(const std::string& name) const { return zemo_test::read_bytes(root / name); }
  // f on a stream over the bytes; the stream's position afterwards into pos.
  int32_t on_bytes(const Bytes& b, const std::function<int32_t(std::FILE*)>& f, long* pos = nullptr) {
    // Files put under root are reached through the emulated DOS drive as C:\, so the bytes pass
    // through a real stream. Each call overwrites the same DATA.BIN.
    put("DATA.BIN", b);
    std::FILE* s = pc::dos::fopen("C:\\DATA.BIN", "rb");
    const int32_t r = f(s);
    // The position has to be taken while the stream is still open.
    if (pos) *pos = std::ftell(s);
    std::fclose(s);
    return r;
  }
  Bytes written(const std::function<int32_t(std::FILE*)>& f) {
    std::FILE* s = pc::dos::fopen("C:\\OUT.BIN", "wb");
    EXPECT_EQ(f(s), 1);
    // Closing flushes the buffered bytes; get would otherwise read back a file that may be
    // incomplete.
    std::fclose(s);
    return get("OUT.BIN");
  }
  // The main library LIB.QZR with one entry per data block, ids from 1.
  void open_library(const std::vector<Bytes>& entries) {
    put("LIB.QZR", zemo_test::library_bytes(entries, "E", ".QZI"));
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_EQ(main_resource.open("C:\\LIB"), 1);
  }
};

// ---------------------------------------------------------------- records

TEST_F(ImgTest, RecordBytesAndRoundTripsOfEveryStorage) {
  const Bytes raw = pattern(6, 3, 1);
  // A nonzero extra selects the longer record type. 0xBEEF has two different bytes, so swapping
  // them would show, and the last case keeps width and height although it has no pixels.
  const struct {
    const char* what;
    uint8_t mode;
    uint16_t w, h, extra;
    Bytes data;
  } cases[] = {
      {"raw", IMG_RAW, 6, 3, 0, raw},
      {"raw with extra", IMG_RAW, 6, 3, 5, raw},
      {"planar", IMG_PLANAR, 6, 3, 0, planar_of(raw, 6, 3)},
      {"sprite", IMG_SPRITE, 6, 3, 0xBEEF, sprite_of(raw, 6, 3)},
      {"empty with a size", IMG_EMPTY, 6, 3, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields are set by hand because set_data refuses planar blocks, as CopyAndSetData checks;
    // this way all storages take the same path.
    image a;
    a.header.set_name("KNOPF");
    a.width = c.w;
    a.height = c.h;
    a.extra = c.extra;
    a.mode = c.mode;
    a.size = uint32_t(c.data.size());
    a.data = c.data.empty() ? nullptr : new uint8_t[c.data.size()];
    if (a.data) std::memcpy(a.data, c.data.data(), c.data.size());
    const Bytes file = written([&](std::FILE* f) { return a.write(f); });
    const uint8_t type = c.extra ? IMG_RECORD_EXTRA : IMG_RECORD;
    EXPECT_EQ(file, record("KNOPF", type, c.extra, c.mode, c.w, c.h, c.data));
    image b;
    b.extra = 9;   // a type 17 record leaves it alone
    ASSERT_EQ(on_bytes(file, [&](std::FILE* f) { return b.read(f); }), 1);
    // Ten name bytes and the terminator.
    char name[11];
    b.header.name_string(name);
    EXPECT_STREQ(name, "KNOPF");
    EXPECT_EQ(b.mode, c.mode);
    EXPECT_EQ(b.width, c.w);
    EXPECT_EQ(b.height, c.h);
    // The preset 9 must survive when the record carries no extra; otherwise the value from the
    // file replaces it.
    EXPECT_EQ(b.extra, c.extra ? c.extra : 9);
    EXPECT_EQ(data_of(b), c.data);
    // A record without its object header reads alike, with an empty name.
    image n;
    ASSERT_EQ(on_bytes(record(nullptr, type, c.extra, c.mode, c.w, c.h, c.data), [&](std::FILE* f) { return n.read(f); }), 1);
    n.header.name_string(name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(data_of(n), c.data);
    // skip passes the record exactly.
    long pos = 0;
    image s;
    // The byte 0x77 behind the record gives an overlong skip something to run into: the position
    // would then be past file.size().
    EXPECT_EQ(on_bytes(file + Bytes{0x77}, [&](std::FILE* f) { return s.skip(f); }, &pos), 1);
    EXPECT_EQ(pos, long(file.size()));
    EXPECT_EQ(s.mode, IMG_EMPTY);
  }
}

TEST_F(ImgTest, CopyAndSetData) {
  image a;
  const Bytes raw = pattern(4, 2, 3);
  // Both refusals, planar storage and a zero width, have to leave the image empty, which the mode
  // check below confirms.
  EXPECT_EQ(a.set_data(raw.data(), 4, 2, IMG_PLANAR), 0);
  EXPECT_EQ(a.set_data(raw.data(), 0, 2, IMG_RAW), 0);
  EXPECT_EQ(a.mode, IMG_EMPTY);
  ASSERT_EQ(a.set_data(raw.data(), 4, 2, IMG_RAW), 1);
  a.extra = 3;
  a.header.set_name("A");
  image b;
  ASSERT_EQ(b.copy(a), 1);
  // The copy needs a block of its own: a is cleared further down and b must still hold the pixels.
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(data_of(b), raw);
  EXPECT_EQ(b.extra, 3);
  EXPECT_STREQ(b.header.name, "A");
  EXPECT_EQ(b.mode, IMG_RAW);
  a.clear();
  EXPECT_EQ(a.width, 4);   // clear keeps the size
  EXPECT_EQ(data_of(b), raw);
}

// ---------------------------------------------------------------- lists

TEST_F(ImgTest, ListsOfNoneAndOf255ImagesRoundTrip) {
  images empty;
  EXPECT_EQ(written([&](std::FILE* f) { return empty.write(f); }), list_head(0));

  images full(255);
  for (int16_t i = 0; i < 255; i++) {
    // Widths run from 1 to 9 and heights from 1 to 4, which gives the maxima 9 and 4 expected
    // after reading back.
    const uint16_t w = uint16_t(1 + i % 9), h = uint16_t(1 + i % 4);
    const Bytes raw = pattern(w, h, uint32_t(i));
    image* img = full.get(i);
    ASSERT_EQ(img->set_data(raw.data(), w, h, IMG_RAW), 1);
    // One image in three has extra 0, so both record types are mixed within one list and the
    // reader must tell them apart record by record.
    img->extra = uint16_t(i % 3);
  }
  const Bytes file = written([&](std::FILE* f) { return full.write(f); });
  ASSERT_EQ(Bytes(file.begin(), file.begin() + 6), list_head(255));
  // Read behind a file header, which names the list.
  FileHeader fh;
  fh.set_name("ICONS");
  uint8_t fh_bytes[FileHeader::kSize];
  fh.to_bytes(fh_bytes);
  for (bool with_header : {false, true}) {
    SCOPED_TRACE(with_header ? "with file header" : "plain");
    const Bytes in = (with_header ? Bytes(fh_bytes, fh_bytes + sizeof fh_bytes) : Bytes{}) + file;
    images back;
    long pos = 0;
    // Two stray bytes follow the list; the read must stop right before them, so that pos equals
    // the size of the list with its optional file header.
    ASSERT_EQ(on_bytes(in + Bytes{1, 2}, [&](std::FILE* f) { return back.read(f); }, &pos), 1);
    EXPECT_EQ(pos, long(in.size()));
    EXPECT_STREQ(back.header.name(), with_header ? "ICONS" : "");
    ASSERT_EQ(back.count(), 255);
    for (int16_t i = 0; i < 255; i++) {
      EXPECT_EQ(data_of(*back.get(i)), data_of(*full.get(i))) << i;
      EXPECT_EQ(back.get(i)->width, full.get(i)->width);
      EXPECT_EQ(back.get(i)->extra, full.get(i)->extra);
    }
    EXPECT_EQ(back.max_width(), 9);
    EXPECT_EQ(back.max_height(), 4);
    images skipped;
    EXPECT_EQ(on_bytes(in + Bytes{1, 2}, [&](std::FILE* f) { return skipped.skip(f); }, &pos), 1);
    EXPECT_EQ(pos, long(in.size()));
  }
  images none;
  ASSERT_EQ(on_bytes(list_head(0), [&](std::FILE* f) { return none.read(f); }), 1);
  EXPECT_EQ(none.count(), 0);
  // 256 images do not fit the count byte.
  full.add(1);
  std::FILE* f = pc::dos::fopen("C:\\BIG.QZI", "wb");
  expect_coded([&] { full.write(f); }, ERR_FORMAT, "imagelist");
  std::fclose(f);
  // The count is checked before the first byte goes out, so the refused write leaves an empty
  // file.
  EXPECT_TRUE(get("BIG.QZI").empty());
}

TEST_F(ImgTest, ListOperations) {
  images l(2);
  l.header.set_name("FIGUREN");
  EXPECT_EQ(l.add(0), 0);
  // add returns the index of the first new image, here the old count 2; adding none returns 0.
  EXPECT_EQ(l.add(3), 2);
  EXPECT_EQ(l.count(), 5);
  const Bytes raw = pattern(3, 3, 0);
  l.get(4)->set_data(raw.data(), 3, 3, IMG_RAW);
  l.remove(1);
  EXPECT_EQ(l.count(), 4);
  EXPECT_EQ(l.at(3)->width, 3);   // moved down
  // Four images are left, so 4 is the first index past the end. The message for get names the
  // list, the one for remove does not.
  expect_fatal([&] { l.get(4); }, "Accessing not existing image (4) in list (FIGUREN)");
  expect_fatal([&] { l.get(-1); }, "Accessing not existing image (-1) in list (FIGUREN)");
  expect_fatal([&] { l.remove(4); }, "Deleting not existing image (4) in list");
  for (int i = 0; i < 3; i++) l.remove(0);
  l.remove(0);   // the last one: the list forgets its name
  EXPECT_STREQ(l.header.name(), "");
  // Clearing a list that is already empty keeps its name, while clearing one with images drops it,
  // as f shows below.
  images e;
  e.header.set_name("LEER");
  e.clear();
  EXPECT_STREQ(e.header.name(), "LEER");
  images f(1);
  f.header.set_name("VOLL");
  f.clear();
  EXPECT_EQ(f.count(), 0);
  EXPECT_STREQ(f.header.name(), "");
}

TEST_F(ImgTest, LoadingByNumberAndByName) {
  const Bytes raw = pattern(5, 2, 4);
  const Bytes one = record("EINS", IMG_RECORD, 0, IMG_RAW, 5, 2, raw);
  // Entry 1 is a bare image record, entry 2 a full list, and entry 3 announces two images but
  // holds one, so its read runs out of data at the second.
  open_library({one, list_head(2) + one + one, list_head(2) + one});
  image img;
  ASSERT_EQ(img.load(1), 1);
  EXPECT_EQ(data_of(img), raw);
  images l;
  ASSERT_EQ(l.load(2), 1);
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(data_of(*l.get(1)), raw);
  put("ICONS.QZI", list_head(1) + one);
  images file;
  // The path comes without an extension; load_file finds ICONS.QZI.
  ASSERT_EQ(file.load_file("C:\\ICONS"), 1);
  EXPECT_EQ(file.count(), 1);
  // Below the severe exit level a failed read returns, and the loader by number adds its own error.
  vexil_lib.exit_level = 0;
  EXPECT_EQ(file.load_file("C:\\MISSING"), 0);
  expect_coded([&] { l.load(3); }, ERR_RESOURCE, "images::load (3)");
}

// ---------------------------------------------------------------- damaged files

TEST_F(ImgTest, DamagedFilesGiveTheCodedError) {
  const Bytes raw = pattern(4, 3, 2);
  Bytes bad_planar = planar_of(raw, 4, 3);
  // At width 4 each group has one column, so a count byte of 2 contradicts the width.
  bad_planar[0] = 2;
  Bytes bad_sprite = sprite_of(raw, 4, 3);
  bad_sprite[2] = 5;   // the first run passes the group's one column
  const struct {
    const char* what;
    Bytes file;
    int16_t cls;
    const char* message;
    // It is 1 for the three cases whose type, size, mode and dimensions agree and only the pixel
    // data is wrong. Missing pixel bytes do make skip return 0, as in the short pixels and huge
    // size cases.
    int32_t skip = 0;   // skip reads the fields, not the pixels
  } cases[] = {
      {"record type", list_head(1) + Bytes{19, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ERR_VERSION, "image"},
      {"list type", Bytes{81, 0}, ERR_VERSION, "imagelist"},
      {"no count", Bytes{IMG_LIST}, ERR_READWRITE, ""},
      {"no record", list_head(1), ERR_READWRITE, ""},
      {"short fields", list_head(1) + Bytes{IMG_RECORD, 12, 0, 0}, ERR_READWRITE, ""},
      {"short pixels", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_RAW, 4, 3, Bytes(11, 1), 12), ERR_READWRITE, ""},
      {"huge size", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_SPRITE, 4, 3, Bytes(8, 1), 0x7FFFFFFF),
       ERR_READWRITE, ""},
      {"raw size", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_RAW, 4, 3, Bytes(11, 1)), ERR_FORMAT, "image"},
      {"zero width", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_RAW, 0, 3, {}), ERR_FORMAT, "image"},
      {"storage mode", list_head(1) + record(nullptr, IMG_RECORD, 0, 7, 4, 3, Bytes(12, 1)), ERR_FORMAT, "image"},
      {"planar width", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_PLANAR, 1021, 1, Bytes(1025, 1)), ERR_FORMAT,
       "image"},
      {"group count", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_PLANAR, 4, 3, bad_planar), ERR_FORMAT, "image", 1},
      {"sprite runs", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_SPRITE, 4, 3, bad_sprite), ERR_FORMAT, "image", 1},
      {"sprite tail", list_head(1) + record(nullptr, IMG_RECORD, 0, IMG_SPRITE, 4, 3, sprite_of(raw, 4, 3) + Bytes{0}),
       ERR_FORMAT, "image", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    images l;
    expect_coded([&] { on_bytes(c.file, [&](std::FILE* f) { return l.read(f); }); }, c.cls, c.message);
    // Below the severe exit level the read returns 0 and the image stays empty.
    vexil_lib.exit_level = 0;
    images soft;
    EXPECT_EQ(on_bytes(c.file, [&](std::FILE* f) { return soft.read(f); }), 0);
    // A failure at the list type or the count comes before there are images, so the list may be
    // empty here.
    if (soft.count()) {
      EXPECT_EQ(soft.get(0)->mode, IMG_EMPTY);
    }
    images skipped;
    EXPECT_EQ(on_bytes(c.file, [&](std::FILE* f) { return skipped.skip(f); }), c.skip);
    // The next case starts with expect_coded at the severe level again, so the level must be put
    // back within the loop.
    vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  }
}

// ---------------------------------------------------------------- sprites and grabs

TEST_F(ImgTest, SpriteEncodingOfAGroupRow) {
  // Columns 0, 4, 8, 12, 16 of a 17-wide row form group 0: 0 0 7 9 0.
  Bytes row(17, 0);
  row[8] = 7;
  row[12] = 9;
  // The odd columns are those of groups 1 (1, 5, 9, 13) and 3 (3, 7, 11, 15); group 2 stays zero.
  for (int c : {1, 3, 5, 7, 9, 11, 13, 15}) row[size_t(c)] = 4;
  // The flag is the first pixel of the group's row, and 0 means that the row starts transparent.
  // Run lengths follow, alternating between transparent and opaque and adding up to the column
  // count; only opaque runs carry pixels. Group 0 reads as 2 transparent, 2 opaque with 7 and 9,
  // then 1 transparent, which makes 5.
  const Bytes want = {5, 0x00, 0x02, 0x02, 0x07, 0x09, 0x01,   // group 0: count, flag, runs
                      4, 0x04, 0x04, 4, 4, 4, 4,                // group 1: all opaque
                      4, 0x00, 0x04,                            // group 2: all transparent
                      4, 0x04, 0x04, 4, 4, 4, 4};
  EXPECT_EQ(sprite_of(row, 17, 1), want);
  EXPECT_TRUE(img_sprite_valid(want.data(), uint32_t(want.size()), 17, 1));
  // A width below 4: the empty group is its count byte alone.
  const Bytes narrow = sprite_of({3, 0}, 2, 1);
  EXPECT_EQ(narrow, Bytes({1, 3, 1, 3, 1, 0, 1, 0, 0}));
  EXPECT_TRUE(img_sprite_valid(narrow.data(), uint32_t(narrow.size()), 2, 1));
}

TEST_F(ImgTest, GrabsOnTheModeXScreenInEveryStorage) {
  gfx_test::mode_x(352);
  const Bytes raw = pattern(7, 5, 6);
  // Column 3 is no multiple of 4, so group 0 of the image lies in screen plane 3 and group 1 in
  // plane 0 of the next address. A grab that took image groups for screen planes would fail here.
  for (uint16_t y = 0; y < 5; y++)
    for (uint16_t x = 0; x < 7; x++) gfx_put_pixel(3 + x, 10 + y, raw[size_t(y) * 7 + x]);
  image img;
  ASSERT_EQ(img.get(3, 10, 7, 5, IMG_RAW), 1);
  EXPECT_EQ(data_of(img), raw);
  const uint8_t* block = img.data;
  ASSERT_EQ(img.get(3, 10, 7, 5, IMG_RAW), 1);
  EXPECT_EQ(img.data, block);   // the same grab keeps its block
  ASSERT_EQ(img.get(3, 10, 7, 5, IMG_PLANAR), 1);
  EXPECT_EQ(data_of(img), planar_of(raw, 7, 5));
  ASSERT_EQ(img.get(3, 10, 7, 5, IMG_SPRITE), 1);
  EXPECT_EQ(img.mode, IMG_SPRITE);
  EXPECT_EQ(data_of(img), sprite_of(raw, 7, 5));
  // Three columns leave group 3 empty. Each other group takes 1 count byte and 5 pixels, so the
  // counts sit at 0, 6, 12 and 18 and the size is 19.
  ASSERT_EQ(img.get(3, 10, 3, 5, IMG_PLANAR), 1);
  EXPECT_EQ(img.size, 3u * 5 + 4);
  EXPECT_EQ(img.data[0], 1);
  EXPECT_EQ(img.data[6], 1);
  EXPECT_EQ(img.data[12], 1);
  EXPECT_EQ(img.data[18], 0);
  // Beyond the screen's right edge, inside the virtual width: not refused.
  EXPECT_EQ(img.get(330, 0, 8, 2, IMG_RAW), 1);
}

TEST_F(ImgTest, GrabsThatAreRefusedLeaveTheImage) {
  screenbase s;
  ASSERT_EQ(s.generate(16, 8, SCREEN_LINEAR), 1);
  s.on();
  const Bytes raw = pattern(16, 8, 1);
  for (uint16_t y = 0; y < 8; y++)
    for (uint16_t x = 0; x < 16; x++) gfx_put_pixel(x, y, raw[size_t(y) * 16 + x]);
  image img;
  ASSERT_EQ(img.get(0, 0, 16, 8, IMG_RAW), 1);
  EXPECT_EQ(data_of(img), raw);
  ASSERT_EQ(img.get(4, 2, 4, 2, IMG_PLANAR), 1);   // planar from a linear surface
  const Bytes before = data_of(img);
  // In order: wider than the 16 columns, taller than the 8 rows, zero width, sprite storage from a
  // linear surface, and a storage mode of 4.
  const uint16_t refused[][5] = {
      {0, 0, 17, 1, IMG_RAW}, {0, 0, 1, 9, IMG_RAW}, {0, 0, 0, 1, IMG_RAW}, {0, 0, 4, 4, IMG_SPRITE}, {0, 0, 4, 4, 4}};
  for (const auto& g : refused)
    EXPECT_EQ(img.get(g[0], g[1], g[2], g[3], uint8_t(g[4])), 0) << g[2] << "x" << g[3] << " mode " << g[4];
  // The image must still be the 4 x 2 planar grab taken before the refusals, in mode as well as in
  // data.
  EXPECT_EQ(img.mode, IMG_PLANAR);
  EXPECT_EQ(data_of(img), before);
  // The surface is switched off before the mode change, so that the last two grabs are about the
  // banked screen. That screen refuses planar storage, which the linear surface allowed, but still
  // gives a raw block.
  s.off();
  gfx_test::mode_banked(64, false);
  EXPECT_EQ(img.get(0, 0, 4, 4, IMG_PLANAR), 0);
  ASSERT_EQ(img.get(0, 0, 4, 4, IMG_RAW), 1);
}

}  // namespace
