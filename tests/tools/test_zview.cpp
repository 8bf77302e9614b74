// zview run as a process on a scripted input: the global hotkeys work while a picture is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "platform/pc.h"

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

// An image list of three images in a library: the sheet shows them side by side with a gap of 2.
TEST_F(ZView, ImagesOfAListOnOneSheet) {
#if defined(QZRTOOL_PATH)
  pc::boot();
  vexil_lib_init(0, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;
  images list;
  list.add(3);
  const uint16_t w[] = {5, 3, 8};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> px(size_t(w[i]) * 4, uint8_t(i + 1));
    ASSERT_EQ(list.get(int16_t(i))->set_data(px.data(), w[i], 4, IMG_RAW), 1);
  }
  std::FILE* f = std::fopen((dir_ / "SHEET.QZI").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(list.write(f), 1);
  std::fclose(f);
  // An empty library: the directory magic, id base 1000, no entries, the directory at offset 0.
  std::ofstream(dir_ / "LIB.QZR", std::ios::binary).write("QZR1.0\xe8\x03\0\0\0\0\0\0", 14);
  ASSERT_EQ(sh("'" QZRTOOL_PATH "' add LIB.QZR SHEET.QZI > id.txt 2>&1"), 0) << read("id.txt");
  const std::string id = read("id.txt").substr(0, read("id.txt").find_first_of("\r\n"));
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 '" ZVIEW_PATH "' --lib LIB.QZR --images " + id + " --png sheet.png > out.txt 2>&1"), 0)
      << read("out.txt");
  ASSERT_EQ(sh("pngtopnm sheet.png > sheet.ppm 2>/dev/null"), 0);
  // 5 + 2 + 3 + 2 + 8 columns, 4 lines.
  EXPECT_EQ(read("sheet.ppm").substr(0, 8), "P6\n20 4\n");
#else
  GTEST_SKIP() << "qzrtool is not built";
#endif
}

// A menu of a menu list file and a standard dialog, driven by scripted clicks: the ids they report.
TEST_F(ZView, MenusAndDialogsReportTheIdsClicked) {
  const std::string data = (fs::path(ZEMO_TEST_DATA).parent_path().parent_path() / "engine" / "ui" / "data").string() + "/";
  std::ofstream(dir_ / "m.txt") << "at 200 click left 130 70\nat 600 click left 130 86\nat 1000 click right 10 10\n";
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 ZEMO_INPUT=m.txt '" ZVIEW_PATH "' --menu '" + data + "FIXMENU.QZM' --id 1 --misc '" +
               data + "FIXMISC.QZS' > out.txt 2>&1"),
            0)
      << read("out.txt");
  EXPECT_NE(read("out.txt").find("10\n11\n0\n"), std::string::npos) << read("out.txt");
  std::ofstream(dir_ / "d.txt") << "at 200 click right 10 10\n";
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 ZEMO_INPUT=d.txt '" ZVIEW_PATH "' --dialog buttons > out.txt 2>&1"), 0) << read("out.txt");
  EXPECT_NE(read("out.txt").find("0\n"), std::string::npos) << read("out.txt");
}

// Every menu of the fixture list shows, with and without its miscellany; the dialogs too. A PNG goes
// only into a folder that exists.
TEST_F(ZView, EveryFixtureMenuAndDialogWritesItsPicture) {
  const std::string data = (fs::path(ZEMO_TEST_DATA).parent_path().parent_path() / "engine" / "ui" / "data").string() + "/";
  const std::string menu = "--menu '" + data + "FIXMENU.QZM' ";
  const std::string misc = "--misc '" + data + "FIXMISC.QZS' ";
  const std::string runs[] = {menu + "--id 0", menu + "--id 1", menu + "--id 0 " + misc, menu + "--id 1 " + misc,
                              "--dialog alert", "--dialog input", "--dialog buttons"};
  for (const std::string& r : runs) {
    SCOPED_TRACE(r);
    fs::remove(dir_ / "out.png");
    ASSERT_EQ(sh("ZEMO_HEADLESS=1 '" ZVIEW_PATH "' " + r + " --png out.png > out.txt 2>&1"), 0) << read("out.txt");
    ASSERT_EQ(sh("pngtopnm out.png > out.ppm 2>/dev/null"), 0);
    EXPECT_EQ(read("out.ppm").substr(0, 11), "P6\n320 200\n");
  }
  EXPECT_EQ(sh("ZEMO_HEADLESS=1 '" ZVIEW_PATH "' --dialog alert --png no/out.png > out.txt 2>&1"), 1);
  EXPECT_NE(read("out.txt").find("no: no such folder"), std::string::npos) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// A PCX whose palette is cut short, even by one byte, is refused; the message names the path typed.
TEST_F(ZView, APcxWithACutPaletteIsRefused) {
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 '" ZVIEW_PATH "' --pcx a.pcx --png whole.png > out.txt 2>&1"), 0) << read("out.txt");
  const std::string pcx = read("a.pcx");
  ASSERT_GT(pcx.size(), 769u);
  ASSERT_EQ(pcx[pcx.size() - 769], '\x0C');
  std::ofstream(dir_ / "cut.pcx", std::ios::binary) << pcx.substr(0, pcx.size() - 1);
  EXPECT_EQ(sh("ZEMO_HEADLESS=1 '" ZVIEW_PATH "' --pcx cut.pcx --png cut.png > out.txt 2>&1"), 1);
  EXPECT_NE(read("out.txt").find("zview: cut.pcx: not a readable PCX file"), std::string::npos) << read("out.txt");
  EXPECT_EQ(read("out.txt").find("C:\\"), std::string::npos) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir_ / "cut.png"));
}

// The input dialog's text reaches the terminal as UTF-8.
TEST_F(ZView, TheInputDialogPrintsUtf8) {
  std::ofstream(dir_ / "t.txt") << "at 200 text \"M\xC3\xBCller\"\nat 800 key enter\n";
  ASSERT_EQ(sh("ZEMO_HEADLESS=1 ZEMO_INPUT=t.txt '" ZVIEW_PATH "' --dialog input > out.txt 2>/dev/null"), 0)
      << read("out.txt");
  EXPECT_NE(read("out.txt").find(" M\xC3\xBCller\n"), std::string::npos) << read("out.txt");
}
#endif

}  // namespace
