// List items: box text lists stepping through their entries, text lists (selection and scrolling,
// arrows at the ends, single, double-press and marking clicks, the scroll bar's drag, hidden
// entries, empty lists, long entries kept inside), image lists, and the fatal misuses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tools/item_sheet.h"

namespace {

using ui_test::UiTest;

constexpr uint8_t kText = 15;
constexpr uint8_t kGround = 7;
constexpr uint8_t kHighlight = 244;

std::vector<std::pair<int32_t, int32_t>> g_presses;
void record_press(int32_t entry, int32_t pressed) { g_presses.push_back({entry, pressed}); }

// Every third entry (2, 5, 8, ...) hidden.
struct Thirds {
  uint8_t flags[20];
  Thirds() {
    for (int i = 0; i < 20; ++i) flags[i] = i % 3 != 2;
  }
};

class Lists : public UiTest {
 protected:
  font f;
  images arrows;
  std::vector<std::string> names;
  std::vector<const char*> texts;
  textlistmitem list;
  static constexpr int16_t kMx = 20, kMy = 10;   // the menu origin

  void SetUp() override {
    UiTest::SetUp();
    menu_state_reset();
    g_presses.clear();
    ui_test::make_test_font(f, 4, 6, kText);
    item_sheet::make_arrows(arrows);
    for (int i = 0; i < 20; ++i) names.push_back(std::to_string(100 + i));
    for (const std::string& n : names) texts.push_back(n.c_str());
    gfx_fill_rect(0, 0, 320, 200, kGround);
    // At (30, 20) on the screen, 60 x 51: five rows of 10 below a top margin of 1.
    make_list(list, 20, nullptr);
  }
  void TearDown() override {
    menu_state_reset();
    UiTest::TearDown();
  }

