// Screens on the demo data's game tree after the first module's init: the message screens (the
// first input ends only the picture phase, a right click the panel; the loot screen lists the kinds
// whose loot counter is set, with their counts, beside the activity's date, hour and money) and the
// slot dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmouse.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zelager.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "game/frame/zeutils.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

#ifdef ZEMO_GAME_DIR

namespace {

namespace fs = std::filesystem;

uint64_t now_ms() { return pc::now() * 1000 / pc::kPitHz; }

// What the panel showed while it waited, seen by the poll hook.
struct panel_view {
  int16_t menu_nr = 80;
  uint64_t first_shown_ms = 0;
  std::vector<std::string> texts;   // the given items' texts
  std::vector<std::string> list;    // the shown entries of the list item
};
panel_view* watched = nullptr;
const int16_t* watched_items = nullptr;
size_t watched_count = 0;
int16_t watched_list = -1;

int32_t watch_panel() {
  menu* m = find_menu(Menus, watched->menu_nr);
  if (m && m->shown && watched->first_shown_ms == 0) {
    watched->first_shown_ms = now_ms();
    for (size_t i = 0; i < watched_count; ++i) {
      auto* t = dynamic_cast<boxtextmitem*>(m->find_item(watched_items[i]));
      watched->texts.push_back(t && t->text ? t->text : "?");
    }
    if (auto* l = watched_list < 0 ? nullptr : dynamic_cast<textlistmitem*>(m->find_item(watched_list))) {
      for (int16_t e = 0; e < l->count; ++e)
        if (!l->visibility || l->visibility[e]) watched->list.push_back(l->texts[e]);
    }
  }
  return POLL_HOOK_LIMIT + 1;   // the poll goes on as usual
}

class MessageScreens : public zemo_test::MachineTest {
 protected:
  MessageScreens() : MachineTest("screens") {}
  void SetUp() override {
    MachineTest::SetUp();
    // The tree's files beside a saved-games directory of this run's own.
    for (const fs::directory_entry& e : fs::directory_iterator(ZEMO_GAME_DIR))
      if (e.path().filename() != "SAVE") fs::create_symlink(e.path(), root / e.path().filename());
    fs::create_directory(root / "SAVE");
    zeglobal_InitGlobalData();
  }
  void TearDown() override {
    set_poll_hook(nullptr);
    watched = nullptr;
    zeglobal_ExitGlobalData();
    MachineTest::TearDown();
  }
  // Plays the clicks at the given milliseconds from now on.
  static void clicks(const std::vector<std::pair<uint64_t, const char*>>& at) {
    std::string script;
    for (const auto& [ms, button] : at) script += std::to_string(ms) + " click " + button + " 160 100\n";
    play(script);
  }
  // Plays the script's lines "MS EVENT..." at MS milliseconds from now on.
  static void play(const std::string& lines) {
    std::string script;
    const uint64_t t0 = now_ms();
    size_t at = 0;
    while (at < lines.size()) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(at, end - at);
      const size_t blank = line.find(' ');
      script += "at " + std::to_string(t0 + std::stoull(line.substr(0, blank))) + line.substr(blank) + "\n";
      at = end + 1;
    }
    std::vector<pc::input::Event> events;
    std::string error;
    ASSERT_TRUE(pc::input::parse(script, events, error)) << error;
    pc::input::play(std::move(events));
  }
  void watch(panel_view& v, const int16_t* items, size_t n, int16_t list) {
    watched = &v;
    watched_items = items;
    watched_count = n;
    watched_list = list;
    set_poll_hook(watch_panel);
  }
};

TEST_F(MessageScreens, TheFirstInputEndsThePicturePhaseAndARightClickThePanel) {
  panel_view v;
  const int16_t items[] = {906, 907};
  watch(v, items, 2, -1);
  // A left click in the picture phase, a left click on the panel, then the right click.
  const uint64_t t0 = now_ms();
  clicks({{5, "left"}, {1500, "left"}, {3000, "right"}});
  MessageScreen(9, 12, 0, "Titel", "Ein Text mit %u Zeilen", 2u);
  const uint64_t end = now_ms();
  ASSERT_NE(v.first_shown_ms, 0u) << "the panel was not shown";
  EXPECT_LT(v.first_shown_ms, t0 + 1500);
  EXPECT_GE(end, t0 + 3000);
  EXPECT_EQ(v.texts, (std::vector<std::string>{"Titel", "Ein Text mit 2 Zeilen"}));
  EXPECT_FALSE(find_menu(Menus, 80)->shown);
}

