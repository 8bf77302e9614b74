// Random events.
#include "game/media/zeereig.h"

#include <cstdint>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zelager.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeday.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zesound.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

// Sets the first due dates from the clock's date, or from a default Date while GameStatus does not
// exist. random(n) yields 0 to n-1, so the first disaster falls 90 to 359 days ahead and a
// player's first raid 20 to 89. Changing the order of the draws changes the dates.
EreignisNode::EreignisNode() {
  const Date today = GameStatus ? GameStatus->date : Date();
  today.Plus(uint16_t(90 + random(270)), disaster);
  for (Date& d : loss) today.Plus(uint16_t(45 + random(45)), d);
  today.Plus(uint16_t(45 + random(45)), festival);
  today.Plus(uint16_t(90 + random(90)), stock_swing);
  election.Set(today.day, 2, today.year);
  for (Date& d : raid) today.Plus(uint16_t(20 + random(70)), d);
}

EventRates EventRatesFor(uint16_t start_mode) {
  static const EventRates kRates[4] = {
      {0.2f, 0.05f, 0.1f}, {0.4f, 0.10f, 0.2f}, {0.6f, 0.15f, 0.3f}, {0.8f, 0.20f, 0.4f}};
  return kRates[start_mode <= 3 ? start_mode : 3];
}

int32_t EventLoss(int32_t balance, int32_t percent) {
  if (balance <= 0) return 0;
  // The product is made in 64 bits: 100,000,000 x 49 is 4,900,000,000, too much for 32, while the
  // result of 49,000,000 fits again. CheckLoss passes 20 to 49 percent.
  return int32_t(int64_t(balance) * percent / 100);
}

