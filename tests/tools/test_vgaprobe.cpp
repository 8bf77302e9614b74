// vgaprobe run as a process: the engine timer's BIOS ticks and frames, and the mode 13h and mode X
// pictures of its test pattern.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The tool: from the build's definition, else beside this test program's build folder.
fs::path tool() {
#ifdef VGAPROBE_PATH
  return VGAPROBE_PATH;
#else
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path().parent_path() / "tools" / "vgaprobe";
#endif
}

class VgaProbe : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(tool())) GTEST_SKIP() << "vgaprobe is not built";
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zemo_vgaprobe_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs the tool headless; its exit status and standard output.
  int run(const std::string& args, std::string& out) {
    const fs::path log = dir_ / "out.txt";
    const std::string cmd = "ZEMO_HEADLESS=1 '" + tool().string() + "' " + args + " > '" + log.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return rc;
  }
  fs::path dir_;
};

TEST_F(VgaProbe, TimerCountsBiosTicksAndFrames) {
  std::string out;
  ASSERT_EQ(run("--timer --irqs 728", out), 0) << out;
  EXPECT_EQ(out, "bios_ticks=364 frames=0\n");
  ASSERT_EQ(run("--timer --irqs 70 --frame-mode", out), 0) << out;
  EXPECT_EQ(out, "bios_ticks=19 frames=10\n") << "70 periods of 17045 clocks, the first one borrowing";
}

TEST_F(VgaProbe, Mode13hAndModeXWriteTheSamePicture) {
  const fs::path a = dir_ / "mode13.png", b = dir_ / "modex.png";
  std::string out;
  ASSERT_EQ(run("--mode13 --png '" + a.string() + "'", out), 0) << out;
  EXPECT_EQ(out, "320x200 " + a.string() + "\n");
  ASSERT_EQ(run("--modex --png '" + b.string() + "'", out), 0) << out;
  EXPECT_EQ(out, "320x200 " + b.string() + "\n");
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::stringstream sa, sb;
  sa << fa.rdbuf();
  sb << fb.rdbuf();
  ASSERT_GT(sa.str().size(), 100u);
  EXPECT_EQ(sa.str(), sb.str());
}

TEST_F(VgaProbe, RefusesUnknownOptions) {
  std::string out;
  EXPECT_NE(run("--mode13", out), 0) << "a picture needs --png";
  EXPECT_NE(run("--frobnicate", out), 0);
  EXPECT_NE(out.find("usage"), std::string::npos);
}

}  // namespace