TEST_F(MessageScreens, TheLootScreenListsTheKindsWithTheirCounts) {
  LoadDiebesgut();
  std::memset(LootCounters, 0, sizeof LootCounters);
  struct Loot {
    int kind;
    uint32_t count;
  } loot[] = {{0, 1}, {7, 12}, {kFirstWeaponKind, 3}, {kGoodsKinds - 1, 1}};
  std::vector<std::string> want;
  for (const Loot& l : loot) {
    LootCounters[l.kind] = l.count;
    const Diebesgut& g = DiebesgutTable[l.kind];
    want.push_back(std::string(g.name) + "^0" + OutFormatAnzahl1(l.count, g.singular, g.plural));
  }
  ActivityNode a;
  a.date.Set(14, 3, 1935);
  a.hour = 22.5f;
  a.loot_money = 12500;
  const std::string date = OutFormatDatum1(a.date), hour = OutFormatUhrzeit1(a.hour),
                    money = OutFormatGeld1(12500);

  panel_view v;
  v.menu_nr = 84;
  const int16_t items[] = {66, 71, 238, 240, 241, 233};
  watch(v, items, 6, 67);
  clicks({{5, "left"}, {1500, "right"}});
  LootMessageScreen(9, 12, 0, a, "Beute", "%s", "Der Bruch ist gelungen.");
  ASSERT_NE(v.first_shown_ms, 0u) << "the panel was not shown";
  EXPECT_EQ(v.list, want);
  EXPECT_EQ(v.texts, (std::vector<std::string>{"Beute", "Der Bruch ist gelungen.", GeneralTexts.get(357), date,
                                               hour, money}));
  EXPECT_FALSE(find_menu(Menus, 84)->shown);
}

// The slot dialog: in load mode OK on a slot without a game is ignored (a right click then cancels);
// in save mode a slot holding a game offers its name, which enter keeps.
TEST_F(MessageScreens, TheSlotDialogIgnoresEmptySlotsOnLoadAndOffersTheNameOnSave) {
  const new_game_hook hook;
  NewGameBegin(hook);
  NewGamePlayers(hook);
  Player[0]->SetName("Boss");
  Player[0]->colour = 0;
  NewGameFinish(hook);
  std::snprintf(SaveHeader.name, sizeof SaveHeader.name, "Erstes");
  ASSERT_TRUE(SaveGame(0));
  RemoveGame();
  LastSlot = 0;
  // The rows of slots 0 and 2, then OK.
  play("500 click left 100 65\n1500 click left 194 174\n3000 click right 160 100\n");
  uint16_t slot = 99;
  EXPECT_FALSE(SaveSlotDialog(1, slot));
  EXPECT_EQ(slot, 99);
  EXPECT_FALSE(find_menu(Menus, 15)->shown);

  std::memset(SaveHeader.name, 0, sizeof SaveHeader.name);
  LastSlot = 5;
  play("500 click left 100 45\n1500 click left 194 174\n3000 key enter\n");
  EXPECT_TRUE(SaveSlotDialog(0, slot));
  EXPECT_EQ(slot, 0);
  EXPECT_STREQ(SaveHeader.name, "Erstes");
}

// The player setup of two humans with effects and speech off: the second cannot take the first's
// figure, each choice is followed by the reaction (17 frames of 40 ms, no input polled meanwhile)
// and the figure's box; the computer slots then get the lowest figures left.
uint64_t last_poll_ms = 0, longest_gap_ms = 0;
int32_t time_polls() {
  const uint64_t t = now_ms();
  if (last_poll_ms && t - last_poll_ms > longest_gap_ms) longest_gap_ms = t - last_poll_ms;
  last_poll_ms = t;
  return POLL_HOOK_LIMIT + 1;
}

TEST_F(MessageScreens, PlayerSetupOfTwoHumans) {
  Options->effects = 0;
  Options->speech = 0;
  const new_game_hook hook;
  NewGameBegin(hook);
  GameStatus->humans = 2;
  NewGamePlayers(hook);
  play("500 text \"Erster\"\n800 key enter\n1500 click left 25 170\n4000 click right 160 100\n"
       "5000 text \"Zweiter\"\n5300 key enter\n6000 click left 25 170\n6500 click left 184 170\n"
       "9000 click right 160 100\n");
  last_poll_ms = longest_gap_ms = 0;
  set_poll_hook(time_polls);
  PlayerSetup();
  set_poll_hook(nullptr);
  // 17 frames of 40 ms and the drawing; with effects on the frames follow the sound clock, 16 x 200 ms.
  EXPECT_GE(longest_gap_ms, 17u * 40);
  EXPECT_LT(longest_gap_ms, 1500u);
  EXPECT_STREQ(Player[0]->name, "Erster");
  EXPECT_STREQ(Player[1]->name, "Zweiter");
  EXPECT_EQ(Player[0]->GetColor(), 0);
  EXPECT_EQ(Player[1]->GetColor(), 2);
  NewGameFinish(hook);
  EXPECT_EQ(Player[2]->GetColor(), 1);
  EXPECT_EQ(Player[3]->GetColor(), 3);
  RemoveGame();
}

}  // namespace

#endif