int32_t EventFine(int64_t amount, float rate) {
  if (amount <= 0) return 0;
  const double v = double(amount) * double(rate);
  // Converting a double beyond the int32 range is undefined, hence the cap: 5,000,000,000 x 0.6
  // stops at 2,147,483,647. Small amounts fall to nothing, as 4 x 0.2 is 0.8 and is cut to 0.
  return v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

int16_t ElectionWinner(const float (&scores)[4]) {
  float best = -100000000.0f;
  int16_t winner = -1;
  for (int16_t s = 0; s < 4; ++s)
    if (scores[s] > best) {
      // With 0, 2,000,000, 2,000,000 and 500,000 slot 1 sets the best and the equal slot 2 cannot
      // displace it, so 1 wins; a best of exactly 1,000,000 elects nobody.
      best = scores[s];
      winner = s;
    }
  return best > 1000000.0f ? winner : -1;
}

// Closes the gaps in place: kept never runs ahead of i, so an entry is read before its slot is
// overwritten, and the order of arrival stays. The four arrays are parallel and must move
// together.
void EreignisNode::PurgeTvNews() {
  const Date today = GameStatus->date;
  uint16_t kept = 0;
  for (uint16_t i = 0; i < tv_count; ++i) {
    Date last;
    // An item queued on the 3rd has the 4th as its last day, so it survives the change to the 4th
    // and goes at the change to the 5th.
    tv_date[i].Plus(1, last);
    if (today.IsLater(last)) continue;
    tv_kind[kept] = tv_kind[i];
    tv_date[kept] = tv_date[i];
    tv_value[kept] = tv_value[i];
    tv_flag[kept] = tv_flag[i];
    ++kept;
  }
  for (uint16_t i = kept; i < tv_count; ++i) {
    tv_kind[i] = 0;
    tv_date[i] = Date();
    tv_value[i] = 0;
    tv_flag[i] = 0;
  }
  tv_count = kept;
  for (uint8_t& s : tv_seen) s = 0;
}

bool EreignisNode::SeenTvToday() const { return tv_seen[GameStatus->current] != 0; }

// The presenter is told even when the queue is full, the draw fails or there is no Events record;
// its call is no sign that the item was queued.
void QueueTvNews(uint8_t kind, int16_t value, uint8_t flag) {
  if (Events) PushTvNewsItem(Events, kind, value, flag);
  CurrentPresenter().TvNews(kind, value);
}

void PushTvNewsItem(EreignisNode* events, uint8_t kind, int16_t value, uint8_t flag) {
  if (events->tv_count >= kTvQueue) return;
  if (random(100) >= 50) return;
  const uint16_t i = events->tv_count++;
  events->tv_kind[i] = kind;
  CopyDate(events->tv_date[i], GameStatus->date);
  events->tv_value[i] = value;
  events->tv_flag[i] = flag;
}

namespace {

EventCounts counters;
gang_image_source gang_image = nullptr;

Date today() { return GameStatus->date; }

// True while today is before the due date.
bool before(const Date& due) { return !today().IsLaterOrEqual(due); }

// Counts from the old due date, not from today: a date of March 1 handled on March 5 with 20 days
// becomes March 21. A forced event therefore pushes a date still open further out.
void move_on(Date& due, int days) { due.AddDays(uint16_t(days)); }

bool animations() { return Options && Options->animations == 1; }

// A film while animations are on, the music paused around it when asked.
void film(int16_t id, const char* sample, bool pause) {
  if (!animations()) return;
  if (pause) PauseMusic();
  CurrentPresenter().Film(id, sample, true);
  if (pause) ResumeMusic();
}

const char* general(int16_t line, const char* conversions) {
  return checked_format(kGeneralTextsId, line, GeneralTexts.get(line), conversions);
}

const char* report(int16_t line, const char* conversions) {
  return checked_format(kReportTextsId, line, ReportTexts.get(line), conversions);
}

// A message screen over the standard background with a finished text.
void message(int16_t a, int16_t b, int16_t title, const char* text) {
  CurrentPresenter().MessageScreen(a, b, true, GeneralTexts.get(title), text);
}

// An article of section 0 (or the given one) without a picture, the side drawn, one day, no key.
void article(int16_t kennung, const char* text, const Date& date, int16_t section = 0, uint8_t frame = 1) {
  AddNewsArticle(kennung, text, date, section, frame);
}

void tv(uint8_t kind, int16_t value) { QueueTvNews(kind, value, 1); }

const char* money_text(int64_t v) { return OutFormatGeld1(SaturatedAmount(v)); }

}  // namespace

EventCounts& EventCounters() { return counters; }
void SetGangImageSource(gang_image_source source) { gang_image = source; }

// The slot is checked first because it indexes the tables used below. A player without a Boss
// entry can still be hit; one whose boss is dead is spared unless forced. The date moves on even
// when both accounts had nothing to give, unlike in CheckPoliceRaid.
void EreignisNode::CheckLoss(int16_t player, bool forced) {
  if (player < 0 || player >= HumanCount()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal player specified");
  }
  if (!forced && ((Boss[player] && !Boss[player]->boss_alive) || before(loss[player]))) return;
  PlayerNode& p = *Player[player];
  const int32_t black = EventLoss(p.GetSchwarzgeld(), 20 + random(30));
  const int32_t book = EventLoss(p.GetGeld(), 20 + random(30));
  const int64_t total = int64_t(black) + book;
  if (total != 0) {
    ++counters.loss;
    p.SubSchwarzgeld(black);
    p.SubGeld(book);
    p.month[MC_EVENT_LOSSES] += uint32_t(total);
    if (Reports[player]) Reports[player]->AddFormatted(2, today(), report(199, "%s"), money_text(total));
    film(19, "UBOOT", true);
    char text[512];
    std::snprintf(text, sizeof text, general(477, "%s"), money_text(total));
    message(5, 77, 476, text);
    article(44, GetZeitungMeldungK44(player), today());
  }
  move_on(loss[player], 45 + random(45));
}

void EreignisNode::CheckTaxAudit(bool forced) {
  const int16_t slot = int16_t(GameStatus->current);
  PlayerNode& p = *Player[slot];
  if (!forced) {
    // The bribe level acts as a percentage: at 30 the draws 0 to 29 avert the audit, at 0 none
    // does.
    const uint16_t level = Bribery[2] ? Bribery[2]->GetLevel() : 0;
    if (random(100) < level) return;
    // On the first of the month the books decide without a draw: with an income of 10,000,
    // laundering of 1,900 lies under the limit of 2,000 and spares the player, 2,000 does not. On
    // other days only the draws 0 and 1 of 100 lead on.
    if (today().day == 1) {
      if (double(p.laundering) < 0.2 * double(p.income)) return;
    } else if (random(100) > 1) {
      return;
    }
  }
  const EventRates rates = EventRatesFor(GameStatus->mode);
  const int32_t book = EventFine(p.GetGeld(), rates.audit_book);
  const int32_t black = EventFine(p.GetSchwarzgeld(), rates.audit_black);
  if (!forced && (book == 0 || black == 0)) return;
  ++counters.audit;
  p.SubGeld(book);
  p.SubSchwarzgeld(black);
  const int64_t total = int64_t(book) + black;
  film(11, "STEUER1", false);
  char text[512];
  std::snprintf(text, sizeof text, general(481, "%s"), money_text(total));
  message(20, 21, 480, text);
  if (Reports[slot]) Reports[slot]->AddFormatted(2, today(), report(213, "%s %s"), OutFormatGeld1(book), OutFormatGeld2(black));
  article(39, GetZeitungMeldungK39(slot, SaturatedAmount(total)), Tomorrow());
  tv(10, int16_t(p.GetColor()));
}

void EreignisNode::CheckPoliceRaid(bool forced, uint16_t variant) {
  const int16_t slot = int16_t(GameStatus->current);
  PlayerNode& p = *Player[slot];
  if (!forced && before(raid[slot])) return;
  const float rate = EventRatesFor(GameStatus->mode).raid;
  const int32_t seized = EventFine(Warehouses[slot] ? int64_t(Warehouses[slot]->GetValue()) : 0, rate);
  const int32_t fine = EventFine(p.GetSchwarzgeld(), rate);
  // Leaves raid[slot] as it is, so the raid stays due and strikes at the first later check that
  // finds something to take.
  if (!forced && seized == 0 && fine == 0) return;
  ++counters.raid;
  if (animations()) {
    PauseMusic();
    // Draw 0 shows no film, though the music still pauses and resumes. The draw happens only with
    // animations on, so that option also shifts the random numbers that follow.
    const uint16_t v = forced ? variant : uint16_t(random(3));
    if (v == 1) CurrentPresenter().Film(12, "RAZ2_1", true);
    if (v == 2) CurrentPresenter().Film(13, "RAZ3_1", true);
    ResumeMusic();
  }
  char text[512];
  if (seized != 0 && fine != 0) {
    std::snprintf(text, sizeof text, general(483, "%s %s"), OutFormatGeld1(seized), OutFormatGeld2(fine));
  } else if (seized != 0) {
    std::snprintf(text, sizeof text, general(485, "%s"), OutFormatGeld1(seized));
  } else {
    std::snprintf(text, sizeof text, general(484, "%s"), OutFormatGeld1(fine));
  }
  message(20, 21, 482, text);
  const int64_t sum = int64_t(seized) + fine;
  if (Reports[slot]) Reports[slot]->AddFormatted(2, today(), report(220, "%s"), money_text(sum));
  p.SubSchwarzgeld(fine);
  if (Warehouses[slot]) Warehouses[slot]->ClearAllLager();
  if (Activities[slot]) Activities[slot]->ResetExecutedCount();
  article(39, GetZeitungMeldungK39(slot, SaturatedAmount(sum)), Tomorrow());
  tv(11, int16_t(p.GetColor()));
  move_on(raid[slot], 20 + random(70));
}

void EreignisNode::CheckDisaster(bool forced) {
  if (!forced && before(disaster)) return;
  ++counters.disaster;
  const int humans = HumanCount();
  uint16_t count[4] = {};
  int64_t lost[4] = {};
  const int n = 10 + random(20);
  for (int i = 0; i < n && City; ++i) {
    const int16_t id = City->GetRandomLocation(1962);
    if (id < 0) break;
    Location& l = City->location(City->FindLocationNr(id));
    const int16_t owner = l.owner;
    const bool human = owner >= 0 && owner < humans;
    if (human) {
      ++count[owner];
      // The loss is the value before DestroyBuilding minus the value after it: 50,000 falling to
      // 12,000 adds 38,000. Owners outside the human slots are not tallied, but guards go for any
      // owner in slots 0 to 3.
      lost[owner] += l.value;
    }
    if (owner >= 0 && owner <= 3 && Protection[owner] && Protection[owner]->GetGuardCount(l.id) > 0)
      Protection[owner]->DeleteLocation(l.id);
    Location::DestroyBuilding(l);
    if (human) lost[owner] -= l.value;
  }
  int64_t total = 0;
  bool any = false;
  for (int s = 0; s < humans; ++s) {
    if (count[s] == 0) continue;
    any = true;
    total += lost[s];
    if (Reports[s]) Reports[s]->AddFormatted(0, today(), report(207, "%u %s"), unsigned(count[s]), money_text(lost[s]));
  }
  if (any) {
    char text[512];
    std::snprintf(text, sizeof text, general(479, "%s"), money_text(total));
    message(20, 21, 478, text);
  }
  // One variant serves both paper and TV, so the two tell of the same disaster.
  // GetZeitungMeldungK43 ends in a fatal error when the templates hold too few variants for a draw
  // of up to 11.
  const int16_t variant = int16_t(random(12));
  article(43, GetZeitungMeldungK43(variant), today());
  tv(12, variant);
  move_on(disaster, 90 + random(270));
}

void EreignisNode::CheckFestival(bool forced) {
  if (!forced && before(festival)) return;
  ++counters.festival;
  film(5, "JODELLA1", true);
  message(78, 9, 486, general(487, ""));
  move_on(festival, 45 + random(45));
}

void EreignisNode::CheckStockSwing(bool forced) {
  // Uses IsLater where the other timers use before, so a swing comes the day after its date at the
  // earliest, and its next date counts from today rather than from the old one.
  if (!forced && !today().IsLater(stock_swing)) return;
  ++counters.swing;
  const bool crash = random(100) > 49;
  if (StockMarket) StockMarket->SetTendency(crash ? 2 : 0);
  if (crash) film(16, "STOCK01", true);
  else film(17, "STOCK02", true);
  message(7, 8, crash ? 497 : 495, general(crash ? 498 : 496, ""));
  today().Plus(uint16_t(90 + random(90)), stock_swing);
}

void EreignisNode::CheckPropertyAds() {
  // The chance is drawn only once more than 30 days have passed; from then on a check succeeds on
  // the draws 0 to 29, and success restarts the wait.
  if (last_ads_article.DaysUntil(today()) <= 30 || random(100) >= 30) return;
  ++counters.ads;
  article(2, GetZeitungMeldungK2(int16_t(random(9))), Tomorrow(), 1, 2);
  CopyDate(last_ads_article, today());
}

void EreignisNode::PlayerPropertyArticle(int16_t player, int16_t, int16_t) {
  if (last_player_article.DaysUntil(today()) < 15 || random(100) >= 40) return;
  const char* text = GetZeitungMeldungK3(player);
  const image* picture = gang_image && Player[player & 3] ? gang_image(Player[player & 3]->GetColor()) : nullptr;
  // Bypasses AddNewsArticle because of the picture, so the presenter is told separately. The text
  // lies in the shared article buffer, so no other article may be made before both calls are done.
  if (NewsPaper) NewsPaper->AddArticleWithImage(0, Tomorrow(), text, picture, 0, 2, ArticleNoKey(), ArticleDefaultDays());
  CurrentPresenter().Article(3, {text});
  CopyDate(last_player_article, today());
}

void EreignisNode::CheckElection(bool forced) {
  if (!forced && before(election)) return;
  ++counters.election;
  float scores[4] = {};
  for (int16_t s = 0; s < 4; ++s) scores[s] = Rating && Player[s] ? Rating->GetElectionScore(s) : 0.0f;
  const int16_t winner = ElectionWinner(scores);
  Presenter& show = CurrentPresenter();
  if (winner >= 0) {
    film(14, "GOVERNOR", false);
    const PlayerNode& w = *Player[winner];
    show.ElectionScreen(85, w.GetName(), OwnerName(winner));
    // The question stands last in the test, so it is asked only when the sole human, in slot 0,
    // has won; answer 2 ends the game.
    if (HumanCount() == 1 && winner == 0 && show.Question(general(499, "")) == 2) GameStatus->game_over = 1;
    if (Rating) Rating->governor = winner;
    article(45, GetZeitungMeldungK45(winner), Tomorrow());
    tv(14, int16_t(w.GetColor()));
  } else {
    film(15, "NOGOV02", false);
    show.ElectionScreen(86, RandomPrivateOwnerName(), "");
    if (Rating) Rating->governor = -1;
  }
  election.year = int16_t(election.year + 1);
  // Needs the new year first, since February's length depends on it: a 29th becomes the 28th after
  // a leap year, and stays the 28th in later leap years.
  if (election.day > DaysInMonth(election.month, election.year)) election.day = DaysInMonth(election.month, election.year);
  show.Picture(76);
}

bool EreignisNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "events"); }
bool EreignisNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void zeereig_InitGlobalData() {}
void zeereig_ExitGlobalData() {}
