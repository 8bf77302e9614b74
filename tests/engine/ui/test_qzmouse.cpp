// The input poll (hold rule, Ctrl, idle hook, hotkeys, the two-peek rule), the software cursor and
// its save-under, the push stack, the waits, the label chooser and the low-level helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using ui_test::UiTest;
using zemo_test::operator+;
namespace fs = std::filesystem;

uint16_t waiting_key() {
  pc::Regs r;
  r.set_ah(0x01);
  pc::int86(0x16, r);
  return r.zflag ? 0 : r.ax();
}

class Poll : public UiTest {};

// ---------------------------------------------------------------- the hold rule

// Per poll the buttons held (1 left, 2 right, 4 middle) and 8 for Ctrl, and the code that poll gives.
struct HoldCase {
  const char* name;
  std::vector<uint8_t> held;
  std::vector<int32_t> codes;
};

std::vector<uint8_t> repeat(uint8_t v, int n) { return std::vector<uint8_t>(size_t(n), v); }
std::vector<int32_t> codes(std::initializer_list<std::pair<int32_t, int>> runs) {
  std::vector<int32_t> v;
  for (auto [code, n] : runs) v.insert(v.end(), size_t(n), code);
  return v;
}

TEST_F(Poll, HoldRuleAndReleaseCodeAsATableOfPolls) {
  const HoldCase cases[] = {
      {"a quick click gives one code, at its release", repeat(1, 3) + repeat(0, 2), codes({{0, 3}, {1, 1}, {0, 1}})},
      {"held for 15 polls: ten 0, five codes and the release", repeat(1, 15) + repeat(0, 2),
       codes({{0, 10}, {1, 5}, {1, 1}, {0, 1}})},
      {"held for exactly 10 polls", repeat(1, 10) + repeat(0, 1), codes({{0, 10}, {1, 1}})},
      {"the release reports the last set seen", std::vector<uint8_t>{1, 3, 3, 2, 0}, codes({{0, 4}, {2, 1}})},
      {"the middle button", repeat(4, 2) + repeat(0, 1), codes({{0, 2}, {4, 1}})},
      {"Ctrl alone is code 4", repeat(8, 2) + repeat(0, 1), codes({{0, 2}, {4, 1}})},
      {"Ctrl with the left button is 5", repeat(9, 12) + repeat(0, 1), codes({{0, 10}, {5, 2}, {5, 1}})},
      {"right held, then Ctrl joins", repeat(2, 11) + repeat(10, 1) + repeat(0, 1), codes({{0, 10}, {2, 1}, {6, 1}, {6, 1}})},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.held.size(), c.codes.size());
    uint8_t prev = 0;
    for (size_t i = 0; i < c.held.size(); ++i) {
      const uint8_t next = c.held[i];
      for (int b = 0; b < 3; ++b)
        if (((prev ^ next) >> b) & 1) pc::mouse::host_button(b, (next >> b) & 1);
      pc::keyboard::set_shift_flags(next & 8 ? 0x04 : 0);
      prev = next;
      EXPECT_EQ(poll_input(), c.codes[i]) << "poll " << i;
    }
  }
}

TEST_F(Poll, LastButtonsAndPosition) {
  EXPECT_EQ(mouse_x(), 159);   // the middle of the window mouse_init set
  EXPECT_EQ(mouse_y(), 99);
  move(33, 44);
  EXPECT_EQ(mouse_x(), 33);
  EXPECT_EQ(mouse_y(), 44);
  pc::mouse::host_button(1, true);
  poll_input();
  pc::mouse::host_button(1, false);
  poll_input();
  poll_input();
  EXPECT_EQ(mouse_last_buttons(), 2);   // kept after the release
  mouse_clear_buttons();
  EXPECT_EQ(mouse_last_buttons(), 0);
  pc::mouse::host_button(0, true);
  EXPECT_EQ(poll_mouse(), 1);   // raw bits, no hold delay
  EXPECT_EQ(mouse_last_buttons(), 1);
}

