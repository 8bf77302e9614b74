// Donations.
#include "game/economy/zespende.h"

#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"
#include "game/media/zerepo.h"

namespace {


// Runs one donation campaign at a time, from its draw to the news of its success. Start sets the
// goal and clears the sums. From then on Gift books each sum, whether it comes from Donate for the
// current player or from NextDay for the others. Only NextDay compares collected with target, so a
// campaign filled by Donate stays active until the day change, which closes it and rewards the
// donors.
inline constexpr int16_t kReasons = 509;

std::string reason_text(int16_t reason) {
  const text& t = EconomyText(kReasons);
  return reason < t.count() ? t.get(int16_t(reason + 1)) : "";
}

std::string donor_text(int16_t donor) { return std::to_string(donor); }

}  // namespace

SpendenNode::SpendenNode() { Start(); }

void SpendenNode::Start() {
  reason = int16_t(random(6) * 10 + random(10));
  // The tens of the reason pick two neighbouring callers: reason 37 gives caller 3 or 4, reason 59
  // gives 5 or 6.
  caller = int16_t(reason / 10 + random(2));
  if (reason >= 60 || caller > 11) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal number for Spendengrund SpendenNode::NextDay");
  }
  // random never passes 32767: the target lies in 100,000 to 132,767.
  target = uint32_t(random(1000000)) + 100000;
  active = 1;
  collected = 0;
  largest_donor = 0;
  largest_gift = 0;
  for (uint32_t& g : given) g = 0;
}

bool SpendenNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "donations"); }
bool SpendenNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

// Every donor goes through here, so collected and both donor fields stay in step. An equal gift
// does not displace the earlier largest donor.
void SpendenNode::Gift(int16_t donor, uint32_t gift) {
  collected += gift;
  if (gift > largest_gift) {
    largest_gift = gift;
    largest_donor = donor;
  }
  last_donor = donor;
}

void SpendenNode::NextDay() {
  if (!active) {
    if (random(100) < 40) {
      Start();
      // Counted here and not in Start, which the constructor also runs without an article.
      ++EconomyCounters().campaigns;
      AddNewsArticle(37, GetZeitungMeldungK37(), Tomorrow(), 0, 1,
                     {reason_text(reason), std::to_string(caller), OutFormatGeld1(int32_t(target))});
    }
    return;
  }
  if (random(100) >= 50) {
    // The slots from HumanCount() to 3 are the organisations no human plays; each gives on about
    // half of these days.
    for (int slot = HumanCount(); slot < 4; ++slot) {
      if (random(100) >= 50) continue;
      const uint32_t rest = Rest();
      // A rest of 50,000 and a draw of 25 give 12,500. Below 1000 the whole rest is given, since
      // shares of a shrinking rest might never reach the target.
      Gift(int16_t(slot), rest >= 1000 ? uint32_t(uint64_t(rest) * uint32_t(random(40)) / 100) : rest);
    }
  } else {
    const uint32_t rest = Rest();
    const uint32_t gift = rest >= 1000 ? uint32_t(uint64_t(rest) * uint32_t(random(30)) / 100) : rest;
    Gift(int16_t(random(42) + kPrivateDonorFirst), gift);
  }
  if (collected >= target) {
    active = 0;
    ++EconomyCounters().campaigns_reached;
    AddNewsArticle(38, GetZeitungMeldungK38(), Tomorrow(), 0, 1,
                   {reason_text(reason), donor_text(largest_donor), donor_text(last_donor)});
    if (Rating) {
      // Only codes 0 to 3 are organisations with popularity; private donors start at 7.
      if (largest_donor < 4) Rating->AddPopularity(largest_donor, 20);
      if (last_donor <= 3) Rating->AddPopularity(last_donor, 10);
    }
  }
}

uint32_t SpendenNode::DonationLimit() const {
  const PlayerNode* p = Player[CurrentPlayer() & 3];
  const uint32_t money = p ? uint32_t(p->GetGeld()) : 0;
  return Rest() < money ? Rest() : money;
}

uint32_t SpendenNode::Donate(uint32_t amount) {
  if (amount > DonationLimit()) amount = DonationLimit();
  // Checked after the lowering, so a full campaign or an empty purse ends here without report,
  // popularity or lost time.
  if (!active || amount == 0) return 0;
  const uint16_t player = CurrentPlayer() & 3;
  Gift(int16_t(player), amount);
  given[player] += amount;
  if (Reports[player])
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 187, ReportTexts.get(187), "%s %s"),
                                  OutFormatGeld1(int32_t(amount)), reason_text(reason).c_str());
  if (Player[player]) Player[player]->SubGeld(int32_t(amount));
  if (Rating) Rating->AddPopularity(int16_t(player), 10);
  if (GameStatus) GameStatus->AddTime(0.5f);
  return amount;
}

void zespende_InitGlobalData() { EconomyText(kReasons); }
void zespende_ExitGlobalData() {}
