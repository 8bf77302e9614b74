// The informant's club driven by scripted clicks on the demo data: the conversations' ends, the way
// to his willingness, the price board's rules, and how long an answer stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "game/crime/zeboss.h"
#include "game/crime/zeinfo.h"
#include "engine/video/qzfnt.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"
#include "sound/acmus.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

class InformantScreenTest : public ScreenTest {
 protected:
  // Into the back room (its film played out) and one of the conversations (its film played out too).
  static Script into_room(int talk_x);

  // The price board as each box over it finds it: the tag objects (screen-fixed, in order) and the
  // price texts beneath them, and where the view is in the board's world.
  struct BoardSeen {
    std::vector<int> tag_x, tag_y, visible;
    std::vector<std::string> prices;
    std::vector<int> text_x, text_y, text_colour, text_width;
    std::vector<font*> text_font;
    int16_t view_y = 0;
  };
  static inline std::vector<BoardSeen> seen;
  static int16_t board_box(const char* text, bool question) {
    BoardSeen b;
    for (uint16_t i = 0; i < Scene.count; ++i) {
      const aniobject* o = Scene.objects[i];
      if (!o->screen_fixed) continue;
      b.tag_x.push_back(o->x);
      b.tag_y.push_back(o->y);
      b.visible.push_back(o->visible);
    }
    for (const ani_text_node* t = Scene.texts; t; t = t->next) {
      b.prices.push_back(t->text);
      b.text_x.push_back(t->x);
      b.text_y.push_back(t->y);
      b.text_colour.push_back(t->colour);
      b.text_width.push_back(t->width);
      b.text_font.push_back(t->fnt);
    }
    int16_t vx = 0;
    Scene.get_view_pos(vx, b.view_y);
    seen.push_back(b);
    return answer(text, question);
  }
};

constexpr int kTableX = 160, kTableY = 120;
constexpr int kFirstTalkX = 55, kSecondTalkX = 160, kBuyX = 265, kRoomMenuY = 192;
// The rows of the four-option menu, the single option, a click that takes an answer away.
int option_y(int row) { return 155 + 12 * row; }
constexpr int kOneY = 167, kAwayX = 160, kAwayY = 60;
// A point on each price tag (screen-fixed, 76 wide, bottom lines 58, 116, 177, 42).
constexpr int kTagX[4] = {69, 69, 69, 270}, kTagY[4] = {46, 104, 165, 30};

PlayerBossNode& boss() { return *Boss[0]; }

// The price board is a scene on the engine's timer.
class InformantBoardTest : public InformantScreenTest {
 protected:
  void SetUp() override {
    InformantScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int_prep();
    int_on();
  }
  void TearDown() override {
    int_off();
    InformantScreenTest::TearDown();
  }
  // Willing, digits known 0: into the room, onto the board, the first tag bought, a click on the
  // second tag (its question answered "no"), then out.
  void buy_first_then_ask_second() {
    SetScreenBoxHook(board_box);
    boss().digits_known = 0;
    boss().willing = 1;
    Player[0]->black = 5000000;
    seen.clear();
    boxes.clear();
    answers = {1, 2};
    Script s = into_room(0);
    s.click(kBuyX, kRoomMenuY).add("mouse 160 100", 1000).click(kTagX[0], kTagY[0]);
    s.add("mouse 160 100", 1000).click(300, 100).add("mouse 160 100", 1000).click(kTagX[1], kTagY[1]);
    s.add("mouse 160 100", 1000).right().right().right();
    run_screen(s.text, InformantScreen);
  }
};

ScreenTest::Script InformantScreenTest::into_room(int talk_x) {
  Script s;
  s.click(kTableX, kTableY).add("mouse 160 100", 2000);
  if (talk_x) s.click(talk_x, kRoomMenuY).add("mouse 160 100", 2000);
  return s;
}

