// Text resources: text, strings, array.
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
#include "engine/core/qztext.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(char(v >> (8 * i)));
}
void put16(std::string& out, uint16_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}

// A text file built from the layout: optional FileHeader, version, size, count, the offsets of
// version 98, the lines (raised by the shift in 97 and 98).
std::string qzt(int version, const Lines& lines, const char* header_name = nullptr) {
  std::string out;
  if (header_name) {
    FileHeader h;
    h.set_name(header_name);
    uint8_t raw[FileHeader::kSize];
    h.to_bytes(raw);
    out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  out.push_back(char(version));
  std::string body;
  std::vector<uint32_t> starts;
  for (const std::string& l : lines) {
    starts.push_back(uint32_t(body.size()));
    for (char c : l) body.push_back(version == 96 ? c : char(uint8_t(c) + TEXT_SHIFT));
    body.push_back('\n');
  }
  put32(out, uint32_t(body.size()));
  put16(out, uint16_t(lines.size()));
  if (version == 98) {
    const size_t n = lines.size();
    for (size_t i = 0; i < n; i++) put32(out, uint32_t(4 * (n - 1 - i)) + starts[i]);
  }
  return out + body;
}

// Lines with the bytes that matter: empty lines, umlauts, 0xF6 (stored as 0 when shifted), 0xFF,
// a byte that lowers to a line feed in memory, a 0xFE cut.
const Lines kLines = {"B\x81ro", "", "Gr\xF6\xFF\xE1", "Preis\xFE intern", "", "last"};
const Lines kVisible = {"B\x81ro", "", "Gr\xF6\xFF\xE1", "Preis", "", "last"};

class TextTest : public zemo_test::MachineTest {
 protected:
  TextTest() : MachineTest("etext") {}

  void TearDown() override {
    main_resource.close();
    MachineTest::TearDown();
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return zemo_test::read_text(root / name); }

  // The main library TEXTS.QZR built from the layout, one entry per text, ids as given.
  void open_library(const std::vector<std::pair<int16_t, std::string>>& texts) {
    std::string data, dir;
    for (size_t i = 0; i < texts.size(); i++) {
      qzres_entry e;
      const std::string name = std::string("T") + std::to_string(i) + ".QZT";
      std::memcpy(e.name, name.c_str(), name.size() + 1);
      e.id = texts[i].first;
      e.offset = int32_t(data.size());
      e.size = int32_t(texts[i].second.size());
      uint8_t raw[qzres_entry::kSize];
      e.to_bytes(raw);
      dir.append(reinterpret_cast<const char*>(raw), sizeof raw);
      data += texts[i].second;
    }
    std::string lib = data + "QZR1.0";
    put16(lib, 0);
    put16(lib, uint16_t(texts.size()));
    lib += dir;
    put32(lib, uint32_t(data.size()));
    write("TEXTS.QZR", lib);
    ASSERT_EQ(main_resource.open("C:\\TEXTS"), 1);
  }

  static Lines lines_of(const text& t) {
    Lines out;
    for (int16_t i = 1; i <= t.count(); i++) out.push_back(t.get(i));
    return out;
  }
  static Lines lines_of(const strings& s) {
    Lines out;
    for (int16_t i = 1; i <= s.count(); i++) out.push_back(s.get(i)->get() ? s.get(i)->get() : "");
    return out;
  }
};

// ---------------------------------------------------------------- reading

TEST_F(TextTest, AllVersionsReadAlikeWithAndWithoutFileHeader) {
  for (int version : {96, 97, 98}) {
    for (const char* header : {static_cast<const char*>(nullptr), "BUERO"}) {
      SCOPED_TRACE(std::to_string(version) + (header ? " with header" : ""));
      write("LINES.QZT", qzt(version, kLines, header));
      text t;
      EXPECT_EQ(t.load_file("C:\\LINES"), 6);
      EXPECT_EQ(lines_of(t), kVisible);   // text drops 0xFE and what follows
      EXPECT_STREQ(t.header().name(), header ? header : "");
      strings s;
      EXPECT_EQ(s.load_file("C:\\LINES"), 1);
      EXPECT_EQ(lines_of(s), kLines);     // strings keep the line whole
      EXPECT_EQ(s.get(2)->get(), nullptr);
      EXPECT_EQ(s.get(2)->length(), 0);
      EXPECT_EQ(s.get(3)->length(), 5);
    }
  }
}

TEST_F(TextTest, LoadByIdReplacesTheLinesAndAcceptsAnEmptyText) {
  open_library({{5, qzt(98, kLines)}, {6, qzt(96, {"eins", "zwei"}, "ZAHLEN")}, {7, qzt(97, {})}});
  text t;
  t.load(5);
  EXPECT_EQ(lines_of(t), kVisible);
  t.load(6);
  EXPECT_EQ(lines_of(t), (Lines{"eins", "zwei"}));
  EXPECT_STREQ(t.header().name(), "ZAHLEN");
  t.load(7);   // no lines is a text, not a failure
  EXPECT_EQ(t.count(), 0);
  strings s;
  s.load(6);
  s.load(5);   // a second read replaces the list
  EXPECT_EQ(lines_of(s), kLines);
  array a(20);
  a.load(6);
  EXPECT_STREQ(a.get(2), "zwei");
}

TEST_F(TextTest, GetIsFatalOutsideTheLines) {
  write("LINES.QZT", qzt(96, {"a", "b", "c"}));
  text t;
  ASSERT_EQ(t.load_file("C:\\LINES"), 3);
  EXPECT_STREQ(t.get(3), "c");
  expect_fatal([&] { t.get(0); }, "Trying to access unknown text (0) in text (max: 3)");
  expect_fatal([&] { t.get(4); }, "Trying to access unknown text (4) in text (max: 3)");
  text empty;
  expect_fatal([&] { empty.get(1); }, "Trying to access unknown text (1) in text (max: 0)");
}

// ---------------------------------------------------------------- damaged files

struct Damaged {
  const char* what;
  std::string bytes;
  int16_t text_class;      // the class the text reader reports
  int16_t strings_class;   // -1: strings read it
};

std::vector<Damaged> damaged_files() {
  const std::string good = qzt(98, {"ab", "cd"});   // 98, size 6, count 2, offsets 4 and 3
  auto with = [&](size_t at, const std::string& patch) {
    std::string s = good;
    s.replace(at, patch.size(), patch);
    return s;
  };
  std::string neg32, neg16;
  put32(neg32, 0xFFFFFFF0u);
  put16(neg16, 0xFFFF);
  std::string huge;
  put32(huge, 0x7FFFFFFF);
  std::string count9;
  put16(count9, 9);
  std::string no_feed = qzt(96, {"ab", "cd"});
  no_feed.back() = 'x';
  std::string plain_count3 = qzt(96, {"ab", "cd"});
  plain_count3[5] = 3;
  return {
      {"empty file", "", ERR_VERSION, ERR_VERSION},
      {"unknown version", with(0, "\x5F"), ERR_VERSION, ERR_VERSION},
      {"only the version", "\x62", ERR_READWRITE, ERR_READWRITE},
      {"size cut short", good.substr(0, 3), ERR_READWRITE, ERR_READWRITE},
      {"negative size", with(1, neg32), ERR_FORMAT, -1},
      {"negative count", with(5, neg16), ERR_FORMAT, ERR_FORMAT},
      {"size beyond the file", with(1, huge), ERR_READWRITE, -1},
      {"offsets beyond the file", with(5, count9), ERR_READWRITE, ERR_READWRITE},
      {"lines cut short", good.substr(0, good.size() - 2), ERR_READWRITE, -1},
      {"last line without its feed", no_feed, ERR_FORMAT, -1},
      {"more lines than feeds", plain_count3, ERR_FORMAT, ERR_READWRITE},
  };
}

TEST_F(TextTest, DamagedFilesFailBelowTheSevereLevel) {
  vexil_lib.exit_level = 0;
  for (const Damaged& d : damaged_files()) {
    SCOPED_TRACE(d.what);
    write("BAD.QZT", d.bytes);
    text t;
    write("GOOD.QZT", qzt(96, {"x"}));
    ASSERT_EQ(t.load_file("C:\\GOOD"), 1);
    EXPECT_EQ(t.load_file("C:\\BAD"), 0);
    EXPECT_EQ(t.count(), 0);   // the old lines are gone, no half-read ones remain
    strings s;
    EXPECT_EQ(s.load_file("C:\\BAD"), d.strings_class < 0 ? 1 : 0);
    if (d.strings_class >= 0) {
      EXPECT_EQ(s.count(), 0);
    }
  }
  EXPECT_FALSE(fs::exists(root / "OUT"));   // nothing logged, nothing ended
  text t;
  EXPECT_EQ(t.load_file("C:\\MISSING"), 0);
}

TEST_F(TextTest, DamagedFilesAreCodedErrorsAtTheSevereLevel) {
  for (const Damaged& d : damaged_files()) {
    SCOPED_TRACE(d.what);
    write("BAD.QZT", d.bytes);
    text t;
    expect_exit([&] { t.load_file("C:\\BAD"); });
    EXPECT_EQ(error_state.error_class, d.text_class);
    if (d.text_class == ERR_VERSION) {
      EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 4:WRONG VERSION.)\r\nC:\\BAD.QZT\r\n");
    } else {
      char expected[64];
      std::snprintf(expected, sizeof expected, "\r\nERROR (%2d:%s)\r\n\r\n", d.text_class, error_class_text(d.text_class));
      EXPECT_STREQ(error_state.deferred, expected);
    }
    if (d.strings_class >= 0) {
      strings s;
      expect_exit([&] { s.load_file("C:\\BAD"); });
      EXPECT_EQ(error_state.error_class, d.strings_class);
    }
  }
  expect_coded([] { text().load_file("C:\\MISSING"); }, ERR_OPEN, "C:\\MISSING.qzt");
}

