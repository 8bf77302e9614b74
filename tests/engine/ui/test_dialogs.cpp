// The standard dialogs and the builders: placement codes, alert_menu's geometry, colour codes,
// buttons and limits (with a golden picture of an alert over a button grid), input_menu, and the
// layouts of make_menu, make_2d_menu and make_2d_menu_list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/present.h"
#include "tests/engine/ui/menu_fixture.h"

namespace {

using menu_test::MenuTest;
namespace fs = std::filesystem;

const fs::path kData = ZEMO_TEST_DATA;

class Dialog : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A palette that shows the roles apart: greys for the bevel, white text, red 200, blue 40.
    uint8_t dac[768];
    for (int i = 0; i < 256; ++i) {
      dac[3 * i] = uint8_t(i % 64 / 2);
      dac[3 * i + 1] = uint8_t((i * 3) % 64 / 2);
      dac[3 * i + 2] = uint8_t((i * 7) % 64 / 2);
    }
    const auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
      dac[3 * i] = r;
      dac[3 * i + 1] = g;
      dac[3 * i + 2] = b;
    };
    set(MENU_LIGHT, 60, 60, 60);
    set(MENU_FACE, 42, 42, 42);
    set(MENU_SHADOW, 20, 20, 20);
    set(15, 63, 63, 63);
    set(200, 63, 0, 0);
    set(40, 0, 0, 63);
    gfx_set_dac_nowait(0, 256, dac, 0);
  }

  // Called at every poll while a dialog waits: the first call keeps the screen as the dialog drew it.
  static std::vector<uint8_t> shot;
  static pc::video::Frame shot_frame;
  static int16_t min_x, max_x, min_y, max_y;
  static int32_t capture() {
    if (shot.empty()) {
      shot = UiTest::screen();
      pc::video::present(shot_frame);
    }
    min_x = std::min(min_x, mouse_x());
    max_x = std::max(max_x, mouse_x());
    min_y = std::min(min_y, mouse_y());
    max_y = std::max(max_y, mouse_y());
    return 0;
  }
  void start_capture() {
    shot.clear();
    min_x = min_y = 1000;
    max_x = max_y = -1000;
    set_poll_hook(capture);
  }
  uint8_t shot_at(int x, int y) const { return shot[size_t(y) * 320 + size_t(x)]; }

  static pc::video::Frame golden(const std::string& name, const pc::video::Frame& got) {
    return zemo_test::golden(kData / name, got);
  }
};
std::vector<uint8_t> Dialog::shot;
pc::video::Frame Dialog::shot_frame;
int16_t Dialog::min_x, Dialog::max_x, Dialog::min_y, Dialog::max_y;

TEST_F(Dialog, PlacementCodesResolveTheOuterCorner) {
  boxstyle thick(3);
  struct Case {
    int16_t x, y;
    const boxstyle* style;
    int16_t want_x, want_y;
  };
  const std::vector<Case> cases = {
      {PLACE_LEFT, PLACE_TOP, &thick, 0, 0},
      {PLACE_CENTRE, PLACE_CENTRE, menu_styles.default_style, (320 - 100) / 2 - 1, (200 - 50) / 2 - 1},
      {PLACE_RIGHT, PLACE_BOTTOM, &thick, 320 - 100 - 6, 200 - 50 - 6},
      {PLACE_CENTRE, PLACE_BOTTOM, nullptr, 110, 150},
      {17, -3, &thick, 17, -3},   // -3 is no code for y
  };
  for (const Case& c : cases) {
    int16_t x = c.x, y = c.y;
    place_menu(x, y, 100, 50, c.style);
    EXPECT_EQ(x, c.want_x) << c.x;
    EXPECT_EQ(y, c.want_y) << c.y;
  }
  int16_t x = 0, y = 0;
  EXPECT_NE(fatal_of([&] { place_menu(x, y, 320, 10, nullptr); }).find("Menu too big!"), std::string::npos);
  EXPECT_NE(fatal_of([&] { place_menu(x, y, 10, 200, nullptr); }).find("Menu too big!"), std::string::npos);
}

