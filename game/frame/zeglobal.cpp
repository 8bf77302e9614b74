// The global object area.
#include "game/frame/zeglobal.h"

#include <cstring>

#include "engine/core/qzfile.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/city/zemap.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zerating.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

// Gives the global slots their storage and holds the code that empties them. The object pointers
// start as null and own what is put in them; RemoveGame deletes the objects of one game and leaves
// Options and the engine objects standing. GameInMemory decides whether there is anything to
// remove, and HumanCount tells how many entries of the arrays for human players are in use.
// text_from_lines stands apart and builds a text from lines in memory.
StockMarketNode* StockMarket = nullptr;
PortfolioNode* Portfolio[4] = {};
PlayerNode* Player[4] = {};
LabourMarketNode* LabourMarket = nullptr;
PlayerEmployeesNode* Employees[4] = {};
PlayerActivitiesNode* Activities[4] = {};
OptionsNode* Options = nullptr;
GameStatusNode* GameStatus = nullptr;
FahrzeugmarktNode* VehicleMarket = nullptr;
FuhrparkNode* Fleet[4] = {};
map* Map = nullptr;
CityNode* City = nullptr;
ReportNode* Reports[4] = {};
NewsPaperNode* NewsPaper = nullptr;
BestechungNode* Bribery[4] = {};
PlayerSchutztruppenNode* Protection[4] = {};
PlayerLagerNode* Warehouses[4] = {};
PlayerBossNode* Boss[4] = {};
PlayerWaffenNode* WeaponOrders[4] = {};
WaffenMarktNode* WeaponMarket = nullptr;
RatingTable* Rating = nullptr;
EreignisNode* Events = nullptr;
SpendenNode* Donations = nullptr;
uint8_t SpecialStart = 0;

qzres ResPics, ResAni1, ResAni2, ResAni3, ResAni4;
char HARDDISKPATH[128], MAINPATH[128], PICPATH[128], ANI1PATH[128], ANI2PATH[128], ANI3PATH[128], ANI4PATH[128],
    ANI5PATH[128], MAPRESPATH[128], AKTPATH[128], CDROMPATH[128];
char Language[50];
char MIDIPATH[128], CUTWAVPATH[128], SPEECHPATH[128], SAMPLEPATH[128];
aniscr Scene;
picture OfficePicture, OfficePicture2;
text GeneralTexts, ReportTexts, Texts14, Texts4;
picture ScreenPic[4];
images FrameImagesA;
boxstyle FrameStyleA;
images FrameImagesB;
boxstyle FrameStyleB;
font Font[5];
menus Menus;
menumiscs MenuExtras;
menu_screen MenuScreen;
menumiscs ExchangeMenuExtras;
menu_screen ExchangeMenuScreen;
menus ExchangeMenus;
uint16_t ExchangeFirstStock = 0;
uint8_t ExchangeOwnedMarks[kExchangeStocks] = {};
palette DialogPalette;
menuhotspots Hotspots;
// RemoveGame acts only on the value 1 and sets it back to 0.
uint8_t GameInMemory = 0;
GameStatusNode SlotListStatus;
SaveHeaderRecord SlotHeaders[kSaveSlots];
SaveHeaderRecord SaveHeader;
// Pointers into SlotHeaders, set at start-up; they own nothing and must not be freed.
char* SlotNames[kSaveSlots];
uint16_t LastSlot = 0;
image CursorImage;

// Capped at 4 because the result bounds loops over arrays of four: a count of 3 stays 3, a count
// of 7 gives 4.
int HumanCount() { return GameStatus ? (GameStatus->humans <= 4 ? GameStatus->humans : 4) : 0; }

namespace {

// Takes the slot by reference so that it is null afterwards, and a second call does nothing. T
// must be a complete type here for its destructor to run, hence the includes of the game's classes
// above.
template <class T>
void destroy(T*& slot) {
  delete slot;
  slot = nullptr;
}
// Empties slots 0 to n - 1: with n = 2 the third and fourth are not touched. The second bound
// keeps the index inside the array.
template <class T>
void destroy_first(T* (&slots)[4], int n) {
  for (int i = 0; i < n && i < 4; ++i) destroy(slots[i]);
}

}  // namespace

void RemoveGame() {
  // A second call in a row ends here, as the first one has reset the flag.
  if (GameInMemory != 1) return;
  // The number of human players is read from the clock throughout: it goes last.
  const int humans = HumanCount();
  destroy(Donations);
  destroy(Events);
  destroy(Rating);
  destroy(WeaponMarket);
  destroy_first(WeaponOrders, humans);
  destroy_first(Boss, humans);
  destroy_first(Protection, humans);
  destroy_first(Warehouses, humans);
  destroy_first(Player, 4);
  destroy_first(Portfolio, humans);
  destroy(StockMarket);
  destroy(LabourMarket);
  destroy_first(Employees, humans);
  destroy_first(Activities, 4);
  destroy(VehicleMarket);
  destroy_first(Fleet, humans);
  // The map is released through its own function and not through destroy.
  FreeMap();
  destroy(City);
  destroy_first(Reports, humans);
  destroy(NewsPaper);
  destroy_first(Bribery, 4);
  destroy(GameStatus);
  GameInMemory = 0;
}

// Builds the bytes of a plain text resource and lets t read them from a temporary file. The lines
// "ab" and "c" give a body of 5 bytes, each line closed by a line break, behind a header of 7: the
// type, the size 5 in four bytes and the count 2 in two. A line must not contain a line break
// itself, or the count would no longer fit the body.
int32_t text_from_lines(text& t, const std::vector<std::string>& lines) {
  std::vector<uint8_t> b;
  std::vector<uint8_t> body;
  for (const std::string& l : lines) {
    body.insert(body.end(), l.begin(), l.end());
    body.push_back('\n');
  }
  b.push_back(TEXT_PLAIN);
  uint8_t n[4];
  put_le32(n, uint32_t(body.size()));
  b.insert(b.end(), n, n + 4);
  // n is reused; only its first two bytes are written and appended.
  put_le16(n, uint16_t(lines.size()));
  b.insert(b.end(), n, n + 2);
  b.insert(b.end(), body.begin(), body.end());
  std::FILE* f = std::tmpfile();
  // Without a temporary file the result is 0 and t is not touched.
  if (!f) return 0;
  std::fwrite(b.data(), 1, b.size(), f);
  // Writing leaves the position at the end, and the reader has to start at the type byte.
  std::rewind(f);
  const int32_t got = t.read(f);
  std::fclose(f);
  return got;
}
