// The donation campaign: one good cause at a time with a target sum; the humans give on their screen,
// the computer organisations and private donors in the day change.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

inline constexpr int16_t kPrivateDonorFirst = 7;   // donor codes 7 to 48: private donors

class SpendenNode {
 public:
  uint8_t active = 0;
  int16_t reason = 0;          // line reason + 1 of the reason text
  int16_t caller = 0;
  uint32_t target = 0;
  uint32_t collected = 0;
  int16_t largest_donor = 0;   // 0 to 3 an organisation, 7 to 48 a private donor
  uint32_t largest_gift = 0;
  int16_t last_donor = 0;
  uint32_t given[4] = {};

  // Starts a campaign, without an article.
  SpendenNode();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void NextDay();
  // The most the current player can give: the rest of the target, at most the money on the books
  // (compared unsigned, as every purchase).
  uint32_t DonationLimit() const;
  // The current player gives amount, lowered to the limit, from the books: 10 popularity, half an
  // hour, a money report. Completion waits for the day change. The amount given.
  uint32_t Donate(uint32_t amount);
  // What is still missing of the target.
  uint32_t Rest() const { return collected >= target ? 0 : target - collected; }

 private:
  void Start();
  void Gift(int16_t donor, uint32_t gift);
};

template <class S>
void sync(S& s, SpendenNode& r) {
  s.u8("active", r.active);
  s.check(r.active <= 1, "active");
  s.pad("", 1);
  s.i16("reason", r.reason);
  s.check(r.reason >= 0 && r.reason < 60, "reason");
  s.i16("caller", r.caller);
  s.check(r.caller >= 0 && r.caller <= 11, "caller");
  s.pad("", 2);
  s.u32("target", r.target);
  s.u32("collected", r.collected);
  s.i16("largest_donor", r.largest_donor);
  s.check(r.largest_donor >= 0 && r.largest_donor <= 48, "largest_donor");
  s.pad("", 2);
  s.u32("largest_gift", r.largest_gift);
  s.i16("last_donor", r.last_donor);
  s.check(r.last_donor >= 0 && r.last_donor <= 48, "last_donor");
  s.pad("", 2);
  s.u32s("given", r.given, 4);
}

void SpendenScreen();
void zespende_InitGlobalData();
void zespende_ExitGlobalData();
