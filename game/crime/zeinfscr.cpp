// The club where the rival boss's informant sits: the two conversations and the price board of the
// code digits.
#include <cstdio>
#include <string>

#include "aniscr/aniobj.h"
#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzinput.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/crime/zeboss.h"
#include "game/crime/zeinfo.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "game/media/zepapscr.h"
#include "game/media/zerepo.h"
#include "platform/pc.h"
#include "sound/acmus.h"

namespace {

constexpr int16_t kClubPicture = 56, kLeavingPicture = 57, kEnteringPicture = 58, kRoomPicture = 59;
constexpr int16_t kBoardPicture = 49;
constexpr int16_t kRoomMenu = 12, kFourMenu = 64, kAnswerMenu = 65, kFaceMenu = 66, kPlayerMenu = 67,
                  kHeatMenu = 69, kOneMenu = 82, kClubMenuA = 88, kClubMenuB = 89;
constexpr int16_t kFirstTalkItem = 354, kSecondTalkItem = 720, kBuyItem = 721;
constexpr int16_t kFourItems[4] = {787, 788, 789, 790};
constexpr int16_t kOneItem = 736, kAnswerItem = 791, kHeatItem = 72;
constexpr int16_t kClubHotspots = 5, kInformantHotspot = 3;
constexpr int16_t kHeatImages = 449, kDigitImages = 455;
constexpr int16_t kWillingText = 422, kNotWillingText = 423;
constexpr int16_t kBoughtText = 301, kTooPoorText = 302, kBuyQuestionText = 303;
constexpr int16_t kDigitReportLine = 32;
constexpr int kSpeechDir = 2, kCutDir = 1, kSampleDir = 3;

// The price board: a 320 x 400 world scrolled up and down; the four tags are animations 86, 88, 87
// and 89 of the six read (86..91) at screen positions (left edge, bottom line), each price centred in
// a field from 10 pixels left of its tag (a tag is 76 wide) just beneath it, wide enough for the
// dearest price and inside the screen.
constexpr uint16_t kBoardWidth = 320, kBoardHeight = 400;
constexpr int16_t kBoardMarginY = 50;
constexpr int16_t kFirstTagAnim = 86, kTagAnimCount = 6;
constexpr int16_t kTagAnim[4] = {86, 88, 87, 89};
constexpr int16_t kTagX[4] = {31, 31, 31, 232}, kTagY[4] = {58, 116, 177, 42};
constexpr int16_t kTagTextX[4] = {21, 21, 21, 222}, kTagTextY[4] = {61, 119, 180, 45};
constexpr int16_t kPriceColour = 60;
constexpr uint16_t kPriceField = 96;
// Where the bought digit is printed on its image, per digit.
constexpr int16_t kDigitX[4] = {78, 156, 193, 110}, kDigitY[4] = {75, 116, 51, 116};

// An off-screen page of the screen size.
struct page_surface : screenbase {
  page_surface() { generate(320, 200, SCREEN_LINEAR); }
};

// The texts the dialogue's menus show (the items keep pointers to them).
std::string answer_shown, options_shown[4];

struct club {
  page_surface room, talk;
  palette room_pal;
  images heat;
};

PlayerBossNode& boss() { return *Boss[CurrentPlayer() & 3]; }

// The frame of the four-option menu: colours 241, 241, 241.
boxstyle* option_frame() {
  static boxstyle* frame = [] {
    auto* b = new boxstyle(1);
    b->set_colors(241, 241, 241);
    return b;
  }();
  return frame;
}

// A film of the first animation library frame by frame at (x, page + y), with its own delay or as
// fast as it can be drawn; any input cuts it short.
void play_film_frames(int16_t id, int16_t x, int16_t y, bool with_delay = true) {
  flc film;
  if (!film.open(ResAni1.seek_id(id))) return;
  const uint16_t page = draw_state.origin_y;
  mouse_hide();
  for (int16_t n = 0; n < film.frame_count(); ++n) {
    film.draw(x, int16_t(page + y), n, n == 0 ? 1 : FlcNoPalette());
    if (with_delay) film.wait_frame();
    if (poll_input()) break;
  }
  mouse_show();
}

// The same with a sample streamed alongside, a frame every `hundredths` on the sound clock: once
// through, or looping until the sample (22,050 bytes a second) has played. A sample that cannot be
// streamed leaves the film on its own delay.
void play_film_with_voice(int16_t id, int16_t x, int16_t y, const char* sample, int dir, uint32_t hundredths,
                          bool until_sample) {
  const std::string file = std::string(sample) + ".WAV";
  if (!sound_configured || !sound_file_exists(file.c_str(), dir)) {
    play_film_frames(id, x, y);
    return;
  }
  flc film;
  if (!film.open(ResAni1.seek_id(id))) return;
  wave_stream voice;
  wave_stream_open(sample, voice, dir);
  wave_stream_start(voice, 0);
  const uint32_t length = uint32_t(uint64_t(voice.data_length) * 100 / 22050);
  const uint16_t page = draw_state.origin_y;
  const uint32_t start = sound_time();
  mouse_hide();
  for (int32_t k = 0;; ++k) {
    if (!until_sample && k >= film.frame_count()) break;
    if (until_sample && sound_time() - start >= length) break;
    // A looping streamed film starts again at its first frame.
    const int16_t n = int16_t(k % film.frame_count());
    if (n == 0 && k > 0) {
      film.free();
      if (!film.open(ResAni1.seek_id(id))) break;
    }
    film.draw(x, int16_t(page + y), n, n == 0 ? 1 : FlcNoPalette());
    bool input = false;
    while (sound_time() - start < uint32_t(k + 1) * hundredths && !input) {
      wave_stream_refill(voice);
      input = poll_input() != 0;
    }
    if (input) break;
  }
  mouse_show();
  wave_stream_stop(voice);
  wave_stream_close(voice);
}

// Waits for any input while the informant's face moves; with a voice until it has played.
void wait_answer(menu& face, wave_stream* voice, uint32_t hundredths) {
  const uint32_t start = sound_time();
  mouse_wait_release();
  for (;;) {
    if (poll_input()) break;
    if (voice) {
      wave_stream_refill(*voice);
      if (sound_time() - start >= hundredths) break;
    }
    gfx_wait_retrace();
    face.animate();
  }
  mouse_wait_release();
}

}  // namespace