TEST_F(TextTest, AnEntryIsReadOnlyAsFarAsItsOwnData) {
  // Entry 3 lost its last line feed: its text would end in the first bytes of entry 4.
  std::string cut = qzt(96, {"abc", "d"});
  cut.pop_back();
  open_library({{3, cut}, {4, qzt(96, {"\n"})}, {5, qzt(98, {"a"})}});
  vexil_lib.exit_level = 0;
  expect_coded([] { text().load(3); }, ERR_RESOURCE, "text::load (3)");   // its size runs past the entry
  // strings and array take a last line cut by the end of the data, without the bytes after it.
  strings s;
  s.load(3);
  EXPECT_EQ(lines_of(s), (Lines{"abc", "d"}));
  array a(8);
  a.load(3);
  EXPECT_STREQ(a.get(2), "d");
  expect_coded([] { array(8).load(5); }, ERR_RESOURCE, "array::load (5)");   // arrays read 96 only
  vexil_lib.exit_level = 1;
  expect_exit([] { text().load(3); });
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 2:DISK READ/WRITE ERROR.)\r\n\r\n");
}

// ---------------------------------------------------------------- get_relative

TEST_F(TextTest, GetRelativeReadsOneLineOfAnIndexedText) {
  open_library({{9, qzt(98, kLines, "HEAD")}});
  char buf[32];
  for (int16_t n = 1; n <= 6; n++) {
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(text::get_relative(9, n, sizeof buf, buf), buf);
    EXPECT_EQ(std::string(buf), kVisible[size_t(n - 1)]) << n;
  }
  // A short buffer gets a cut, terminated line.
  std::memset(buf, '#', sizeof buf);
  text::get_relative(9, 6, 3, buf);
  EXPECT_STREQ(buf, "la");
  text::get_relative(9, 6, 1, buf);
  EXPECT_STREQ(buf, "");
  buf[0] = '#';
  text::get_relative(9, 6, 0, buf);   // no room at all: untouched
  EXPECT_EQ(buf[0], '#');
}

