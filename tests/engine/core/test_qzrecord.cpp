/*
 * Checks that a single field list per record serves every use of it: size, bytes, reading back,
 * dumping as text and parsing such text. Each record type has a sync template that names its
 * fields in order, and the qzrec functions run it with a reader, writer, dumper or parser in the
 * place of S. Reading and parsing report the first problem as text and leave the caller's record
 * as it was. Arguments after the record, such as a version, are passed on to sync and must agree
 * between writing and reading.
 */
#include "engine/core/qzrecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

struct Sample {
  uint16_t mode = 0;
  int32_t money = 0;
  double hour = 0;
  char name[6] = {};
};

// The order of these calls is the layout. The fields start at 0, 2, 6, 10, 18 and 24, and the
// record is 26 bytes long whatever padding the compiler puts into the struct. Moving a line
// changes the stored format.
template <class S>
void sync(S& s, Sample& r) {
  s.u16("mode", r.mode);
  // This must follow the read of mode, because it tests the value just stored.
  s.check(r.mode <= 3, "mode");
  // The pointer has no member in Sample. It takes four bytes, written as zero.
  s.pointer("next");
  s.i32("money", r.money);
  s.f64("hour", r.hour);
  s.text("name", r.name, sizeof r.name);
  s.pad("unused", 2);
}

Sample sample() {
  Sample r;
  r.mode = 2;
  r.money = -500;
  r.hour = 9.0;
  std::snprintf(r.name, sizeof r.name, "Anna");
  return r;
}

TEST(Record, WritesLittleEndianWithZeroPointersAndPadding) {
  Sample r = sample();
  auto b = qzrec::record_bytes(r);
  ASSERT_EQ(b.size(), qzrec::record_size(r));
  ASSERT_EQ(b.size(), 2u + 4 + 4 + 8 + 6 + 2);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 0);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(b[6], 0x0C);  // -500 = FFFFFE0C
  EXPECT_EQ(b[9], 0xFF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[18]), 4), "Anna");
  EXPECT_EQ(b[22], 0);
  EXPECT_EQ(b[23], 0);
}

TEST(Record, ReadsBackAndDumps) {
  Sample r = sample();
  auto b = qzrec::record_bytes(r);
  Sample back;
  ASSERT_TRUE(qzrec::record_from_bytes(back, b.data(), b.size()));
  EXPECT_EQ(qzrec::record_bytes(back), b);
  // The pointer and the padding hold no data of the record, so they don't appear in the dump.
  EXPECT_EQ(qzrec::record_dump(back), " mode=2 money=-500 hour=9 name=\"Anna\"");
}

TEST(Record, RefusesDamagedBytesAndKeepsTheRecord) {
  Sample r = sample();
  const auto good = qzrec::record_bytes(r);
  // Offsets are those of the field at fault, except for the range check: mode has been read by
  // then, so it reports 2. Cutting to 8 bytes leaves money two of its four. Setting the top bytes
  // of hour to 7F F0 turns 9.0 into infinity.
  struct Case {
    const char* error;
    size_t error_offset;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"mode: out of range", 2, [](auto& b) { b[0] = 4; }},
      {"name: text not terminated", 18, [](auto& b) { std::fill(b.begin() + 18, b.begin() + 24, 'x'); }},
      {"money: record cut short", 6, [](auto& b) { b.resize(8); }},
      {"hour: not a finite number", 10, [](auto& b) { b[16] = 0xF0, b[17] = 0x7F; }},
      {"field: bytes left over", 26, [](auto& b) { b.push_back(0); }},
  };
  for (const auto& c : cases) {
    auto b = good;
    c.damage(b);
    Sample keep = sample();
    // 7 differs from the -500 in the bytes, so a partly stored record would show.
    keep.money = 7;
    // A second pass straight through the reader, because record_from_bytes gives the message but
    // not the offset.
    qzrec::record_reader rd(b.data(), b.size());
    Sample tmp;
    sync(rd, tmp);
    std::string why;
    EXPECT_FALSE(qzrec::record_from_bytes(keep, b.data(), b.size(), &why)) << c.error;
    EXPECT_EQ(keep.money, 7) << c.error;
    EXPECT_EQ(why, c.error);
    if (rd.ok()) continue;  // only left-over bytes pass the field walk
    EXPECT_EQ(rd.error_offset(), c.error_offset) << c.error;
  }
}

// A record with the kinds the menu files use: a lenient name, a short array, an escaped text.
struct Item {
  int16_t id = 0;
  char name[5] = {};
  int16_t ids[3] = {-1, -1, -1};
  uint8_t colour = 0;
  char label[8] = {};
};

// colour exists only from version 2 on, so the size is 21 bytes for version 1 and 22 for version
// 2. Bytes written for one version can't be read as the other.
template <class S>
void sync(S& s, Item& r, uint8_t version) {
  s.i16("id", r.id);
  s.name("name", r.name, sizeof r.name);
  s.i16s("ids", r.ids, 3);
  if (version > 1) s.u8("colour", r.colour);
  s.text("label", r.label, sizeof r.label);
}

