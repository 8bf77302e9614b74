// qzawrite run as a process: an image list and a text of sequences become a QZA record that the
// engine reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "aniscr/aniobj.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

// Writes a small image list in a scratch directory, lets run() hand it to qzawrite with a text of
// sequences, and leaves OUT.QZA there for the test to read with the engine's own classes. A build
// without the tool skips the tests.
class QzaWrite : public testing::Test {
 protected:
  void SetUp() override {
#ifndef QZAWRITE_PATH
    GTEST_SKIP() << "qzawrite is not built";
#else
    pc::boot();
    vexil_lib_init(0, nullptr, nullptr);
    vexil_lib.debug_mode = DEBUG_OFF;
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zemo_qzawrite_" + std::to_string(rd()));
    fs::create_directories(dir_);
    // Three raw images of 4 x 2 in colours 1, 2 and 3.
    images list;
    list.add(3);
    for (int i = 0; i < 3; ++i) {
      uint8_t px[8];
      // Image 0 is filled with colour 1, image 1 with 2 and image 2 with 3.
      for (uint8_t& p : px) p = uint8_t(i + 1);
      ASSERT_EQ(list.get(int16_t(i))->set_data(px, 4, 2, IMG_RAW), 1);
    }
    std::FILE* f = std::fopen((dir_ / "L.QZI").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(list.write(f), 1);
    std::fclose(f);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    // dir_ is still empty if SetUp skipped, and then there is nothing to delete.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  int run(const std::string& seqs) {
    std::ofstream(dir_ / "s.txt") << seqs;
#ifdef QZAWRITE_PATH
    const std::string cmd = "cd '" + dir_.string() + "' && '" QZAWRITE_PATH "' L.QZI s.txt OUT.QZA > out.txt 2>&1";
    const int st = std::system(cmd.c_str());
    // A tool that dies by a signal gives -1, so a crash cannot pass for the refusal status 1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#else
    return -1;
#endif
  }
  fs::path dir_;
};

TEST_F(QzaWrite, SequencesReadBackWithTheirSteps) {
  // "1:2,-1" is image 1 moved by 2 and -1; a bare number is a step without a shift given.
  ASSERT_EQ(run("# walk\n0 1:2,-1 2\n*\n"), 0);
  anires set;
  std::FILE* f = std::fopen((dir_ / "OUT.QZA").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set.read(f), 1);
  std::fclose(f);
  ASSERT_EQ(set.count, 2);
  ASSERT_EQ(set.imgs->count(), 3);
  const asq& walk = *set.sequences[0];
  ASSERT_EQ(walk.count, 3);
  EXPECT_EQ(walk.steps[1].index, 1);
  EXPECT_EQ(walk.steps[1].dx, 2);
  EXPECT_EQ(walk.steps[1].dy, -1);
  EXPECT_EQ(set.sequences[1]->count, 3);   // "*": one step per image
}

TEST_F(QzaWrite, BadSequencesAreRefused) {
  // Image 7 of three, a word, a number after the star, and a text without any sequence.
  for (const char* bad : {"0 7\n", "0 x\n", "* 1\n", "# nothing\n"}) EXPECT_EQ(run(bad), 1) << bad;
}

}  // namespace