TEST_F(TextTest, GetRelativeErrorsAreFatal) {
  std::string bad_offset = qzt(98, {"ab", "cd"});
  // Offset 2 points past its own lines, at the first line of the next entry (which has the same layout).
  bad_offset[7 + 4] = char(bad_offset.size());
  std::string no_feed = qzt(98, {"ab", "cd"});
  no_feed[no_feed.size() - 1] = 'x';
  open_library({{1, qzt(98, {"a", "b"})}, {2, qzt(96, {"a"})}, {3, bad_offset}, {4, no_feed}});
  char buf[16];
  expect_fatal([&] { text::get_relative(1, 0, 16, buf); }, "Trying to access unknown filetext (0) in text (max: 2)");
  expect_fatal([&] { text::get_relative(1, 3, 16, buf); }, "Trying to access unknown filetext (3) in text (max: 2)");
  expect_fatal([&] { text::get_relative(2, 1, 16, buf); }, "Wrong text version");
  const std::string pos = "(Pos: " + std::to_string(qzt(98, {"a", "b"}).size()) + ")";   // where entry 2 starts
  EXPECT_NE(std::string(error_state.deferred).find(pos), std::string::npos) << error_state.deferred;
  expect_fatal([&] { text::get_relative(3, 2, 16, buf); }, "Couldn't read relative text (2)");
  text::get_relative(3, 1, 16, buf);   // the sound line of the same entry
  EXPECT_STREQ(buf, "ab");
  expect_fatal([&] { text::get_relative(4, 2, 16, buf); }, "Couldn't read relative text (2)");
}

