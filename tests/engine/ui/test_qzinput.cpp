// The text input field: the key filter, the first-key backspace, the caret and its blink, scrolling,
// the time-out, a mouse click ending it and Alt-X; driven by timed script keys and mouse events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/ui/qzinput.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using ui_test::UiTest;

class Input : public UiTest {
 protected:
  static constexpr int16_t kX = 20, kY = 30, kFieldWidth = 7 + 40;   // 40 pixels of text: 9 glyphs of 4
  font f;
  char buf[32] = {};

  void SetUp() override {
    UiTest::SetUp();
    ui_test::make_test_font(f);
    paint_pattern();
  }
  int16_t run(const std::string& script, const char* initial = "", uint16_t flags = 0xFF, int16_t max_length = 32,
              int16_t background = -1, int16_t timeout = 0) {
    std::strcpy(buf, initial);
    play(script);
    return text_input(f, buf, flags, kX, kY, max_length, kFieldWidth, background, timeout);
  }
  // The field as the pattern with text drawn from its left edge.
  std::vector<uint8_t> expected_screen(const char* visible) {
    const std::vector<uint8_t> now = screen();
    paint_pattern();
    int x = kX;
    for (const char* p = visible; *p; ++p) x += f.draw_char(x, kY, uint8_t(*p));
    std::vector<uint8_t> want = screen();
    // Put back what the test found, so later checks see the field as text_input left it.
    for (int y = 0; y < 200; ++y)
      for (int xx = 0; xx < 320; ++xx) plane_pixel(xx, y) = now[size_t(y) * 320 + size_t(xx)];
    return want;
  }
};

TEST_F(Input, KeyFilterFlags) {
  struct Case {
    uint16_t flags;
    const char* typed;   // UTF-8 in the script
    int entered;         // the code page 437 character entered, 0 when refused
  } cases[] = {
      {0x00, "A", 'A'},   {0x00, "a", 0},       {0x40, "a", 'a'},       {0x01, "a", 'A'},   {0x00, "5", 0},
      {0x02, "5", '5'},   {0x80, "5", '5'},     {0x80, ".", '.'},       {0x02, ".", 0},     {0x08, "?", '?'},
      {0x08, "!", '!'},   {0x08, "@", 0},       {0x00, " ", ' '},       {0x20, " ", 0},     {0x10, "\xC3\xA4", 0x84},
      {0x11, "\xC3\xA4", 0x8E}, {0x01, "\xC3\xA4", 0}, {0x00, "\xC3\x84", 0}, {0x10, "\xC3\x9F", 0xE1},
      {0x11, "\xC3\x9F", 0xE1}, {0x10, "|", '|'}, {0x00, "|", 0},     {0x64, "\\\\", '\\'}, {0x60, "\\\\", 0},
      {0x44, "\\\\", 0},  {0x24, "\\\\", 0},    {0x64, "_", '_'},       {0x64, ":", ':'},   {0x60, ":", 0},
      {0x00, "\x1B", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " typing " << c.typed);
    base_ms = pc::clocks_to_ms(pc::now()) + 10;
    const std::string script = std::string(c.typed) == "\x1B" ? "at 10 key escape\nat 20 key enter\n"
                                                              : "at 10 text \"" + std::string(c.typed) + "\"\nat 20 key enter\n";
    const int16_t n = run(script, "", c.flags);
    EXPECT_EQ(n, c.entered ? 1 : 0);
    EXPECT_EQ(uint8_t(buf[0]), uint8_t(c.entered));
    EXPECT_EQ(input_field_active, 0);
  }
}

TEST_F(Input, InitialTextIsCutAndAFullBufferTakesNoMore) {
  EXPECT_EQ(run("at 10 text \"XY\"\nat 20 key enter\n", "ABCDEFG", 0xFF, 5), 4);
  EXPECT_STREQ(buf, "ABCD");
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  EXPECT_EQ(run("at 10 text \"XYZ\"\nat 20 key enter\n", "AB", 0xFF, 5), 4);
  EXPECT_STREQ(buf, "ABXY");
}

TEST_F(Input, BackspaceAsTheFirstKeyEmptiesTheField) {
  EXPECT_EQ(run("at 10 key backspace\nat 20 text \"XY\"\nat 30 key backspace\nat 40 key enter\n", "ABC", 0xFF, 32, 3),
            1);
  EXPECT_STREQ(buf, "X");
  // The field was erased with the background colour; X shows at its left edge.
  EXPECT_EQ(gfx_get_pixel(kX + 20, kY + 2), 3);
  EXPECT_EQ(gfx_get_pixel(kX + 4, kY + 1), 3);   // Y went again
  EXPECT_EQ(gfx_get_pixel(kX, kY), 15);

  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  paint_pattern();
  EXPECT_EQ(run("at 10 text \"D\"\nat 20 key backspace\nat 30 key backspace\nat 40 key enter\n", "ABC"), 2);
  EXPECT_STREQ(buf, "AB");
  EXPECT_EQ(screen(), expected_screen("AB"));
}

