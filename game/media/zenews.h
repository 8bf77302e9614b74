// News texts: the article templates of text 494 (Kennungen K1 to K60, any number of variants
// each), their placeholder sets and the article generators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/qztext.h"
#include "game/frame/zedate.h"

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

struct Location;
struct ActivityNode;

// The text resources the generators read (from the main library on first use, or set by a caller).
inline constexpr int16_t kOwnerNamesText = 12;     // line code + 1: the organisations by colour, from 8 private owners
inline constexpr int16_t kQuarterNamesText = 13;
inline constexpr int16_t kStreetNamesText = 400;
inline constexpr int16_t kHouseTypeNamesText = 409;
inline constexpr int16_t kCategoryNamesText = 417;
inline constexpr int16_t kBlockNamesText = 495;
inline constexpr int16_t kDonationCallersText = 508;
inline constexpr int16_t kDonationReasonsText = 509;
// The organisation names of the general texts: line 186 + colour.
inline constexpr int16_t kOrganisationNamesLine = 186;

// The owner name of an owner code: organisations (0 to 3) by their colour, any other code as it is.
const char* OwnerName(int16_t code);
// A private owner's name: owner-name line 8 + random(42).
const char* RandomPrivateOwnerName();

// A property offered for sale.
const char* GetZeitungMeldungK1(const Location& location);
// The quarter's ground and rent prices.
const char* GetZeitungMeldungK2(int16_t quarter);
// The properties of the player in that slot.
const char* GetZeitungMeldungK3(int16_t player);
// Crimes against a location (K8 to K23, K26 to K29): the activity's target, crew, loot and losses.
const char* GetZeitungMeldungK8(const ActivityNode& a);
const char* GetZeitungMeldungK9(const ActivityNode& a);
const char* GetZeitungMeldungK10(const ActivityNode& a);
const char* GetZeitungMeldungK11(const ActivityNode& a);
const char* GetZeitungMeldungK12(const ActivityNode& a);
const char* GetZeitungMeldungK13(const ActivityNode& a);
const char* GetZeitungMeldungK14(const ActivityNode& a);
const char* GetZeitungMeldungK15(const ActivityNode& a);
const char* GetZeitungMeldungK16(const ActivityNode& a);
const char* GetZeitungMeldungK17(const ActivityNode& a);
const char* GetZeitungMeldungK18(const ActivityNode& a);
const char* GetZeitungMeldungK19(const ActivityNode& a);
const char* GetZeitungMeldungK20(const ActivityNode& a);
const char* GetZeitungMeldungK21(const ActivityNode& a);
const char* GetZeitungMeldungK22(const ActivityNode& a);
const char* GetZeitungMeldungK23(const ActivityNode& a);
const char* GetZeitungMeldungK26(const ActivityNode& a);
const char* GetZeitungMeldungK27(const ActivityNode& a);
const char* GetZeitungMeldungK28(const ActivityNode& a);
const char* GetZeitungMeldungK29(const ActivityNode& a);
// Block businesses: protection money (K30 to K32) and the red-light trade (K33).
const char* GetZeitungMeldungK30(const ActivityNode& a);
const char* GetZeitungMeldungK31(const ActivityNode& a);
const char* GetZeitungMeldungK32(const ActivityNode& a);
const char* GetZeitungMeldungK33(const ActivityNode& a);
// A rumour from a random street.
const char* GetZeitungMeldungK34();
const char* GetZeitungMeldungK35(const char* department, int32_t amount);
const char* GetZeitungMeldungK36(const char* department, int32_t amount);
// The donation campaign opened and its target reached.
const char* GetZeitungMeldungK37();
const char* GetZeitungMeldungK38();
// A tax audit or a police raid of the owner code, with the amount.
const char* GetZeitungMeldungK39(int16_t owner, int32_t amount);
const char* GetZeitungMeldungK40(int16_t owner, int32_t amount);
// An attack of the current player on the location: persons, dead, wounded.
const char* GetZeitungMeldungK41(const Location& location, uint16_t persons, uint16_t dead, uint16_t wounded);
const char* GetZeitungMeldungK42(const Location& location, uint16_t persons, uint16_t dead, uint16_t wounded);
const char* GetZeitungMeldungK43(int16_t v);
// The player in that slot: the rival boss killed or a loss, the governor, and one without a caller.
const char* GetZeitungMeldungK44(int16_t player);
const char* GetZeitungMeldungK45(int16_t player);
const char* GetZeitungMeldungK46(int16_t player);
// A failed weapon contract: the player sits out the days; name is the client's.
const char* GetZeitungMeldungK49(int16_t player, uint16_t days, const char* name);
// Block contests between the owner codes a and b over block b0.
const char* GetZeitungMeldungK50(int16_t a, int16_t b, int16_t block);
const char* GetZeitungMeldungK51(int16_t a, int16_t b, int16_t block);

// The article into a section of the newspaper without a picture: side drawn, frame style 1 unless
// given, no key, one day; the presenter hears of it by its Kennung and arguments (the text when none).
void AddNewsArticle(int16_t kennung, const char* text, const Date& date, int16_t section = 0, uint8_t frame = 1,
                    const std::vector<std::string>& args = {});

void NewsTextsAfterLoad();
void zenews_InitGlobalData();
void zenews_ExitGlobalData();
