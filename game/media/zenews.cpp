// News texts and article generators.
#include "game/media/zenews.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"

ZeitungsPlatzhalterSet ZeitungsSets[kPlaceholderSets];
text ZeitungsTexte;

namespace {

constexpr int16_t kTemplateText = 494;
constexpr int kVariantLines = 3;

// The variants' "K" lines (1-based) per Kennung.
std::vector<int16_t> variants[kKennungen + 1];

char line_buffer[kVariantLines][kNewsBufferSize];
char variant_text[kNewsBufferSize];
char article_text[kNewsBufferSize];

// The placeholder names per set, in code page 437 as the templates have them.
struct SetNames {
  int set;
  const char* names[kPlaceholders];
};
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
      e.name[0] = kPlaceholderMarker;
      std::snprintf(e.name + 1, sizeof e.name - 1, "%s", name);
    }
  }
}

namespace {

// Appends n bytes of src to the buffer of kNewsBufferSize, cut at its last byte.
void append(char* buffer, size_t& used, const char* src, size_t n) {
  const size_t room = kNewsBufferSize - 1 - used;
  if (n > room) n = room;
  std::memcpy(buffer + used, src, n);
  used += n;
  buffer[used] = 0;
}

bool starts_with_k_number(const char* line, unsigned& k) {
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

}  // namespace

void ZeitungsPlatzhalterSet::SetValue(const char* name, const char* value) {
  for (uint16_t i = 0; i < count; ++i)
    if (std::strcmp(entry[i].name + 1, name) == 0) {
      std::snprintf(entry[i].value, sizeof entry[i].value, "%s", value);
      return;
    }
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

void InitZeitungsTexte() {
  ZeitungsTexte.load(kTemplateText);
  IndexZeitungsTexte();
}

uint16_t ZeitungsTextCount(int16_t kennung) {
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
  for (int32_t n = k_line + 1; n <= ZeitungsTexte.count() && taken < kVariantLines; ++n) {
    const char* line = ZeitungsTexte.get(int16_t(n));
    if (line[0] != '%') break;
    const size_t len = std::strlen(line);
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
  while (const char* m = std::strchr(p, kPlaceholderMarker)) {
    append(article_text, used, p, size_t(m - p));
    p = m + 1;   // an unknown name loses only its marker
    for (uint16_t i = 0; i < s.count; ++i) {
      const size_t len = std::strlen(s.entry[i].name);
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

const char* GetZeitungMeldungK35(const char* department, int32_t amount) { return bribe(35, department, amount); }
const char* GetZeitungMeldungK36(const char* department, int32_t amount) { return bribe(36, department, amount); }

const char* GetZeitungMeldungK43(int16_t v) {
  const uint16_t n = ZeitungsTextCount(43);
  if (v < 0 || uint16_t(v) >= n) {
    SET_ERROR_LOCATION();
    fatal_error("Error accessing invalid newspapertext zenews@GetZeitungMeldungK43 %u (max. %u)", unsigned(uint16_t(v)),
                unsigned(n));
  }
  return GetZeitungsText(43, uint16_t(v));
}

void NewsTextsAfterLoad() {}

void zenews_InitGlobalData() {
  FillZeitungsPlatzhalter();
  InitZeitungsTexte();
}

void zenews_ExitGlobalData() {
  for (auto& v : variants) v.clear();
}
