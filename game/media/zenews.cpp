// News texts and article generators.
#include "game/media/zenews.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeeco.h"
#include "game/economy/zespende.h"
#include "game/frame/zeday.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/media/zepaper.h"
#include "game/frame/zeutils.h"

// One set of named values per kind of report, shared by the generators below. A generator fills
// its set with SetValue, draws a template and has ZeitungsTextReplace put the values in. SetValue
// copies, so the small static buffers for dates and numbers may be reused at once; a value stays
// in its set until the next SetValue for that name.
ZeitungsPlatzhalterSet ZeitungsSets[kPlaceholderSets];
text ZeitungsTexte;

namespace {

constexpr int16_t kTemplateText = 494;
constexpr int kVariantLines = 3;

// The variants' "K" lines (1-based) per Kennung.
std::vector<int16_t> variants[kKennungen + 1];

// Static buffers: the pointer a generator returns stays good only until the next text is made, so
// it must be used or copied before that.
char line_buffer[kVariantLines][kNewsBufferSize];
char variant_text[kNewsBufferSize];
char article_text[kNewsBufferSize];

// The placeholder names per set, in code page 437 as the templates have them.
struct SetNames {
  int set;
  const char* names[kPlaceholders];
};
// Order counts: ZeitungsTextReplace takes the first name that fits, so Loctypgrob has to stand
// before Loctyp, which is its own beginning. The break after \xE1 keeps the e out of the hex
// escape, which would otherwise swallow it as a digit. SetValue calls need the same bytes. A set
// number not listed here has no names, and any SetValue on it is fatal.
const SetNames kSetNames[] = {
    {0, {"Typ", "Gr\x94\xE1" "e", "Preis", "Viertel", "Stra\xE1" "e", "Besitzer"}},
    {1, {"QMPreisgrund", "QMPreismiete", "Datum", "Zufallsname"}},
    {2, {"Spieler", "Zahl", "Wert", "QM"}},
    {7,
     {"Loctypgrob", "Loctyp", "Locstra\xE1" "e", "Locviertel", "Spieler", "Personen", "Datum", "Beute", "Zahlget\x94tet",
      "Zahlverhaftet", "Zufallsloctyp", "Besitzer", "Zufallsspieler"}},
    {29, {"Viertel", "Teams", "Spieler", "Datum"}},
    {32, {"Viertel", "Nutten", "Zuh\x84lter", "Spieler", "Datum"}},
    {33, {"Zufallsviertel", "Zufallsstra\xE1" "e", "Datum"}},
    {34, {"Ressort", "Betrag", "Datum"}},
    {36, {"Spendengrund", "Spendenaufrufer", "Betrag", "Datum", "Maxspender", "Letztspender"}},
    {38, {"Datum", "Spieler", "Betrag"}},
    {39, {"Datum", "Spieler", "Betrag"}},
    {40, {"Datum", "Spieler1", "Spieler2", "Personen", "Tote", "Verletzte", "Locationtyp", "Stra\xE1" "e", "Viertel"}},
    {43, {"Spielername", "Spielerfirma"}},
    {44, {"Spielername", "Spielerfirma"}},
    {45, {"Spielername", "Spielerfirma"}},
    {48, {"Zufallsname", "Spielername", "Dauer", "Datum"}},
    {49, {"Spieler", "Zufallsspieler", "Block", "Zufallsblock", "Datum"}},
    {50, {"Datum", "Spieler", "Zufallsspieler", "Block"}},
};

}  // namespace

void FillZeitungsPlatzhalter() {
  for (ZeitungsPlatzhalterSet& s : ZeitungsSets) s = ZeitungsPlatzhalterSet();
  for (const SetNames& n : kSetNames) {
    ZeitungsPlatzhalterSet& s = ZeitungsSets[n.set];
    for (const char* name : n.names) {
      if (!name) break;
      ZeitungsPlatzhalter& e = s.entry[s.count++];
      // The name is stored with its marker in front: ZeitungsTextReplace compares from the marker
      // on, SetValue skips it with + 1.
      e.name[0] = kPlaceholderMarker;
      std::snprintf(e.name + 1, sizeof e.name - 1, "%s", name);
    }
  }
}

