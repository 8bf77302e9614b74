// Menu files: the fixtures in the writers' form read and written again byte for byte, the older
// record versions and list forms from hand-made bytes, the header file against its golden text,
// damaged files, and the operations that reach items by id.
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
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "ui_fixture.h"

namespace {

using ui_test::Exited;
using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::data_path;
using zemo_test::read_bytes;
using zemo_test::stream_of;

// Little-endian bytes laid out by hand.
struct B {
  Bytes b;
  B& u8(int v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  B& s16(int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  B& s32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  B& name(const char* n, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < std::strlen(n) ? uint8_t(n[i]) : 0);
    return *this;
  }
  B& bytes(const Bytes& o) {
    b.insert(b.end(), o.begin(), o.end());
    return *this;
  }
  // The base record: 21 bytes without the click sound.
  B& base(int id, int type, int x, int y, int w, int h, const char* n, int sound, bool with_sound) {
    s16(id).u8(type).u8(0).s16(x).s16(y).s16(w).s16(h).name(n, 9);
    if (with_sound) u8(sound);
    return *this;
  }
  B& object_header(const char* n, uint32_t length) { return s16(0xF1EF).s32(length).name(n, 10); }
  B& file_header(const char* n) {
    s16(0xF1E7).s32(0);
    Bytes text(70, 0);
    std::memcpy(text.data() + 11, n, std::strlen(n));
    return bytes(text);
  }
  // The 24-byte menu header.
  B& menu_head(int x, int y, int w, int h, int outer_x, int outer_y, int outer_w, int outer_h) {
    return s16(x).s16(y).s16(w).s16(h).s16(1).s16(0).s16(outer_x).s16(outer_y).s16(outer_w).s16(outer_h).s16(50).s16(
        12);
  }
};

// One menu record: version, kinds, counts, header; items appended by the caller.
B record(int version, int kinds, std::vector<int> counts) {
  B r;
  r.object_header("OLD", 0).u8(version).u8(kinds);
  for (int c : counts) r.s16(c);
  r.menu_head(11, 11, 100, 60, 10, 10, 102, 62);
  return r;
}

class MenuFileTest : public ui_test::UiTest {
 protected:
  menumiscs misc;
  font f0, f1;

  void SetUp() override {
    UiTest::SetUp();
    ui_test::make_test_font(f0);
    ui_test::make_test_font(f1, 5, 7);
  }