TEST_F(Dialog, AlertOverAButtonGridMatchesTheGoldenPicture) {
  paint_pattern();
  menu grid;
  ASSERT_EQ(make_2d_menu(grid, 4, 4, &f, nullptr, 2, 5,                 //
                         MAKE_BUTTON, 1, 15, 0, 0, "Eins",               //
                         MAKE_BUTTON, 2, 15, 1, 0, "Zwei",               //
                         MAKE_TOGGLE, 3, 40, 2, 0, "Drei",               //
                         MAKE_LABEL, 4, 200, 0, 1, "Label",              //
                         MAKE_BUTTON, 5, 15, 2, 1, "F\x81nf"),
            5);
  grid.show(1);
  const std::vector<uint8_t> before = UiTest::screen();
  start_capture();
  click_at(170, 109, 200);   // button 2
  EXPECT_EQ(alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 15, "Zwei Zeilen|~200~Farbe %d",
                       "Ja|~40~Nein", 200),
            2);
  EXPECT_EQ(UiTest::screen(), before);   // the alert put back what it covered
  ASSERT_FALSE(shot.empty());

  // The geometry: lines 44 and 36 pixels wide, 6 high; buttons of 8 and 16 pixels widened to share
  // the row: bw 18, margin 1, inner 48 x 30, centred.
  EXPECT_EQ(std_menu.w, 48);
  EXPECT_EQ(std_menu.h, 30);
  EXPECT_EQ(std_menu.outer_x, 135);
  EXPECT_EQ(std_menu.outer_y, 84);
  const boxtextmitem& b0 = *std_menu.boxtexts[0];
  const boxtextmitem& b1 = *std_menu.boxtexts[1];
  EXPECT_EQ(b0.x, 4);
  EXPECT_EQ(b1.x, 25);
  EXPECT_EQ(b0.y, 20);
  EXPECT_EQ(b0.w, 18);
  EXPECT_EQ(b0.h, 8);
  EXPECT_EQ(b0.id, 1);
  EXPECT_EQ(b1.id, 2);
  EXPECT_EQ(b1.colour, 40);
  EXPECT_EQ(std_menu.boxtexts[2]->active, 0);
  // Line 1 in the dialog's colour from x 139, line 2 centred in colour 200.
  EXPECT_EQ(shot_at(139, 88), 15);
  EXPECT_EQ(shot_at(143, 95), 200);
  EXPECT_EQ(shot_at(142, 95), MENU_FACE);
  EXPECT_GE(min_x, 135);   // confined to the box
  EXPECT_GE(min_y, 84);

  // The grid: 5 equal buttons of 22 x 8 (the widest text, "Label", + 2) in 3 columns and 2 rows.
  EXPECT_EQ(grid.w, 2 + 3 * (2 + 22 + 2));
  EXPECT_EQ(grid.h, 2 + 2 * (2 + 8 + 2));
  EXPECT_EQ(grid.boxtexts[4]->x, 2 + 1 + 2 * (2 + 22 + 2));
  EXPECT_EQ(grid.boxtexts[4]->y, 2 + 1 + 1 * (2 + 8 + 2));
  EXPECT_EQ(grid.boxtexts[2]->type, MITEM_TOGGLE);
  EXPECT_EQ(grid.boxtexts[3]->type, MITEM_PLAIN);

  const pc::video::Frame want = golden("alert_menu.png", shot_frame);
  ASSERT_EQ(want.width, shot_frame.width);
  ASSERT_EQ(want.height, shot_frame.height);
  int bad = 0;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (want.at(x, y) != shot_frame.at(x, y) && !bad++) ADD_FAILURE() << "first difference at " << x << ", " << y;
  EXPECT_EQ(bad, 0);
  grid.hide();
}

TEST_F(Dialog, AlertEndsOnCancelOrAnyClickWithoutButtons) {
  paint_pattern();
  const std::vector<uint8_t> before = UiTest::screen();
  click_at(150, 100, 20, "right");
  EXPECT_EQ(alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 15, "Frage?", "Ja|Nein"), 0);
  EXPECT_EQ(UiTest::screen(), before);

  // Without buttons the first click other than the cancel code closes it; the mouse stays in the box.
  rebase();
  start_capture();
  play("at 20 mouse 0 0\nat 60 mouse 319 199\nat 100 press middle\nat 120 release middle\n");
  EXPECT_EQ(alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 15, "Nur Text", nullptr),
            POLL_MIDDLE);
  EXPECT_EQ(min_x, std_menu.outer_x);
  EXPECT_EQ(max_x, std_menu.outer_x + std_menu.outer_w - 1);
  EXPECT_EQ(min_y, std_menu.outer_y);
  EXPECT_EQ(max_y, std_menu.outer_y + std_menu.outer_h - 1);
  EXPECT_EQ(std_menu.h, 7 + 4);   // one line, no button row
  EXPECT_EQ(UiTest::screen(), before);

  // An empty text shows nothing and waits for nothing.
  set_poll_hook(nullptr);
  EXPECT_EQ(alert_menu(0, 0, &f, nullptr, nullptr, POLL_RIGHT, 15, "%s", "OK", ""), 0);
  EXPECT_EQ(std_menu.shown, 0);
}

