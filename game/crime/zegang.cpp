// The gang fight's screens around the street fight: the film and the line-up of both sides before,
// the fallen and the outcome after; and the street fight as the fights' resolver.
#include <algorithm>
#include <vector>

#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpal.h"
#include "game/city/zecity.h"
#include "game/crime/test4.h"
#include "game/crime/zefight.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zepresent.h"
#include "game/frame/zesound.h"
#include "game/frame/zeutils.h"

namespace {

constexpr int16_t kLineUpMenu = 93, kOutcomeMenu = 4;
constexpr int16_t kLineUpPicture = 87, kLineUpBackdrop = 88;
constexpr int16_t kFilm = 8;
constexpr int16_t kFightSong = 3;
constexpr int16_t kOwnerNames = 12;
constexpr int16_t kPoliceText = 489, kTieText = 490, kAttackerText = 538, kDefenderText = 539;

// The organisation of a colour, or the police.
const char* side_name(int colour) {
  if (colour < 0) return GeneralTexts.get(kPoliceText);
  return NameLine(kOwnerNames, colour + 1);
}

const char* role(bool attacking) { return GeneralTexts.get(attacking ? kAttackerText : kDefenderText); }

// The array index is the weapon 0 to 2, so the ids must be listed in weapon order.
void counts(menu& m, const int16_t (&ids)[3], const uint16_t (&n)[3]) {
  for (int w = 0; w < 3; ++w) m.store_text(ids[w], "%u", unsigned(n[w]));
}

// The pictures into the work pictures (screen, backdrop) and the screen on the next page.
void show_pictures(int16_t screen, int16_t backdrop) {
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(screen, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(backdrop, &pal2);
  ScreenPic[1].off();
  // The display memory is used as four pages of 200 lines. From origin 600 the next page is 800 %
  // 800 = 0, so the picture is drawn off the visible page and shown only when complete.
  const uint16_t page = uint16_t((draw_state.origin_y + 200) % 800);
  ScreenPic[0].draw(0, int16_t(page));
  // Only the screen picture's palette is set; the backdrop's is read into pal2 and goes no
  // further.
  set_display_start_palette(0, page, pal);
}

// Shows the menu until the player leaves it with the right button.
void run_menu(menu& m) {
  m.show(0);
  mouse_show();
  // Any result other than 0 just waits again, so picking an item does not close the screen.
  while (m.wait_select(2) != 0) {
  }
  mouse_wait_release();
  m.hide();
  // The texts are given up after each run, so a caller has to store them again before the next
  // one.
  m.free_stored_texts();
}

// The display origin from before the fight, kept from GangFightStart to GangFight. There is one
// pair only, so the two calls must alternate and fights cannot nest.
uint16_t g_saved_x = 0, g_saved_y = 0;

}  // namespace

gang_fight_outcome GangFightOutcome(const gang_fight_view& v) {
  gang_fight_outcome o;
  // A tie shares side A's picture and differs only in the winner's line: 5 against 5 shows 75 with
  // the tie text.
  if (v.standing_a >= v.standing_b) {
    o.picture = 75;
    o.backdrop = 81;
    o.winner = v.standing_a > v.standing_b ? side_name(v.colour_a) : GeneralTexts.get(kTieText);
  } else {
    o.picture = 73;
    o.backdrop = 79;
    // The police have no winner's line: a fight lost against them reads like a tie.
    o.winner = v.colour_b < 0 ? GeneralTexts.get(kTieText) : side_name(v.colour_b);
  }
  return o;
}

void ScreenPresenter::GangFightStart(const gang_fight_view& v) {
  mouse_hide();
  // GangFight restores this state at its end, so each start needs its matching call, even when the
  // line-up menu is not found and this method returns early.
  mouse_save_state();
  default_palette.set();
  // Fills all four pages, so nothing of the old screen shows when the display moves to another
  // page.
  gfx_fill_rect(0, 0, 320, 800, 240);
  // Read before the film and the pictures get to move the display.
  g_saved_x = draw_state.origin_x;
  g_saved_y = draw_state.origin_y;
  PauseMusic();
  PlayFilm(kFilm, "GETREAD1", true);
  ResumeMusic();
  if (Options && Options->music == 1) PlaySong(1, kFightSong);

  menu* m = find_menu(Menus, kLineUpMenu);
  show_pictures(kLineUpPicture, kLineUpBackdrop);
  if (!m) return;
  m->store_text(1048, "%s", side_name(v.colour_a));
  m->store_text(1049, "%s", side_name(v.colour_b));
  m->store_text(1051, "%s", v.label.c_str());
  // The roles are complementary: with a_attacks set, side A gets the attacker's text and side B
  // the defender's.
  m->store_text(1014, "%s", role(v.a_attacks));
  m->store_text(1015, "%s", role(!v.a_attacks));
  counts(*m, {1057, 1058, 1059}, v.start_a);
  counts(*m, {1068, 1069, 1070}, v.start_b);
  run_menu(*m);
}

void ScreenPresenter::GangFight(const gang_fight_view& v) {
  default_palette.set();
  gfx_wait_retrace();
  // The resolver has run in between and may have used the screen its own way, so the mode and the
  // saved origin are set again before show_pictures works out its page.
  set_video_mode(1, 320);
  set_display_start(g_saved_x, g_saved_y);
  const gang_fight_outcome o = GangFightOutcome(v);
  show_pictures(o.picture, o.backdrop);
  menu* m = find_menu(Menus, kOutcomeMenu);
  if (m) {
    m->store_text(815, "%s", side_name(v.colour_a));
    m->store_text(866, "%s", side_name(v.colour_b));
    m->store_text(884, "%s", v.label.c_str());
    m->store_text(800, "%s", role(v.a_attacks));
    m->store_text(814, "%s", role(!v.a_attacks));
    counts(*m, {1020, 1024, 1031}, v.start_a);
    counts(*m, {1040, 1041, 1042}, v.start_b);
    counts(*m, {1032, 1033, 1034}, v.fallen_a);
    counts(*m, {1043, 1044, 1045}, v.fallen_b);
    m->store_text(1047, "%s", o.winner.c_str());
    // The pictures are already on screen here, so they stand alone for a second and a half before
    // the menu covers them.
    delay_ms(1500);
    run_menu(*m);
  }
  mouse_restore_state();
  ::FadeOut();
  if (Options) Options->Apply();
}

void StreetFightResolver::Fight(TroopList& t, int location_kind, bool escape) {
  // The fight takes at most 255 fighters a side.
  const size_t na = std::min<size_t>(t.side_a.size(), 255), nb = std::min<size_t>(t.side_b.size(), 255);
  // Works on copies in the same order as the sides, so index i names the same fighter when the
  // fates are copied back.
  std::vector<StreetFighter> a(na), b(nb);
  for (size_t i = 0; i < na; ++i) a[i] = {t.side_a[i].weapon, t.side_a[i].klasse, 0};
  for (size_t i = 0; i < nb; ++i) b[i] = {t.side_b[i].weapon, t.side_b[i].klasse, 0};
  // The counts are passed in 8 bits, hence the cap above: 256 fighters would arrive as 0.
  street_fight(a.data(), uint8_t(na), b.data(), uint8_t(nb), t.variant, int16_t(location_kind), escape, AKTPATH,
               Options && Options->effects == 1);
  for (size_t i = 0; i < na; ++i) t.side_a[i].status = a[i].status;
  for (size_t i = 0; i < nb; ++i) t.side_b[i].status = b[i].status;
  // Fighters past the cap still need a status, as Standing counts them: of 300 on a side, those at
  // 255 to 299 come out as survivors.
  for (size_t i = na; i < t.side_a.size(); ++i) t.side_a[i].status = FIGHTER_STANDING;
  for (size_t i = nb; i < t.side_b.size(); ++i) t.side_b[i].status = FIGHTER_STANDING;
}
