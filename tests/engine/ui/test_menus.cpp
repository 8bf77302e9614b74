// The menu list and the menu screen: slots and stacking order, raising and lifting, the event loop
// (raise-only clicks, the right button, drags, scrolls), the window list and the positions file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/engine/ui/menu_fixture.h"

namespace {

using menu_test::MenuTest;

TEST_F(MenuTest, MenusListGrowsAndShrinksByNumber) {
  menus list;
  EXPECT_EQ(list.add(3), 0);
  EXPECT_EQ(list.add(2), 3);
  ASSERT_EQ(list.count(), 5);
  menu* fourth = list.get(3);
  list.kill(1);
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list.get(2), fourth);
  EXPECT_EQ(list.at(2), fourth);
  EXPECT_NE(fatal_of([&] { list.get(4); }).find("Trying to access unknown menu (nr: 4 max :4)"), std::string::npos);
  EXPECT_NE(fatal_of([&] { list.at(-1); }).find("Trying to access unknown menu (nr: -1 max :4)"), std::string::npos);
  EXPECT_NE(fatal_of([&] { list.kill(9); }).find("Trying to kill unknown menu (nr: 9 max: 4)"), std::string::npos);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  list.kill(0);   // an empty list: nothing
}

class Screen : public MenuTest {
 protected:
  std::array<menu, 4> m;
  menu_screen screen;

  // Menu i: inner 60 x 40 with one push button (id 10 + i) at (10, 10) 30 x 12.
  void build(int i, int16_t x, int16_t y) {
    make_menu_at(m[size_t(i)], x, y, 60, 40, (std::string("M") + std::to_string(i)).c_str());
    add_button(m[size_t(i)], int16_t(10 + i), 10, 10, 30, 12, "B");
  }
  // The centre of menu i's button on the screen.
  int bx(int i) const { return m[size_t(i)].x + 25; }
  int by(int i) const { return m[size_t(i)].y + 16; }

  // The screen drawn directly, back to front, on the pattern: what the menu screen must show.
  std::vector<uint8_t> drawn_in_order(const std::vector<int>& back_to_front) {
    paint_pattern();
    for (int i : back_to_front) m[size_t(i)].show(1);
    std::vector<uint8_t> v = UiTest::screen();
    for (auto it = back_to_front.rbegin(); it != back_to_front.rend(); ++it) m[size_t(*it)].hide();
    return v;
  }
};