TEST_F(Dialog, AlertTextsAreBoundedAndNeverFormatsThemselves) {
  // An argument with format directives is printed as it stands; a part is cut to 63 characters.
  click_at(150, 100, 20, "right");
  const std::string wide(100, 'x');
  EXPECT_EQ(alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 15, "%s|%s", "5%d|%s",
                       "100%s%n%d", wide.c_str()),
            0);
  EXPECT_EQ(std_menu.w, 63 * 4 + 4);
  EXPECT_STREQ(std_menu.boxtexts[0]->text, "5%d");
  dialog_part parts[DIALOG_PARTS];
  EXPECT_EQ(split_dialog_text("~7~a|~b|~12x|", parts, DIALOG_PARTS), 4);
  EXPECT_STREQ(parts[0].text, "a");
  EXPECT_EQ(parts[0].colour, 7);
  EXPECT_STREQ(parts[1].text, "~b");   // no closing '~': no colour code
  EXPECT_EQ(parts[1].colour, -1);
  EXPECT_EQ(parts[2].colour, -1);
  EXPECT_STREQ(parts[3].text, "");
  EXPECT_EQ(split_dialog_text("~300~c", parts, 1), 1);
  EXPECT_EQ(parts[0].colour, 300 & 0xFF);
  EXPECT_EQ(split_dialog_text("a|b", parts, 1), -1);
}