TEST_F(Input, AMouseClickEndsTheInputWithTheTextSoFar) {
  EXPECT_EQ(run("at 10 text \"AB\"\nat 50 click left 10 10\nat 300 text \"C\"\nat 310 key enter\n"), -1);
  EXPECT_STREQ(buf, "AB");
  EXPECT_LT(since_base_ms(), 300u);
  EXPECT_EQ(screen(), expected_screen("AB"));   // the caret is gone
}

TEST_F(Input, TimeOutEndsTheInputSecondsAfterTheLastKey) {
  EXPECT_EQ(run("at 1000 text \"A\"\n", "", 0xFF, 32, -1, 5), 1);
  EXPECT_STREQ(buf, "A");
  EXPECT_GE(since_base_ms(), 5990u);   // the clock counts hundredths
  EXPECT_LT(since_base_ms(), 6050u);
}

TEST_F(Input, TextScrollsLeftAndBackspaceBringsHiddenCharactersBack) {
  EXPECT_EQ(run("at 10 text \"ABCDEFGHIJKL\"\nat 20 key enter\n"), 12);
  EXPECT_EQ(screen(), expected_screen("DEFGHIJKL"));

  // A long initial text shows its end.
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  paint_pattern();
  EXPECT_EQ(run("at 10 key enter\n", "ABCDEFGHIJKLM"), 13);
  EXPECT_EQ(screen(), expected_screen("EFGHIJKLM"));

  // One removal in place, then one that brings C back and redraws.
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  paint_pattern();
  EXPECT_EQ(run("at 10 text \"ABCDEFGHIJKL\"\nat 20 key backspace\nat 30 key backspace\nat 40 key enter\n"), 10);
  EXPECT_STREQ(buf, "ABCDEFGHIJ");
  EXPECT_EQ(screen(), expected_screen("CDEFGHIJ"));
}

// The caret looked at from inside the field's own polls.
struct CaretProbe {
  uint64_t base_ms;
  int64_t at_ms[3];
  int lit[3];   // caret pixel colour at each moment, -1 before it came
  int after;    // the pixel right behind the caret at the first moment
};
CaretProbe g_probe;

int32_t probe_hook() {
  const int64_t t = int64_t(pc::clocks_to_ms(pc::now())) - int64_t(g_probe.base_ms);
  for (int i = 0; i < 3; ++i)
    if (g_probe.lit[i] < 0 && t >= g_probe.at_ms[i]) {
      g_probe.lit[i] = gfx_get_pixel(20 + 8, 30 + 3);   // the caret's place behind "AB"
      if (i == 0) g_probe.after = gfx_get_pixel(20 + 8 + 7, 30 + 3);
    }
  return 0;
}

TEST_F(Input, CaretFollowsTheTextAndBlinks) {
  g_probe = CaretProbe{base_ms, {100, 650, 1000}, {-1, -1, -1}, -1};
  set_poll_hook(probe_hook);
  // "AB" at 10 ms draws the caret behind it; it goes at 0.4 s after that and comes back at 0.8 s.
  EXPECT_EQ(run("at 10 text \"AB\"\nat 1100 key enter\n"), 2);
  set_poll_hook(nullptr);
  EXPECT_EQ(g_probe.lit[0], 15);
  EXPECT_EQ(g_probe.after, pattern(20 + 15, 33));
  EXPECT_EQ(g_probe.lit[1], pattern(28, 33));
  EXPECT_EQ(g_probe.lit[2], 15);
  EXPECT_EQ(screen(), expected_screen("AB"));
}

TEST_F(Input, AltXEndsTheProgramUnlessTheHotkeysAreSuspended) {
  EXPECT_EQ(exit_status([this] { run("at 10 text \"A\"\nat 20 key alt-x\nat 30 key enter\n"); }), 0);
  EXPECT_STREQ(error_state.deferred, "\r\nUser abort\r\n");

  keyboard_taken = 1;
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  EXPECT_EQ(run("at 10 text \"A\"\nat 20 key alt-x\nat 30 key enter\n"), 1);
  EXPECT_STREQ(buf, "A");
}

TEST_F(Input, TheCursorIsKeptOffTheFieldAndShownAgain) {
  mouse_show();
  move(kX + 10, kY + 2);   // over the field
  EXPECT_EQ(run("at 10 text \"AB\"\nat 700 key enter\n"), 2);
  EXPECT_EQ(mouse_shown(), 1);
  mouse_hide();
  EXPECT_EQ(screen(), expected_screen("AB"));
}

}  // namespace