void ShowAnswer(const char* line, const char* sample) {
  menu& answer = GameMenu(kAnswerMenu);
  menu& face = GameMenu(kFaceMenu);
  answer_shown = DialogueLineShown(line);
  answer.assign_text(kAnswerItem, answer_shown.c_str());
  MenuScreen.to_front(&answer);
  MenuScreen.to_front(&face);
  const std::string file = std::string(sample ? sample : "") + ".WAV";
  const bool voiced = Options && Options->speech == 1 && sound_configured && sample &&
                      sound_file_exists(file.c_str(), kSpeechDir);
  if (voiced) {
    wave_stream voice;
    wave_stream_open(sample, voice, kSpeechDir);
    wave_stream_start(voice, 0);
    wait_answer(face, &voice, uint32_t(uint64_t(voice.data_length) * 100 / 88200));
    wave_stream_stop(voice);
    wave_stream_close(voice);
  } else {
    wait_answer(face, nullptr, 0);
  }
  HideMenus(MenuScreen, {&answer, &face});
}

namespace {

const char* tree_line(const DialogueTree& tree, int16_t n) {
  const text& t = EconomyText(tree.text);
  return n >= 1 && n <= t.count() ? t.get(n) : "";
}

void show_heat(club& c, int16_t n) {
  menu& gauge = GameMenu(kHeatMenu);
  if (n >= 0 && n < c.heat.count()) gauge.assign_image(kHeatItem, c.heat.get(n), -2, -2);
  MenuScreen.to_front(&gauge);
  gauge.redraw();
}

// The room with the talk panel (0, 146, 320 x 54) in 241 framed with 247.
void show_talk_panel(club& c) {
  palette pal;
  c.talk.on();
  LoadPicture(kRoomPicture, &pal);
  gfx_fill_rect(0, 146, 320, 54, 241);
  draw_rectangle(0, 146, 320, 54, 247);
  c.talk.off();
  RedrawScreenPage(MenuScreen, c.talk, c.room_pal);
}

// The player's choice among the offered slots: its index, -1 for the right button.
int choose_option(const DialogueTree& tree, const DialogueState& st) {
  std::string (&shown)[4] = options_shown;
  menu& player = GameMenu(kPlayerMenu);
  menu& offer = GameMenu(st.FourOffered() ? kFourMenu : kOneMenu);
  for (int i = 0; i < 4; ++i) shown[i] = DialogueLineShown(tree_line(tree, st.slots[i]));
  if (st.FourOffered()) {
    for (int i = 0; i < 4; ++i) offer.assign_text(kFourItems[i], shown[i].c_str());
  } else {
    offer.assign_text(kOneItem, shown[st.FirstSet()].c_str());
  }
  MenuScreen.to_front(&player);
  MenuScreen.to_front(&offer);
  int chosen = -2;
  while (chosen == -2) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) chosen = -1;
    else if (!st.FourOffered() && hit == kOneItem) chosen = st.FirstSet();
    for (int i = 0; i < 4 && st.FourOffered(); ++i)
      if (hit == kFourItems[i]) chosen = i;
  }
  HideMenus(MenuScreen, {&offer, &player});
  return chosen;
}