namespace {

// Appends n bytes of src to the buffer of kNewsBufferSize, cut at its last byte.
void append(char* buffer, size_t& used, const char* src, size_t n) {
  // Relies on used being at most the size less 1. With 10 bytes of room and n at 25, ten are
  // copied and the rest is dropped without a sign; the closing zero keeps its place.
  const size_t room = kNewsBufferSize - 1 - used;
  if (n > room) n = room;
  std::memcpy(buffer + used, src, n);
  used += n;
  buffer[used] = 0;
}

bool starts_with_k_number(const char* line, unsigned& k) {
  // Text behind the number is ignored, so K12 followed by a remark gives 12; k is untouched when
  // the line does not fit.
  return std::sscanf(line, "K%u", &k) == 1;
}

const char* draw_variant(int16_t kennung) {
  const uint16_t n = ZeitungsTextCount(kennung);
  if (n == 0) {
    SET_ERROR_LOCATION();
    fatal_error("No texte available for this Kennung zenews@GetZeitungsText");
  }
  return GetZeitungsText(kennung, uint16_t(random(n)));
}

const char* today() {
  static char b[64];
  return OutFormatDatum(b, sizeof b, GameStatus->date);
}

const char* bribe(int16_t kennung, const char* department, int32_t amount) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[34];
  s.SetValue("Ressort", department);
  s.SetValue("Betrag", OutFormatGeld1(amount));
  s.SetValue("Datum", today());
  return ZeitungsTextReplace(draw_variant(kennung), 34);
}

// Line n of a text resource; an empty text for a line the text does not have.
const char* line(int16_t id, int32_t n) {
  const text& t = EconomyText(id);
  return n >= 1 && n <= t.count() ? t.get(int16_t(n)) : "";
}

const char* number(uint32_t v) {
  static char b[16];
  std::snprintf(b, sizeof b, "%u", unsigned(v));
  return b;
}

const char* money(int64_t v) { return OutFormatGeld1(SaturatedAmount(v)); }

const char* date_of(const Date& d) {
  static char b[64];
  return OutFormatDatum(b, sizeof b, d);
}

// The slot is masked to 0 to 3, so -1 reads slot 3; without a player there, the slot number itself
// serves as the colour.
uint16_t colour_of(int16_t player) { return Player[player & 3] ? Player[player & 3]->GetColor() : uint16_t(player & 3); }

// The owner name of an organisation's colour.
const char* colour_name(int colour) { return line(kOwnerNamesText, colour + 1); }

// The organisation name of the general texts for a colour (taken modulo 4).
const char* organisation(int colour) { return GeneralTexts.get(int16_t(kOrganisationNamesLine + (colour & 3))); }

const Location& target_location(const ActivityNode& a) { return City->location(City->FindLocationNr(a.target)); }

// A location type name that is not a spare line ("-"); empty after 100 draws.
const char* random_location_type() {
  for (int i = 0; i < 100; ++i) {
    const char* t = line(kHouseTypeNamesText, random(40) + 1);
    if (t[0] != '-') return t;
  }
  return "";
}