TEST_F(Dialog, AlertLimits) {
  std::string lines = "1";
  for (int i = 2; i <= DIALOG_PARTS; ++i) lines += std::string("|") + std::to_string(i);
  click_at(150, 100, 20, "right");
  EXPECT_EQ(alert_menu(PLACE_CENTRE, PLACE_CENTRE, &f, nullptr, nullptr, POLL_RIGHT, 15, "%s", "OK", lines.c_str()), 0);
  EXPECT_EQ(std_menu.h, 7 * 24 + 4 + 2 + 8 + 2);
  struct Case {
    const char* text;
    std::string buttons;
    const char* message;
  };
  std::string many_buttons = "a";
  for (int i = 0; i < DIALOG_PARTS; ++i) many_buttons += "|b";
  const std::vector<Case> cases = {
      {"x", many_buttons, "Too many buttons in alert_menu (max: 24)"},
      {"x", std::string(60, 'w') + "|" + std::string(60, 'w'), "alert_menu too wide!"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(fatal_of([&] { alert_menu(0, 0, &f, nullptr, nullptr, 2, 15, "%s", c.buttons.c_str(), c.text); })
                  .find(c.message),
              std::string::npos)
        << c.message;
  }
  const std::string too_many_lines = lines + "|25";
  EXPECT_NE(fatal_of([&] { alert_menu(0, 0, &f, nullptr, nullptr, 2, 15, "%s", nullptr, too_many_lines.c_str()); })
                .find("Too many textlines in alert_menu (max: 24)"),
            std::string::npos);
  EXPECT_NE(fatal_of([&] {
              char buf[8] = "";
              input_menu(0, 0, 50, &f, nullptr, nullptr, buf, 8, 15, 72, "%s", too_many_lines.c_str());
            }).find("Too many textlines in input_menu (max: 24)"),
            std::string::npos);
}

TEST_F(Dialog, InputMenuEditsTheBufferInItsField) {
  paint_pattern();
  const std::vector<uint8_t> before = UiTest::screen();
  char name[21] = "";
  play("at 20 text \"Anna\"\nat 60 key enter\n");
  EXPECT_EQ(input_menu(PLACE_CENTRE, PLACE_CENTRE, 200, &f, nullptr, nullptr, name, 21, 247, 88, "Dein Name?"), 4);
  EXPECT_STREQ(name, "Anna");
  EXPECT_EQ(std_menu.w, 200 + 2 + 2 + 6);   // the field's frame is wider than the text
  EXPECT_EQ(std_menu.h, 7 + 6 + 2 + 6 + 4);
  for (const boxtextmitem* b : std_menu.boxtexts) EXPECT_EQ(b->active, 0);
  EXPECT_EQ(UiTest::screen(), before);
  EXPECT_EQ(f.colours[0], 15);   // the font's colour is back

  rebase();
  click_at(10, 10);
  EXPECT_EQ(input_menu(0, 0, 40, &f, nullptr, nullptr, name, 21, 247, 88, "Mit Maus"), -1);
  EXPECT_EQ(input_menu(0, 0, 40, &f, nullptr, nullptr, name, 21, 247, 88, "%s", ""), 0);
}

TEST_F(Dialog, BuildersLayOutTheirItems) {
  menu m;
  char field[6] = "ab";
  // A column: a button, a cycling list of 3 texts and an input field of 5 characters (4 x 5 + 2 wide).
  ASSERT_EQ(make_menu(m, 10, 10, &f, nullptr, 1, 3, 3,                  //
                      MAKE_BUTTON, 1, 15, "Knopf",                        //
                      MAKE_CYCLE, 2, 15, 3, "a", "bb", "ccc",             //
                      MAKE_INPUT, 3, 15, 5, field, 72),
            3);
  const int16_t w = 22, h = 8;   // "Knopf" 20 + 2 and the input's 22; height 6 + 2
  EXPECT_EQ(m.w, w + 2 * 3 + 2);
  EXPECT_EQ(m.h, 3 + 3 * (h + 3 + 2));
  EXPECT_EQ(m.boxtexts[0]->x, 3 + 1);
  EXPECT_EQ(m.boxtextlists[0]->y, 3 + 1 + 1 * (3 + h + 2));
  EXPECT_EQ(m.boxtextlists[0]->current, 0);
  EXPECT_STREQ(m.boxtextlists[0]->text, "a");
  EXPECT_EQ(m.inputs[0]->y, 3 + 1 + 2 * (3 + h + 2));
  EXPECT_EQ(m.inputs[0]->buffer, field);
  EXPECT_EQ(m.outer_x, 10);

  // A row.
  ASSERT_EQ(make_menu(m, PLACE_CENTRE, 0, &f, nullptr, 0, 2, 2, MAKE_BUTTON, 1, 15, "A", MAKE_TOGGLE, 2, 15, "BB"), 2);
  EXPECT_EQ(m.w, 2 + 2 * (10 + 2 + 2));
  EXPECT_EQ(m.h, 8 + 2 * 2 + 2);
  EXPECT_EQ(m.boxtexts[1]->x, 2 + 1 + 1 * (2 + 10 + 2));
  EXPECT_EQ(m.boxtexts[1]->type, MITEM_TOGGLE);

  // A list over a grid that is narrower than the list: the buttons widen to the list's width.
  const char* texts[] = {"one", "two", "three"};
  ASSERT_EQ(make_2d_menu_list(m, 80, 30, 3, texts, nullptr, 7, FONT_ALIGN_LEFT, 15, 244, nullptr, 0, 0, &f, nullptr, 2,
                              2, MAKE_BUTTON, 2, 15, 0, 0, "OK", MAKE_BUTTON, 3, 15, 1, 0, "No"),
            2);
  const int16_t width = 80 + 7 + 2 * 2 + 4 * 1 + 2;
  EXPECT_EQ(m.w, width);
  EXPECT_EQ(m.boxtexts[0]->w, (width - 2 * 2) / 2 - 2 - 2);
  EXPECT_EQ(m.boxtexts[1]->y, 30 + 2 + 2 + 2 + 1);
  EXPECT_EQ(m.h, 30 + 2 + 2 + 2 + 1 * (2 + 8 + 2));
  ASSERT_EQ(m.textlist_count(), 1);
  EXPECT_EQ(m.textlists[0]->id, 1);
  EXPECT_EQ(m.textlists[0]->x, 3);

  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[&] { make_menu(m, 0, 0, &f, nullptr, 1, 2, 1, MAKE_BUTTON, 0, 15, "x"); }, "make_menu with id < 1"},
      {[&] { make_menu(m, 0, 0, &f, nullptr, 1, 2, 2, MAKE_BUTTON, 4, 15, "x", MAKE_LABEL, 4, 15, "y"); },
       "make_menu id's double"},
      {[&] { make_menu(m, 0, 0, &f, nullptr, 1, 2, 25); }, "Too many buttons in button_menu (max: 24)"},
      {[&] { make_2d_menu(m, 0, 0, &f, nullptr, 2, 1, MAKE_BUTTON, -1, 15, 0, 0, "x"); }, "make_2d_menu with id < 1"},
      {[&] { make_2d_menu(m, 0, 0, &f, nullptr, 2, 2, MAKE_BUTTON, 1, 15, 0, 0, "x", MAKE_BUTTON, 1, 15, 1, 0, "y"); },
       "make_2d_menu id's double"},
      {[&] {
         make_2d_menu_list(m, 80, 30, 3, texts, nullptr, 7, -1, 15, 244, nullptr, 0, 0, &f, nullptr, 2, 1, MAKE_BUTTON,
                           1, 15, 0, 0, "x");
       },
       "make_2d_menu_list with id < 2 (List = 1)"},
  };
  for (const Case& c : cases) EXPECT_NE(fatal_of(c.call).find(c.message), std::string::npos) << c.message;
}

}  // namespace
