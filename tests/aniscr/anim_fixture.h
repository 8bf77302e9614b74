// Shared by the object and script tests: a clean machine with a DOS root of its own and the fatal
// path caught, image lists and sequence sets built in memory, QZA bytes built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "aniscr/aniobj.h"
#include "aniscr/aniscript.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace anim_test {

namespace fs = std::filesystem;
using zemo_test::Bytes;
using zemo_test::Exited;
using zemo_test::le16;
using zemo_test::le32;
using zemo_test::operator+;

// A raw image record without an object header, every pixel c.
inline Bytes image_record(uint16_t w, uint16_t h, uint8_t c) {
  Bytes b{IMG_RECORD};
  le32(b, uint32_t(w) * h);
  b.push_back(IMG_RAW);
  le16(b, w);
  le16(b, h);
  b.insert(b.end(), size_t(w) * h, c);
  return b;
}
// An image list: version marker, type byte, count, the records.
inline Bytes list_bytes(const std::vector<Bytes>& records) {
  Bytes b{0xDF, 0xF1, 2, 0, IMG_LIST, uint8_t(records.size())};
  for (const Bytes& r : records) b = b + r;
  return b;
}
struct step {
  int16_t dx, dy, index;
};
// A sequence record: 2 bytes, n, flag, 9 bytes, the steps.
inline Bytes sequence_record(int16_t flag, const std::vector<step>& steps) {
  Bytes b{0, 0};
  le16(b, uint16_t(steps.size()));
  le16(b, uint16_t(flag));
  b.insert(b.end(), 9, 0);
  for (const step& s : steps) {
    le16(b, uint16_t(s.dx));
    le16(b, uint16_t(s.dy));
    le16(b, uint16_t(s.index));
  }
  return b;
}
// A QZA record: the list, '0' and two bytes, the count, four bytes, the sequence records.
inline Bytes qza_bytes(const Bytes& list, const std::vector<Bytes>& sequences) {
  Bytes b = list + Bytes{'0', 0, 0};
  le16(b, uint16_t(sequences.size()));
  b.insert(b.end(), 4, 0);
  for (const Bytes& s : sequences) b = b + s;
  return b;
}

// A list of raw images of these sizes, image i filled with colour i + 1.
inline images* make_list(const std::vector<std::pair<uint16_t, uint16_t>>& sizes) {
  images* list = new images(int16_t(sizes.size()));
  for (size_t i = 0; i < sizes.size(); i++) {
    std::vector<uint8_t> px(size_t(sizes[i].first) * sizes[i].second, uint8_t(i + 1));
    list->get(int16_t(i))->set_data(px.data(), sizes[i].first, sizes[i].second, IMG_RAW);
  }
  return list;
}
// Makes r own list and these sequences, bound to it.
inline void make_res(anires& r, images* list, const std::vector<std::vector<step>>& seqs) {
  r.clear();
  r.imgs = list;
  r.borrowed = 0;
  r.count = uint16_t(seqs.size());
  r.sequences = new asq*[seqs.size() ? seqs.size() : 1];
  for (size_t i = 0; i < seqs.size(); i++) {
    asq* s = new asq;
    s->count = int16_t(seqs[i].size());
    s->steps = new asq_step[seqs[i].empty() ? 1 : seqs[i].size()];
    for (size_t k = 0; k < seqs[i].size(); k++)
      s->steps[k] = asq_step{seqs[i][k].dx, seqs[i][k].dy, seqs[i][k].index, list->at(seqs[i][k].index)};
    r.sequences[i] = s;
  }
}
// n steps of one image with the same offsets.
inline std::vector<step> steps(int n, int16_t dx = 0, int16_t dy = 0, int16_t index = 0) {
  return std::vector<step>(size_t(n), step{dx, dy, index});
}

class AnimTest : public zemo_test::MachineTest {
 protected:
  AnimTest() : MachineTest("anim") {}

  void SetUp() override {
    MachineTest::SetUp();
    ani_system_objects = nullptr;
  }
  void TearDown() override {
    ani_system_objects = nullptr;
    main_resource.close();
    MachineTest::TearDown();
  }

  void put(const std::string& name, const Bytes& b) { zemo_test::write_bytes(root / name, b); }
  Bytes get(const std::string& name) const { return zemo_test::read_bytes(root / name); }
  // f on a stream over the bytes.
  int32_t on_bytes(const Bytes& b, const std::function<int32_t(std::FILE*)>& f) {
    put("DATA.BIN", b);
    std::FILE* s = pc::dos::fopen("C:\\DATA.BIN", "rb");
    const int32_t r = f(s);
    std::fclose(s);
    return r;
  }
  // The main library LIB.QZR with one entry per data block, ids from 1.
  void open_library(const std::vector<Bytes>& entries) {
    put("LIB.QZR", zemo_test::library_bytes(entries, "E", ".QZA"));
    ASSERT_EQ(main_resource.open("C:\\LIB"), 1);
  }
  // f must end the program with status 1 and a message holding text, shown and logged.
  void expect_fatal(const std::function<void()>& f, const std::string& text) {
    console.clear();
    try {
      f();
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(console.find(text), std::string::npos) << console;
      // The log line holds the text without the line breaks the screen shows.
      size_t a = 0, b = text.size();
      while (a < b && (text[a] == '\r' || text[a] == '\n')) a++;
      while (b > a && (text[b - 1] == '\r' || text[b - 1] == '\n')) b--;
      EXPECT_NE(log().find(text.substr(a, b - a)), std::string::npos) << log();
      return;
    }
    ADD_FAILURE() << "the program did not end: " << text;
  }
};

// A page of no size: the per-frame pass steps the objects and draws nothing.
inline ani_page empty_page() {
  ani_page p;
  p.width = p.height = 0;
  return p;
}

}  // namespace anim_test