// Set 7: a crime against the activity's target location.
const char* location_crime(int16_t kennung, const ActivityNode& a) {
  const Location& l = target_location(a);
  const uint16_t colour = colour_of(int16_t(GameStatus->current));
  ZeitungsPlatzhalterSet& s = ZeitungsSets[7];
  // The category's bit number, the quarter and the colour count from 0 and need + 1, while
  // house_type and street go in as they are, being line numbers already.
  s.SetValue("Loctypgrob", line(kCategoryNamesText, BitNumber(l.category) + 1));
  s.SetValue("Loctyp", line(kHouseTypeNamesText, l.house_type));
  s.SetValue("Locstra\xE1" "e", line(kStreetNamesText, l.street));
  s.SetValue("Locviertel", line(kQuarterNamesText, l.quarter + 1));
  s.SetValue("Spieler", colour_name(colour));
  s.SetValue("Personen", number(ActivityNode::GetCrewCount(a)));
  s.SetValue("Datum", date_of(a.date));
  s.SetValue("Beute", money(int64_t(a.loot_money) + int64_t(a.loot_other)));
  s.SetValue("Zahlget\x94tet", number(a.killed));
  s.SetValue("Zahlverhaftet", number(a.arrested));
  s.SetValue("Zufallsloctyp", random_location_type());
  s.SetValue("Besitzer", line(kOwnerNamesText, Location::GetOwnerColour(l) + 1));
  // Names an organisation other than the player's: for colour 2 the draws 0, 1 and 2 give 3, 4 and
  // 5, which organisation folds to 3, 0 and 1.
  s.SetValue("Zufallsspieler", organisation(colour + random(3) + 1));
  return ZeitungsTextReplace(draw_variant(kennung), 7);
}

// Set 29: a protection-money collection in the activity's block.
const char* block_protection(int16_t kennung, const ActivityNode& a) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[29];
  // Here target is a line number in the block names, not a location id as in location_crime.
  s.SetValue("Viertel", line(kBlockNamesText, a.target));
  s.SetValue("Teams", number(ActivityNode::GetCrewCount(a)));
  s.SetValue("Spieler", colour_name(colour_of(int16_t(GameStatus->current))));
  s.SetValue("Datum", today());
  return ZeitungsTextReplace(draw_variant(kennung), 29);
}

// "first last" of a crew member of the role: the first name's 12 bytes, the last name behind them.
// Without one, a private owner's name.
const char* crew_name(const ActivityNode& a, int16_t role) {
  static char b[2][32];
  static int next = 0;
  // The two buffers take turns, so the last two names stay valid together; a third call overwrites
  // the first.
  char* out = b[next++ & 1];
  const char* n = ActivityNode::GetRandomCrewName(a, role);
  if (!n) return RandomPrivateOwnerName();
  // At most 11 + 1 + 11 characters and the closing zero, 24 bytes, which the 32 of a buffer hold.
  // The precision also stops the read when a name fills its 12 bytes without a zero.
  std::snprintf(out, sizeof b[0], "%.11s %.11s", n, n + 12);
  return out;
}

// Sets 38 and 39: the owner and an amount.
const char* owner_amount(int16_t kennung, int16_t set, int16_t owner, int32_t amount) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[set];
  s.SetValue("Datum", today());
  s.SetValue("Spieler", OwnerName(owner));
  s.SetValue("Betrag", OutFormatGeld1(amount));
  return ZeitungsTextReplace(draw_variant(kennung), set);
}

// Set 40: an attack on a location.
const char* attack(int16_t kennung, const Location& l, uint16_t persons, uint16_t dead, uint16_t wounded) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[40];
  s.SetValue("Datum", today());
  s.SetValue("Spieler1", colour_name(colour_of(int16_t(GameStatus->current))));
  s.SetValue("Spieler2", line(kOwnerNamesText, Location::GetOwnerColour(l) + 1));
  s.SetValue("Personen", number(persons));
  s.SetValue("Tote", number(dead));
  s.SetValue("Verletzte", number(wounded));
  s.SetValue("Locationtyp", line(kCategoryNamesText, BitNumber(l.category) + 1));
  s.SetValue("Stra\xE1" "e", line(kStreetNamesText, l.street));
  s.SetValue("Viertel", line(kQuarterNamesText, l.quarter + 1));
  return ZeitungsTextReplace(draw_variant(kennung), 40);
}

// Sets 43 to 45: a player's name and organisation.
const char* player_article(int16_t kennung, int16_t player) {
  // These sets sit one below their Kennung, so 44 uses set 43; each needs its own row in kSetNames
  // although the three rows are alike.
  const int16_t set = int16_t(kennung - 1);
  ZeitungsPlatzhalterSet& s = ZeitungsSets[set];
  s.SetValue("Spielername", Player[player & 3] ? Player[player & 3]->GetName() : "");
  s.SetValue("Spielerfirma", colour_name(colour_of(player)));
  return ZeitungsTextReplace(draw_variant(kennung), set);
}

}  // namespace