  void make_list(textlistmitem& l, int16_t count, const uint8_t* vis) {
    l.assign(&menu_default_style, 10, 10, 60, 51, 1, 1, count, texts.data(), vis, 10, -1, kText, kHighlight, &f,
             &arrows);
    l.draw(kMx, kMy);
  }
  // The screen y of a row's middle.
  static int row_y(int r) { return 20 + 1 + r * 10 + 5; }
  // A click already reported: the mouse at (x, y), the button up.
  int16_t click(textlistmitem& l, int x, int y) {
    move(x, y);
    return l.check(kMx, kMy);
  }
  // The debug log (the DOS layer may keep its name in either case).
  std::string log() const {
    for (const char* name : {"OUT", "out"}) {
      std::ifstream in(root / name, std::ios::binary);
      if (!in) continue;
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }
    return "";
  }
  std::string fatal(const std::function<void()>& fn) {
    EXPECT_EQ(exit_status(fn), 1);
    return error_state.deferred;
  }
  // Waits until the held button is reported (after the hold delay).
  static void until_held() {
    for (int i = 0; i < 100000 && poll_input() != 1; ++i) {
    }
  }
};

// ---------------------------------------------------------------- text lists: selection

TEST_F(Lists, SelectPutsTheEntryInTheLastRowOrTheListAtItsStart) {
  EXPECT_EQ(list.rows, 5);
  Thirds thirds;
  struct Case {
    bool hidden;
    int16_t entry, selected, top, scroll;
  };
  const Case cases[] = {
      {false, 10, 10, 6, 6},  {false, 2, 2, 0, 0},   {false, 19, 19, 15, 15}, {false, 0, 0, 0, 0},
      {true, 10, 10, 4, 3},   // visible before 10: 0 1 3 4 6 7 9; four rows back from 10: 9 7 6 4
      {true, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + (c.hidden ? " with hidden entries" : ""));
    list.set_texts(texts.data(), 20, c.hidden ? thirds.flags : nullptr, -1, nullptr);
    list.select(c.entry);
    EXPECT_EQ(list.get_selected(), c.selected);
    EXPECT_EQ(list.top_entry, c.top);
    EXPECT_EQ(list.scroll, c.scroll);
    EXPECT_EQ(list.bar.position, c.scroll);
    EXPECT_EQ(list.bar.page, 5);
    EXPECT_EQ(list.bar.total, c.hidden ? 14 : 20);
  }
  // An entry past the end selects nothing and leaves the view.
  list.select(25);
  EXPECT_EQ(list.get_selected(), -1);
  EXPECT_EQ(list.top_entry, 0);
}

TEST_F(Lists, HiddenEntriesAreSkippedWhenStepping) {
  Thirds thirds;
  list.set_texts(texts.data(), 20, thirds.flags, -1, nullptr);
  EXPECT_EQ(list.count_visible(), 14);
  const std::pair<int16_t, int16_t> prev[] = {{0, -1}, {-3, -1}, {1, 0}, {3, 1}, {2, 1}, {19, 18}, {30, 19}};
  for (auto [e, want] : prev) EXPECT_EQ(list.prev_visible(e), want) << e;
  const std::pair<int16_t, int16_t> next[] = {{-1, -1}, {0, 1}, {1, 3}, {17, 18}, {18, 19}, {19, -1}};
  for (auto [e, want] : next) EXPECT_EQ(list.next_visible(e), want) << e;
  // Without flags: the neighbours.
  list.set_texts(texts.data(), 20, nullptr, -1, nullptr);
  EXPECT_EQ(list.prev_visible(5), 4);
  EXPECT_EQ(list.next_visible(18), 19);
  EXPECT_EQ(list.next_visible(19), -1);
}

// ---------------------------------------------------------------- text lists: arrows

TEST_F(Lists, ArrowsScrollByOneAndIgnoreTheEnds) {
  // The arrows stand right of the list's frame: x = 30 + 62, up at the list's top, down at its bottom.
  const int ax = 92 + 4, up_y = 20 + 4, down_y = 20 + 51 - 9 + 4;
  const std::vector<uint8_t> at_start = screen();
  EXPECT_EQ(click(list, ax, up_y), -1);
  EXPECT_EQ(list.top_entry, 0);
  EXPECT_EQ(screen(), at_start);   // no feedback, nothing redrawn

  EXPECT_EQ(click(list, ax, down_y), -1);
  EXPECT_EQ(list.top_entry, 1);
  EXPECT_EQ(list.scroll, 1);
  EXPECT_EQ(list.bar.position, 1);
  EXPECT_NE(screen(), at_start);
  EXPECT_EQ(click(list, ax, up_y), -1);
  EXPECT_EQ(list.top_entry, 0);
  EXPECT_EQ(screen(), at_start);   // the rows and the thumb as they were

  // The last entry in view: the down arrow does nothing.
  list.select(19);
  list.update(kMx, kMy);
  const std::vector<uint8_t> at_end = screen();
  EXPECT_EQ(click(list, ax, down_y), -1);
  EXPECT_EQ(list.top_entry, 15);
  EXPECT_EQ(screen(), at_end);
}

// ---------------------------------------------------------------- text lists: clicks on rows

TEST_F(Lists, SinglePressListsReportEveryClickOnARow) {
  for (int r : {2, 2, 4}) {
    EXPECT_EQ(click(list, 50, row_y(r)), 1) << r;
    EXPECT_EQ(list.get_selected(), r);
  }
  // The selected row is highlighted, the others are not.
  EXPECT_EQ(gfx_get_pixel(31 + 58, row_y(4)), kHighlight);
  EXPECT_EQ(gfx_get_pixel(31 + 58, row_y(2)), kGround);   // the screen under the list
  // The top margin, the item's edges and rows past the last entry report nothing.
  EXPECT_EQ(click(list, 50, 21), 0);
  EXPECT_EQ(click(list, 30, row_y(1)), 0);
  textlistmitem shorter;
  make_list(shorter, 3, nullptr);
  EXPECT_EQ(click(shorter, 50, row_y(3)), 0);
  EXPECT_EQ(click(shorter, 50, row_y(2)), 1);
  EXPECT_TRUE(g_presses.empty());
}

TEST_F(Lists, DoublePressListGivesItsCodesInOrderAndCallsItsFunction) {
  list.set_single_press(0);
  list.set_dkfunc(record_press);
  list.select(5);   // top 1
  list.update(kMx, kMy);
  // Rows 1, 1, 3, 3, 3 are entries 2, 2, 4, 4, 4.
  std::vector<int16_t> codes;
  for (int r : {1, 1, 3, 3, 3}) codes.push_back(click(list, 50, row_y(r)));
  EXPECT_EQ(codes, (std::vector<int16_t>{-1, 1, -1, 1, 1}));
  EXPECT_EQ(g_presses, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {2, 1}, {4, 1}, {4, 1}, {4, 1}}));
  EXPECT_EQ(list.get_selected(), 4);
}

