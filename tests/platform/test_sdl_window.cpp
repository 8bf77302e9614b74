// The SDL2 back end under a virtual X server of the test's own: the window opens, shows the
// mode 13h picture scaled to 4:3, closes cleanly, and its close button ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"
#include "vga_fixture.h"

extern char** environ;

namespace {

using namespace vgatest;
namespace vga = pc::vga;

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name)) return true;
    // After the last directory find() returns npos, and npos + 1 would wrap to 0 and take the same
    // text again, so the end is handled apart.
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

// An Xvfb on a free display number, which it reports through a pipe (-displayfd).
class Xvfb {
 public:
  bool start(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the writing end of the pipe, whose number it is given on its command
    // line.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own copy of the writing end. Otherwise, if the server died without
    // reporting a number, the read below would wait forever instead of seeing the end of the pipe.
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return false;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The server ended or closed the pipe without a number. The process id is kept, so the
    // destructor still reaps the child.
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  const std::string& display() const { return display_; }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting after the signal collects the child, so no zombie process is left behind.
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct ExitCalled {
  int status;
};
int g_handler_ran = 0;
void count_handler() { ++g_handler_ran; }

class SdlWindow : public VgaTest {
 protected:
  void SetUp() override {
    VgaTest::SetUp();
    if (!pc::window::available()) GTEST_SKIP() << "built without SDL2";
    if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb_.start(screen()));
    // The display must be set before a test opens its window, as that is how SDL finds the server.
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
  }
  virtual const char* screen() const { return "1280x1024x24"; }
  void TearDown() override {
    // The window closes here while the server is still alive; xvfb_ is a member and is destroyed
    // only after TearDown.
    pc::window::close();
    pc::set_exit_hook(nullptr);
  }
  Xvfb xvfb_;
};

TEST_F(SdlWindow, OpensShowsTheMode13hPictureAndClosesCleanly) {
  ASSERT_TRUE(pc::window::open("test"));
  EXPECT_TRUE(pc::window::is_open());
  ramp_palette();
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) vga::write8(kA000 + y * 320 + x, uint8_t((x / 8) ^ (y / 5)));
  pc::video::Frame picture;
  pc::video::present(picture);

  pc::video::Frame window;
  int x0, y0, w, h;
  ASSERT_TRUE(pc::window::read_back(window, x0, y0, w, h));
  EXPECT_EQ(w * 3, h * 4) << "the 4:3 picture";
  EXPECT_EQ(w % 320, 0) << "a whole multiple of the frame width";
  // The centre of each picture pixel shows that pixel.
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 320; x += 11) {
      // The centre of pixel x is (2x + 1) / 2 pixels from the left, scaled by w / 320. At w = 960,
      // pixel 11 covers columns 33 to 35 and 23 * 960 / 640 gives 34.
      const int wx = x0 + (2 * x + 1) * w / 640, wy = y0 + (2 * y + 1) * h / 400;
      // The top byte is masked off, so only the colours are compared.
      ASSERT_EQ(window.at(wx, wy) & 0xFFFFFF, picture.at(x, y) & 0xFFFFFF) << x << "," << y;
    }
  // The count is taken before the request; taken afterwards, it might already include the new
  // frame and the wait would look for one more.
  const uint64_t shown = pc::window::frames_shown();
  pc::window::request_present();
  EXPECT_TRUE(pc::window::wait_shown(shown, 2000));

  pc::window::close();
  EXPECT_FALSE(pc::window::is_open());
}

TEST_F(SdlWindow, CloseButtonEndsTheRunThroughTheExitHandlers) {
  ASSERT_TRUE(pc::window::open("test"));
  pc::reset_exit_handlers();
  pc::atexit(count_handler);
  pc::set_exit_hook([](int status) { throw ExitCalled{status}; });
  g_handler_ran = 0;
  pc::window::press_close();
  int status = -1;
  try {
    // The press travels through the window's events, so it may arrive late. Each turn advances the
    // machine, where the exit can be raised, and sleeps a millisecond; if nothing comes, the loop
    // ends and status stays -1.
    for (int i = 0; i < 2000; ++i) {
      pc::advance(1000);
      usleep(1000);
    }
  } catch (const ExitCalled& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_handler_ran, 1);
}

// A desktop of 1024 x 768: the window follows the mode until the user resizes it.
class SdlWindowSmallDesktop : public SdlWindow {
 protected:
  const char* screen() const override { return "1024x768x24"; }
  // The window's size once a frame of the current mode has been shown there (it may take a few).
  std::pair<int, int> shown_size(int want_w) {
    pc::video::Frame window;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    // The window changes size some time after the mode does, so frames are requested until the
    // width matches. After 100 tries the last size is returned and the caller's comparison fails.
    for (int i = 0; i < 100; ++i) {
      pc::window::request_present();
      if (!pc::window::read_back(window, x0, y0, w, h)) return {-1, -1};
      if (window.width == want_w) break;
      usleep(20000);
    }
    return {window.width, window.height};
  }
};

TEST_F(SdlWindowSmallDesktop, AWindowNotResizedFollowsTheMode) {
  ASSERT_TRUE(pc::window::open("test"));
  // 320 x 200: three times 320 x 240; 640 x 480 once (twice would not fit 768 lines).
  pc::Regs r;
  r.eax = 0x13;
  pc::int86(0x10, r);
  EXPECT_EQ(shown_size(960), (std::pair{960, 720}));
  r.eax = 0x4F02;
  r.ebx = 0x101;
  pc::int86(0x10, r);
  EXPECT_EQ(shown_size(640), (std::pair{640, 480}));
}

// The window's events on the machine's side, with no window needed.
class WindowEvents : public VgaTest {
 protected:
  void TearDown() override { pc::set_exit_hook(nullptr); }
};

TEST_F(WindowEvents, KeysReachTheBiosQueueWithTheirShiftFlags) {
  pc::keyboard::clear();
  pc::display::queue_key(0x1E, 'a', 0x00);
  pc::display::queue_key(0x2D, 0x00, 0x08);   // Alt-X
  pc::Regs r;
  r.eax = 0x0000;
  pc::int86(0x16, r);
  // The BIOS returns the scan code in the high byte and the character in the low one: 1Eh and 61h,
  // the letter a.
  EXPECT_EQ(r.ax(), 0x1E61);
  r.eax = 0x0000;
  pc::int86(0x16, r);
  EXPECT_EQ(r.ax(), 0x2D00);
  // Byte 417h holds the shift flags, and 08h is Alt. They arrive with the key, so the program sees
  // the state that belongs to it.
  EXPECT_EQ(pc::peek8(0x417), 0x08);
  pc::display::queue_key(0, 0, 0x00);   // the Alt key let go
  // No keyboard call follows the release, so time is moved on to let the machine take the queued
  // change.
  pc::advance(100);
  EXPECT_EQ(pc::peek8(0x417), 0x00);
}

TEST_F(WindowEvents, TheCloseButtonIsTakenAtTheNextKeyboardCall) {
  pc::reset_exit_handlers();
  pc::atexit(count_handler);
  pc::set_exit_hook([](int status) { throw ExitCalled{status}; });
  g_handler_ran = 0;
  pc::display::queue_quit();
  int status = -1;
  try {
    pc::Regs r;
    // Function 01h only asks whether a key is waiting, so the call would not block on the empty
    // queue if the quit were missed; status would then stay -1.
    r.eax = 0x0100;
    pc::int86(0x16, r);
  } catch (const ExitCalled& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_handler_ran, 1);
}

}  // namespace