// One conversation: true when it ran to its end, false when broken off or (second tree) when the
// informant became willing.
bool InformantDialogue(club& c, int tree_index) {
  const DialogueTree& tree = kInformantTrees[tree_index];
  menu& room_menu = GameMenu(kRoomMenu);
  menu& gauge = GameMenu(kHeatMenu);
  HideMenus(MenuScreen, {&room_menu});
  show_talk_panel(c);
  if (tree.heated) {
    play_film_frames(84, 250, 0);
    show_heat(c, boss().willing ? 4 : 0);
  }
  DialogueState st(tree);
  bool result = false;
  for (;;) {
    const int i = choose_option(tree, st);
    if (i < 0) break;
    const DialogueRow* row = st.Choose(tree, i);
    if (row && row->answer) ShowAnswer(tree_line(tree, row->answer), row->sample);
    if (tree.heated) {
      if (!boss().willing && st.willing) {
        show_heat(c, 4);
        ScreenInfoBox("%s", GeneralTexts.get(kWillingText));
        boss().willing = 1;
        break;
      }
      show_heat(c, boss().willing ? 4 : st.heat);
    }
    if (st.Ended()) {
      GameStatus->AddTime(0.25f);
      result = true;
      break;
    }
  }
  HideMenus(MenuScreen, {&gauge});
  RedrawScreenPage(MenuScreen, c.room, c.room_pal);
  MenuScreen.to_front(&room_menu);
  return result;
}

// The board's scene: picture 49 + digits known as the world, the tags on offer as screen-fixed
// looping objects with their prices printed beneath; the tag animations stay read while it runs.
struct price_board {
  picture ground;
  anires tags[kTagAnimCount];
  int16_t object[4] = {};
  char price[4][24] = {};   // the scene's texts point here
  palette pal;
};

// Tag k shown or hidden; a shown tag loops its animation from its first frame.
void show_tag(const price_board& b, int k, bool shown) {
  if (!shown) {
    Scene.hide_object(b.object[k]);
    return;
  }
  char script[24];
  std::snprintf(script, sizeof script, "S%03d%03d E000", kTagX[k], kTagY[k]);
  Scene.set_script(b.object[k], script);
  Scene.step_script(b.object[k]);
}

// The board of the digits known: its picture and palette, tags 1 .. min(known + 1, 4) with their
// prices.
void draw_board(price_board& b) {
  const PlayerBossNode& boss_node = boss();
  const int known = boss_node.digits_known > 4 ? 4 : boss_node.digits_known;
  b.ground.on();
  LoadPicture(int16_t(kBoardPicture + known), &b.pal);
  b.ground.off();
  Scene.pal.copy(b.pal);
  Scene.pal.set();
  const int tags = known + 1 > 4 ? 4 : known + 1;
  for (int k = 0; k < 4; ++k) {
    show_tag(b, k, k < tags);
    if (k < tags) std::snprintf(b.price[k], sizeof b.price[k], "%s", OutFormatGeld1(int32_t(boss_node.price[k])));
    else b.price[k][0] = 0;
  }
}

// The shown tag under the mouse, -1 for none.
int tag_at_mouse(const price_board& b) {
  const int16_t id = Scene.screen_area_at_mouse();
  for (int k = 0; k < 4 && id; ++k)
    if (id == b.object[k]) {
      const aniobject* o = Scene.get_object(id);
      return o && o->visible ? k : -1;
    }
  return -1;
}