// ---------------------------------------------------------------- writing

TEST_F(TextTest, StringsWriteIndexedShiftedLines) {
  strings s;
  EXPECT_EQ(s.add(2), 1);
  s.get(1)->set("AB");
  std::FILE* f = std::fopen((root / "TWO.QZT").c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("xyz", f);   // written where the stream stands
  EXPECT_EQ(s.write(f), 1);
  std::fputs("!", f);     // and left at the end of what was written
  std::fclose(f);
  // 98, size 4, count 2, offsets 4 and 3, "AB" raised by the shift, two line feeds.
  const std::string expected("xyz\x62\x04\0\0\0\x02\0\x04\0\0\0\x03\0\0\0\x4B\x4C\n\n!", 23);
  EXPECT_EQ(read("TWO.QZT"), expected);
}

TEST_F(TextTest, StringsRoundTripAndTheLastOffset) {
  strings s;
  const Lines lines = {"Men\x81", "", "a\nb", std::string(1500, 'L'), "\xF6\xFE\xFF", "end"};
  EXPECT_EQ(s.add(int16_t(lines.size())), 1);
  for (size_t i = 0; i < lines.size(); i++) s.get(int16_t(i + 1))->set(lines[i].c_str());
  ASSERT_EQ(s.save_file("C:\\ROUND"), 1);

  const std::string bytes = read("ROUND.qzt");
  ASSERT_GE(bytes.size(), 7u + 4 * lines.size());
  size_t earlier = 0;
  for (size_t i = 0; i + 1 < lines.size(); i++) earlier += lines[i].size() + 1;
  EXPECT_EQ(get_le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 7 + 4 * (lines.size() - 1)), earlier);
  EXPECT_EQ(get_le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 1), earlier + lines.back().size() + 1);

  strings back;
  ASSERT_EQ(back.load_file("C:\\ROUND"), 1);
  EXPECT_EQ(lines_of(back), lines);   // the shift keeps even a line feed inside a string
  text t;
  ASSERT_EQ(t.load_file("C:\\ROUND"), 6);
  EXPECT_STREQ(t.get(5), "\xF6");
  EXPECT_EQ(t.get(4), lines[3]);
}

TEST_F(TextTest, ArrayWriteAndReadBack) {
  array a(12);
  EXPECT_EQ(a.add(3), 1);
  std::strcpy(a.get(1), "Pistole");
  std::strcpy(a.get(3), "\x9A" "bel");
  ASSERT_EQ(a.save_file("C:\\ARR"), 1);
  // 96 with size and count patched in, plain lines.
  const std::string expected("\x60\x0E\0\0\0\x03\0Pistole\n\n\x9A" "bel\n", 21);
  EXPECT_EQ(read("ARR.qzt"), expected);
  array b(12);
  ASSERT_EQ(b.load_file("C:\\ARR"), 1);
  EXPECT_EQ(b.count(), 3);
  EXPECT_STREQ(b.get(1), "Pistole");
  EXPECT_STREQ(b.get(2), "");
  EXPECT_STREQ(b.get(3), "\x9A" "bel");
  EXPECT_FALSE(b.is_empty());
}

// ---------------------------------------------------------------- strings and array operations