TEST(Record, ExtraArgumentsShapeTheRecordAndNamesAreNeverRefused) {
  Item r;
  r.id = 7;
  std::memcpy(r.name, "ABCD", 4);
  r.ids[1] = -300;
  r.colour = 9;
  EXPECT_EQ(qzrec::record_size(r, uint8_t(1)), 2u + 5 + 6 + 8);
  EXPECT_EQ(qzrec::record_size(r, uint8_t(2)), 2u + 5 + 6 + 1 + 8);
  auto b = qzrec::record_bytes(r, uint8_t(2));
  std::fill(b.begin() + 2, b.begin() + 7, 'Z');   // a name without its terminator
  qzrec::record_reader rd(b.data(), b.size());
  Item back;
  sync(rd, back, uint8_t(2));
  ASSERT_TRUE(rd.ok()) << rd.error();
  // A name fills its field without a terminator here and is still accepted. The last of the five
  // bytes gives way to the terminator, where text would refuse the record.
  EXPECT_STREQ(back.name, "ZZZZ");
  EXPECT_EQ(back.ids[1], -300);
  EXPECT_EQ(back.colour, 9);
}

TEST(Record, EscapedDumpsParseBackToTheSameRecord) {
  Item r;
  r.id = -2;
  // Three bytes without a terminator are enough, since the array starts out as zeros.
  std::memcpy(r.name, "N\\1", 3);
  r.ids[0] = 4;
  r.colour = 255;
  std::memcpy(r.label, "a \"b\"\x81", 6);
  // With true, the dumper escapes quotes, backslashes and bytes such as 0x81, which the parser
  // needs to find the end of a text.
  qzrec::record_dumper d(true);
  sync(d, r, uint8_t(2));
  EXPECT_EQ(d.str(), " id=-2 name=\"N\\\\1\" ids=4,-1,-1 colour=255 label=\"a \\\"b\\\"\\x81\"");
  Item back;
  std::string why;
  ASSERT_TRUE(qzrec::record_from_words(back, d.str(), &why, uint8_t(2))) << why;
  EXPECT_EQ(qzrec::record_bytes(back, uint8_t(2)), qzrec::record_bytes(r, uint8_t(2)));
  // A word left out keeps the field's value.
  ASSERT_TRUE(qzrec::record_from_words(back, " colour=3", &why, uint8_t(2))) << why;
  EXPECT_EQ(back.colour, 3);
  EXPECT_EQ(back.id, -2);
}

TEST(Record, ParserRefusesWhatDoesNotFitAndKeepsTheRecord) {
  // The number limits come from the field type and the text limit from the array: name has 5
  // bytes, so 4 characters fit. An empty entry in a list is an error, not a zero.
  const struct {
    const char* words;
    const char* error;
  } cases[] = {
      {" id=70000", "id=70000: not a number from -32768 to 32767"},
      {" colour=-1", "colour=-1: not a number from 0 to 255"},
      {" id=12x", "id=12x: not a number from -32768 to 32767"},
      {" name=\"TOOLONG\"", "name: at most 4 characters"},
      {" ids=1,2,3,4", "ids: at most 3 values"},
      {" ids=1,,3", "ids=: not a number from -32768 to 32767"},
      {" label=\"x\\q\"", "label: unknown escape"},
      {" label=\"open", "label: unterminated text"},
      {" size=3", "size: no such field"},
      {" id", "id: not a name=value word"},
  };
  for (const auto& c : cases) {
    Item r;
    r.id = 5;
    std::string why;
    EXPECT_FALSE(qzrec::record_from_words(r, c.words, &why, uint8_t(2))) << c.words;
    EXPECT_EQ(why, c.error);
    EXPECT_EQ(r.id, 5) << c.words;
  }
}

// Word runs and a date-like group shown as one word.
struct Table {
  uint16_t small[3] = {1, 0x0203, 0xFFFF};
  uint32_t big[2] = {0x04030201, 7};
  int16_t d = 5, m = 6;
};
template <class S>
void sync(S& s, Table& r) {
  s.u16s("small", r.small, 3);
  s.u32s("big", r.big, 2);
  // The choice is made at compile time, so value is needed only in the dumper. Bytes still hold d
  // and m as two separate words.
  if constexpr (S::dumping) {
    s.value("when", std::to_string(r.d) + "." + std::to_string(r.m));
  } else {
    s.i16("d", r.d);
    s.i16("m", r.m);
  }
}

TEST(Record, WordRunsAndGroups) {
  Table t;
  const std::vector<uint8_t> b = qzrec::record_bytes(t);
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 0, 3, 2, 0xFF, 0xFF, 1, 2, 3, 4, 7, 0, 0, 0, 5, 0, 6, 0}));
  EXPECT_EQ(qzrec::record_size(t), b.size());
  EXPECT_EQ(qzrec::record_dump(t), " small=1,515,65535 big=67305985,7 when=5.6");
  Table back;
  // A fresh Table already equals t, so these values are changed to prove that the read stores
  // something.
  back.small[0] = 9;
  back.big[1] = 9;
  ASSERT_TRUE(qzrec::record_from_bytes(back, b.data(), b.size()));
  EXPECT_EQ(back.small[0], 1);
  EXPECT_EQ(back.big[1], 7u);
  // Cut inside a run: the record stays as it was.
  EXPECT_FALSE(qzrec::record_from_bytes(back, b.data(), 8));
  // The vector writer gives the same bytes; a span writer drops what passes its end.
  std::vector<uint8_t> v;
  qzrec::record_writer w(v);
  sync(w, t);
  EXPECT_EQ(v, b);
  uint8_t span[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The writer is told of 4 of the 5 bytes. The last must keep its 0xEE although the record needs
  // 18.
  qzrec::record_writer sw(span, 4);
  sync(sw, t);
  EXPECT_EQ(std::vector<uint8_t>(span, span + 5), (std::vector<uint8_t>{1, 0, 3, 2, 0xEE}));
}

}  // namespace
