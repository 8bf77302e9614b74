#include "engine/core/qzrecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Sample {
  uint16_t mode = 0;
  int32_t money = 0;
  double hour = 0;
  char name[6] = {};
};

template <class S>
void sync(S& s, Sample& r) {
  s.u16("mode", r.mode);
  s.check(r.mode <= 3, "mode");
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
  EXPECT_EQ(qzrec::record_dump(back), " mode=2 money=-500 hour=9 name=\"Anna\"");
}

TEST(Record, RefusesDamagedBytesAndKeepsTheRecord) {
  Sample r = sample();
  const auto good = qzrec::record_bytes(r);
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
    keep.money = 7;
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

}  // namespace
