// zview run as a process on a scripted input: the global hotkeys work while a picture is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class ZView : public testing::Test {
 protected:
  void SetUp() override {
#ifndef ZVIEW_PATH
    GTEST_SKIP() << "zview is not built";
#else
    if (std::system("command -v ppmtopcx >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm is missing";
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zemo_zview_" + std::to_string(rd()));
    fs::create_directories(dir_);
    // A 4 x 2 picture in six colours, made by another program.
    std::ofstream ppm(dir_ / "a.ppm", std::ios::binary);
    ppm << "P6\n4 2\n255\n";
    const unsigned char px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
                                16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192};
    ppm.write(reinterpret_cast<const char*>(px), sizeof px);
    ppm.close();
    ASSERT_EQ(sh("ppmtopcx -8bit a.ppm > a.pcx 2>/dev/null"), 0);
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
  std::string read(const char* name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  fs::path dir_;
};

#ifdef ZVIEW_PATH
TEST_F(ZView, AltPWritesTheScreenshotAndAltXEndsWithUserAbort) {
  std::ofstream(dir_ / "in.txt") << "at 100 key alt-p\nat 300 key alt-x\n";
  const int status = sh("ZEMO_HEADLESS=1 ZEMO_INPUT=in.txt '" ZVIEW_PATH "' --pcx a.pcx > out.txt 2>&1");
  EXPECT_EQ(status, 0);
  EXPECT_NE(read("out.txt").find("User abort"), std::string::npos) << read("out.txt");
  ASSERT_TRUE(fs::exists(dir_ / "00000000.PCX"));
  // The screenshot is a PCX file other programs read: the 320 x 200 screen the picture was shown on.
  EXPECT_EQ(sh("pcxtoppm 00000000.PCX > shot.ppm 2>/dev/null"), 0);
  EXPECT_EQ(read("shot.ppm").substr(0, 11), "P6\n320 200\n");
}
#endif

}  // namespace
