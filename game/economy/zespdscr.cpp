// The donations screen: the running campaign's figures, the amount by buttons or typing, and the
// gift from the books.
#include <cstdio>
#include <cstdlib>

#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "game/city/zecity.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/economy/zespende.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"

namespace {

// Lets the current player give money to the running donation campaign. SpendenScreen holds the
// working amount, changes it by buttons or typing within the campaign's rest and the player's
// money, and calls fill after each change to show it. Nothing is given until Donate is called. The
// buffer is the menu's input field and holds ten digits, enough for any 32-bit amount, plus the
// terminator.
char amount_text[11];
images ReasonPictures;

uint32_t money_on_books() { return uint32_t(Player[CurrentPlayer() & 3]->GetGeld()); }

void fill(menu& m, uint32_t amount) {
  SpendenNode& d = *Donations;
  std::snprintf(amount_text, sizeof amount_text, "%lu", (unsigned long)amount);
  m.assign_inputbuffer(764, amount_text, 10);
  const text& reasons = EconomyText(509);
  m.assign_text(748, d.reason + 1 <= reasons.count() ? reasons.get(int16_t(d.reason + 1)) : "");
  m.store_text(752, "%s", OutFormatGeld1(int32_t(d.target)));
  m.store_text(757, "%s", OutFormatGeld1(int32_t(d.collected)));
  if (d.reason / 10 < ReasonPictures.count()) m.assign_image(781, ReasonPictures.get(int16_t(d.reason / 10)), -2, -2);
  // Without a gift there is no donor to name, so both fields show dashes.
  if (d.largest_gift == 0) {
    m.store_text(773, "---");
    m.store_text(774, "---");
  } else {
    const text& owners = EconomyText(12);
    const int16_t line = int16_t(OwnerColour(uint16_t(d.largest_donor)) + 1);
    m.store_text(773, "%s", OutFormatGeld1(int32_t(d.largest_gift)));
    m.store_text(774, "%s", line >= 1 && line <= owners.count() ? owners.get(line) : "---");
  }
  m.store_text(780, "%s", OutFormatGeld1(int32_t(d.given[CurrentPlayer() & 3])));
  if (MenuScreen.is_shown(&m)) m.redraw();
}

}  // namespace

void SpendenScreen() {
  if (!GameStatus || !Donations || !Player[CurrentPlayer() & 3]) return;
  // Loaded on the first visit and kept for later ones.
  if (ReasonPictures.count() == 0) ReasonPictures.load(501);
  palette pal, pal2;
  ScreenPic[0].on();
  LoadPicture(70, &pal);
  ScreenPic[0].off();
  ScreenPic[1].on();
  LoadPicture(71, &pal2);
  ScreenPic[1].off();
  menu& m = GameMenu(90);
  MenuScreen.add(&m, 0, 0);
  uint32_t amount = 0;
  ShowScreenPage(MenuScreen, ScreenPic[0], pal, nullptr);
  // Without a running campaign the picture is shown but the menu is not raised.
  if (Donations->active) {
    fill(m, amount);
    MenuScreen.to_front(&m);
  }
  for (;;) {
    const int16_t hit = MenuScreen.run();
    if (hit == -1) break;
    SpendenNode& d = *Donations;
    if (hit == 758 && amount > 99) {
      amount -= 100;
      fill(m, amount);
      delay_ms(60);
    } else if (hit == 759) {
      // Added in 64 bits so that the sum cannot wrap. With a rest of 250, an amount of 200 stays,
      // as 300 would exceed it.
      if (uint64_t(amount) + 100 <= d.Rest() && uint64_t(amount) + 100 <= money_on_books()) amount += 100;
      fill(m, amount);
      delay_ms(60);
    } else if (hit == 764) {
      uint32_t typed = 0;
      // Input that does not parse leaves the amount alone, and fill writes the old figure back
      // into the field.
      if (ParseWholeNumber(amount_text, typed)) {
        if (typed > d.Rest()) typed = d.Rest();
        if (typed > money_on_books()) typed = money_on_books();
        amount = typed;
      }
      fill(m, amount);
    } else if (hit == 387 && amount > 0 && d.active) {
      d.Donate(amount);
      amount = 0;
      if (Options && Options->animations) {
        MenuScreen.hide_all();
        if (std::FILE* f = ResAni3.seek_id(21)) play_flc_with_sound(0, int16_t(draw_state.origin_y), f, nullptr, 1);
        // The film played over the page, so the picture is drawn afresh before the menu is raised.
        RedrawScreenPage(MenuScreen, ScreenPic[0], pal);
        MenuScreen.to_front(&m);
      }
      fill(m, amount);
    }
    if (DepartmentDayOver()) break;
  }
  FadeOut();
  MenuScreen.remove(&m);
  m.free_stored_texts();
}