void ZeitungsPlatzhalterSet::SetValue(const char* name, const char* value) {
  for (uint16_t i = 0; i < count; ++i)
    if (std::strcmp(entry[i].name + 1, name) == 0) {
      const size_t n = std::min(std::strlen(value), sizeof entry[i].value - 1);   // cut at 59
      std::memcpy(entry[i].value, value, n);
      entry[i].value[n] = 0;
      return;
    }
  // Reached when no name matches: a misspelt name, or a set used before FillZeitungsPlatzhalter
  // has filled it.
  SET_ERROR_LOCATION();
  fatal_error("Unknown placeholder %s zenews@SetValue", name);
}

void IndexZeitungsTexte() {
  for (auto& v : variants) v.clear();
  for (int32_t n = 1; n <= ZeitungsTexte.count(); ++n) {
    const char* line = ZeitungsTexte.get(int16_t(n));
    if (line[0] == '#' || line[0] == '%' || line[0] == 0) continue;
    unsigned k = 0;
    if (!starts_with_k_number(line, k)) {
      SET_ERROR_LOCATION();
      fatal_error("error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile %u", unsigned(n));
    }
    if (k == 0 || k > unsigned(kKennungen)) {
      SET_ERROR_LOCATION();
      fatal_error("error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile %u", unsigned(n));
    }
    variants[k].push_back(int16_t(n));
  }
}

// The index holds line numbers of the loaded text, so it has to be rebuilt after each load.
void InitZeitungsTexte() {
  ZeitungsTexte.load(kTemplateText);
  IndexZeitungsTexte();
}

uint16_t ZeitungsTextCount(int16_t kennung) {
  // An unknown Kennung counts as having no variants, which sends draw_variant and GetZeitungsText
  // to their fatal errors instead of outside the array.
  if (kennung < 1 || kennung > kKennungen) return 0;
  return uint16_t(variants[kennung].size());
}

const char* GetZeitungsText(int16_t kennung, uint16_t v) {
  if (v >= ZeitungsTextCount(kennung)) {
    SET_ERROR_LOCATION();
    fatal_error("texte not available for this Kennung zenews@GetZeitungsText");
  }
  const int16_t k_line = variants[kennung][v];
  for (auto& b : line_buffer) b[0] = 0;
  size_t used = 0;
  variant_text[0] = 0;
  int taken = 0;
  // Starts behind the K line and stops at the first line without %, at the end of the text or
  // after three lines. A K5 followed by %a, %b and another K5 gives %a%b: the percent signs stay
  // in and nothing is put between the lines.
  for (int32_t n = k_line + 1; n <= ZeitungsTexte.count() && taken < kVariantLines; ++n) {
    const char* line = ZeitungsTexte.get(int16_t(n));
    if (line[0] != '%') break;
    const size_t len = std::strlen(line);
    // Keeps the copy below, closing zero included, inside its row of line_buffer; the joined text
    // has no such test and is cut by append.
    if (len > kNewsBufferSize - 1) {
      SET_ERROR_LOCATION();
      fatal_error("Article Too long (in line %u)", unsigned(k_line));
    }
    std::memcpy(line_buffer[taken], line, len + 1);
    append(variant_text, used, line, len);
    ++taken;
  }
  return variant_text;
}