TEST_F(InformantScreenTest, EveryLineHasItsPrefixAndEveryOptionOneRow) {
  // The demo texts: the player's lines begin "SPL: ", the informant's "INF: "; an option shown is
  // no wider than its item (308 pixels less the margins) in the menus' small font.
  for (const DialogueTree& tree : kInformantTrees) {
    const text& t = EconomyText(tree.text);
    for (size_t i = 0; i < tree.count; ++i) {
      const DialogueRow& r = tree.rows[i];
      SCOPED_TRACE(std::to_string(tree.text) + " line " + std::to_string(r.option));
      ASSERT_LE(r.option, t.count());
      const std::string option = t.get(r.option);
      EXPECT_EQ(option.substr(0, 5), "SPL: ");
      EXPECT_LE(font_text_width(Font[2], DialogueLineShown(option.c_str()).c_str()), 304);
      if (r.answer) {
        ASSERT_LE(r.answer, t.count());
        EXPECT_EQ(std::string(t.get(r.answer)).substr(0, 5), "INF: ");
      }
    }
  }
}

TEST_F(InformantScreenTest, ConversationsEndBrokenOffOrWilling) {
  // Choices: a row of the four-option menu (0..3), or 9 for the single option; each answer is
  // clicked away; -1 is the right button. A finished conversation costs a quarter of an hour and
  // leaves the room; the one that makes him willing ends without it.
  struct Case {
    const char* what;
    int talk_x;
    uint8_t willing;
    std::vector<int> choices;
    float hour;
    uint8_t willing_after;
    bool box_422;
  } cases[] = {
      {"first tree to its end", kFirstTalkX, 0, {0, 1, 9, 9}, 9.25f, 0, false},
      {"second tree to willing", kSecondTalkX, 0, {3, 2, 9, 9, 9, 9}, 9.0f, 1, true},
      {"second tree broken off", kSecondTalkX, 0, {0, -1}, 9.0f, 0, false},
      {"the same way once willing ends it", kSecondTalkX, 1, {3, 2, 9, 9, 9, 9}, 9.25f, 1, false},
      {"a way that stays cold", kSecondTalkX, 0, {3, 0, 9}, 9.25f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boss().willing = c.willing;
    boss().informant_present = 1;
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {1};
    Script s = into_room(c.talk_x);
    for (int ch : c.choices) {
      if (ch < 0) {
        s.right();
        continue;
      }
      s.click(160, ch == 9 ? kOneY : option_y(ch)).click(kAwayX, kAwayY);
    }
    s.add("mouse 160 100", 1500).right().right().right();
    run_screen(s.text, InformantScreen);
    EXPECT_EQ(GameStatus->hour, c.hour);
    EXPECT_EQ(boss().willing, c.willing_after);
    EXPECT_EQ(!boxes.empty() && boxes[0] == GeneralTexts.get(422), c.box_422);
  }
}

TEST_F(InformantScreenTest, AnAbsentInformantCannotBeMet) {
  boss().informant_present = 0;
  boss().willing = 1;
  boss().digits_known = 0;
  GameStatus->hour = 9.0f;
  Script s = into_room(kSecondTalkX);
  s.click(160, option_y(3)).click(kAwayX, kAwayY).click(kBuyX, kRoomMenuY).click(kTagX[0], kTagY[0]).right().right();
  answers = {1};
  run_screen(s.text, InformantScreen);
  EXPECT_EQ(GameStatus->hour, 9.0f);
  EXPECT_EQ(boss().digits_known, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(InformantBoardTest, DigitsAreSoldInOrderForBlackMoney) {
  // Code 5 6 7 8, prices of start mode 0 (175,000, 500,000, ...). The box answers: 1 buys.
  struct Case {
    const char* what;
    uint8_t known;
    int32_t black;
    int tag;
    int16_t answer;
    int16_t box;   // general text of the box, 303 the question, 0 none
    uint8_t known_after;
  } cases[] = {
      {"black money exactly the price", 1, 500000, 1, 1, 303, 2},
      {"a unit too little", 1, 499999, 1, 1, 302, 1},
      {"bought already", 1, 5000000, 0, 1, 301, 1},
      {"a later tag does nothing", 1, 5000000, 2, 1, 0, 1},
      {"the question answered no", 0, 5000000, 0, 2, 303, 0},
      {"the last digit", 3, 3000000, 3, 1, 303, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t code[4] = {5, 6, 7, 8};
    std::copy(code, code + 4, boss().digit);
    boss().digits_known = c.known;
    boss().willing = 1;
    Player[0]->black = c.black;
    GameStatus->hour = 9.0f;
    boxes.clear();
    answers = {c.answer};
    const uint16_t reports0 = report_count(2);
    Script s = into_room(0);
    s.click(kBuyX, kRoomMenuY).add("mouse 160 100", 1000).click(kTagX[c.tag], kTagY[c.tag]);
    s.add("mouse 160 100", 3000).click(300, 10).add("mouse 160 100", 1000).right().right().right();
    run_screen(s.text, InformantScreen);
    const bool bought = c.known_after > c.known;
    EXPECT_EQ(boss().digits_known, c.known_after);
    EXPECT_EQ(Player[0]->GetSchwarzgeld(), bought ? c.black - int32_t(boss().price[c.tag]) : c.black);
    EXPECT_EQ(GameStatus->hour, bought ? 9.25f : 9.0f);
    EXPECT_EQ(report_count(2), reports0 + (bought ? 1 : 0));
    if (c.box == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_FALSE(boxes.empty());
      if (c.box != 303) EXPECT_EQ(boxes[0], GeneralTexts.get(c.box));
      else EXPECT_NE(boxes[0].find(c.tag == 3 ? "4." : c.tag == 1 ? "2." : "1."), std::string::npos) << boxes[0];
    }
  }
}

TEST_F(InformantBoardTest, TheBoardShowsTheTagsOnOfferWithTheirPrices) {
  // Tags 1 .. min(known + 1, 4) are shown, each with its price beneath it in colour 60, the others
  // hidden with empty texts; the first tag clicked shows its box (the question answered no, or
  // bought already) while the board is up.
  SetScreenBoxHook(board_box);
  for (uint8_t known = 0; known <= 4; ++known) {
    SCOPED_TRACE(int(known));
    boss().digits_known = known;
    boss().willing = 1;
    Player[0]->black = 5000000;
    seen.clear();
    boxes.clear();
    answers = {2};
    Script s = into_room(0);
    s.click(kBuyX, kRoomMenuY).add("mouse 160 100", 1000).click(kTagX[0], kTagY[0]);
    s.add("mouse 160 100", 1000).right().right().right();
    run_screen(s.text, InformantScreen);
    ASSERT_EQ(seen.size(), 1u);
    const BoardSeen& b = seen[0];
    ASSERT_EQ(b.visible.size(), 4u);
    ASSERT_EQ(b.prices.size(), 4u);
    const int shown = known + 1 > 4 ? 4 : known + 1;
    const int tag_x[4] = {31, 31, 31, 232}, tag_y[4] = {58, 116, 177, 42};
    const int text_x[4] = {21, 21, 21, 222}, text_y[4] = {61, 119, 180, 45};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(b.tag_x[k], tag_x[k]);
      EXPECT_EQ(b.tag_y[k], tag_y[k]);
      EXPECT_EQ(b.visible[k], k < shown ? 1 : 0) << k;
      EXPECT_EQ(b.prices[k], k < shown ? std::string(OutFormatGeld1(int32_t(boss().price[k]))) : "") << k;
      EXPECT_EQ(b.text_x[k], text_x[k]);
      EXPECT_EQ(b.text_y[k], text_y[k]);
      EXPECT_EQ(b.text_colour[k], 60);
      // The price is centred beneath its tag (76 wide), inside the screen, and the dearest price of
      // any start mode fits its field (a text wider than the field is not printed at all).
      EXPECT_EQ(b.text_x[k] + b.text_width[k] / 2, tag_x[k] + 38);
      EXPECT_LE(b.text_x[k] + b.text_width[k], 320);
      ASSERT_TRUE(b.text_font[k]);
      EXPECT_LE(font_text_width(*b.text_font[k], OutFormatGeld1(20000000)), b.text_width[k]);
    }
    EXPECT_EQ(boss().digits_known, known);
    ASSERT_EQ(boxes.size(), 1u);
    if (known == 0) EXPECT_NE(boxes[0].find("1."), std::string::npos) << boxes[0];
    else EXPECT_EQ(boxes[0], GeneralTexts.get(301));
  }
}

TEST_F(InformantBoardTest, ABoughtDigitBringsOutTheNextTag) {
  // The first digit bought in the scene: the board is redrawn with the second tag and its price; a
  // click on it asks for the second digit.
  buy_first_then_ask_second();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].visible, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(seen[1].visible, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(seen[1].prices[1], std::string(OutFormatGeld1(int32_t(boss().price[1]))));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("2."), std::string::npos) << boxes[1];
  EXPECT_EQ(boss().digits_known, 1);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 5000000 - int32_t(boss().price[0]));
  EXPECT_EQ(GameStatus->hour, 9.25f);
}

TEST_F(InformantBoardTest, ThePurchaseThatEndsTheDayClosesTheBoard) {
  // Bought at 20.75 the clock reaches 21.0: the board closes by itself (and the room and the club
  // after it), so a click on the second tag finds no board.
  GameStatus->hour = 20.75f;
  buy_first_then_ask_second();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(boss().digits_known, 1);
  EXPECT_EQ(GameStatus->hour, 21.0f);
}

TEST_F(InformantBoardTest, TheTagsStayOnTheScreenWhileTheBoardScrolls) {
  // The mouse at the bottom edge scrolls the board down its 400 lines; a click on the first tag's
  // screen place still finds it.
  SetScreenBoxHook(board_box);
  boss().digits_known = 1;
  boss().willing = 1;
  seen.clear();
  boxes.clear();
  answers = {1};
  Script s = into_room(0);
  s.click(kBuyX, kRoomMenuY).add("mouse 160 198", 4000).add("mouse 160 100", 1000).click(kTagX[0], kTagY[0]);
  s.add("mouse 160 100", 1000).right().right().right();
  run_screen(s.text, InformantScreen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_GT(seen[0].view_y, 100);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], GeneralTexts.get(301));
}