TEST_F(Lists, MarkingListTogglesEachRowOnceWhileTheButtonIsDragged) {
  uint8_t marks[20] = {};
  list.set_texts(texts.data(), 20, nullptr, -1, marks);
  list.draw(kMx, kMy);
  play("at 0 mouse 50 " + std::to_string(row_y(0)) + "\nat 0 press left\nat 300 mouse 50 " +
       std::to_string(row_y(1)) + "\nat 600 mouse 50 " + std::to_string(row_y(2)) + "\nat 900 release left\n");
  until_held();
  EXPECT_EQ(list.check(kMx, kMy), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(marks[i], i < 3) << i;
  EXPECT_EQ(list.get_selected(), -1);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(gfx_get_pixel(89, row_y(r)), r < 3 ? kHighlight : kGround) << r;

  // A second drag over rows 1 and 2 takes their marks off again.
  base_ms = pc::clocks_to_ms(pc::now()) + 10;
  play("at 0 mouse 50 " + std::to_string(row_y(1)) + "\nat 0 press left\nat 300 mouse 50 " +
       std::to_string(row_y(2)) + "\nat 600 release left\n");
  until_held();
  EXPECT_EQ(list.check(kMx, kMy), 0);
  EXPECT_EQ(marks[0], 1);
  EXPECT_EQ(marks[1], 0);
  EXPECT_EQ(marks[2], 0);
}

// ---------------------------------------------------------------- text lists: the scroll bar

TEST_F(Lists, ScrollBarDragMovesTheListToTheDraggedPosition) {
  // The bar: x 92..100, y 20 + 11 .. 20 + 11 + 29 (between the arrows' frames).
  EXPECT_EQ(list.bar.y, 10 + 11);
  EXPECT_EQ(list.bar.h, 29);
  Thirds thirds;
  struct Case {
    const uint8_t* vis;
    int rel;           // the mouse, relative to the bar's top
    int16_t top, scroll;
  };
  const Case cases[] = {
      // trunc((20 - 5/20 * 29 / 2) / 29 * 20) = 11
      {nullptr, 20, 11, 11},
      // 14 visible: trunc((20 - 5/14 * 29 / 2) / 29 * 14) = 7, the eighth visible entry is 10
      {thirds.flags, 20, 10, 7},
      // Near the top: below 1 becomes 0.
      {nullptr, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    make_list(list, 20, c.vis);
    list.set_texts(texts.data(), 20, c.vis, -1, nullptr);
    list.select(c.vis ? 19 : 12);   // somewhere else first
    list.update(kMx, kMy);
    base_ms = pc::clocks_to_ms(pc::now()) + 10;
    const int bar_top = kMy + list.bar.y;
    play("at 0 mouse 96 " + std::to_string(bar_top + 10) + "\nat 0 press left\nat 300 mouse 96 " +
         std::to_string(bar_top + c.rel) + "\nat 600 release left\n");
    until_held();
    EXPECT_EQ(list.check(kMx, kMy), -1);
    EXPECT_EQ(list.top_entry, c.top);
    EXPECT_EQ(list.scroll, c.scroll);
    EXPECT_EQ(list.bar.position, c.scroll);
    mouse_wait_release();
  }
}

TEST_F(Lists, ScrollBarWithAllEntriesShownFillsTheBarAndStaysAtZero) {
  textlistmitem five;
  make_list(five, 5, nullptr);
  for (int y = 31; y < 31 + 29; ++y) EXPECT_EQ(gfx_get_pixel(96, y), kHighlight) << y;
  play("at 0 mouse 96 35\nat 0 press left\nat 300 mouse 96 55\nat 600 release left\n");
  until_held();
  EXPECT_EQ(five.check(kMx, kMy), -1);
  EXPECT_EQ(five.top_entry, 0);
  EXPECT_EQ(five.bar.position, 0);
}

// ---------------------------------------------------------------- text lists: drawing

TEST_F(Lists, ListWithoutTextsShowsOnlyItsBackgroundInsideTheFrame) {
  paint_pattern();
  textlistmitem empty;
  empty.assign(&menu_default_style, 10, 10, 60, 51, 1, 1, 0, nullptr, nullptr, 10, -1, kText, kHighlight, &f,
               &arrows);
  empty.draw(kMx, kMy);
  for (int y = 20; y < 71; ++y)
    for (int x = 30; x < 90; ++x) ASSERT_EQ(plane_pixel(x, y), pattern(x, y)) << x << ", " << y;
  EXPECT_EQ(plane_pixel(29, 19), 253);   // the frame
  EXPECT_EQ(click(empty, 50, row_y(1)), 0);
  empty.redraw(kMx, kMy);
  EXPECT_EQ(plane_pixel(50, 40), pattern(50, 40));
}

TEST_F(Lists, LongEntriesStayInsideTheList) {
  const std::string wide(90, 'W');
  // A line far wider than the list, and lines below the list's bottom (rows of 4, glyphs of 6).
  const char* long_texts[] = {wide.c_str(), "|||", "A|B|C|D|E|F|G|H|I"};
  paint_pattern();
  textlistmitem l;
  l.assign(&menu_default_style, 10, 10, 60, 51, 1, 1, 3, long_texts, nullptr, 4, -1, kText, kHighlight, &f, &arrows);
  l.select(0);
  l.draw(kMx, kMy);
  // Right of the bar, below the list and the rows of the next line of the frame buffer stay.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool list_area = x >= 29 && x < 102 && y >= 19 && y < 72;
      if (!list_area) {
        ASSERT_EQ(plane_pixel(x, y), pattern(x, y)) << x << ", " << y;
      }
    }
  EXPECT_EQ(plane_pixel(89, 21), kText);   // the text reaches the list's last column
}

// ---------------------------------------------------------------- box text lists

TEST_F(Lists, BoxTextListStepsThroughItsEntriesAndWraps) {
  boxtextlistmitem b;
  b.assign(nullptr, 10, 10, 40, 12, &f, kText, 0, 0, -2);
  EXPECT_EQ(b.type, MITEM_PUSH);
  b.set_count(3);
  for (int i = 0; i < 3; ++i) b.set_entry(int16_t(i), texts[size_t(i)]);
  EXPECT_EQ(b.text, texts[0]);
  b.set_selected(2);
  b.draw(kMx, kMy);
  move(50, 25);
  EXPECT_EQ(b.check(kMx, kMy), 1);
  EXPECT_EQ(b.get_selected(), 0);
  EXPECT_EQ(b.text, texts[0]);
  EXPECT_EQ(b.state, 0);   // a push button comes back up
  EXPECT_EQ(b.check(kMx, kMy), 1);
  EXPECT_EQ(b.get_selected(), 1);
  move(30, 25);   // the edge
  EXPECT_EQ(b.check(kMx, kMy), 0);

  // Two entries: a toggle that looks pressed while its second entry is current.
  boxtextlistmitem two;
  two.assign(nullptr, 10, 40, 40, 12, &f, kText, 0, 0, -2);
  two.set_count(2);
  two.set_entry(0, "aus");
  two.set_entry(1, "an");
  two.set_selected(1);
  EXPECT_EQ(two.type, MITEM_TOGGLE);
  EXPECT_EQ(two.state, 1);
  two.draw(kMx, kMy);
  EXPECT_EQ(gfx_get_pixel(29, 49), 255);   // the pressed frame
  move(50, 55);
  EXPECT_EQ(two.check(kMx, kMy), 1);
  EXPECT_EQ(two.get_selected(), 0);
  EXPECT_EQ(two.state, 0);
  EXPECT_EQ(gfx_get_pixel(29, 49), 253);
}

// ---------------------------------------------------------------- image lists

class ImageLists : public Lists {
 protected:
  images thumbs;
  imagelistmitem il;
  void SetUp() override {
    Lists::SetUp();
    thumbs.add(10);
    for (int i = 0; i < 10; ++i)
      item_sheet::make_image(*thumbs.get(int16_t(i)), 10, 10, [i](int, int) { return 100 + i; });
    // A column of 4 slots of 12 with gaps of 2 at (30, 40) on the screen.
    il.assign(&menu_default_style, 10, 30, 14, 58, &thumbs, 10, 4, 12, 2, nullptr, 5, 1, &arrows);
    il.draw(kMx, kMy);
  }
  // The screen y of slot s's middle.
  static int slot_y(int s) { return 40 + 2 + s * 14 + 6; }
};

TEST_F(ImageLists, SelectCentresTheEntryAndClicksSelectSlots) {
  il.select(9);
  EXPECT_EQ(il.first, 7);   // four slots: two back where possible
  il.select(1);
  EXPECT_EQ(il.first, 0);
  il.select(12);
  EXPECT_EQ(il.get_selected(), -1);
  EXPECT_EQ(il.visible_entry(2), 2);

  il.select(5);   // first 3
  il.draw_entries(kMx, kMy);
  EXPECT_EQ(gfx_get_pixel(37, slot_y(0)), 103);
  EXPECT_EQ(gfx_get_pixel(37, slot_y(3)), 106);
  move(37, slot_y(2));
  EXPECT_EQ(il.check(kMx, kMy), 1);
  EXPECT_EQ(il.get_selected(), 5);
  move(37, slot_y(1));
  EXPECT_EQ(il.check(kMx, kMy), 1);
  EXPECT_EQ(il.get_selected(), 4);
  EXPECT_EQ(il.visible_entry(1), 4);
}

TEST_F(ImageLists, ArrowsScrollAndStopAtTheEnds) {
  // Vertical: the up arrow above the list, centred, arrow gap 5 and the frames apart.
  EXPECT_EQ(il.prev.x, (14 - 7) / 2 + 10 - 1);
  EXPECT_EQ(il.prev.y, 30 - 5 - 7 - 2 - 2);
  EXPECT_EQ(il.next.y, 30 + 5 + 58 + 2);
  const int ax = kMx + il.prev.x + 4;
  move(ax, kMy + il.prev.y + 4);
  EXPECT_EQ(il.check(kMx, kMy), -1);
  EXPECT_EQ(il.first, 0);
  move(ax, kMy + il.next.y + 4);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(il.check(kMx, kMy), -1);
    EXPECT_EQ(il.first, i);
  }
  EXPECT_EQ(il.check(kMx, kMy), -1);   // entries 6..9 in view
  EXPECT_EQ(il.first, 6);
  EXPECT_EQ(gfx_get_pixel(37, slot_y(3)), 109);

  // Horizontal: left and right of the list.
  imagelistmitem row;
  row.assign(&menu_default_style, 40, 120, 58, 14, &thumbs, 10, 4, 12, 2, nullptr, 3, 0, &arrows);
  row.draw(kMx, kMy);
  EXPECT_EQ(row.prev.x, 40 - 3 - 7 - 2 - 2);
  EXPECT_EQ(row.prev.y, (14 - 7) / 2 + 120 - 1);
  EXPECT_EQ(row.next.x, 40 + 2 + 3 + 58);
  EXPECT_EQ(row.prev.type, MITEM_PASSIVE);   // the arrows take the list's type
}