// ---------------------------------------------------------------- the idle hook

int32_t g_hook_result;
int g_hook_calls;
int32_t hook() {
  ++g_hook_calls;
  return g_hook_result;
}

TEST_F(Poll, IdleHookRunsFirstAndEndsThePollAtMinus100) {
  g_hook_calls = 0;
  set_poll_hook(hook);
  EXPECT_EQ(poll_hook_installed(), 1);
  pc::mouse::host_button(0, true);
  pc::keyboard::push(0x2D, 0);   // Alt-X: must not be looked at
  for (int32_t r : {int32_t(-100), int32_t(-30000), int32_t(0x0001FF00)}) {
    g_hook_result = r;
    EXPECT_EQ(poll_input(), r);   // passed through unchanged, also in its upper half
    EXPECT_EQ(poll_mouse(), r);
  }
  EXPECT_EQ(pc::mouse::state().buttons, 0);   // the driver was not asked
  EXPECT_EQ(waiting_key(), 0x2D00);
  EXPECT_EQ(g_hook_calls, 6);

  g_hook_result = -99;   // ignored: the poll goes on
  keyboard_taken = 1;
  EXPECT_EQ(poll_input(), 0);
  EXPECT_EQ(pc::mouse::state().buttons, 1);
  EXPECT_EQ(g_hook_calls, 7);
  set_poll_hook(nullptr);
  EXPECT_EQ(poll_hook_installed(), 0);
}

// ---------------------------------------------------------------- the keyboard

TEST_F(Poll, KeyPeekTakesAKeyAtTheSecondConsecutivePeek) {
  pc::keyboard::push(0x1E, 'a');
  EXPECT_EQ(key_peek(), 0x1E61);
  EXPECT_EQ(waiting_key(), 0x1E61);
  EXPECT_EQ(key_peek(), 0x1E61);
  EXPECT_EQ(waiting_key(), 0);
  EXPECT_EQ(key_peek(), 0);

  // A peek that finds nothing starts the count again.
  pc::keyboard::push(0x30, 'b');
  EXPECT_EQ(key_peek(), 0x3062);
  pc::keyboard::clear();
  EXPECT_EQ(key_peek(), 0);
  pc::keyboard::push(0x2E, 'c');
  EXPECT_EQ(key_peek(), 0x2E63);
  EXPECT_EQ(waiting_key(), 0x2E63);

  // Through the poll: an ordinary key leaves the buffer at the second poll that sees it.
  pc::keyboard::clear();
  key_peek();
  pc::keyboard::push(0x1F, 's');
  poll_input();
  EXPECT_EQ(waiting_key(), 0x1F73);
  poll_input();
  EXPECT_EQ(waiting_key(), 0);
}

