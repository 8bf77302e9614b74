// The global object area: a slot for every game object (per-player arrays of four), the engine
// objects the game shares, the configuration values and the flags SpecialStart and GameInMemory.
// The slots own their objects; RemoveGame destroys them and empties the slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aniscr/aniscr.h"
#include "engine/core/qzres.h"
#include "engine/core/qztext.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "game/frame/zestatus.h"

class StockMarketNode;
class PortfolioNode;
class PlayerNode;
class LabourMarketNode;
class PlayerEmployeesNode;
class PlayerActivitiesNode;
class OptionsNode;
class FahrzeugmarktNode;
class FuhrparkNode;
class map;
class CityNode;
class ReportNode;
class NewsPaperNode;
class BestechungNode;
class PlayerSchutztruppenNode;
class PlayerLagerNode;
class PlayerBossNode;
class PlayerWaffenNode;
class WaffenMarktNode;
class RatingTable;
class EreignisNode;
class SpendenNode;

// ---------------------------------------------------------------- game objects
extern StockMarketNode* StockMarket;
extern PortfolioNode* Portfolio[4];          // human players
extern PlayerNode* Player[4];                // all four slots
extern LabourMarketNode* LabourMarket;
extern PlayerEmployeesNode* Employees[4];    // human players
extern PlayerActivitiesNode* Activities[4];  // all four slots
extern OptionsNode* Options;                 // from start-up, not per game
extern GameStatusNode* GameStatus;
extern FahrzeugmarktNode* VehicleMarket;
extern FuhrparkNode* Fleet[4];               // human players
extern map* Map;
extern CityNode* City;
extern ReportNode* Reports[4];               // human players
extern NewsPaperNode* NewsPaper;
extern BestechungNode* Bribery[4];           // one per bribery target
extern PlayerSchutztruppenNode* Protection[4];  // human players
extern PlayerLagerNode* Warehouses[4];       // human players
extern PlayerBossNode* Boss[4];              // human players
extern PlayerWaffenNode* WeaponOrders[4];    // human players
extern WaffenMarktNode* WeaponMarket;
extern RatingTable* Rating;
extern EreignisNode* Events;
extern SpendenNode* Donations;
extern uint8_t SpecialStart;

// ---------------------------------------------------------------- engine objects and values
extern qzres ResPics, ResAni1, ResAni2, ResAni3, ResAni4;
extern char HARDDISKPATH[128], MAINPATH[128], PICPATH[128], ANI1PATH[128], ANI2PATH[128], ANI3PATH[128],
    ANI4PATH[128], ANI5PATH[128], MAPRESPATH[128], AKTPATH[128], CDROMPATH[128];
extern char Language[50];
extern char MIDIPATH[128], CUTWAVPATH[128], SPEECHPATH[128], SAMPLEPATH[128];
extern aniscr Scene;
extern picture OfficePicture, OfficePicture2;
extern text GeneralTexts, ReportTexts, Texts14, Texts4;
extern picture ScreenPic[4];
extern images FrameImagesA;
extern boxstyle FrameStyleA;
extern images FrameImagesB;
extern boxstyle FrameStyleB;
extern font Font[5];
extern menus Menus;
extern menumiscs MenuExtras;
extern menu_screen MenuScreen;
extern menumiscs ExchangeMenuExtras;
extern menu_screen ExchangeMenuScreen;
extern menus ExchangeMenus;
// The stock exchange between visits: the first stock of its stocks page and the held stocks' marks.
inline constexpr int kExchangeStocks = 15;
extern uint16_t ExchangeFirstStock;
extern uint8_t ExchangeOwnedMarks[kExchangeStocks];
extern palette DialogPalette;
extern menuhotspots Hotspots;
extern uint8_t GameInMemory;
extern GameStatusNode SlotListStatus;
inline constexpr int kSaveSlots = 20;
inline constexpr int kSaveHeaderSize = 24;
inline constexpr uint16_t kSaveVersion = 8;
// The 24 bytes at the front of a save file: version and a name of at most 21 characters.
struct SaveHeaderRecord {
  uint16_t version = 0;
  char name[22] = {};
};
template <class S>
void sync(S& s, SaveHeaderRecord& r) {
  s.u16("version", r.version);
  s.text("name", r.name, sizeof r.name);
}
extern SaveHeaderRecord SlotHeaders[kSaveSlots];
extern SaveHeaderRecord SaveHeader;
extern char* SlotNames[kSaveSlots];
extern uint16_t LastSlot;
extern image CursorImage;

// Destroys the game in memory, the clock last; nothing when no game is in memory.
void RemoveGame();

// The number of human players of the clock (0 without one).
int HumanCount();

// A text of the given lines (line n = lines[n - 1]), read through the text reader: the line count.
int32_t text_from_lines(text& t, const std::vector<std::string>& lines);

// The first module's init (configuration, engine subsystems, engine objects) and exit.
void zeglobal_InitGlobalData();
void zeglobal_ExitGlobalData();
// Image 175 as cursor 0 with the hot spot at (5, 1), the mouse kept within 320 x 200.
void SetGameCursor();