TEST_F(TextTest, StringsListOperations) {
  write("MENU.QZT", qzt(98, {"Ja", "", "Nein"}, "MENUTEXT"));
  strings s;
  ASSERT_EQ(s.load_file("C:\\MENU"), 1);
  EXPECT_EQ(s.add(0), -1);
  EXPECT_EQ(s.count(), 3);
  EXPECT_EQ(s.first_empty(), 2);
  EXPECT_EQ(s.add(2), 4);
  EXPECT_EQ(s.count(), 5);
  s.get(2)->set("Vielleicht");
  EXPECT_EQ(s.first_empty(), 4);
  s.kill(1);
  EXPECT_EQ(s.first_empty(), 1);
  EXPECT_EQ(s.get(1)->get(), nullptr);

  string& str = *s.get(3);
  EXPECT_EQ(str.set(nullptr), nullptr);   // no argument changes nothing
  EXPECT_STREQ(str.get(), "Nein");
  EXPECT_STREQ(str.set(str.get()), "Nein");   // from its own text
  EXPECT_EQ(str.set(""), nullptr);
  EXPECT_EQ(str.length(), 0);

  expect_fatal([&] { s.get(6); }, "Trying to access unknown text (6) in strings (MENUTEXT max: 5)");
  expect_fatal([&] { s.get(0); }, "Trying to access unknown text (0) in strings (MENUTEXT max: 5)");
  expect_fatal([&] { s.kill(6); }, "Trying to kill unknown string (6) in strings (max: 5)");
  s.clear();
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.first_empty(), 0);
}

TEST_F(TextTest, ArrayCellsSortKillAndClear) {
  array a(8);
  EXPECT_TRUE(a.is_empty());
  EXPECT_EQ(a.add(0), -1);
  EXPECT_EQ(a.add(5), 1);
  EXPECT_FALSE(a.is_empty());
  const char* fill[] = {"Zange", "", "Axt", "\x84rger", ""};
  for (int16_t i = 1; i <= 5; i++) std::strcpy(a.get(i), fill[i - 1]);
  char* empty2 = a.get(2);
  char* empty5 = a.get(5);
  EXPECT_EQ(a.first_empty(), 2);
  a.sort();
  // Byte order (0x84 after the letters), empty cells last, the cells themselves unmoved.
  EXPECT_STREQ(a.get(1), "Axt");
  EXPECT_STREQ(a.get(2), "Zange");
  EXPECT_STREQ(a.get(3), "\x84rger");
  EXPECT_EQ(a.get(4), empty2);
  EXPECT_EQ(a.get(5), empty5);
  EXPECT_EQ(a.table()[0], a.get(1));
  // Growing moves the storage but keeps the sorted order.
  EXPECT_EQ(a.add(100), 6);
  EXPECT_STREQ(a.get(1), "Axt");
  EXPECT_STREQ(a.get(3), "\x84rger");
  EXPECT_STREQ(a.get(105), "");
  EXPECT_EQ(a.first_empty(), 4);

  a.kill(1);
  a.kill(2);
  EXPECT_FALSE(a.is_empty());
  a.kill(3);   // the last filled cell
  EXPECT_TRUE(a.is_empty());
  std::strcpy(a.get(7), "x");
  a.clear_all();
  EXPECT_TRUE(a.is_empty());
  EXPECT_STREQ(a.get(7), "");
  expect_fatal([&] { a.get(106); }, "Trying to access unknown text (106) in array (max: 105)");
  expect_fatal([&] { a.kill(0); }, "Trying to kill unknown text (0) in array (max: 105)");
  a.reset();
  EXPECT_EQ(a.count(), 0);
  EXPECT_TRUE(a.is_empty());
}

TEST_F(TextTest, ArrayReadsPlainTextOnlyAndLinesShorterThanTheWidth) {
  write("BLANK.QZT", qzt(96, {"", ""}));
  array a(8);
  EXPECT_EQ(a.load_file("C:\\BLANK"), 1);
  EXPECT_FALSE(a.is_empty());   // a read clears the flag even when every line is empty
  write("FIT.QZT", qzt(96, {"1234567", ""}));
  EXPECT_EQ(a.load_file("C:\\FIT"), 1);
  EXPECT_EQ(a.count(), 2);   // replaced, not appended
  EXPECT_STREQ(a.get(1), "1234567");

  write("WIDE.QZT", qzt(96, {"ok", "12345678"}));
  expect_coded([&] { a.load_file("C:\\WIDE"); }, ERR_STANDARD, "Text too large for array");
  EXPECT_EQ(a.count(), 0);

  write("SHIFTED.QZT", qzt(98, {"a"}));
  vexil_lib.exit_level = 0;
  EXPECT_EQ(a.load_file("C:\\SHIFTED"), 0);
  array narrow(0);   // a cell always holds its terminator
  EXPECT_EQ(narrow.add(1), 1);
  EXPECT_STREQ(narrow.get(1), "");
}

}  // namespace