TEST_F(Screen, SlotsAndOrder) {
  for (int i = 0; i < 3; ++i) build(i, int16_t(10 + 70 * i), 10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(screen.add(&m[size_t(i)], 0, 0), i);
  EXPECT_EQ(screen.add(&m[1], 0, 0), 1);   // already there
  EXPECT_EQ(screen.at_position(0), &m[0]);   // the first added is in front
  EXPECT_EQ(screen.at_position(2), &m[2]);
  screen.remove(&m[1]);
  EXPECT_EQ(screen.count(), 2);
  build(3, 10, 100);
  EXPECT_EQ(screen.add(&m[3], 0, 0), 1);   // the free slot, at the back
  EXPECT_EQ(screen.at_position(2), &m[3]);
  EXPECT_EQ(screen.front(), nullptr);   // nothing shown yet

  menu extra[MENU_SCREEN_SLOTS];
  for (int i = 0; i < MENU_SCREEN_SLOTS - 3; ++i) screen.add(&extra[i], 0, 0);
  EXPECT_EQ(screen.count(), MENU_SCREEN_SLOTS);
  EXPECT_NE(fatal_of([&] { screen.add(&extra[MENU_SCREEN_SLOTS - 1], 0, 0); }).find(
                "Too many menus in menu_screen (max: 128)"),
            std::string::npos);
}

TEST_F(Screen, ToFrontDrawsOnlyWhatIsCovered) {
  build(0, 10, 10);
  build(1, 40, 30);    // overlaps 0
  build(2, 200, 10);   // apart
  const std::vector<uint8_t> want_2_then_0_1 = drawn_in_order({2, 0, 1});
  const std::vector<uint8_t> want_1_over_0 = drawn_in_order({2, 1, 0});
  paint_pattern();
  for (int i = 0; i < 3; ++i) screen.add(&m[size_t(i)], 0, 0);
  EXPECT_EQ(screen.to_front(&m[2]), 0);   // not shown: drawn
  EXPECT_EQ(screen.to_front(&m[0]), 0);
  EXPECT_EQ(screen.to_front(&m[1]), 0);
  EXPECT_EQ(UiTest::screen(), want_2_then_0_1);
  EXPECT_EQ(screen.to_front(&m[1]), 1);   // the shown front menu
  EXPECT_EQ(screen.to_front(&m[2]), 1);   // uncovered: moved without drawing
  EXPECT_EQ(screen.front(), &m[2]);
  EXPECT_EQ(screen.to_front(&m[0]), 0);   // covered by 1: lifted and drawn again
  EXPECT_EQ(screen.front(), &m[0]);
  EXPECT_EQ(screen.at_position(1), &m[2]);
  EXPECT_EQ(screen.at_position(2), &m[1]);
  EXPECT_EQ(UiTest::screen(), want_1_over_0);
  // Hiding the back menu takes the one in front off and puts it back.
  screen.hide(&m[1]);
  EXPECT_EQ(screen.is_shown(&m[1]), 0);
  EXPECT_EQ(m[0].shown, 1);
  screen.remove(&m[0]);
  screen.remove(&m[2]);
  paint_pattern();
  EXPECT_EQ(UiTest::screen(), drawn_in_order({}));
  EXPECT_EQ(screen.to_front(&m[3]), 0);   // not on the screen
}

TEST_F(Screen, RunRaisesOverlappedMenusBeforeTheyAreClicked) {
  build(0, 10, 10);
  build(1, 40, 30);
  build(2, 200, 10);
  paint_pattern();
  for (int i : {2, 0, 1}) {
    screen.add(&m[size_t(i)], 0, 0);
    screen.to_front(&m[size_t(i)]);
  }
  // Menu 0's button lies outside menu 1: the first click only raises 0.
  click_at(bx(0), by(0));
  EXPECT_EQ(screen.run(), 0);
  EXPECT_EQ(screen.front(), &m[0]);
  EXPECT_EQ(m[0].last_hit, 0);
  EXPECT_EQ(screen.is_current(&m[0]), 1);
  mouse_wait_release();
  rebase();
  click_at(bx(0), by(0));
  EXPECT_EQ(screen.run(), 10);
  // Menu 2 lies apart: raised and checked by the same click.
  rebase();
  click_at(bx(2), by(2));
  EXPECT_EQ(screen.run(), 12);
  EXPECT_EQ(screen.front(), &m[2]);
  // The right button anywhere.
  rebase();
  click_at(300, 190, 20, "right");
  EXPECT_EQ(screen.run(), -1);
  EXPECT_EQ(screen.last_input(), POLL_RIGHT);
}

TEST_F(Screen, RunDragsAMovableMenuByItsFace) {
  build(0, 10, 10);
  paint_pattern();
  const std::vector<uint8_t> empty = UiTest::screen();
  screen.add(&m[0], 0, 0);
  screen.to_front(&m[0]);
  play("at 20 mouse 60 45\nat 30 press left\nat 200 mouse 160 105\nat 300 release left\n");
  EXPECT_EQ(screen.run(), 0);
  EXPECT_EQ(m[0].outer_x, 110);
  EXPECT_EQ(m[0].outer_y, 70);
  EXPECT_EQ(mouse_x(), 160);
  screen.hide(&m[0]);
  EXPECT_EQ(UiTest::screen(), empty);   // no outline or old menu left behind

  // An immovable menu stays.
  m[0].movable = 0;
  screen.to_front(&m[0]);
  rebase();
  play("at 20 mouse 160 105\nat 30 press left\nat 200 mouse 60 45\nat 300 release left\n");
  EXPECT_EQ(screen.run(), 0);
  EXPECT_EQ(m[0].outer_x, 110);
}

TEST_F(Screen, ATextListScrollKeepsTheLoopGoing) {
  const char* texts[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  make_menu_at(m[0], 10, 10, 120, 60);
  m[0].add_textlist(1);
  textlistmitem& list = *m[0].textlists[0];
  list.assign(m[0].style, 4, 4, 60, 30, 1, 1, 8, texts, nullptr, 7, FONT_ALIGN_LEFT, 15, 244, &f, nullptr);
  list.id = 5;
  screen.add(&m[0], 0, 0);
  screen.to_front(&m[0]);
  const int ax = m[0].x + list.down.x + list.down.w / 2, ay = m[0].y + list.down.y + list.down.h / 2;
  play("at 20 click left " + std::to_string(ax) + " " + std::to_string(ay) + "\nat 400 click right 300 190\n");
  EXPECT_EQ(screen.run(), -1);
  EXPECT_EQ(list.top_entry, 1);
}

TEST_F(Screen, WindowListHidesMenusAndBringsThemBack) {
  screen.init(&f, 1, nullptr);
  menu& list_menu = screen.menulist();
  EXPECT_STREQ(list_menu.name(), "MENULIST");
  EXPECT_EQ(list_menu.w, 100);
  EXPECT_EQ(list_menu.h, 194);
  EXPECT_EQ(list_menu.outer_x, (320 - 100) / 2 - 1);
  EXPECT_EQ(screen.slot_of(&list_menu), 0);
  build(0, 10, 10);
  build(1, 10, 120);
  build(2, 240, 120);
  m[0].set_name("ZULU");
  m[1].set_name("ALPHA");
  m[2].set_name("MIKE");
  for (int i = 0; i < 3; ++i) {
    screen.add(&m[size_t(i)], 0, 0);
    screen.to_front(&m[size_t(i)]);
  }
  const auto at = [&](int t, const std::string& what) { return "at " + std::to_string(t) + " " + what + "\n"; };
  const auto pos = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  // The middle button on a shown menu puts it aside; the loop goes on.
  play(at(20, "mouse " + pos(bx(0), by(0))) + at(30, "press middle") + at(40, "release middle") +
       at(100, "mouse " + pos(bx(2), by(2))) + at(110, "press middle") + at(120, "release middle") +
       at(200, "click right 300 5"));
  EXPECT_EQ(screen.run(), -1);
  EXPECT_EQ(screen.is_shown(&m[0]), 0);
  EXPECT_EQ(screen.is_shown(&m[1]), 1);
  EXPECT_EQ(screen.is_shown(&m[2]), 0);
  EXPECT_EQ(m[2].shown, 0);
  mouse_wait_release();

  // On empty screen it lists the hidden menus by name; a click on a name brings that menu back.
  const int row_x = list_menu.x + 20, row1_y = list_menu.y + 2 + 6 + 3;
  rebase();
  play(at(20, "mouse 300 5") + at(30, "press middle") + at(40, "release middle") +
       at(200, "click left " + pos(row_x, row1_y)));
  EXPECT_EQ(screen.run(), -2);
  ASSERT_EQ(hidden_menus.count, 2);
  EXPECT_STREQ(hidden_menus.names[0], "MIKE");
  EXPECT_STREQ(hidden_menus.names[1], "ZULU");
  EXPECT_EQ(list_menu.shown, 0);
  EXPECT_EQ(screen.front(), &m[0]);
  EXPECT_EQ(m[0].shown, 1);
  EXPECT_EQ(screen.current(), -1);

  // The list without the loop: a right click closes it.
  rebase();
  play(at(50, "click right 300 5"));
  screen.show_window_list();
  EXPECT_EQ(list_menu.shown, 0);
  EXPECT_EQ(hidden_menus.count, 1);
}

TEST_F(Screen, PositionsFileIsWrittenAndReadBack) {
  build(0, 10, 10);
  build(1, 100, 50);
  screen.init(nullptr, 0, "C:\\NONE.POS");   // missing: no positions
  EXPECT_EQ(screen.saved_x(0), MENU_NO_POSITION);
  screen.add(&m[0], 0, 0);
  screen.add(&m[1], 0, 0);
  screen.to_front(&m[1]);
  screen.save_positions("C:\\MENUS.POS");
  std::FILE* file = pc::dos::fopen("C:\\MENUS.POS", "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> b(700);
  b.resize(std::fread(b.data(), 1, b.size(), file));
  std::fclose(file);
  ASSERT_EQ(b.size(), MENU_POSITIONS_SIZE);
  EXPECT_EQ(get_le16(&b[0]), 10);
  EXPECT_EQ(get_le16(&b[256]), 10);
  EXPECT_EQ(get_le16(&b[2]), 100);
  EXPECT_EQ(get_le16(&b[258]), 50);
  EXPECT_EQ(get_le16(&b[4]), 0xFFFF);   // a free slot: no position
  EXPECT_EQ(b[512], 0);
  EXPECT_EQ(b[513], 1);

  // Slot 0's corner 20 lines past the bottom edge, slot 1's as saved.
  put_le16(&b[256], uint16_t(200 - m[0].outer_h + 20));
  file = pc::dos::fopen("C:\\MENUS.POS", "wb");
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);
  menu_screen again;
  again.init(nullptr, 0, "C:\\MENUS.POS");
  EXPECT_EQ(again.saved_x(1), 100);
  m[0].place(0, 0);
  m[1].place(0, 0);
  EXPECT_EQ(again.add(&m[0], 1, 0), 0);
  EXPECT_EQ(m[0].outer_x, 10);
  EXPECT_EQ(m[0].outer_y + m[0].outer_h, 200);   // its bottom on the last row
  EXPECT_EQ(again.saved_x(0), MENU_NO_POSITION);   // used once
  EXPECT_EQ(again.add(&m[1], 1, 3), 1);   // saved shown and mode 3: brought to the front
  EXPECT_EQ(m[1].outer_x, 100);
  EXPECT_EQ(m[1].shown, 1);
  EXPECT_EQ(again.front(), &m[1]);

  // A file cut short gives no positions.
  b.resize(600);
  file = pc::dos::fopen("C:\\SHORT.POS", "wb");
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);
  menu_screen cut;
  cut.init(nullptr, 0, "C:\\SHORT.POS");
  EXPECT_EQ(cut.saved_x(1), MENU_NO_POSITION);
  again.remove(&m[1]);
}

// A stand-in for the animation item: counts what the menu asks of it.
struct FakeAnim : mitem {
  int draws = 0, stops = 0, ticks = 0;
};
std::vector<FakeAnim*> fake_anims;

TEST_F(Screen, AnimationItemsDrawStopAndTickWhereNothingCoversThem) {
  menu_anim_ops.create = []() -> mitem* {
    fake_anims.push_back(new FakeAnim);
    return fake_anims.back();
  };
  menu_anim_ops.draw = [](mitem& i, int16_t, int16_t, int16_t, int16_t) { ++static_cast<FakeAnim&>(i).draws; };
  menu_anim_ops.stop = [](mitem& i, int16_t, int16_t) { ++static_cast<FakeAnim&>(i).stops; };
  menu_anim_ops.tick = [](mitem& i, int16_t, int16_t) { ++static_cast<FakeAnim&>(i).ticks; };
  fake_anims.clear();
  build(0, 10, 10);
  build(1, 40, 30);   // behind 0, overlapped
  build(2, 200, 10);
  for (int i = 0; i < 3; ++i) {
    m[size_t(i)].add_animation(1);
    mitem& a = *m[size_t(i)].animations[0];
    a.assign(nullptr, 45, 25, 10, 10, MITEM_PUSH);
    a.id = int16_t(20 + i);
  }
  for (int i : {2, 1, 0}) {
    screen.add(&m[size_t(i)], 0, 0);
    screen.to_front(&m[size_t(i)]);
  }
  ASSERT_EQ(fake_anims.size(), 3u);
  EXPECT_EQ(fake_anims[0]->draws, 1);
  EXPECT_EQ(fake_anims[1]->draws, 1);
  // A click on menu 2's animation reports its id.
  click_at(m[2].x + 50, m[2].y + 30, 100);
  EXPECT_EQ(screen.run(), 22);
  EXPECT_GT(fake_anims[0]->ticks, 0);
  EXPECT_EQ(fake_anims[1]->ticks, 0);   // covered by menu 0
  EXPECT_EQ(fake_anims[2]->ticks, fake_anims[0]->ticks);
  int16_t index = 0;
  EXPECT_EQ(m[2].locate_item(22, index), KIND_ANIMATION);
  screen.hide(&m[1]);   // takes 0 off and back: 0 stops and draws again
  EXPECT_EQ(fake_anims[1]->stops, 1);
  EXPECT_EQ(fake_anims[0]->stops, 1);
  EXPECT_EQ(fake_anims[0]->draws, 2);
  for (int i = 0; i < 3; ++i) screen.remove(&m[size_t(i)]);
  for (menu& x : m) x.clear();   // the fakes go with their menus
  menu_anim_ops = menu_anim_ops_t{};
  // Without the animation module a menu refuses animation items.
  EXPECT_NE(fatal_of([&] { m[0].add_animation(1); }).find("ani add2"), std::string::npos);
}

}  // namespace