TEST_F(Poll, HotkeysAreLeftAloneWhileTheKeyboardIsTakenOrAFieldIsEdited) {
  for (int16_t* flag : {&keyboard_taken, &input_field_active}) {
    *flag = 1;
    pc::keyboard::clear();
    for (uint8_t scan : {0x2D, 0x20, 0x19}) pc::keyboard::push(scan, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(exit_status([] { poll_input(); }), -1);
    EXPECT_EQ(waiting_key(), 0x2D00);   // not even peeked away
    EXPECT_FALSE(fs::exists(root / "00000000.PCX"));
    EXPECT_EQ(console.find("EXIT"), std::string::npos);
    *flag = 0;
  }
}

TEST_F(Poll, AltXEndsTheProgramWithUserAbortAndStatus0) {
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        pc::set_console_sink([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
        pc::keyboard::push(0x2D, 0);
        poll_input();
      },
      testing::ExitedWithCode(0), "\r\nUser abort\r\n");
}

TEST_F(Poll, AltPWritesTheNumberedScreenshot) {
  pc::keyboard::push(0x19, 0);
  poll_input();
  EXPECT_EQ(waiting_key(), 0);   // read out of the buffer
  EXPECT_TRUE(fs::exists(root / "00000000.PCX"));
  std::ifstream counter(root / "grabnumb.grn");
  std::stringstream ss;
  ss << counter.rdbuf();
  EXPECT_EQ(ss.str(), "1");
  poll_input();
  EXPECT_FALSE(fs::exists(root / "00000001.PCX"));   // one screenshot for one key

  // Peeked once before the poll: the poll's peek takes it, and the key behind it stays.
  pc::keyboard::push(0x19, 0);
  pc::keyboard::push(0x1E, 'a');
  EXPECT_EQ(key_peek(), KEY_ALT_P);
  poll_input();
  EXPECT_TRUE(fs::exists(root / "00000001.PCX"));
  EXPECT_EQ(waiting_key(), 0x1E61);
}

TEST_F(Poll, AltDRunsTheShellOnceWithTheDriverStateKept) {
  const fs::path shell = root / "shell.sh";
  std::ofstream(shell) << "#!/bin/sh\nexit 0\n";
  ::chmod(shell.c_str(), 0755);
  const char* old_shell = std::getenv("SHELL");
  const std::string saved_shell = old_shell ? old_shell : "";
  ::setenv("SHELL", shell.c_str(), 1);

  mouse_set_range(10, 20, 100, 150);
  mouse_show();
  const pc::mouse::State before = pc::mouse::state();
  const int resets = before.resets;
  pc::keyboard::push(0x20, 0);
  poll_input();
  poll_input();
  poll_input();
  if (old_shell) ::setenv("SHELL", saved_shell.c_str(), 1);
  else ::unsetenv("SHELL");

  size_t banners = 0;
  for (size_t at = console.find("Type 'EXIT'"); at != std::string::npos; at = console.find("Type 'EXIT'", at + 1))
    ++banners;
  EXPECT_EQ(banners, 1u);
  EXPECT_EQ(waiting_key(), 0);
  const pc::mouse::State after = pc::mouse::state();
  EXPECT_EQ(after.resets, resets + 1);   // reset after the shell, then restored
  EXPECT_EQ(after.min_x, 20);
  EXPECT_EQ(after.max_x, 200);
  EXPECT_EQ(after.min_y, 20);
  EXPECT_EQ(after.max_y, 150);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(mouse_shown(), 1);
  EXPECT_EQ(is_graphics_on(), 1);
}

// ---------------------------------------------------------------- mouse_init

TEST_F(Poll, MouseInitFailures) {
  mouse_reset_state();
  pc::mouse::set_installed(false);
  EXPECT_EQ(exit_status([] { mouse_init(); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("STANDARD ERROR."), std::string::npos);
  EXPECT_NE(std::string(error_state.deferred).find("No mouse or Microsoft incompatible mouse installed"),
            std::string::npos);

  vexil_lib.exit_level = 0;
  EXPECT_EQ(mouse_init(), 0);
  pc::mouse::set_installed(true);
  pc::mouse::set_state_size(0);
  error_state.deferred[0] = '\0';
  EXPECT_EQ(mouse_init(), 0);
  EXPECT_STREQ(error_state.deferred, "");
}

// ---------------------------------------------------------------- the cursor

class Cursor : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    paint_pattern();
    background = screen();
  }
  std::vector<uint8_t> background;
  uint8_t bg(int x, int y) const { return background[size_t(y) * 320 + size_t(x)]; }
};

TEST_F(Cursor, SaveUnderLeavesTheFrameByteForByte) {
  EXPECT_EQ(mouse_show(), 1);
  EXPECT_NE(screen(), background);
  EXPECT_EQ(gfx_get_pixel(159, 99), 253);   // the arrow's tip at the mouse position
  const int positions[][2] = {{100, 100}, {0, 0}, {319, 199}, {316, 195}, {1, 1}, {200, 5}, {200, 5}, {0, 199}};
  for (auto [x, y] : positions) {
    move(x, y);
    EXPECT_EQ(gfx_get_pixel(x, y), 253) << x << "," << y;
  }
  for (int16_t shape = 0; shape < MOUSE_SHAPES; ++shape) {
    mouse_set_shape(shape);
    move(50 + shape, 60);
  }
  mouse_hide();
  EXPECT_EQ(screen(), background);
}

TEST_F(Cursor, ACursorNearTheLeftEdgeIsDrawnFromTheOriginWithItsColumnsCut) {
  mouse_set_shape(2);   // the upright cross, hot spot (2, 2)
  mouse_show();
  move(1, 50);
  // Column 1 of the shape lies on screen column 0.
  EXPECT_EQ(gfx_get_pixel(0, 50), 253);
  EXPECT_EQ(gfx_get_pixel(3, 50), 253);
  EXPECT_EQ(gfx_get_pixel(4, 50), bg(4, 50));
  EXPECT_EQ(gfx_get_pixel(0, 48), bg(0, 48));
  EXPECT_EQ(gfx_get_pixel(1, 48), 253);
  mouse_hide();
  EXPECT_EQ(screen(), background);
}

TEST_F(Cursor, HideAndShowDoNotNest) {
  EXPECT_EQ(mouse_show(), 1);
  EXPECT_EQ(mouse_show(), 0);   // no second save-under of the cursor itself
  mouse_hide();
  EXPECT_EQ(mouse_shown(), 0);
  EXPECT_EQ(screen(), background);
  mouse_hide();
  mouse_hide();
  EXPECT_EQ(mouse_show(), 1);   // one show whatever came before
  EXPECT_EQ(mouse_shown(), 1);
  mouse_hide();
  EXPECT_EQ(screen(), background);
}

TEST_F(Cursor, HideOverAndUnhide) {
  set_display_origin(0, 200);   // rectangles are frame-buffer positions, the mouse a screen one
  move(100, 50);   // the arrow covers 100..106 x 50..58 of the screen
  struct Case {
    int16_t x, y, w, h;
    bool overlaps;
  } cases[] = {
      {90, 240, 5, 5, false}, {90, 240, 20, 20, true}, {106, 258, 4, 4, true}, {108, 250, 4, 4, false},
      {100, 50, 10, 10, false},   // the screen position given as a frame-buffer one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    mouse_show();
    mouse_hide_over(c.x, c.y, c.w, c.h);
    EXPECT_EQ(mouse_shown(), c.overlaps ? 0 : 1);
    EXPECT_EQ(mouse_unhide(), c.overlaps ? 1 : 0);
    EXPECT_EQ(mouse_shown(), 1);
  }
  // Hidden before the pair: an overlap shows it afterwards all the same.
  mouse_hide();
  mouse_hide_over(95, 245, 10, 10);
  EXPECT_EQ(mouse_unhide(), 1);
  EXPECT_EQ(mouse_shown(), 1);
  mouse_hide();
  mouse_hide_over(0, 200, 2, 2);
  EXPECT_EQ(mouse_unhide(), 0);
  EXPECT_EQ(mouse_shown(), 0);
}

TEST_F(Cursor, PushStackRestoresRangePositionAndShape) {
  mouse_set_range(0, 0, 319, 199);
  move(40, 30);
  mouse_set_shape(3);
  EXPECT_EQ(mouse_push(), 1);
  mouse_set_window(100, 100, 200, 150);
  mouse_set_shape(4);
  EXPECT_EQ(mouse_x(), 150);
  EXPECT_EQ(mouse_y(), 125);
  for (int i = 1; i < MOUSE_STACK; ++i) EXPECT_EQ(mouse_push(), 1);
  EXPECT_EQ(mouse_push(), 0);   // the eighth
  for (int i = 1; i < MOUSE_STACK; ++i) mouse_pop();
  mouse_show();
  mouse_pop();
  EXPECT_EQ(mouse_x(), 40);
  EXPECT_EQ(mouse_y(), 30);
  EXPECT_EQ(input_state.shape, 3);
  EXPECT_EQ(input_state.x2, 319);
  EXPECT_EQ(pc::mouse::state().max_x, 638);
  EXPECT_EQ(mouse_shown(), 1);
  const input_state_t kept = input_state;
  mouse_pop();   // empty: nothing changes
  EXPECT_EQ(input_state.shape, kept.shape);
  EXPECT_EQ(input_state.x, kept.x);
  EXPECT_EQ(input_state.depth, 0);
  mouse_hide();
  EXPECT_EQ(screen(), background);
}

TEST_F(Cursor, SetShapeSetCursorAndUserCursor) {
  EXPECT_EQ(input_state.shape, MOUSE_SHAPE_START);
  EXPECT_EQ(input_state.width, 7);
  EXPECT_EQ(input_state.height, 9);
  image mine;
  const uint8_t px[4] = {9, 9, 9, 9};
  mine.set_data(px, 2, 2, IMG_RAW);
  mouse_show();
  move(20, 20);
  EXPECT_EQ(mouse_set_cursor(&mine, 1, 1), 1);
  EXPECT_EQ(input_state.shape, MOUSE_SHAPE_GAME);
  EXPECT_EQ(gfx_get_pixel(19, 19), 9);   // drawn from the hot spot
  EXPECT_EQ(gfx_get_pixel(18, 18), bg(18, 18));
  EXPECT_EQ(mouse_set_user_cursor(&mine, 0, 0), 1);
  EXPECT_EQ(input_state.shape, MOUSE_SHAPE_USER);
  EXPECT_EQ(gfx_get_pixel(19, 19), bg(19, 19));
  EXPECT_EQ(gfx_get_pixel(20, 20), 9);
  EXPECT_EQ(mouse_set_shape(7), 0);   // no such shape
  EXPECT_EQ(input_state.shape, MOUSE_SHAPE_USER);
  mouse_hide();
  EXPECT_EQ(screen(), background);
  mouse_set_shape(MOUSE_SHAPE_START);
}

TEST_F(Cursor, RedrawScrolledDrawsIntoTheNewPage) {
  move(100, 50);
  mouse_show();
  mouse_redraw_scrolled(0, 200, 0, 200);
  EXPECT_EQ(gfx_get_pixel(100, 250), 253);
  EXPECT_EQ(input_state.scrolled, 1);
  set_display_origin(0, 200);   // the scene shows the page
  const std::vector<uint8_t> page = screen();
  pc::mouse::host_motion(120, 60);
  poll_mouse();   // origin as expected: the cursor is not moved
  EXPECT_EQ(screen(), page);
  EXPECT_EQ(input_state.scrolled, 1);
  set_display_origin(0, 0);
  poll_mouse();   // the origin moved on: the next poll draws normally
  EXPECT_EQ(input_state.scrolled, 0);
  pc::mouse::host_motion(121, 60);
  poll_mouse();
  EXPECT_EQ(gfx_get_pixel(121, 60), 253);
  EXPECT_EQ(gfx_get_pixel(100, 250), pattern(100, 250));   // the page got its pixels back
}

// ---------------------------------------------------------------- waits

TEST_F(Poll, WaitsEndOnTheirEvents) {
  play("at 20 click left 100 100\n");
  EXPECT_EQ(wait_click_release(), 1);
  EXPECT_GE(since_base_ms(), 120u);   // after the release
  EXPECT_EQ(mouse_x(), 100);

  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 20 click right 100 100\n");
  EXPECT_EQ(wait_click(), 2);
  EXPECT_LT(since_base_ms(), 120u);   // while still held
  EXPECT_EQ(mouse_wait_release(), 0);
  EXPECT_GE(since_base_ms(), 120u);

  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 50 mouse 101 100\n");
  EXPECT_EQ(wait_move_or_click(), 0);
  EXPECT_GE(since_base_ms(), 50u);

  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 20 mouse 104 96\nat 40 mouse 106 100\n");
  EXPECT_EQ(wait_leave_or_click(5), 0);   // the first move stays inside the square
  EXPECT_GE(since_base_ms(), 40u);
}

// ---------------------------------------------------------------- the label chooser

class Labels : public Cursor {
 protected:
  font f;
  const label_rect rects[2] = {{10, 10, 60, 40}, {100, 10, 150, 40}};
  const char* texts[2] = {"AB", "CD"};
  const label_pos at[2] = {{10, 50}, {100, 50}};
};

TEST_F(Labels, ChoosesTheHoveredRectangleAndPutsLabelsBack) {
  ui_test::make_test_font(f);
  play("at 10 mouse 30 20\nat 30 mouse 120 20\nat 60 click left 120 20\n");
  EXPECT_EQ(choose_label(1, 2, 2, rects, texts, at, &f, 0), 2);
  for (int y = 50; y < 56; ++y)
    for (int x = 10; x < 18; ++x) EXPECT_EQ(gfx_get_pixel(x, y), bg(x, y)) << x << "," << y;   // the first label went
  EXPECT_EQ(gfx_get_pixel(100, 50), 15);   // the chosen one's label shows
  mouse_wait_release();

  paint_pattern();
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 10 mouse 30 20\nat 40 click right 30 20\n");
  EXPECT_EQ(choose_label(1, 2, 2, rects, texts, at, &f, 0), 0);
  EXPECT_EQ(screen(), background);
  mouse_wait_release();

  // A click outside every rectangle, then on the border (not strictly inside), chooses nothing.
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 10 click left 80 20\nat 300 click left 60 20\nat 600 click left 59 20\n");
  EXPECT_EQ(choose_label(1, 2, 2, rects, texts, at, &f, 0), 1);
  EXPECT_GE(since_base_ms(), 600u);
}

// ---------------------------------------------------------------- low level

TEST(LowLevel, RleUnpackBytes) {
  struct Case {
    std::vector<uint8_t> src;
    size_t dst_size;
    std::string want;
  } cases[] = {
      {{3, 'a', 'b', 'c'}, 16, "abc"},
      {{0x83, 'x'}, 16, "xxx"},
      {{0, 2, 'a', 'b', 0x84, 'q'}, 16, "abqqqq"},
      {{5, 'a', 'b'}, 16, "ab"},          // a literal run cut by the source's end
      {{0x84}, 16, ""},                   // a run without its byte
      {{0x90, 'q'}, 3, "qqq"},            // the destination is full
      {{4, 'a', 'b', 'c', 'd'}, 2, "ab"},
  };
  for (const Case& c : cases) {
    std::string out(c.dst_size + 8, '#');
    const size_t n =
        rle_unpack_bytes(c.src.data(), reinterpret_cast<uint8_t*>(out.data()), c.src.size(), c.dst_size);
    EXPECT_EQ(out.substr(0, n), c.want);
    EXPECT_EQ(out.substr(c.dst_size), std::string(8, '#'));
  }
  std::vector<uint8_t> lit(131, 'z');
  lit[0] = 130;
  std::vector<uint8_t> dst(300);
  EXPECT_EQ(rle_unpack_bytes(lit.data(), dst.data(), lit.size(), dst.size()), 130u);
  const uint8_t longest[2] = {0xFF, 'r'};
  EXPECT_EQ(rle_unpack_bytes(longest, dst.data(), 2, dst.size()), 127u);
}

TEST(LowLevel, DriveTest) {
  pc::boot();
  EXPECT_EQ(drive_test(0), 1);
  EXPECT_EQ(drive_test(3), 1);
  EXPECT_EQ(drive_test(1), 1);
  EXPECT_EQ(drive_test(9), 0);
}

}  // namespace
