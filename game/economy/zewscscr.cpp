// The laundering screen and the front company's production screen: the declared amount, the
// product and the company's figures, all in the player record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/ui/qzanim.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzpal.h"
#include "game/economy/zeeco.h"
#include "game/economy/zeproduk.h"
#include "game/economy/zescreen.h"
#include "game/frame/zebuero.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

namespace {

// Runs two screens of the current player's business: one sets how much money to declare for
// laundering, the other shows the company's figures and picks its product. Both load their
// pictures, add three menus to MenuScreen, fill the figures panel and loop on MenuScreen.run()
// until the player leaves or DepartmentDayOver() ends the day. Then they fade, remove the menus
// and free the stored texts. The laundering amount stays in a local copy until DeclareLaundering
// takes it, while a product choice goes to ChooseProduct at once.
constexpr const char* kCompanyFilm[4] = {"PRODU1", "PRODU2", "PRODU3", "PRODU4"};
// Item 598 is missing from the run, so the product number is the index here and not a difference
// of ids: item 600 is product 2.
constexpr int16_t kProductItems[4] = {597, 599, 600, 601};

// Ten digits and the terminator, enough for the largest 32-bit amount, 4294967295.
char amount_text[11];

// The mask keeps the index within 0 to 3. The pointer is not tested here, so both screens check it
// before they call this.
PlayerNode& player() { return *Player[CurrentPlayer() & 3]; }

void fill_laundering(menu& m, uint32_t amount) {
  PlayerNode& p = player();
  m.store_text(580, "%s", OutFormatGeld1(p.GetGeld()));
  m.store_text(581, "%s", OutFormatGeld1(p.GetSchwarzgeld()));
  m.store_text(585, "%s", OutFormatDatum1(p.next_month_end));
  m.store_text(588, "%s", OutFormatGeld1(int32_t(p.income)));
  // A fifth of the income with the fraction cut off: 1004 gives 200.8 and shows as 200.
  m.store_text(582, "%s", OutFormatGeld1(int32_t(float(p.income) * 0.2f)));
  std::snprintf(amount_text, sizeof amount_text, "%lu", (unsigned long)amount);
  m.assign_inputbuffer(576, amount_text, 10);
  if (MenuScreen.is_shown(&m)) m.redraw();
}

void fill_company(menu& m) {
  PlayerNode& p = player();
  const text& names = EconomyText(411);
  const int16_t line = int16_t(p.GetColor() + 5);
  m.assign_text(592, line <= names.count() ? names.get(line) : "");
  m.store_text(603, "%s", OutFormatGeld1(int32_t(p.last_income)));
  m.store_text(604, "%s", OutFormatGeld1(int32_t(p.income)));
  m.store_text(605, "%s", OutFormatGeld1(int32_t(p.last_profit)));
  m.store_text(606, "%s", OutFormatGeld1(int32_t(p.profit)));
  // Products 0 to 3 read texts 533 to 536; any higher value shares text 537.
  m.assign_text(607, GeneralTexts.get(int16_t(533 + (p.product < 4 ? p.product : 4))));
  if (MenuScreen.is_shown(&m)) m.redraw();
}

}  // namespace

void WaschScreen() {
  if (!GameStatus || !Player[CurrentPlayer() & 3]) return;
  uint32_t amount = player().laundering;
  palette pal, pal2;
  // LoadPicture names no target of its own, so the picture has to be switched on as the drawing
  // target first and off again afterwards.
  ScreenPic[0].on();
  LoadPicture(34, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(35, &pal2);
  ScreenPic[1].off();
  menu& base = GameMenu(10);
  menu& figures = GameMenu(50);
  menu& assets = GameMenu(28);
  MenuScreen.add(&base, 0, 0);
  MenuScreen.add(&figures, 0, 0);
  MenuScreen.add(&assets, 0, 0);
  fill_laundering(figures, amount);
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, &base);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      // The first -1 puts the figures panel away and the next one leaves the screen; item 569
      // brings the panel back.
      if (!MenuScreen.is_shown(&figures)) break;
      MenuScreen.hide(&figures);
    } else if (hit == 569) {
      fill_laundering(figures, amount);
      MenuScreen.to_front(&figures);
    } else if (hit == 570) {
      ShowAssetSheet();
    } else if (hit == 576) {
      uint32_t typed = 0;
      // Input that does not parse leaves the amount alone, and the refill below writes the old
      // value back into the field.
      if (ParseWholeNumber(amount_text, typed)) amount = LaunderingTyped(typed);
      fill_laundering(figures, amount);
    } else if (hit == 577 || hit == 578) {
      if (!(hit == 577 ? LaunderingMinus(amount) : LaunderingPlus(amount)))
        ScreenInfoBox("%s", GeneralTexts.get(261));
      fill_laundering(figures, amount);
    }
    if (DepartmentDayOver()) break;
  }
  // Both ways out of the loop come through here, so an amount set just before the day ends is
  // declared too.
  DeclareLaundering(amount);
  FadeOut();
  MenuScreen.remove(&base);
  MenuScreen.remove(&figures);
  MenuScreen.remove(&assets);
  figures.free_stored_texts();
}

void ProduktionScreen() {
  if (!GameStatus || !Player[CurrentPlayer() & 3]) return;
  PlayerNode& p = player();
  if (p.GetColor() > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal Company-Code zeproduk@InitProduktionMenu");
  }
  palette pal, pal2;
  ScreenPic[0].on();
  // Colours 0 to 3 use pictures 36 to 39, which is why a higher colour is stopped above; it would
  // also overrun kCompanyFilm.
  LoadPicture(int16_t(36 + p.GetColor()), &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(40, &pal2);
  ScreenPic[1].off();
  menu& base = GameMenu(52);
  menu& figures = GameMenu(51);
  menu& film = GameMenu(91);
  MenuScreen.add(&base, 0, 0);
  MenuScreen.add(&figures, 0, 0);
  MenuScreen.add(&film, 0, 0);
  const bool animated = Options && Options->animations;
  if (animated) film.assign_animation(602, 0, 0, kCompanyFilm[p.GetColor()]);
  fill_company(figures);
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, &base);
  if (animated) MenuScreen.to_front(&film);
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) {
      if (!MenuScreen.is_shown(&figures)) break;
      MenuScreen.hide(&figures);
    } else if (hit == 608) {
      fill_company(figures);
      MenuScreen.to_front(&figures);
    } else {
      for (uint16_t k = 0; k < 4; ++k)
        if (hit == kProductItems[k]) {
          ChooseProduct(k);
          fill_company(figures);
        }
    }
    if (animated) film.animate();
    if (DepartmentDayOver()) break;
  }
  FadeOut();
  MenuScreen.remove(&base);
  MenuScreen.remove(&figures);
  MenuScreen.remove(&film);
  film.free_animations();
  figures.free_stored_texts();
}