TEST_F(InformantScreenTest, AnAnswerStaysUntilInputUnlessItsVoicePlays) {
  // The click comes 20 s on; a voice that plays ends the answer before it, a missing one or no
  // speech waits for it. A line of fewer than 5 characters shows empty.
  struct Case {
    const char* what;
    uint8_t speech;
    const char* line;
    const char* sample;
    bool voice_plays;
    const char* shown;
  } cases[] = {
      {"speech off", 0, "INF: Hallo", "SLA", false, "Hallo"},
      {"voice missing", 1, "INF: Hallo", "NOSUCH", false, "Hallo"},
      {"no voice named", 1, "INF: Hallo", nullptr, false, "Hallo"},
      {"short line", 0, "INF", "SLA", false, ""},
      {"voice plays", 1, "INF: Hallo", "SLA", true, "Hallo"},
  };
  menu& answer = GameMenu(65);
  menu& face = GameMenu(66);
  MenuScreen.add(&answer, 0, 0);
  MenuScreen.add(&face, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.voice_plays) {
      ASSERT_TRUE(sound_configured) << "the virtual card is configured";
    }
    Options->speech = c.speech;
    play("at 20000 click left 160 100\n");
    const uint64_t start = pc::clocks_to_ms(pc::now());
    ShowAnswer(c.line, c.sample);
    const uint64_t took = pc::clocks_to_ms(pc::now()) - start;
    EXPECT_EQ(item_text(65, 791), c.shown);
    if (c.voice_plays) EXPECT_LT(took, 15000u);
    else EXPECT_GE(took, 19000u);
    pc::input::play({});
  }
  Options->speech = 0;
  MenuScreen.remove(&answer);
  MenuScreen.remove(&face);
}

}  // namespace
