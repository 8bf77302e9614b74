// Every tool as a user meets it: --help lists its modes and exits 0, a command line it cannot take
// exits 2, numbers are whole numbers, errors name the path typed, output goes only into folders that
// exist, and without a display a window mode ends at once with one line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test starts the built tools through the shell in a scratch folder of its own and judges
// them by exit status, the two output streams and the files left behind. run() reloads out and err
// after each command, so a check must come before the next run() replaces them. The tests tell
// three statuses apart: 0 for success, 1 for a failure while working, 2 for a command line
// refused. Entries for a tool are compiled in when its path macro is defined, so a build with some
// of the tools still tests those.
class ToolUsage : public testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("zemo_usage_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload does not throw, so a failed cleanup leaves the test's result alone.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs a command in the test's folder; standard output in out, standard error in err.
  int run(const std::string& cmd) {
    // The redirections bind to the last simple command and their names are relative to the folder
    // just entered, so cmd has to be one simple command; leading assignments, env and timeout
    // still fit. If cd fails, the tool is not started.
    const int st = std::system(("cd '" + dir_.string() + "' && " + cmd + " > out.txt 2> err.txt").c_str());
    out = slurp("out.txt");
    err = slurp("err.txt");
    // std::system gives a wait status, not an exit code: on Linux exit 2 arrives as 512 and is
    // unpacked here. The -1 matches no status the tests expect.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // A file that cannot be opened reads as an empty string.
  std::string slurp(const char* name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Quotes a path for the shell, so spaces in it survive; the path itself must hold no single
  // quote.
  static std::string q(const char* path) { return std::string("'") + path + "'"; }
  fs::path dir_;
  std::string out, err;
};

// The fragments are matched as case-sensitive substrings, so a row can hold option names, whole
// usage phrases or words about mouse and keys.
struct tool_help {
  const char* path;
  std::vector<const char*> modes;   // each appears in the help
};

TEST_F(ToolUsage, HelpListsEveryModeAndAnUnknownOptionIsAUsageError) {
  const tool_help tools[] = {
#ifdef ZVIEW_PATH
      {ZVIEW_PATH,
       {"--picture", "--images", "--pcx", "--iff", "--film", "--scene", "--items", "--dialog", "--menu", "right click",
        "Escape"}},
#endif
#ifdef ZSCENE_PATH
      {ZSCENE_PATH, {"--scene DEMO --png-dir", "--frames", "right click", "Escape"}},
#endif
#ifdef ZFILM_PATH
      {ZFILM_PATH, {"--png-dir", "--decode-only", "--stream", "right click"}},
#endif
#ifdef ZITEMS_PATH
      {ZITEMS_PATH, {"--png", "--font", "right click"}},
#endif
#ifdef ZDIALOG_PATH
      {ZDIALOG_PATH, {"alert", "input", "buttons", "menu FILE --id N", "--png", "right click"}},
#endif
#ifdef VGAPROBE_PATH
      {VGAPROBE_PATH, {"--timer", "--mode13", "--modex", "--window", "--mode N", "close button"}},
#endif
#ifdef QZRTOOL_PATH
      {QZRTOOL_PATH, {"list", "get", "add", "kill", "header", "text"}},
#endif
#ifdef ZMENU_PATH
      {ZMENU_PATH, {"dump", "build", "header"}},
#endif
#ifdef FONTMAKE_PATH
      {FONTMAKE_PATH, {"SOURCE OUT [TYPE]"}},
#endif
#ifdef FLCMAKE_PATH
      {FLCMAKE_PATH, {"--generate", "--cel"}},
#endif
#ifdef QZAWRITE_PATH
      {QZAWRITE_PATH, {"LIST.QZI SEQUENCES.TXT OUT.QZA"}},
#endif
  };
  for (const tool_help& t : tools) {
    SCOPED_TRACE(t.path);
    ASSERT_EQ(run(q(t.path) + " --help"), 0) << err;
    // Help that was asked for belongs on standard output; the usage text after a bad option is
    // looked for on standard error.
    EXPECT_TRUE(err.empty()) << err;
    for (const char* m : t.modes) EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
    EXPECT_EQ(run(q(t.path) + " --no-such-option"), 2) << out << err;
    EXPECT_NE(err.find("usage:"), std::string::npos) << err;
  }
}

TEST_F(ToolUsage, NumbersAreWholeDecimalNumbers) {
  // The input files named below are not created, so status 2 also shows that the number is refused
  // before a missing file is reported, which would be status 1.
  std::vector<std::string> refused;
#ifdef VGAPROBE_PATH
  // Not only malformed numbers are listed: 16 here, and 0, 70000 and 27 below, are well formed and
  // must be refused for their value.
  for (const char* c : {"--window --seconds abc", "--window --seconds 2x", "--mode 0x101 --png a.png",
                        "--mode 16 --png a.png", "--timer --irqs -1", "--mode 1 --granularity 64k --png a.png"})
    refused.push_back(q(VGAPROBE_PATH) + " " + c);
#endif
#ifdef ZSCENE_PATH
  for (const char* c : {"--scene DEMO --frames 0", "--scene DEMO --frames 10x"})
    refused.push_back(q(ZSCENE_PATH) + " " + c);
#endif
#ifdef ZVIEW_PATH
  refused.push_back(q(ZVIEW_PATH) + " --lib x.qzr --picture 0x10");
  refused.push_back(q(ZVIEW_PATH) + " --menu x.qzm --id 1.5");
#endif
#ifdef QZRTOOL_PATH
  refused.push_back(q(QZRTOOL_PATH) + " get x.qzr 70000");
  // The inner quotes carry the leading blank to the tool as part of the argument.
  refused.push_back(q(QZRTOOL_PATH) + " kill x.qzr ' 12'");
#endif
#ifdef FONTMAKE_PATH
  refused.push_back(q(FONTMAKE_PATH) + " a.txt b.qzf 27");
#endif
#ifdef FLCMAKE_PATH
  for (const char* c :
       {"--generate 2x -o a.flc", "--generate 2 --size 320x200x -o a.flc", "--generate 2 --size x200 -o a.flc"})
    refused.push_back(q(FLCMAKE_PATH) + " " + c);
#endif
  for (const std::string& c : refused) {
    SCOPED_TRACE(c);
    // Headless, because a window mode without a display would end with status 1 and hide the
    // refusal.
    EXPECT_EQ(run("ZEMO_HEADLESS=1 " + c), 2) << out << err;
    EXPECT_FALSE(err.empty());
  }
}

TEST_F(ToolUsage, ErrorsNameThePathTyped) {
  // Wrong content and no content must give the same message, distinct from that for an absent
  // file.
  std::ofstream(dir_ / "notes.txt") << "not a library\n";
  std::ofstream(dir_ / "EMPTY.QZR") << "";
  const struct {
    std::string cmd, want;
  } cases[] = {
#ifdef QZRTOOL_PATH
      {q(QZRTOOL_PATH) + " list notes.txt", "qzrtool: notes.txt: not a resource library"},
      {q(QZRTOOL_PATH) + " list EMPTY.QZR", "qzrtool: EMPTY.QZR: not a resource library"},
      {q(QZRTOOL_PATH) + " list nothere.qzr", "qzrtool: nothere.qzr: no such file"},
#endif
#ifdef ZVIEW_PATH
      {q(ZVIEW_PATH) + " --lib notes.txt --picture 1 --png a.png", "zview: notes.txt: not a resource library"},
      {q(ZVIEW_PATH) + " --pcx notes.txt --png a.png", "zview: notes.txt: not a readable PCX file"},
      {q(ZVIEW_PATH) + " --iff notes.txt --png a.png", "zview: notes.txt: not a readable IFF file"},
#endif
#ifdef ZFILM_PATH
      {q(ZFILM_PATH) + " --film notes.txt --decode-only", "zfilm: notes.txt: not a film"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(run("ZEMO_HEADLESS=1 " + c.cmd), 1) << out << err;
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
    // The message must show the path as typed, without a drive-letter form of it.
    EXPECT_EQ(err.find("C:\\"), std::string::npos) << err;
  }
}

TEST_F(ToolUsage, NoOutputFolderIsMadeSilently) {
  // The input exists, so the commands reading it cannot fail for want of a source file.
  std::ofstream(dir_ / "font.txt") << "";
  std::vector<std::string> cmds;
#ifdef ZITEMS_PATH
  cmds.push_back(q(ZITEMS_PATH) + " --items --png missing/a.png");
#endif
#ifdef ZSCENE_PATH
  // The parent is what is absent here: the error has to name missing, not missing/frames.
  cmds.push_back(q(ZSCENE_PATH) + " --scene DEMO --png-dir missing/frames --frames 2");
#endif
#ifdef VGAPROBE_PATH
  cmds.push_back(q(VGAPROBE_PATH) + " --mode13 --png missing/a.png");
#endif
#ifdef FLCMAKE_PATH
  cmds.push_back(q(FLCMAKE_PATH) + " --generate 2 -o missing/a.flc");
#endif
#ifdef FONTMAKE_PATH
  cmds.push_back(q(FONTMAKE_PATH) + " font.txt missing/a.qzf");
#endif
#ifdef ZMENU_PATH
  cmds.push_back(q(ZMENU_PATH) + " build font.txt missing/a.qzm");
#endif
  for (const std::string& c : cmds) {
    SCOPED_TRACE(c);
    EXPECT_EQ(run("ZEMO_HEADLESS=1 " + c), 1) << out << err;
    EXPECT_NE(err.find("missing: no such folder"), std::string::npos) << err;
    // Checked after each command, so a folder made by one tool is blamed on that tool.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
#ifdef ZSCENE_PATH
  // A frames folder of its own is made in a folder that exists, and said so.
  EXPECT_EQ(run("ZEMO_HEADLESS=1 " + q(ZSCENE_PATH) + " --scene DEMO --png-dir frames --frames 2"), 0) << err;
  // The notice goes to standard error although the run succeeds.
  EXPECT_NE(err.find("zscene: frames: folder made"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(dir_ / "frames"));
#endif
}

TEST_F(ToolUsage, WithoutADisplayAWindowModeEndsAtOnce) {
  std::vector<std::string> cmds;
#ifdef ZVIEW_PATH
  cmds.push_back(q(ZVIEW_PATH) + " --items");
  cmds.push_back(q(ZVIEW_PATH) + " --dialog alert");
#endif
#ifdef VGAPROBE_PATH
  cmds.push_back(q(VGAPROBE_PATH) + " --window --seconds 30");
#endif
  for (const std::string& c : cmds) {
    SCOPED_TRACE(c);
    const auto t0 = std::chrono::steady_clock::now();
    // Clearing the variables makes the result independent of the caller's session, including an
    // inherited headless setting. A tool that hangs is stopped by timeout, whose status 124 fails
    // the comparison with 1.
    EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u ZEMO_HEADLESS -u SDL_VIDEODRIVER timeout 20 " + c), 1);
    // Five seconds is well below both the 20 of timeout and the 30 asked for with --window, so
    // waiting out either one fails.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Compared whole, so a second line or a further warning fails too.
    EXPECT_EQ(err, "platform: no window could be opened: no display (DISPLAY and WAYLAND_DISPLAY are not set) "
                   "(ZEMO_HEADLESS=1 runs without one)\n");
  }
}

}  // namespace
