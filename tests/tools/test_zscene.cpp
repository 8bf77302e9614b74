// The scene viewer run as a process: the figures walk on their scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ZScene : public testing::Test {
 protected:
  void SetUp() override {
#ifndef ZSCENE_PATH
    GTEST_SKIP() << "zscene is not built";
#else
    if (std::system("command -v pngtopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm is missing";
    dir_ = fs::temp_directory_path() / ("zemo_zscene_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  int sh(const std::string& cmd) {
    const int st = std::system(("cd '" + dir_.string() + "' && " + cmd).c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string read(const fs::path& p) {
    std::ifstream f(dir_ / p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The leftmost column of the red shirt in a frame written as PNG, -1 without one.
  int red_column(const std::string& png) {
    if (sh("pngtopnm '" + png + "' > f.ppm 2>/dev/null") != 0) return -2;
    const std::string ppm = read("f.ppm");
    if (ppm.compare(0, 11, "P6\n320 200\n") != 0 || ppm.size() < 15 + 320 * 200 * 3) return -3;
    const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + 15);
    int best = -1;
    for (int i = 0; i < 320 * 200; ++i)
      if (px[3 * i] > 150 && px[3 * i + 1] < 60 && px[3 * i + 2] < 60 && (best < 0 || i % 320 < best)) best = i % 320;
    return best;
  }
  fs::path dir_;
};

#ifdef ZSCENE_PATH
TEST_F(ZScene, TheFiguresWalkFourPixelsAFrame) {
  // The mouse stays in the middle (a script that has not ended keeps the built-in tour away), so
  // the view does not scroll.
  std::ofstream(dir_ / "still.txt") << "at 0 mouse 160 80\nat 100000 mouse 160 81\n";
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 ZEMO_INPUT=still.txt '" ZSCENE_PATH
               "' --scene DEMO --png-dir frames --frames 60 > out.txt 2>&1"),
            0)
      << read("out.txt");
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir_ / "frames")) frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), 60u);
  // Frames 0 and 58 show the same step of the walk, 58 steps of 4 pixels further on.
  const int first = red_column(frames[0]), later = red_column(frames[58]), last = red_column(frames.back());
  ASSERT_GE(first, 0);
  EXPECT_EQ(later, first + 58 * 4);
  EXPECT_GT(last, later);
}
#endif

}  // namespace