const char* ZeitungsTextReplace(const char* text, int16_t set) {
  const ZeitungsPlatzhalterSet& s = ZeitungsSets[set];
  // The source may be the article buffer itself: work from a copy.
  char source[kNewsBufferSize];
  std::snprintf(source, sizeof source, "%s", text);
  size_t used = 0;
  article_text[0] = 0;
  const char* p = source;
  // Copies plain text up to each marker, then the value in place of the name. Writing ? for the
  // marker, "Beute: ?Betrag!" with Betrag at 500 gives "Beute: 500!". The scan goes on in the
  // source, so a marker inside a value is printed and not replaced.
  while (const char* m = std::strchr(p, kPlaceholderMarker)) {
    append(article_text, used, p, size_t(m - p));
    p = m + 1;   // an unknown name loses only its marker
    for (uint16_t i = 0; i < s.count; ++i) {
      const size_t len = std::strlen(s.entry[i].name);
      // Compares only over the name's length, so other letters may follow it directly; the first
      // entry in table order wins, even if a longer name further on would fit too.
      if (std::strncmp(m, s.entry[i].name, len) == 0) {
        append(article_text, used, s.entry[i].value, std::strlen(s.entry[i].value));
        p = m + len;
        break;
      }
    }
  }
  append(article_text, used, p, std::strlen(p));
  return article_text;
}

const char* OwnerName(int16_t code) {
  return line(kOwnerNamesText, (code >= 0 && code <= 3 ? OwnerColour(uint16_t(code)) : code) + 1);
}

const char* RandomPrivateOwnerName() { return line(kOwnerNamesText, 8 + random(42)); }

const char* GetZeitungMeldungK1(const Location& l) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[0];
  char street[96];
  std::snprintf(street, sizeof street, "%s %u", line(kStreetNamesText, l.street), unsigned(uint16_t(l.id)));
  // House type 1 is measured by its lot, other types by the house: a lot_size of 6 gives 600, a
  // house_size of 4 gives 300.
  const uint32_t area = l.house_type == 1 ? uint32_t(int32_t(l.lot_size) * 100) : uint32_t(int32_t(l.house_size) * 75);
  s.SetValue("Typ", line(kHouseTypeNamesText, l.house_type));
  s.SetValue("Gr\x94\xE1" "e", OutFormatQM1(area));
  s.SetValue("Preis", money(l.offer_price));
  s.SetValue("Viertel", line(kQuarterNamesText, l.quarter + 1));
  s.SetValue("Stra\xE1" "e", street);
  s.SetValue("Besitzer", line(kOwnerNamesText, Location::GetOwnerColour(l) + 1));
  return ZeitungsTextReplace(draw_variant(1), 0);
}

const char* GetZeitungMeldungK2(int16_t quarter) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[1];
  // An invalid quarter falls back to 0, which keeps the index inside both price tables.
  const int q = quarter >= 0 && quarter < CITY_QUARTERS ? quarter : 0;
  s.SetValue("QMPreisgrund", OutFormatGeld1(City ? City->ground_price[q] : 0));
  s.SetValue("QMPreismiete", OutFormatGeld2(City ? City->rent_price[q] : 0));
  s.SetValue("Datum", today());
  s.SetValue("Zufallsname", RandomPrivateOwnerName());
  return ZeitungsTextReplace(draw_variant(2), 1);
}

const char* GetZeitungMeldungK3(int16_t player) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[2];
  const int16_t p = int16_t(player & 3);
  s.SetValue("Spieler", Player[p] ? Player[p]->GetName() : "");
  s.SetValue("Zahl", number(City ? uint32_t(City->CountOwnerLocations(p)) : 0));
  s.SetValue("Wert", money(City ? City->GetOwnerValue(p) : 0));
  s.SetValue("QM", OutFormatQM1(City ? uint32_t(City->GetOwnerBuildingArea(p)) : 0));
  return ZeitungsTextReplace(draw_variant(3), 2);
}