// ---------------------------------------------------------------- misuse

TEST_F(Lists, MisuseEndsTheProgramWithItsMessage) {
  boxtextlistmitem b;
  b.set_count(3);
  textlistmitem none;
  imagelistmitem no_images;
  Thirds thirds;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { b.set_count(9); }, "Boxtextlist to long (max: 8)"},
      {[&] { b.set_entry(8, "x"); }, "Boxtextlistitemnumber to big (max: 8)"},
      {[&] { b.set_selected(3); }, "boxtextlistmitem::set_selected nr too large (max: 3)"},
      {[&] { b.show_entry(3); }, "Boxtextlist active item out of range (max: 3)"},
      {[&] { none.set_count(4); }, "Trying to give a NULL textlist a size"},
      {[&] { list.set_dkfunc(record_press); }, "Trying to assign dkfunc to a single press list"},
      {[&] {
         list.set_texts(texts.data(), 20, thirds.flags, -1, nullptr);
         list.select(5);
       },
       "Tried to select a textlistitem that is not visible!"},
      {[&] { no_images.set_count(2); }, "Trying to give a NULL imagelist a size"},
  };
  for (const auto& [fn, text] : cases) {
    SCOPED_TRACE(text);
    error_state = error_state_t{};
    vexil_lib.exiting = 0;   // the library's exit handler ran for the case before
    const std::string msg = fatal(fn);
    EXPECT_EQ(msg.rfind("\r\nERROR: " + text + "\r\n(File: qzmenu3.cpp Line: ", 0), 0u) << msg;
    EXPECT_NE(log().find("ERROR: " + text + "\r\n"), std::string::npos);
  }
}

}  // namespace
