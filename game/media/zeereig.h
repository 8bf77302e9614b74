// Random events: their timers and the TV news queue, one record for the whole game.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zedate.h"

inline constexpr int kTvQueue = 5;

class EreignisNode {
 public:
  Date last_player_article;
  Date last_ads_article;
  uint16_t tv_count = 0;
  uint8_t tv_kind[kTvQueue] = {};
  Date tv_date[kTvQueue];
  int16_t tv_value[kTvQueue] = {};
  uint8_t tv_flag[kTvQueue] = {};
  uint8_t tv_seen[4] = {};
  Date disaster;
  Date loss[4];
  Date festival;
  Date stock_swing;
  Date election;
  Date raid[4];

  // The timers from the clock's date, drawn in the record's order.
  EreignisNode();
  const Date& GetElectionDate() const { return election; }
  // The checks; forced skips the date and chance tests (and the test that there is something to
  // take). Loss, audit and raid are the current player's, daily; the others run at the day change.
  void CheckLoss(int16_t player, bool forced);
  void CheckTaxAudit(bool forced);
  // variant: the film of a forced raid (0 none, 1, 2).
  void CheckPoliceRaid(bool forced, uint16_t variant);
  void CheckPropertyAds();
  void CheckElection(bool forced);
  void CheckStockSwing(bool forced);
  void CheckDisaster(bool forced);
  void CheckFestival(bool forced);
  // A player acted on a property: now and then an article about the player's properties.
  void PlayerPropertyArticle(int16_t player, int16_t, int16_t);
  // At the day change: items queued more than one day ago go, the later ones move up; nobody has
  // seen today's news yet.
  void PurgeTvNews();
  bool HasTvNews() const { return tv_count > 0; }
  bool SeenTvToday() const;
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
};

template <class S>
void sync(S& s, EreignisNode& r) {
  auto date = [&s](const char* n, Date& d) {
    sync_date(s, n, d);
    s.check(IsStoredDate(d), n);
  };
  date("last_player_article", r.last_player_article);
  date("last_ads_article", r.last_ads_article);
  s.u16("tv_count", r.tv_count);
  s.check(r.tv_count <= kTvQueue, "tv_count");
  for (uint8_t& v : r.tv_kind) s.u8("", v);
  s.pad("", 1);
  for (Date& d : r.tv_date) date("", d);
  for (int16_t& v : r.tv_value) s.i16("", v);
  for (uint8_t& v : r.tv_flag) s.u8("", v);
  for (uint8_t& v : r.tv_seen) s.u8("", v);
  s.pad("", 1);
  date("disaster", r.disaster);
  for (Date& d : r.loss) date("loss", d);
  date("festival", r.festival);
  date("stock_swing", r.stock_swing);
  date("election", r.election);
  for (Date& d : r.raid) date("raid", d);
}

// The raid's and the tax audit's rates by the game's start mode 0 to 3.
struct EventRates {
  float raid;
  float audit_book;
  float audit_black;
};
EventRates EventRatesFor(uint16_t start_mode);
// The rival boss's take from one account: balance x percent / 100 on the whole product; nothing
// from a balance at or below 0.
int32_t EventLoss(int32_t balance, int32_t percent);
// A fine or a seized share: amount x rate cut toward zero; 0 for an amount at or below 0.
int32_t EventFine(int64_t amount, float rate);
// The governor's slot: the first score strictly above all before it (from -100,000,000), so ties
// go to the lower slot; -1 when the best is not above 1,000,000.
int16_t ElectionWinner(const float (&scores)[4]);

// How often each event took effect since the program started (for tools and tests).
struct EventCounts {
  uint32_t election = 0, disaster = 0, festival = 0, swing = 0, ads = 0, loss = 0, audit = 0, raid = 0;
};
EventCounts& EventCounters();

// The picture of a player's gang for the article about its properties (the office sign's image by
// colour); none until a screen provides it.
using gang_image_source = const class image* (*)(uint16_t colour);
void SetGangImageSource(gang_image_source source);

// Offers an item for the TV news: queued with today's date when there is room and random(100) is
// below 50 (drawn only when there is room).
void PushTvNewsItem(EreignisNode* events, uint8_t kind, int16_t value, uint8_t flag);

// PushTvNewsItem on the game's events, and the presenter hears of it.
void QueueTvNews(uint8_t kind, int16_t value, uint8_t flag);

void zeereig_InitGlobalData();
void zeereig_ExitGlobalData();