// Kennungen 8 to 23 and 26 to 29 share set 7 and differ only in the templates drawn.
const char* GetZeitungMeldungK8(const ActivityNode& a) { return location_crime(8, a); }
const char* GetZeitungMeldungK9(const ActivityNode& a) { return location_crime(9, a); }
const char* GetZeitungMeldungK10(const ActivityNode& a) { return location_crime(10, a); }
const char* GetZeitungMeldungK11(const ActivityNode& a) { return location_crime(11, a); }
const char* GetZeitungMeldungK12(const ActivityNode& a) { return location_crime(12, a); }
const char* GetZeitungMeldungK13(const ActivityNode& a) { return location_crime(13, a); }
const char* GetZeitungMeldungK14(const ActivityNode& a) { return location_crime(14, a); }
const char* GetZeitungMeldungK15(const ActivityNode& a) { return location_crime(15, a); }
const char* GetZeitungMeldungK16(const ActivityNode& a) { return location_crime(16, a); }
const char* GetZeitungMeldungK17(const ActivityNode& a) { return location_crime(17, a); }
const char* GetZeitungMeldungK18(const ActivityNode& a) { return location_crime(18, a); }
const char* GetZeitungMeldungK19(const ActivityNode& a) { return location_crime(19, a); }
const char* GetZeitungMeldungK20(const ActivityNode& a) { return location_crime(20, a); }
const char* GetZeitungMeldungK21(const ActivityNode& a) { return location_crime(21, a); }
const char* GetZeitungMeldungK22(const ActivityNode& a) { return location_crime(22, a); }
const char* GetZeitungMeldungK23(const ActivityNode& a) { return location_crime(23, a); }
const char* GetZeitungMeldungK26(const ActivityNode& a) { return location_crime(26, a); }
const char* GetZeitungMeldungK27(const ActivityNode& a) { return location_crime(27, a); }
const char* GetZeitungMeldungK28(const ActivityNode& a) { return location_crime(28, a); }
const char* GetZeitungMeldungK29(const ActivityNode& a) { return location_crime(29, a); }
const char* GetZeitungMeldungK30(const ActivityNode& a) { return block_protection(30, a); }
const char* GetZeitungMeldungK31(const ActivityNode& a) { return block_protection(31, a); }
const char* GetZeitungMeldungK32(const ActivityNode& a) { return block_protection(32, a); }

// Either crew name falls back to a private owner's name when nobody fills the role. Unlike
// block_protection, this takes the organisation's name from the general texts.
const char* GetZeitungMeldungK33(const ActivityNode& a) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[32];
  s.SetValue("Viertel", line(kBlockNamesText, a.target));
  s.SetValue("Nutten", crew_name(a, 3));
  s.SetValue("Zuh\x84lter", crew_name(a, 10));
  s.SetValue("Spieler", organisation(colour_of(int16_t(GameStatus->current))));
  s.SetValue("Datum", today());
  return ZeitungsTextReplace(draw_variant(33), 32);
}

const char* GetZeitungMeldungK34() {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[33];
  s.SetValue("Zufallsviertel", line(kQuarterNamesText, random(9) + 1));
  s.SetValue("Zufallsstra\xE1" "e", line(kStreetNamesText, random(EconomyText(kStreetNamesText).count()) + 1));
  s.SetValue("Datum", today());
  return ZeitungsTextReplace(draw_variant(34), 33);
}

const char* GetZeitungMeldungK35(const char* department, int32_t amount) { return bribe(35, department, amount); }
const char* GetZeitungMeldungK36(const char* department, int32_t amount) { return bribe(36, department, amount); }

namespace {

const char* donation(int16_t kennung) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[36];
  // Without a donation record the texts are empty and the amount is 0, yet an article still comes
  // out.
  const SpendenNode* d = Donations;
  s.SetValue("Spendengrund", d ? line(kDonationReasonsText, d->reason + 1) : "");
  s.SetValue("Spendenaufrufer", d ? line(kDonationCallersText, d->caller + 1) : "");
  s.SetValue("Betrag", money(d ? d->target : 0));
  s.SetValue("Datum", today());
  s.SetValue("Maxspender", d ? OwnerName(d->largest_donor) : "");
  s.SetValue("Letztspender", d ? OwnerName(d->last_donor) : "");
  return ZeitungsTextReplace(draw_variant(kennung), 36);
}

