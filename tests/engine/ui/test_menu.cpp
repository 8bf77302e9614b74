// Menus: menu_init, the hit test's order, showing and hiding over the saved background, the
// per-id operations and their fatal messages, geometry, the wait loops and the repeat timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/qzres.h"
#include "tests/engine/ui/menu_fixture.h"

namespace {

using menu_test::MenuTest;

// Holds the one menu that the tests fill and the buffers its items use. input_text is edited in
// place, so a test that plays keys into the input sees the result here.
class Menu : public MenuTest {
 protected:
  menu m;
  char input_text[16] = "abc";
  const char* rows[10] = {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9"};

  // One item of every kind but the animation, with ids 1..7.
  void fill_menu() {
    // The positions matter to the tests: no item covers the point 190, 140 of the inner area,
    // which later tests use as bare face.
    make_menu_at(m, 20, 20, 200, 150);
    m.add_input(1);
    m.inputs[0]->assign(&f, m.style, 4, 4, 60, 10, input_text, sizeof input_text, 15, 72);
    m.inputs[0]->id = 1;
    add_button(m, 2, 70, 4, 40, 12, "OK");
    add_button(m, 3, 120, 4, 40, 12, "T", MITEM_TOGGLE);
    m.add_boxtextlist(1);
    boxtextlistmitem& cycle = *m.boxtextlists[0];
    cycle.assign(m.style, 4, 20, 50, 12, &f, 15, 0, 1, FONT_ALIGN_CENTRE);
    // Only the first three of the ten rows go into the cycle, so its selection runs from 0 to 2.
    cycle.set_count(3);
    for (int16_t i = 0; i < 3; ++i) cycle.set_entry(i, rows[i]);
    cycle.id = 4;
    m.add_boximage(1);
    m.boximages[0]->assign(m.style, 60, 20, 12, 12, MITEM_PUSH, 2, 2, menu_standard_images.get(0));
    m.boximages[0]->id = 5;
    m.add_textlist(1);
    // Ten entries of 7 pixels in a height of 50 leave 7 rows in view (50 / 7), so top_entry can go
    // no higher than 10 - 7 = 3.
    m.textlists[0]->assign(m.style, 4, 40, 80, 50, 1, 1, 10, rows, nullptr, 7, FONT_ALIGN_LEFT, 15, 244, &f, nullptr);
    m.textlists[0]->id = 6;
    m.add_imagelist(1);
    m.imagelists[0]->assign(m.style, 120, 60, 40, 12, &menu_standard_images, 4, 3, 9, 2, nullptr, 5, 0, nullptr);
    m.imagelists[0]->id = 7;
  }

  // The centre of an item's inner rectangle (or of a sub-item of a list) in screen coordinates.
  int cx(const mitem& i) const { return m.x + i.x + i.w / 2; }
  int cy(const mitem& i) const { return m.y + i.y + i.h / 2; }
};

TEST_F(Menu, InitReadsTheStandardImagesAndBuildsTheStandardMenu) {
  EXPECT_EQ(menu_standard_images.count(), 4);
  EXPECT_EQ(menu_standard_images.get(3)->get_width(), 7);
  EXPECT_EQ(std_menu.boxtext_count(), STD_MENU_ITEMS);
  EXPECT_EQ(std_menu.input_count() + std_menu.textlist_count() + std_menu.animation_count(), 0);
  // A resource object that was never opened must end in the fatal message. Passing nullptr instead
  // is accepted, as the next test shows.
  qzres closed;
  EXPECT_NE(fatal_of([&] { menu_init(&closed, nullptr); }).find("Aniresource not opened (menu_init)"),
            std::string::npos);
  EXPECT_EQ(std_menu.boxtext_count(), STD_MENU_ITEMS);   // a second call adds none
}

TEST_F(Menu, InitLeavesTheAnimationHooksToTheAnimationModule) {
  // Emptying the table first proves that menu_init does not fill it: the hooks stay null until
  // menu_anim_install() is called.
  menu_anim_ops = menu_anim_ops_t{};
  ASSERT_EQ(menu_init(nullptr, nullptr), 1);
  EXPECT_EQ(menu_anim_ops.create, nullptr);
  EXPECT_EQ(menu_anim_ops.draw, nullptr);
  menu_anim_install();
  EXPECT_NE(menu_anim_ops.create, nullptr);
  EXPECT_NE(menu_anim_ops.draw, nullptr);
}

TEST_F(Menu, ShowThenHideLeavesTheFrameBufferAsItWas) {
  fill_menu();
  // The second pass moves the display origin 200 rows down the plane. Menu coordinates stay
  // relative to that origin, so each look at the plane has to add oy itself.
  for (int oy : {0, 200}) {
    SCOPED_TRACE(oy);
    set_display_origin(0, uint16_t(oy));
    paint_pattern();
    // The snapshot is taken after the pattern is painted and before the menu is shown. It covers
    // the whole buffer, so a stray pixel outside the menu would also fail the last comparison.
    const std::vector<uint8_t> before = frame_buffer();
    m.show(1);
    EXPECT_EQ(m.shown, 1);
    EXPECT_EQ(plane_pixel(m.outer_x, oy + m.outer_y), MENU_LIGHT);   // the frame's corner
    EXPECT_EQ(plane_pixel(m.x + 190, oy + m.y + 140), MENU_FACE);   // the face fill
    EXPECT_NE(frame_buffer(), before);
    // A second show(1) draws nothing; show(0) redraws over what was drawn meanwhile.
    plane_pixel(m.x + 190, oy + m.y + 140) = 7;
    m.show(1);
    EXPECT_EQ(plane_pixel(m.x + 190, oy + m.y + 140), 7);
    m.show(0);
    EXPECT_EQ(plane_pixel(m.x + 190, oy + m.y + 140), MENU_FACE);
    // The background saved at the first show must survive the poked pixel and the redraw by
    // show(0). If the redraw saved again, hide() would put back the menu's own pixels.
    m.hide();
    EXPECT_EQ(m.shown, 0);
    EXPECT_EQ(frame_buffer(), before);
  }
}

TEST_F(Menu, CheckTestsTheKindsInTheirOrder) {
  fill_menu();
  EXPECT_EQ(m.check(), 0);   // hidden
  m.show(1);
  textlistmitem& list = *m.textlists[0];
  imagelistmitem& images_list = *m.imagelists[0];
  struct Case {
    const char* name;
    int x, y;
    int16_t result, last_hit;
  };
  // The cases share one menu and run in this order, and the checks after the loop count on it. The
  // row click comes before the scroll: with top_entry still 0, the offset 1 + 7 * 2 + 3 falls in
  // the third row, which is entry 2.
  const std::vector<Case> cases = {
      {"a push button reports its id", cx(*m.boxtexts[0]), cy(*m.boxtexts[0]), 2, 2},
      {"the first pixel column of an item misses", m.x + 70, cy(*m.boxtexts[0]), 0, 0},
      {"a toggle reports its id", cx(*m.boxtexts[1]), cy(*m.boxtexts[1]), 3, 3},
      {"a box text list steps and reports", cx(*m.boxtextlists[0]), cy(*m.boxtextlists[0]), 4, 4},
      {"a box image reports its id", cx(*m.boximages[0]), cy(*m.boximages[0]), 5, 5},
      {"a text list row selects", cx(list) - 20, m.y + list.y + 1 + 7 * 2 + 3, 6, 6},
      {"a text list scroll gives -1", cx(list.down), cy(list.down), -1, 0},
      {"an image list arrow gives the list's id", cx(images_list.next), cy(images_list.next), 7, 0},
      {"the face between items hits nothing", m.x + 190, m.y + 140, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    move(c.x, c.y);
    // No button press is scripted here, as check() goes by the pointer's position. Its result and
    // last_hit can differ: a scroll returns -1 and an image list arrow returns the list's id, yet
    // both leave last_hit at 0, and was_hit() follows last_hit.
    EXPECT_EQ(m.check(), c.result);
    EXPECT_EQ(m.last_hit, c.last_hit);
    EXPECT_EQ(m.was_hit(), c.last_hit > 0 ? 1 : 0);
  }
  EXPECT_EQ(m.get_selected(3), 1);   // the toggle is on
  EXPECT_EQ(m.boxtexts[0]->state, 0);   // the push button is up again
  EXPECT_EQ(m.get_selected(4), 1);
  EXPECT_EQ(m.get_selected(6), 2);
  EXPECT_EQ(list.top_entry, 1);
  EXPECT_EQ(images_list.first, 1);
  // The pointer still rests where the last case put it, on the bare face.
  EXPECT_EQ(m.item_under_mouse(), 0);
  move(cx(*m.boximages[0]), cy(*m.boximages[0]));
  EXPECT_EQ(m.item_under_mouse(), 5);
}

TEST_F(Menu, ATextInputWinsOverABoxTextInTheSameRectangle) {
  make_menu_at(m, 20, 20, 100, 40);
  add_button(m, 2, 4, 4, 60, 12, "B");
  m.add_input(1);
  m.inputs[0]->assign(&f, m.style, 4, 4, 60, 12, input_text, sizeof input_text, 15, 72);
  m.inputs[0]->id = 9;
  m.show(1);
  move(m.x + 30, m.y + 10);
  // The keys are queued before check(), because the input does its editing inside that call and
  // returns only after enter. The typed letter is appended: "abc" becomes "abca".
  play("at 10 key a\nat 20 key enter\n");
  EXPECT_EQ(m.check(), 9);
  EXPECT_STREQ(input_text, "abca");
  // An input that ends with an empty text reports nothing and the box text below gets the click.
  input_text[0] = '\0';
  rebase();
  play("at 10 key enter\n");
  EXPECT_EQ(m.check(), 2);
  m.hide();
}

TEST_F(Menu, PerIdOperationsAndTheirFatalMessages) {
  fill_menu();
  // This twin becomes box text 2 in the array. Looking up id 2 still gives index 0, while id_of()
  // starts from the item's pointer and so answers for the twin as well.
  add_button(m, 2, 0, 0, 5, 5, "twin");   // the same id again: the first is found
  int16_t index = -1;
  EXPECT_EQ(m.locate_item(1, index), KIND_INPUT);
  EXPECT_EQ(m.locate_item(2, index), KIND_BOXTEXT);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(m.locate_item(7, index), KIND_IMAGELIST);
  EXPECT_EQ(m.id_of(m.boxtexts[2]), 2);
  EXPECT_EQ(m.id_of(nullptr), 0);
  EXPECT_EQ(m.get_selected(6), -1);
  m.textlists[0]->select(4);
  m.reset_list(6);
  EXPECT_EQ(m.get_selected(6), -1);

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown id", [&] { m.locate_item(99, index); }, "Referencing illegal id (99) in menu TEST"},
      {"selection of a push button", [&] { m.get_selected(2); }, "menu::get_selected called for a non list"},
      {"selection of an input", [&] { m.get_selected(1); }, "menu::get_selected called for a non list"},
      {"reset of a box text list", [&] { m.reset_list(4); }, "Trying to reset a non list"},
      {"a long name", [&] { m.set_name("LONGNAME9"); }, "Menuname 'LONGNAME9' too long (max 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(fatal_of(c.call).find(c.message), std::string::npos) << error_state.deferred;
  }
  // Letters are raised to capitals, the byte 0x81 (u with two dots in the DOS code page) becomes a
  // plain U and the space an underscore, so the name can form part of a C identifier.
  m.set_name("B\x81ro 1");
  EXPECT_STREQ(m.name(), "BURO_1");
}

TEST_F(Menu, ItemsAreAddedKilledAndRemoved) {
  make_menu_at(m, 10, 10, 100, 60);
  for (int16_t id = 1; id <= 3; ++id) add_button(m, id, int16_t(id * 20), 4, 10, 10, "x");
  // The argument is an array index, not an id: index 1 holds id 2, and id 3 moves down into its
  // place.
  m.kill_boxtext(1);
  ASSERT_EQ(m.boxtext_count(), 2);
  EXPECT_EQ(m.boxtexts[1]->id, 3);
  m.kill_boxtext(5);   // outside the array: nothing
  m.kill_textlist(0);
  EXPECT_EQ(m.boxtext_count(), 2);
  add_button(m, 3, 0, 30, 10, 10, "y");
  m.show(1);
  // Unlike kill_boxtext(), this goes by id and takes every match: both items with id 3 disappear,
  // leaving one of three. It also hides the shown menu.
  m.remove_item(3);
  EXPECT_EQ(m.shown, 0);
  ASSERT_EQ(m.boxtext_count(), 1);
  EXPECT_EQ(m.boxtexts[0]->id, 1);
  EXPECT_STREQ(m.name(), "");
  m.clear();
  EXPECT_EQ(m.boxtext_count(), 0);
  EXPECT_EQ(m.movable, 0);
  EXPECT_EQ(m.w, 100);   // the size stays
}

TEST_F(Menu, GeometryFollowsTheFrameAndTheScreen) {
  m.set_size(100, 50);
  // The outer size is the inner size plus the style's frame on both sides. The default style's
  // frame is 1 pixel wide, which gives 100 + 2 and 50 + 2 once the styles are set.
  EXPECT_EQ(m.outer_w, 100);   // no style: no frame
  m.set_boxstyles(menu_styles.default_style, menu_styles.default_style);
  EXPECT_EQ(m.outer_w, 102);
  EXPECT_EQ(m.outer_h, 52);
  struct Case {
    int16_t x, y;            // the outer corner asked for
    int16_t want_x, want_y;  // after keep_on_screen
  };
  // On the 320 x 200 screen the largest outer corner is 320 - 102 = 218 and 200 - 52 = 148.
  // Centring halves those: 109 and 74.
  const std::vector<Case> cases = {
      {228, 10, 218, 10}, {10, 160, 10, 148}, {-5, -7, 0, 0}, {PLACE_CENTRE, PLACE_CENTRE, 109, 74}};
  for (const Case& c : cases) {
    m.place(c.x, c.y);
    m.keep_on_screen();
    EXPECT_EQ(m.outer_x, c.want_x) << c.x;
    EXPECT_EQ(m.outer_y, c.want_y) << c.y;
    EXPECT_EQ(m.x, m.outer_x + 1);
    EXPECT_EQ(m.y, m.outer_y + 1);
  }
  menu other;
  make_menu_at(other, 0, 0, 20, 20);
  m.place(30, 30);
  EXPECT_EQ(m.overlaps(other, 0), 0);
  m.place(21, 21);   // other's outer rectangle ends at 21
  EXPECT_EQ(m.overlaps(other, 0), 1);
  // With 1 as second argument, menus that are not shown do not count as overlapping.
  EXPECT_EQ(m.overlaps(other, 1), 0);   // neither is shown
  EXPECT_EQ(m.contains(30, 30), 0);
  m.show(1);
  EXPECT_EQ(m.contains(21, 21), 1);
  // The outer rectangle covers x from 21 to 21 + 102 - 1 = 122, so 123 is the first column
  // outside.
  EXPECT_EQ(m.contains(123, 30), 0);
  // The bottom right pixel is 122, 72, and that corner answers 4. Four pixels to the left is
  // already too far away.
  EXPECT_EQ(m.corner_hit(122, 72), 4);
  EXPECT_EQ(m.corner_hit(118, 72), 0);
  m.hide();

  m.place(100, 80);
  menu beside;
  make_menu_at(beside, 0, 0, 30, 10);
  beside.place_beside(m, PLACE_RIGHT, PLACE_CENTRE, 4);
  EXPECT_EQ(beside.outer_x, 100 + 102 + 4);
  EXPECT_EQ(beside.outer_y, 80 + (52 - 12) / 2);
  beside.place_beside(m, PLACE_LEFT, PLACE_TOP, 200);   // left of the screen: moved back onto it
  EXPECT_EQ(beside.outer_x, 0);
  // The result is 0 and not 80, m's own top edge, so PLACE_TOP does not line up the two tops.
  EXPECT_EQ(beside.outer_y, 0);
}

TEST_F(Menu, WaitSelectEndsOnAHitOrTheStopCode) {
  fill_menu();
  m.show(1);
  textlistmitem& list = *m.textlists[0];
  click_at(cx(*m.boxtexts[0]), cy(*m.boxtexts[0]));
  EXPECT_EQ(m.wait_select(POLL_RIGHT), 2);

  rebase();
  click_at(50, 190, 20, "right");
  // The right click lies below the menu and hits nothing. The 2 from the previous call is not
  // carried over.
  EXPECT_EQ(m.wait_select(POLL_RIGHT), 0);

  rebase();
  // The scroll's -1 does not end the wait; only the right click does. A caller may therefore get
  // -1 back and must not take it for an id.
  play("at 20 click left " + std::to_string(cx(list.down)) + " " + std::to_string(cy(list.down)) +
       "\nat 400 click right 50 190\n");
  EXPECT_EQ(m.wait_select(POLL_RIGHT), -1);   // the last check was the scroll
  EXPECT_EQ(list.top_entry, 1);
  m.hide();
}

TEST_F(Menu, HeldButtonsRepeatWithShorteningGaps) {
  make_menu_at(m, 20, 20, 100, 60);
  m.show(1);
  // The pointer is kept outside the menu, so hit stays 0 and only the button's timing is measured.
  move(150, 150);
  pc::mouse::host_button(0, true);
  int16_t hit = 0;
  std::vector<uint64_t> gaps;
  // The limit of 30 rounds ends the loop even if the repeats fail to come.
  for (int i = 0; i < 30 && gaps.size() < 7; ++i) {
    const uint64_t t0 = pc::now();
    if (m.poll_select(POLL_RIGHT, hit, 1) == POLL_LEFT) gaps.push_back(pc::clocks_to_ms(pc::now() - t0));
    EXPECT_EQ(hit, 0);
  }
  // The gap starts at 100 ms and shrinks by 20 after every third report. A report may come up to 2
  // ms late but never early.
  const std::vector<uint64_t> want = {100, 100, 100, 80, 80, 80, 60};
  ASSERT_EQ(gaps.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_GE(gaps[i], want[i]) << i;
    EXPECT_LE(gaps[i], want[i] + 2) << i;
  }
  EXPECT_EQ(menu_repeat.delay, 60);
  pc::mouse::host_button(0, false);
  m.poll_select(POLL_RIGHT, hit, 1);   // the release reports the button once more
  m.poll_select(POLL_RIGHT, hit, 1);
  EXPECT_EQ(menu_repeat.delay, 100);
  EXPECT_EQ(menu_repeat.counter, 0);

  // Held on a list arrow, wait_select_repeat scrolls step by step until the stop code.
  m.hide();
  fill_menu();
  m.show(1);
  textlistmitem& list = *m.textlists[0];
  rebase();
  // The button is held for 380 ms. The gaps 100 + 100 + 100 allow three steps within that time,
  // and the list can scroll no further than 3 anyway.
  play("at 10 mouse " + std::to_string(cx(list.down)) + " " + std::to_string(cy(list.down)) +
       "\nat 20 press left\nat 400 release left\nat 500 click right 10 190\n");
  EXPECT_EQ(m.wait_select_repeat(POLL_RIGHT, 1), -1);   // the last check was a scroll
  EXPECT_EQ(list.top_entry, 3);   // the last entry in view after three steps
}

}  // namespace