// The films of a purchase, the digit on its image, and the purchase itself; the scene's timing is
// off meanwhile, so the display stays where the board is shown.
void buy_digit(price_board& board, int k) {
  PlayerBossNode& b = boss();
  ani_int_off();
  mouse_hide();
  const uint16_t page = draw_state.origin_y;
  if (Options && Options->animations == 1) {
    if (Options->effects == 1) {
      play_film_with_voice(92, 220, 0, "fx006", kSampleDir, 5, false);
      play_film_with_voice(93, 10, 30, "sexy0", kCutDir, 10, true);
    } else {
      play_film_frames(92, 220, 0, false);
      play_film_frames(93, 10, 30, true);
    }
  }
  images digits;
  digits.load(kDigitImages);
  if (k < digits.count()) digits.get(int16_t(k))->put(10, int16_t(page + 30), 0);
  const int16_t dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i)
    Font[0].print_colour(kDigitX[k] + 13 + dx[i], page + kDigitY[k] + 30 + dy[i], 244, "%u", unsigned(b.digit[k]));
  mouse_show();
  wait_click();
  b.digits_known = uint8_t(k + 1);
  const int16_t player = int16_t(CurrentPlayer() & 3);
  Player[player]->SubSchwarzgeld(int32_t(b.price[k]));
  Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, kDigitReportLine,
                                                           ReportTexts.get(kDigitReportLine)),
                                OutFormatGeld1(int32_t(b.price[k])));
  draw_board(board);
  GameStatus->AddTime(0.25f);
  ani_int_on();
}

// The scene's timing off while a box is over the board, so that the display does not move under it.
struct board_paused {
  board_paused() { ani_int_off(); }
  ~board_paused() {
    mouse_clear_buttons();
    ani_int_on();
  }
  board_paused(const board_paused&) = delete;
  board_paused& operator=(const board_paused&) = delete;
};

void BuyCodeDigit() {
  palette before;
  before.from_dac();
  FadeOut();
  mouse_hide();
  mouse_push();
  palette black;
  black.set();
  gfx_clear();
  const uint16_t origin_x = draw_state.origin_x, origin_y = draw_state.origin_y;
  const int16_t scroll_x = scroll_control.scroll_x.load(), scroll_y = scroll_control.scroll_y.load();

  price_board board;
  for (int i = 0; i < kTagAnimCount; ++i) LoadAni1(board.tags[i], int16_t(kFirstTagAnim + i));
  SET_ERROR_LOCATION();
  if (!board.ground.generate(kBoardWidth, kBoardHeight, SCREEN_LINEAR)) fatal_error("pic alloc");
  Scene.create(&board.ground, nullptr, kBoardWidth, kBoardHeight, 0, kBoardMarginY, 0, 0, 0);
  for (int k = 0; k < 4; ++k) {
    board.object[k] = Scene.add_screen_loop_object(board.tags[kTagAnim[k] - kFirstTagAnim], uint16_t(kTagX[k]),
                                                   uint16_t(kTagY[k]), 0);
    Scene.add_text(board.price[k], &Font[2], kTagTextX[k], kTagTextY[k], kPriceColour, kPriceField,
                   FONT_ALIGN_CENTRE);
  }
  draw_board(board);
  Scene.on();
  mouse_show();
  mouse_clear_buttons();
  for (;;) {
    const SceneTick t = SceneStep(Scene);
    if (!t.retrace) continue;
    if (t.buttons == POLL_RIGHT) break;
    if (t.buttons == POLL_LEFT) {
      const int k = tag_at_mouse(board);
      const PlayerBossNode& b = boss();
      const int16_t r = k < 0 ? 0 : DigitTagClick(b, k, Player[CurrentPlayer() & 3]->GetSchwarzgeld());
      if (r == kBoughtText || r == kTooPoorText) {
        const board_paused paused;
        ScreenInfoBox("%s", GeneralTexts.get(r));
      } else if (r == kBuyQuestionText) {
        const char* q = checked_format(kGeneralTextsId, kBuyQuestionText, GeneralTexts.get(kBuyQuestionText));
        int16_t answer = 0;
        {
          const board_paused paused;
          answer = ScreenQuestionBox(q, OutFormatGeld1(int32_t(b.price[k])), unsigned(k + 1));
        }
        if (answer == 1) buy_digit(board, k);
      }
      // One click, one verdict: the buttons are up first.
      while (poll_mouse() > 0) pc::poll();
      mouse_clear_buttons();
    }
    if (DepartmentDayOver()) break;
  }
  mouse_wait_release();
  Scene.kill();
  FadeOut();
  mouse_hide();
  set_video_mode(1, 320);
  set_display_origin(origin_x, origin_y);
  scroll_control.scroll_x.store(scroll_x);
  scroll_control.scroll_y.store(scroll_y);
  before.set();
  mouse_pop();
  mouse_show();
}