  void read_misc() {
    std::FILE* s = stream_of(read_bytes(data_path("FIXMISC.QZS")));
    std::FILE* t = stream_of(read_bytes(data_path("FIXMISC.QZT")));
    ASSERT_EQ(misc.read(s, t), 1);
    std::fclose(s);
    std::fclose(t);
  }
  void read_list(menus& list, const Bytes& b, menumiscs* m) {
    std::FILE* f = stream_of(b);
    list.load_stream(f, &f0, &f1, nullptr, m);
    std::fclose(f);
  }
};

// ---------------------------------------------------------------- writers' form

TEST_F(MenuFileTest, FixturesReadAndWriteBackByteForByte) {
  read_misc();
  {
    std::FILE* s = std::tmpfile();
    std::FILE* t = std::tmpfile();
    ASSERT_EQ(misc.write(s, t), 1);
    EXPECT_EQ(contents(s), read_bytes(data_path("FIXMISC.QZS")));
    EXPECT_EQ(contents(t), read_bytes(data_path("FIXMISC.QZT")));
    std::fclose(s);
    std::fclose(t);
  }
  menus list;
  read_list(list, read_bytes(data_path("FIXMENU.QZM")), &misc);
  ASSERT_EQ(list.count(), 2);
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(list.save(f), 1);
  EXPECT_EQ(contents(f), read_bytes(data_path("FIXMENU.QZM")));
  std::fclose(f);

  // One record alone, and a list built in memory: written, read, written again.
  menu& small = *list.get(1);
  f = std::tmpfile();
  ASSERT_EQ(small.write(f), 1);
  const Bytes once = contents(f);
  std::rewind(f);
  menu again;
  menu_loader_set(&f0, &f1, nullptr, &misc, nullptr, nullptr, nullptr);
  ASSERT_EQ(again.read(f), 1);
  std::fclose(f);
  f = std::tmpfile();
  ASSERT_EQ(again.write(f), 1);
  EXPECT_EQ(contents(f), once);
  std::fclose(f);
  // The record's ObjectHeader counts the bytes behind it.
  EXPECT_EQ(get_le32(once.data() + 2), once.size() - 16);
}

TEST_F(MenuFileTest, ReadingResolvesFontsStylesTextsAndImages) {
  read_misc();
  menus list;
  read_list(list, read_bytes(data_path("FIXMENU.QZM")), &misc);
  ASSERT_EQ(list.count(), 2);
  menu& m = *list.get(0);
  EXPECT_STREQ(m.name(), "MAIN");
  EXPECT_EQ(m.style, &misc.styles[1]);
  EXPECT_EQ(m.x, 21);
  EXPECT_EQ(m.outer_w, 206);
  EXPECT_EQ(m.editor_word_a, 50);
  ASSERT_EQ(m.inputs.size(), 1u);
  EXPECT_EQ(m.inputs[0]->fnt, &f0);
  EXPECT_EQ(m.inputs[0]->style, &misc.styles[0]);
  EXPECT_EQ(m.inputs[0]->reserved, 3);
  ASSERT_EQ(m.boxtexts.size(), 2u);
  EXPECT_STREQ(m.boxtexts[0]->text, "OK");
  EXPECT_EQ(m.boxtexts[0]->sound, 4);
  EXPECT_EQ(m.boxtexts[1]->fnt, &f1);
  EXPECT_EQ(m.boxtexts[1]->style, &misc.styles[2]);
  EXPECT_STREQ(m.boxtexts[1]->text, "Ein|Aus");
  // The outer size counts the style's frame.
  EXPECT_EQ(m.boxtexts[1]->outer_w, 50 + 4);
  const boxtextlistmitem& bl = *m.boxtextlists[0];
  EXPECT_EQ(bl.count, 3);
  EXPECT_STREQ(bl.entries[0], "OK");
  EXPECT_STREQ(bl.entries[2], "B\x81ro");
  EXPECT_STREQ(bl.text, "OK");
  EXPECT_EQ(m.boximages[0]->img, misc.images_a.get(0));
  EXPECT_EQ(m.textlists[0]->arrows, &misc.images_b);
  EXPECT_EQ(m.textlists[0]->single_press, 0);
  EXPECT_EQ(m.imagelists[0]->entries, &misc.images_b);
  ASSERT_EQ(m.animations.size(), 1u);
  const auto& a = static_cast<const animitem_base&>(*m.animations[0]);
  EXPECT_STREQ(a.film, "FLAME");
  EXPECT_EQ(a.start_delay, 10);
  EXPECT_EQ(a.unused, 9);
  EXPECT_EQ(menu_editor_block[0], 1);
  EXPECT_EQ(menu_editor_block[1129], 1);
  EXPECT_EQ(misc.images_a.get(1)->mode, IMG_PLANAR);
  EXPECT_EQ(misc.styles[1].frame_w, 3);
}

TEST_F(MenuFileTest, FilesLoadByNameAndFromTheMainLibrary) {
  for (const char* n : {"FIXMENU.QZM", "FIXMISC.QZS", "FIXMISC.QZT"})
    std::filesystem::copy_file(data_path(n), root / n);
  ASSERT_EQ(misc.load_file("C:\\FIXMISC"), 1);
  menu m;
  // At the severe level a file that does not open is the open's coded error; below it 0.
  EXPECT_TRUE(ends_with([&] { m.load_file("C:\\NOSUCH", &f0, &f1, nullptr, &misc); }, "NOSUCH.QZM"));
  vexil_lib.exit_level = 0;
  EXPECT_EQ(m.load_file("C:\\NOSUCH", &f0, &f1, nullptr, &misc), 0);
  // A list file read as one record gives its first menu: the record reader skips the list's version
  // marker as an extension block of 1133 bytes, which are the list's head and editor block.
  EXPECT_EQ(m.load_file("C:\\FIXMENU", &f0, &f1, nullptr, &misc), 1);
  EXPECT_STREQ(m.name(), "MAIN");
  EXPECT_EQ(m.boxtexts.size(), 2u);

  // The main library with the list, the miscellany and a damaged list.
  const Bytes qzm = read_bytes(data_path("FIXMENU.QZM")), qzs = read_bytes(data_path("FIXMISC.QZS")),
              qzt = read_bytes(data_path("FIXMISC.QZT"));
  struct entry {
    const char* name;
    int16_t id;
    const Bytes* data;
  };
  const Bytes bad(qzm.begin(), qzm.begin() + 100);
  // A record that counts a box text its entry does not hold (the next entry's bytes follow it).
  const Bytes short_record = record('*', 7, {0, 1, 0, 0, 0, 0, 0}).b;
  const entry entries[] = {{"SHORT.QZM", 5, &short_record}, {"FIXMENU.QZM", 1, &qzm}, {"FIXMISC.QZS", 2, &qzs},
                           {"FIXMISC.QZT", 3, &qzt},        {"BAD.QZM", 4, &bad}};
  B lib;
  std::vector<uint32_t> at;
  for (const entry& e : entries) {
    at.push_back(uint32_t(lib.b.size()));
    lib.bytes(*e.data);
  }
  const uint32_t dir = uint32_t(lib.b.size());
  lib.name("QZR1.0", 6).s16(0).s16(5);
  for (size_t i = 0; i < 5; ++i)
    lib.name(entries[i].name, 14).s16(entries[i].id).s32(at[i]).s32(uint32_t(entries[i].data->size())).s32(0).u8(0).u8(
        0).name("", 18);
  lib.s32(dir);
  {
    std::ofstream out(root / "LIB.QZR", std::ios::binary);
    out.write(reinterpret_cast<const char*>(lib.b.data()), std::streamsize(lib.b.size()));
  }
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  ASSERT_EQ(main_resource.open("C:\\LIB"), 1);
  menumiscs from_lib;
  from_lib.load(2, 3);
  EXPECT_EQ(from_lib.texts.count(), misc.texts.count());
  menus list;
  EXPECT_EQ(list.load(1, &f0, &f1, nullptr, &from_lib), 2);
  EXPECT_STREQ(list.get(1)->name(), "SMALL");
  EXPECT_TRUE(ends_with([&] { m.load(5, &f0, &f1, nullptr, &from_lib); }, "WRONG FILE FORMAT.)\r\nmenu"));
  // At exit level 1 the short read itself is the coded error; below it the loader's.
  EXPECT_TRUE(ends_with([&] { list.load(4, &f0, &f1, nullptr, &from_lib); }, "DISK READ/WRITE ERROR."));
  vexil_lib.exit_level = 0;
  EXPECT_TRUE(ends_with([&] { list.load(4, &f0, &f1, nullptr, &from_lib); }, "RESOURCE FILE ERROR)\r\nmenus::load (4)"));
  EXPECT_TRUE(ends_with([&] { from_lib.load(4, 3); }, "menumiscs::load (4, 3)"));
  EXPECT_TRUE(ends_with([&] { m.load(4, &f0, &f1, nullptr, &from_lib); }, "menu::load (4)"));
  main_resource.close();
}

// ---------------------------------------------------------------- older forms

TEST_F(MenuFileTest, OlderRecordVersionsReadTheirBaseAndTextListSizes) {
  for (const int version : {'(', ')'}) {
    SCOPED_TRACE(char(version));
    const bool sound = version == ')';
    B r = record(version, 7, {0, 1, 0, 0, 1, 1, 0});
    // A box text, a text list with its 9-byte suffix, an image list whose suffix repeats other bytes.
    r.s16(0).s16(0).s16(1).base(2, 0, 1, 1, 20, 10, "BT", 9, sound).s16(1).s16(2).u8(255).u8(-2);
    r.s16(0).s16(0).s16(1).u8(250).base(3, 2, 1, 20, 40, 30, "TL", 8, sound);
    r.s16(2).s16(3).s16(10).s16(4).u8(-1);
    r.s16(1).s16(6).s16(3).s16(0).s16(12).s16(2).base(4, 2, 50, 5, 20, 50, "IL", 7, sound).u8(9).u8(9).u8(9);
    menu m;
    std::FILE* f = stream_of(r.b);
    ASSERT_EQ(m.read(f), 1);
    EXPECT_EQ(std::fgetc(f), EOF);   // every byte used, no more
    std::fclose(f);
    EXPECT_STREQ(m.name(), "OLD");
    EXPECT_EQ(m.boxtexts[0]->sound, sound ? 9 : 0);
    EXPECT_EQ(m.boxtexts[0]->margin, 1);
    EXPECT_EQ(m.boxtexts[0]->alignment, -2);
    const textlistmitem& tl = *m.textlists[0];
    EXPECT_EQ(tl.sound, sound ? 8 : 0);
    EXPECT_EQ(tl.bar.colour, 250);
    EXPECT_EQ(tl.row_height, 10);
    EXPECT_EQ(tl.rows, 4);
    EXPECT_EQ(tl.alignment, -1);
    EXPECT_EQ(tl.colour, 253);   // the constructor's colours
    EXPECT_EQ(tl.highlight, 244);
    const imagelistmitem& il = *m.imagelists[0];
    EXPECT_EQ(il.orientation, 1);   // the prefix as first read
    EXPECT_EQ(il.arrow_gap, 6);
    EXPECT_EQ(il.slots, 3);
    EXPECT_EQ(il.cell, 12);
  }
}

TEST_F(MenuFileTest, SixKindsHaveNoAnimationCountAndEnvelopesAreSkipped) {
  // A FileHeader and an 'X' pair in front, no ObjectHeader, six kinds.
  B r;
  r.file_header("ENVELOPE").u8('X').u8(7).u8('*').u8(6);
  for (int c : {0, 1, 0, 0, 0, 0}) r.s16(c);
  r.menu_head(0, 0, 50, 20, 0, 0, 50, 20);
  r.s16(0).s16(0).s16(0).base(5, 0, 1, 1, 20, 10, "B", 3, true).s16(0).s16(0).u8(1).u8(-1);
  menu m;
  std::FILE* f = stream_of(r.b);
  ASSERT_EQ(m.read(f), 1);
  std::fclose(f);
  EXPECT_STREQ(m.name(), "");
  EXPECT_EQ(m.animations.size(), 0u);
  ASSERT_EQ(m.boxtexts.size(), 1u);
  EXPECT_EQ(m.boxtexts[0]->id, 5);
  EXPECT_EQ(m.w, 50);
}

TEST_F(MenuFileTest, ListsWithoutEditorBlockOrWithOlderBlocks) {
  // Without editor block: the byte after the count is the first record's ObjectHeader or its 'X'.
  const B one = record('*', 7, {0, 0, 0, 0, 0, 0, 0});
  B bare;
  bare.file_header("LISTNAME").u8('X').u8(2).bytes(one.b).u8('X').u8(0).bytes(one.b);
  menus list;
  menu_editor_block[5] = 77;
  read_list(list, bare.b, nullptr);
  ASSERT_EQ(list.count(), 2);
  EXPECT_STREQ(list.header.name(), "LISTNAME");
  EXPECT_EQ(menu_editor_block[5], 0);   // cleared before each read
  EXPECT_STREQ(list.get(1)->name(), "OLD");

  // Types 136..138: each piece lands at the start of its piece of type 139.
  const size_t old[] = {3, 384, 27, 27, 128, 9, 1, 128, 9};
  const size_t at139[] = {0, 6, 774, 828, 855, 983, 992, 993, 1121};
  const int pieces[] = {4, 6, 9};
  for (int type = 136; type <= 138; ++type) {
    SCOPED_TRACE(type);
    B l;
    l.s16(0xF1DF).s16(1133).u8('X').u8(1).u8(type);
    for (int p = 0; p < pieces[type - 136]; ++p) l.bytes(Bytes(old[p], uint8_t(p + 1)));
    l.bytes(one.b);
    read_list(list, l.b, nullptr);
    ASSERT_EQ(list.count(), 1);
    for (int p = 0; p < 9; ++p) {
      const uint8_t want = p < pieces[type - 136] ? uint8_t(p + 1) : 0;
      EXPECT_EQ(menu_editor_block[at139[p]], want) << p;
      EXPECT_EQ(menu_editor_block[at139[p] + old[p] - 1], want) << p;
      if (p < 3) {
        EXPECT_EQ(menu_editor_block[at139[p] + old[p]], 0) << p;   // the rest of a doubled piece
      }
    }
    // Written back as type 139.
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(list.save(f), 1);
    const Bytes w = contents(f);
    std::fclose(f);
    EXPECT_EQ(w[6], MENU_EDITOR_TYPE);
    EXPECT_EQ(0, std::memcmp(w.data() + 7, menu_editor_block, MENU_EDITOR_BLOCK));
  }
}

// ---------------------------------------------------------------- header files and editor checks

TEST_F(MenuFileTest, HeaderFileMatchesItsGoldenText) {
  menus list;
  read_list(list, read_bytes(data_path("FIXMENU.QZM")), nullptr);
  ASSERT_EQ(list.write_header("C:\\fixmenu"), 1);
  EXPECT_EQ(read_bytes((root / "FIXMENU.h").string()), read_bytes(data_path("FIXMENU.h")));
  // One menu's lines alone.
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(list.get(1)->write_defines(f), 1);
  const Bytes d = contents(f);
  std::fclose(f);
  EXPECT_EQ(std::string(d.begin(), d.end()), "#define   m_SMALL_YES        (short) 10  //b\r\n");
  EXPECT_EQ(list.write_header("C:\\NODIR\\X"), 0);
}

TEST_F(MenuFileTest, EditorChecks) {
  menus list;
  read_list(list, read_bytes(data_path("FIXMENU.QZM")), nullptr);
  EXPECT_EQ(list.next_free_id(), 9);
  EXPECT_EQ(list.find_unnamed_item(), 1);   // SMALL's item 11
  EXPECT_EQ(list.get(0)->all_items_named(), 1);
  EXPECT_EQ(list.get(0)->name_free("OK"), 0);
  EXPECT_EQ(list.get(0)->name_free("CANCEL"), 1);
  EXPECT_EQ(list.find_bad_name(), -1);
  list.get(1)->set_name("MAIN");
  EXPECT_EQ(list.find_bad_name(), 1);
  list.get(0)->set_name("");
  EXPECT_EQ(list.find_bad_name(), 0);
}

// ---------------------------------------------------------------- damaged files

TEST_F(MenuFileTest, EveryCutOfTheFixturesFailsCleanly) {
  read_misc();
  vexil_lib.exit_level = 0;
  const Bytes qzm = read_bytes(data_path("FIXMENU.QZM")), qzs = read_bytes(data_path("FIXMISC.QZS"));
  for (size_t n = 0; n < qzm.size(); ++n) {
    menus list;
    std::FILE* f = stream_of(Bytes(qzm.begin(), qzm.begin() + long(n)));
    bool ended = false;
    try {
      list.load_stream(f, &f0, &f1, nullptr, &misc);
    } catch (const Exited&) {
      ended = true;   // only an index of a record cut short may do this
    }
    std::fclose(f);
    EXPECT_FALSE(ended) << n;
  }
  const Bytes qzt = read_bytes(data_path("FIXMISC.QZT"));
  for (size_t n = 0; n < qzs.size(); ++n) {
    menumiscs m;
    std::FILE* s = stream_of(Bytes(qzs.begin(), qzs.begin() + long(n)));
    std::FILE* t = stream_of(qzt);
    EXPECT_EQ(m.read(s, t), 0) << n;
    std::fclose(s);
    std::fclose(t);
  }
}

struct damage_case {
  const char* what;
  size_t offset;    // into the record of the test, after the ObjectHeader
  Bytes bytes;      // written there
  const char* error;   // in the coded error's text
};

TEST_F(MenuFileTest, DamagedRecordsGetTheCodedError) {
  // A record of one box text: version 0, kinds 1, counts from 2, header from 16, the item from 40.
  B r = record('*', 7, {0, 1, 0, 0, 0, 0, 0});
  r.s16(0).s16(0).s16(1).base(2, 0, 1, 1, 20, 10, "BT", 0, true).s16(0).s16(0).u8(255).u8(-2);
  const damage_case cases[] = {
      {"a version byte that is none", 0, {'Q'}, "WRONG VERSION.)\r\nmenu"},
      {"more box texts than the file holds", 4, {0xFF, 0x7F}, "WRONG FILE FORMAT.)\r\nmenu"},
      {"a negative count", 2, {0xFE, 0xFF}, "WRONG FILE FORMAT.)\r\nmenu"},
      {"a count of animation items past the end", 14, {0x10, 0x00}, "WRONG FILE FORMAT.)\r\nmenu"},
      // The screen is 320 x 200: a menu it cannot hold is the placement's fatal error.
      {"a menu as wide as the screen", 20, {0x40, 0x01}, "Menu too big!"},
      {"a menu as high as the screen", 22, {0xC8, 0x00}, "Menu too big!"},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = r.b;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + 16 + long(c.offset));
    menu m;
    std::FILE* f = stream_of(b);
    EXPECT_TRUE(ends_with([&] { m.read(f); }, c.error));
    std::fclose(f);
  }
  // Below the severe level the readers answer 0 instead.
  vexil_lib.exit_level = 0;
  for (const damage_case& c : cases) {
    Bytes b = r.b;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + 16 + long(c.offset));
    menu m;
    std::FILE* f = stream_of(b);
    EXPECT_EQ(m.read(f), 0) << c.what;
    std::fclose(f);
  }
  // A list without its 'X', a miscellany without its 'H'.
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  menus list;
  B nox;
  nox.s16(0xF1DF).s16(1133).u8('Y').u8(0);
  std::FILE* f = stream_of(nox.b);
  EXPECT_TRUE(ends_with([&] { list.read(f); }, "WRONG VERSION."));
  std::fclose(f);
  menumiscs m;
  std::FILE* s = stream_of({'G'});
  std::FILE* t = stream_of({});
  EXPECT_TRUE(ends_with([&] { m.read(s, t); }, "WRONG VERSION.)\r\nmenumiscs"));
  std::fclose(s);
  std::fclose(t);
}

