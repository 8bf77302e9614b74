// TV news clips.
#include "game/media/zetvnews.h"

#include <cstdio>

#include "engine/core/qzrandom.h"
#include "game/media/zeereig.h"

namespace {

// Turns a queued news item into a film number and sample names. Kinds 0 to 6 build their names
// from flag, gang and the drawn numbers; the others go through two switches, first the kinds that
// need no gang, then those that do. The random draws are made outside the table lookup, so the
// same arguments give the same clip. The timing functions count in hundredths of a second.
const char* const kGang[4] = {"CC", "DS", "LC", "COC"};

// Clip films of kinds 0 to 6: first set r 0, r 1, second set r 0, r 1.
const int16_t kHeadlineFilms[7][4] = {{39, 39, 41, 42}, {40, 29, 42, 42}, {28, 31, 42, 41}, {26, 26, 43, 42},
                                      {24, 24, 43, 42}, {38, 38, 41, 42}, {25, 25, 43, 42}};
const int16_t kK43Films[12] = {51, 48, 47, 47, 52, 48, 49, 48, 53, 51, 50, 50};
const int16_t kRaidFilms[4] = {23, 4, 30, 5};
const char* const kCasino[4] = {"TVNEWS\\CASINOCC", "TVNEWS\\CASINODS", "TVNEWS\\CASINOLC", "TVNEWS\\CASINCOC"};
const char* const kAudit[4] = {"TVNEWS\\SRAZZCC", "TVNEWS\\SRAZZDS", "TVNEWS\\SRAZZLC", "TVNEWS\\SRAZCOC"};

std::string gang_sample(const char* stem, int16_t gang) { return std::string("TVNEWS\\") + stem + kGang[gang]; }

}  // namespace

bool TvNewsChoose(uint8_t kind, int16_t value, uint8_t flag, int r, int headline, TvNewsClip& clip) {
  // Cleared first, so a rejected item leaves film -1 and empty names, not the previous item's.
  clip = TvNewsClip();
  const bool gang_ok = value >= 0 && value <= 3;
  if (kind <= 6) {
    if (!gang_ok) return false;
    const bool first = flag == 1;
    char b[64];
    std::snprintf(b, sizeof b, "HDLN%c%s\\%02d", first ? 'P' : 'N', kGang[value], headline);
    clip.headline = b;
    // Each kind has two numbers, the first for flag 1: kind 3 with another flag and r 0 gives 8 +
    // 6 + 1, NEWSK15A.
    std::snprintf(b, sizeof b, "TVNEWS\\NEWSK%d%c", 8 + 2 * kind + (first ? 0 : 1), r ? 'B' : 'A');
    clip.report = b;
    clip.film = kHeadlineFilms[kind][(first ? 0 : 2) + (r ? 1 : 0)];
    return true;
  }
  switch (kind) {
    case 12:
      // Here value is a variant, not a gang: 4 gives K43E and film 52.
      if (value < 0 || value > 11) return false;
      clip.report = std::string("TVNEWS\\K43") + char('A' + value);
      clip.film = kK43Films[value];
      return true;
    case 15:
      clip.report = "TVNEWS\\K47MY";
      clip.film = 32;
      return true;
    case 17:
      clip.report = "TVNEWS\\K50";
      clip.film = 14;
      return true;
    case 18:
      clip.report = "TVNEWS\\K51";
      clip.film = 34;
      return true;
    default:
      break;
  }
  // Past this check value indexes the four-entry gang tables.
  if (kind > 18 || !gang_ok) return false;
  switch (kind) {
    case 7:
      clip.report = kCasino[value];
      clip.film = 45;
      break;
    case 8:
      clip.report = gang_sample("LAGER", value);
      clip.film = 44;
      break;
    case 9:
      clip.report = gang_sample("HQUAT", value);
      clip.film = 46;
      break;
    case 10:
      clip.report = std::string(kAudit[value]) + (r ? 'B' : 'A');
      clip.film = 33;
      break;
    case 11:
      clip.report = gang_sample("PRAZZ", value);
      clip.film = kRaidFilms[value];
      break;
    case 13:
      clip.report = gang_sample("K44", value);
      clip.film = 37;
      break;
    case 14:
      clip.report = gang_sample("K45", value);
      clip.film = 35;
      break;
    case 16:
      clip.report = gang_sample("K49", value);
      clip.film = 27;
      break;
  }
  return true;
}

bool TvNewsChooseItem(const EreignisNode& events, uint16_t i, TvNewsClip& clip) {
  const uint8_t kind = events.tv_kind[i];
  const int r = int(random(2));
  // Other kinds use up one random number, not two.
  const int headline = kind <= 6 ? 1 + int(random(14)) : 1;
  return TvNewsChoose(kind, events.tv_value[i], events.tv_flag[i], r, headline, clip);
}

uint32_t TvNewsSampleEnd(uint32_t t0, uint32_t data_length, bool headline) {
  // Widened to 64 bits because length times 100 can pass 32 bits. A report of 44100 bytes ends at
  // t0 + 200, an empty one at t0.
  return t0 + uint32_t(uint64_t(data_length) * 100 / (headline ? 88200u : 22050u));
}

// The test keeps the unsigned difference from wrapping when now is before t0.
uint32_t TvNewsFramesDue(uint32_t t0, uint32_t now) { return now > t0 ? (now - t0) / 10 : 0; }