// The room: the two conversations and the board; a finished conversation leaves it.
void InformantTalk(club& c) {
  FadeOut();
  palette pal;
  page_surface entering;
  entering.on();
  LoadPicture(kEnteringPicture, &pal);
  entering.off();
  ShowScreenPage(MenuScreen, entering, pal, nullptr);
  play_film_frames(83, 0, 0);
  c.heat.load(kHeatImages);
  c.room.on();
  LoadPicture(kRoomPicture, &c.room_pal);
  c.room.off();
  menu& room_menu = GameMenu(kRoomMenu);
  ShowScreenPage(MenuScreen, c.room, c.room_pal, &room_menu);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    if (hit == kFirstTalkItem || hit == kSecondTalkItem) {
      if (InformantDialogue(c, hit == kFirstTalkItem ? 0 : 1)) break;
    } else if (hit == kBuyItem) {
      if (boss().willing) {
        MenuScreen.hide(&room_menu);
        BuyCodeDigit();
        ShowScreenPage(MenuScreen, c.room, c.room_pal, &room_menu);
      } else {
        ScreenInfoBox("%s", GeneralTexts.get(kNotWillingText));
      }
    }
    if (DepartmentDayOver()) break;
  }
  FadeOut();
  HideMenus(MenuScreen, {&room_menu});
  page_surface leaving;
  leaving.on();
  LoadPicture(kLeavingPicture, &pal);
  leaving.off();
  ShowScreenPage(MenuScreen, leaving, pal, nullptr);
  c.heat.clear();
}

}  // namespace

void InformantScreen() {
  if (!GameStatus || !Boss[CurrentPlayer() & 3]) return;
  club c;
  page_surface hall;
  palette pal;
  hall.on();
  LoadPicture(kClubPicture, &pal);
  hall.off();
  const int16_t added[] = {kRoomMenu, 64, 65, 66, 67, 68, 69, kOneMenu, kClubMenuA, kClubMenuB};
  for (int16_t n : added) MenuScreen.add(&GameMenu(n), 0, 0);
  menu& four = GameMenu(kFourMenu);
  boxstyle* const four_style = four.style;
  four.style = option_frame();
  menu& a = GameMenu(kClubMenuA);
  menu& b = GameMenu(kClubMenuB);
  auto show_club = [&] {
    ShowScreenPage(MenuScreen, hall, pal, nullptr);
    if (boss().informant_present) {
      MenuScreen.to_front(&a);
      MenuScreen.to_front(&b);
      menuhotspot::check_init(Hotspots, kClubHotspots);
    }
  };
  show_club();
  for (;;) {
    const bool present = boss().informant_present;
    int32_t code = 0;
    int16_t spot = 0;
    while (!code) {
      if (present) spot = Hotspots.hover();
      code = poll_input();
      if (!code) {
        gfx_wait_retrace();
        if (present) {
          a.animate();
          b.animate();
        }
      }
    }
    if (present) Hotspots.restore();
    mouse_wait_release();
    if (code == POLL_RIGHT) break;
    if (code == POLL_LEFT && present && spot == kInformantHotspot) {
      HideMenus(MenuScreen, {&a, &b});
      InformantTalk(c);
      show_club();
    }
    if (DepartmentDayOver()) break;
  }
  FadeOut();
  for (int16_t n : added) MenuScreen.remove(&GameMenu(n));
  four.style = four_style;
  for (int16_t n : {int16_t(66), int16_t(67), int16_t(68), kClubMenuA, kClubMenuB}) GameMenu(n).free_animations();
}