TEST_F(MenuFileTest, ABoxImageOutsideListAFailsBelowTheSevereLevel) {
  // FIXMENU's box image takes image 0 of list A: a miscellany without images has none.
  menumiscs bare;
  const Bytes qzm = read_bytes(data_path("FIXMENU.QZM"));
  vexil_lib.exit_level = 0;
  std::FILE* f = stream_of(qzm);
  menus list;
  EXPECT_EQ(list.load_stream(f, &f0, &f1, nullptr, &bare), 0);
  std::fclose(f);
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  EXPECT_TRUE(ends_with([&] { read_list(list, qzm, &bare); }, "Accessing not existing image (0) in list"));
}

// ---------------------------------------------------------------- items by id

class MenuItemsTest : public MenuFileTest {
 protected:
  menus list;
  menu* m = nullptr;

  void SetUp() override {
    MenuFileTest::SetUp();
    read_misc();
    read_list(list, read_bytes(data_path("FIXMENU.QZM")), &misc);
    m = list.get(0);
  }
};

TEST_F(MenuItemsTest, WrongKindsEndTheProgramWithTheirMessages) {
  const char* const texts[] = {"a"};
  const struct {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"Trying to assign inputbuffer to a non input item (2)", [&] { m->assign_inputbuffer(2, nullptr, 4); }},
      {"Trying to assign store text to a non text item (4)", [&] { m->store_text(4, "%d", 1); }},
      {"Trying to assign text to a non text item (6)", [&] { m->assign_text(6, "x"); }},
      {"Trying to assign textlist to a non list (7)", [&] { m->assign_textlist(7, texts, 1, nullptr, -1, nullptr); }},
      {"Trying to assign function to a non list (2)", [&] { m->assign_function(2, nullptr); }},
      {"Trying to assign image to a non image (2)", [&] { m->assign_image(2, nullptr, 0, 0); }},
      {"Trying to assign imagelist to a non list (6)", [&] { m->assign_imagelist(6, nullptr, nullptr); }},
      {"Trying to assign selectcted to a non list (1)", [&] { m->assign_selected(1, 1); }},
      {"Trying to assign a non list in get_visible_listitem (5)", [&] { get_visible_listitem(*m, 5, 0); }},
      {"Trying to set color to a non text button", [&] { m->set_color(5, 1); }},
      {"Trying to set col to a non text button", [&] { m->set_col(7, 1); }},
      {"Trying to set loc to a non loc button", [&] { m->set_loc(1, -1); }},
      {"Referencing illegal id (99) in menu MAIN", [&] { m->assign_text(99, "x"); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(ends_with(c.call, std::string("ERROR: ") + c.message + "\r\n"));
}

TEST_F(MenuItemsTest, TextsSelectionsAndFields) {
  // store_text keeps a copy, grows it for a longer text; assign_text frees it.
  m->store_text(2, "%s-%d", "ab", 7);
  boxtextmitem& b = *m->boxtexts[0];
  EXPECT_STREQ(b.text, "ab-7");
  EXPECT_EQ(b.own_size, 5);
  m->store_text(2, "%s", std::string(300, 'z').c_str());   // cut to the 255 characters of the work buffer
  EXPECT_EQ(std::strlen(b.text), 255u);
  EXPECT_EQ(b.own_size, 256);
  const char* mine = "mine";
  m->assign_text(2, mine);
  EXPECT_EQ(b.text, mine);
  EXPECT_EQ(b.own_size, 0);

  // set_col and set_color write the same field.
  m->set_col(2, 17);
  EXPECT_EQ(b.colour, 17);
  m->set_color(2, 18);
  EXPECT_EQ(b.colour, 18);
  m->set_color(6, 19);
  EXPECT_EQ(m->textlists[0]->colour, 19);
  m->set_loc(7, 0);
  EXPECT_EQ(m->imagelists[0]->orientation, 0);
  m->set_loc(4, -3);
  EXPECT_EQ(m->boxtextlists[0]->alignment, -3);

  // Only toggles take a selection among box texts.
  m->assign_selected(2, 1);
  EXPECT_EQ(b.state, 0);
  m->assign_selected(3, 0);
  EXPECT_EQ(m->boxtexts[1]->state, 0);
  m->assign_selected(4, 2);
  EXPECT_EQ(m->boxtextlists[0]->current, 2);
  EXPECT_STREQ(m->boxtextlists[0]->text, "B\x81ro");

  const char* const rows[] = {"a", "b", "c", "d", "e", "f", "g"};
  m->assign_textlist(6, rows, 7, nullptr, -1, nullptr);
  m->assign_selected(6, 6);
  EXPECT_EQ(m->get_selected(6), 6);
  EXPECT_EQ(get_visible_listitem(*m, 6, 3), 1);
  m->assign_selected(7, 1);
  EXPECT_EQ(get_visible_listitem(*m, 7, 0), m->imagelists[0]->first);

  // Positions count the display origin and the menu's inner corner.
  draw_state.origin_y = 200;
  EXPECT_EQ(m->get_item_x(5), 21 + 10);
  EXPECT_EQ(m->get_item_y(5), 200 + 21 + 50);
  m->set_item_size(5, 30, 31);
  EXPECT_EQ(m->get_item_width(5), 30);
  EXPECT_EQ(m->get_item_height(5), 31);
  EXPECT_EQ(m->boximages[0]->outer_w, 12 + 2);   // the outer size is not recomputed

  // set_pressed reaches push buttons and toggles only; set_active any kind.
  m->set_pressed(3, 1);
  EXPECT_EQ(m->boxtexts[1]->state, 1);
  m->set_pressed(6, 1);
  EXPECT_EQ(m->textlists[0]->state, 0);
  m->set_active(8, 0);
  EXPECT_EQ(m->animations[0]->active, 0);
  m->set_text_colour_all(9);
  EXPECT_EQ(m->inputs[0]->colour, 9);
  EXPECT_EQ(m->textlists[0]->colour, 9);
}

TEST_F(MenuItemsTest, BackgroundsFollowTheTypeThreeRule) {
  screenbase item_sb, menu_sb;
  m->set_background(&item_sb, &menu_sb);
  EXPECT_EQ(m->background, &menu_sb);
  EXPECT_EQ(m->inputs[0]->background, &menu_sb);   // type 3
  EXPECT_EQ(m->boxtexts[0]->background, &item_sb);
  EXPECT_EQ(m->animations[0]->background, &menu_sb);
  EXPECT_EQ(m->textlists[0]->background, &item_sb);
  m->set_item_background(2, nullptr);
  EXPECT_EQ(m->boxtexts[0]->background, nullptr);

  image item_img, menu_img, planar;
  const std::vector<uint8_t> px(size_t(206) * 126, 1);
  ASSERT_EQ(menu_img.set_data(px.data(), 206, 126, IMG_RAW), 1);
  m->set_background_image(&item_img, &menu_img);
  EXPECT_EQ(m->background_image, &menu_img);
  EXPECT_EQ(m->inputs[0]->background_image, &menu_img);
  EXPECT_EQ(m->boxtexts[0]->background_image, &item_img);

  image small;
  ASSERT_EQ(small.set_data(px.data(), 200, 120, IMG_RAW), 1);
  EXPECT_TRUE(ends_with([&] { m->set_background_image(&item_img, &small); }, "Image extensions must be as big as menu"));
  planar.width = 206, planar.height = 126, planar.mode = IMG_PLANAR;
  EXPECT_TRUE(ends_with([&] { m->set_background_image(&item_img, &planar); }, "Image must be CONTIN to assign to menu"));
  planar.mode = IMG_EMPTY;

  m->set_colors(1, 2, 3);
  EXPECT_EQ(misc.styles[1].light, 1);   // the menu's style
  EXPECT_EQ(misc.styles[0].face, 2);    // the items' styles
  EXPECT_EQ(misc.styles[2].shadow, 3);
}

}  // namespace
