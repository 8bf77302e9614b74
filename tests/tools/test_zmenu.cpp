// zmenu run as a process on the menu and hotspot fixtures: each is made from its text source, and
// dump then build gives its bytes back; the header files; errors in a text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

// The fixtures live with the engine's menu tests (this program's data folder is tests/tools/data).
const fs::path kData = fs::path(ZEMO_TEST_DATA).parent_path().parent_path() / "engine" / "ui" / "data";

using zemo_test::Result;

// The tool runs in a scratch directory, reading fixtures by quoted full path and writing to
// relative names. Binary files and texts alike are compared as whole strings through slurp().
class ZmenuTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    root = zemo_test::fresh_dir("zmenu");
    // The build commands write into out/, so it has to be there before the first run.
    fs::create_directories(root / "out");
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string slurp(const fs::path& p) { return zemo_test::read_text(p); }
  Result run(const std::string& args) { return zemo_test::run_in(root, "ZEMO_HEADLESS=1 '" ZMENU_PATH "' " + args); }
  // The quotes keep a path with spaces one argument when the command line is split.
  static std::string data(const char* name) { return std::string("'") + (kData / name).string() + "'"; }
};

TEST_F(ZmenuTest, FixturesComeFromTheirSourcesAndRoundTrip) {
  const struct {
    const char* source;
    const char* file;
    const char* texts;    // written beside the file, or none
    const char* dump_options;
  } cases[] = {
      {"FIXMISC.txt", "FIXMISC.QZS", "FIXMISC.QZT", ""},
      {"FIXMENU.txt", "FIXMENU.QZM", nullptr, "--misc " /* the styles give the frames */},
      {"FIXHOT.txt", "FIXHOT.QZH", "FIXHOT.QZT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The fixture is what its source builds.
    Result r = run("build " + data(c.source) + " out/" + c.file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(root / "out" / c.file), slurp(kData / c.file));
    if (c.texts) {
      EXPECT_EQ(slurp(root / "out" / c.texts), slurp(kData / c.texts));
    }

    // dump, then build from the dump: the same bytes.
    const std::string options = *c.dump_options ? std::string(c.dump_options) + data("FIXMISC.QZS") + " " : "";
    // The dump comes on standard output and is saved as dumped.txt. The unnamed stream there
    // closes at the end of its statement, so the build that follows reads the whole text.
    r = run("dump " + options + data(c.file));
    ASSERT_EQ(r.status, 0) << r.err;
    { std::ofstream(root / "dumped.txt", std::ios::binary) << r.out; }
    // Emptying out/ removes the first build's files; otherwise they could satisfy the comparisons
    // below even if the second build wrote nothing.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    r = run("build dumped.txt out/" + std::string(c.file));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(root / "out" / c.file), slurp(kData / c.file));
    if (c.texts) {
      EXPECT_EQ(slurp(root / "out" / c.texts), slurp(kData / c.texts));
    }
  }
}

TEST_F(ZmenuTest, DumpShowsWhatTheWriterNeeds) {
  const Result r = run("dump --misc " + data("FIXMISC.QZS") + " " + data("FIXMENU.QZM"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {"editor 1120 FF00FF00FF00FF00FF01", "word_a=51 word_b=13", "reserved=3",
                           "film=\"FLAME\" free=1 ticks=7 unused=9 delay=10 once=0",
                           "texts=1,2,6,-1,-1,-1,-1,-1", "  boxtext id=11 type=0"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  const Result h = run("dump " + data("FIXHOT.QZH"));
  // The doubled backslash asks for the four characters \x81 in the dump, not for the raw byte.
  EXPECT_NE(h.out.find("text \"T\\x81r\""), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("reserved=7"), std::string::npos);

  // Without the styles, a framed menu's inner corner moves onto its outer one.
  const Result bare = run("dump " + data("FIXMENU.QZM"));
  // Leaving out --misc is no error: the dump still ends with status 0, and just the resulting
  // geometry differs.
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.out.find("menu name=\"MAIN\" x=18 y=18 w=200 h=120"), std::string::npos) << bare.out;
}

TEST_F(ZmenuTest, HeaderFilesMatchTheirGoldenTexts) {
  // The header command gets no output name and its result is looked for in the scratch directory.
  // Working on copies there keeps the golden headers in the data folder apart from the new ones.
  for (const char* n : {"FIXMENU.QZM", "FIXHOT.QZH", "FIXHOT.QZT"}) fs::copy_file(kData / n, root / n);
  Result r = run("header FIXMENU.QZM");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(root / "FIXMENU.h"), slurp(kData / "FIXMENU.h"));
  EXPECT_NE(r.out.find("FIXMENU.h"), std::string::npos);
  r = run("header FIXHOT.QZH");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(root / "FIXHOT.h"), slurp(kData / "FIXHOT.h"));
}

TEST_F(ZmenuTest, BadTextsAndFilesAreRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"menus\n  boxtext id=1\n", "line 2: an item before its menu"},
      {"menus\nmenu name=\"M\"\n  boxtext id=70000\n", "line 3: id=70000: not a number from -32768 to 32767"},
      {"menus\nmenu name=\"M\" colour=3\n", "line 2: colour: unknown field for menu"},
      {"menus\nmenu name=\"TOOLONGNAME\"\n", "line 2: name: at most 10 characters"},
      {"hotspots\nlist name=\"L\"\n  hotspot id=1 name=\"A\\q\"\n", "line 3: unknown escape"},
      {"menumiscs\nimages_a\n  image w=2 h=2 mode=2\n    data 0102\n", "line 3: the data do not make an image"},
      {"pictures\n", "line 1: the first directive must be"},
  };
  for (const auto& c : cases) {
    { std::ofstream(root / "bad.txt", std::ios::binary) << c.text; }
    const Result r = run("build bad.txt out/BAD.QZM");
    EXPECT_NE(r.status, 0) << c.text;
    // The reason is searched for anywhere in the error output, so text around it does not matter.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  { std::ofstream(root / "NOTHING.QZM", std::ios::binary) << "hello"; }
  Result r = run("dump NOTHING.QZM");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("not a menu, menu miscellany or hotspot file"), std::string::npos) << r.err;
  // A damaged list: the engine's coded error, status 1.
  std::string cut = slurp(kData / "FIXMENU.QZM").substr(0, 1300);
  { std::ofstream(root / "CUT.QZM", std::ios::binary) << cut; }
  r = run("dump CUT.QZM");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR"), std::string::npos) << r.err;
  // A call without a command gives status 2, distinct from the 1 of a damaged file.
  EXPECT_EQ(run("").status, 2);
}

}  // namespace
