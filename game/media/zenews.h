// News texts: the article templates of text 494 (Kennungen K1 to K60, any number of variants
// each), their placeholder sets and the article generators.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/qztext.h"

inline constexpr int kKennungen = 60;
inline constexpr int kPlaceholderSets = 51;
inline constexpr int kPlaceholders = 13;
inline constexpr size_t kNewsBufferSize = 2048;
inline constexpr char kPlaceholderMarker = '\x15';

struct ZeitungsPlatzhalter {
  char name[20] = {};    // marker byte included
  char value[60] = {};
};

struct ZeitungsPlatzhalterSet {
  uint16_t count = 0;
  ZeitungsPlatzhalter entry[kPlaceholders];
  // Value of the named placeholder (without the marker), cut at 59 characters; fatal for a name
  // the set does not hold.
  void SetValue(const char* name, const char* value);
};

extern ZeitungsPlatzhalterSet ZeitungsSets[kPlaceholderSets];
// The template text; InitZeitungsTexte loads it from the main library.
extern text ZeitungsTexte;

// The sets' placeholder names; every value empty.
void FillZeitungsPlatzhalter();
// Loads text 494 and indexes it.
void InitZeitungsTexte();
// Indexes the variants of the template text as it is loaded.
void IndexZeitungsTexte();
uint16_t ZeitungsTextCount(int16_t kennung);
// Variant v of Kennung k into the line buffers; the variant's text, its lines joined.
const char* GetZeitungsText(int16_t kennung, uint16_t v);
// The article text of text with the set's placeholders replaced (static, up to 2047 characters).
const char* ZeitungsTextReplace(const char* text, int16_t set);

const char* GetZeitungMeldungK35(const char* department, int32_t amount);
const char* GetZeitungMeldungK36(const char* department, int32_t amount);
const char* GetZeitungMeldungK43(int16_t v);

void NewsTextsAfterLoad();
void zenews_InitGlobalData();
void zenews_ExitGlobalData();