// Sets 49 and 50: the two owners and the block.
const char* contest(int16_t kennung, int16_t a, int16_t b, int16_t block) {
  const int16_t set = int16_t(kennung - 1);
  ZeitungsPlatzhalterSet& s = ZeitungsSets[set];
  if (kennung == 51) s.SetValue("Datum", today());
  s.SetValue("Spieler", OwnerName(a));
  s.SetValue("Zufallsspieler", OwnerName(b));
  s.SetValue("Block", line(kBlockNamesText, block + 1));
  // Only set 49 has Zufallsblock, so setting it for Kennung 51 would be fatal. Both sets receive
  // today's date, one above and one here.
  if (kennung == 50) {
    s.SetValue("Zufallsblock", line(kBlockNamesText, random(Map ? Map->get_block_count() : 0) + 1));
    s.SetValue("Datum", today());
  }
  return ZeitungsTextReplace(draw_variant(kennung), set);
}

}  // namespace

const char* GetZeitungMeldungK37() { return donation(37); }
const char* GetZeitungMeldungK38() { return donation(38); }
const char* GetZeitungMeldungK39(int16_t owner, int32_t amount) { return owner_amount(39, 38, owner, amount); }
const char* GetZeitungMeldungK40(int16_t owner, int32_t amount) { return owner_amount(40, 39, owner, amount); }

const char* GetZeitungMeldungK41(const Location& l, uint16_t persons, uint16_t dead, uint16_t wounded) {
  return attack(41, l, persons, dead, wounded);
}
const char* GetZeitungMeldungK42(const Location& l, uint16_t persons, uint16_t dead, uint16_t wounded) {
  return attack(42, l, persons, dead, wounded);
}

const char* GetZeitungMeldungK44(int16_t player) { return player_article(44, player); }
const char* GetZeitungMeldungK45(int16_t player) { return player_article(45, player); }
const char* GetZeitungMeldungK46(int16_t player) { return player_article(46, player); }

const char* GetZeitungMeldungK49(int16_t player, uint16_t days, const char* name) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[48];
  s.SetValue("Zufallsname", name ? name : "");
  s.SetValue("Spielername", colour_name(colour_of(player)));
  s.SetValue("Dauer", number(days));
  s.SetValue("Datum", today());
  return ZeitungsTextReplace(draw_variant(49), 48);
}

const char* GetZeitungMeldungK50(int16_t a, int16_t b, int16_t block) { return contest(50, a, b, block); }
const char* GetZeitungMeldungK51(int16_t a, int16_t b, int16_t block) { return contest(51, a, b, block); }

// The caller chooses the variant, which lets CheckDisaster send the same number to the TV. The
// text goes out without ZeitungsTextReplace, so a placeholder in it would be printed as it stands,
// and the pointer leads to variant_text, not article_text.
const char* GetZeitungMeldungK43(int16_t v) {
  const uint16_t n = ZeitungsTextCount(43);
  if (v < 0 || uint16_t(v) >= n) {
    SET_ERROR_LOCATION();
    fatal_error("Error accessing invalid newspapertext zenews@GetZeitungMeldungK43 %u (max. %u)", unsigned(uint16_t(v)),
                unsigned(n));
  }
  return GetZeitungsText(43, uint16_t(v));
}

void AddNewsArticle(int16_t kennung, const char* text, const Date& date, int16_t section, uint8_t frame,
                    const std::vector<std::string>& args) {
  // The presenter hears of the article even when there is no newspaper; without args it gets the
  // finished text as the only entry.
  if (NewsPaper) NewsPaper->AddArticle(section, date, text, -1, 0, frame, ArticleNoKey(), ArticleDefaultDays());
  CurrentPresenter().Article(kennung, args.empty() ? std::vector<std::string>{text} : args);
}

void NewsTextsAfterLoad() {}

void zenews_InitGlobalData() {
  // Has to run before the first generator, which needs both the placeholder names and the variant
  // index.
  FillZeitungsPlatzhalter();
  InitZeitungsTexte();
}

void zenews_ExitGlobalData() {
  // From here on each Kennung counts as empty, so a generator called later ends in a fatal error
  // until the index is built again.
  for (auto& v : variants) v.clear();
}
