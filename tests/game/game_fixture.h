// A machine with the general and report texts the game frame reads, the options at their defaults,
// and no game in memory before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesound.h"
#include "engine/ui/qzmouse.h"
#include "tests/support/zemo_test.h"

namespace game_test {

using zemo_test::Bytes;

// A text of the given numbered lines; the others are "L<n>".
inline void set_text(text& t, int count, const std::map<int, std::string>& lines) {
  std::vector<std::string> v;
  for (int n = 1; n <= count; ++n) {
    auto it = lines.find(n);
    v.push_back(it != lines.end() ? it->second : std::string("L").append(std::to_string(n)));
  }
  text_from_lines(t, v);
}

inline std::map<int, std::string> general_lines() {
  std::map<int, std::string> g = {{1, "Mrd."},       {2, "Mio."},     {3, "Tsd."},      {31, "t"},
                                  {32, "kg"},        {33, "km/h"},    {63, "heute"},    {64, "ein Tag"},
                                  {65, "%u Tage"},   {68, "DM"},      {102, "sofort"},  {103, "morgen"},
                                  {104, "in %u Tagen"}, {105, "in %u Wochen"}, {111, "qm"}, {134, "Monat"},
                                  {135, "Monate"},   {174, "Woche"},  {175, "Wochen"},  {180, "Tag"},
                                  {181, "Tage"},     {257, "Uhr"}};
  const char* days[7] = {"Donnerstag", "Freitag", "Samstag", "Sonntag", "Montag", "Dienstag", "Mittwoch"};
  for (int i = 0; i < 7; ++i) g[13 + i] = days[i];
  for (int m = 1; m <= 12; ++m) g[141 + m] = "Monat" + std::to_string(m);
  for (int n = 500; n <= 512; ++n) g[n] = "Boss" + std::to_string(n);
  return g;
}

class GameTest : public zemo_test::MachineTest {
 protected:
  explicit GameTest(std::string prefix = "game") : MachineTest(std::move(prefix)) {}

  void SetUp() override {
    MachineTest::SetUp();
    set_text(GeneralTexts, 520, general_lines());
    set_text(ReportTexts, 170, {{163, "Gewinn %s"}, {164, "Gewaschen %s"}});
    Options = new OptionsNode;
    Options->SetDefaults();
    random_state = {1, 2};
    SpecialStart = 0;
  }
  void TearDown() override {
    RemoveGame();
    for (PlayerNode*& p : Player) {
      delete p;
      p = nullptr;
    }
    delete GameStatus;
    GameStatus = nullptr;
    delete Options;
    Options = nullptr;
    set_poll_hook(nullptr);
    music_reset_state();
    SoundOps = sound_ops{};
    MachineTest::TearDown();
  }

  // A clock at 1.1.1935, 9:00, with n human players.
  void make_clock(uint16_t humans = 1) {
    GameStatus = new GameStatusNode;
    GameStatus->Reset();
    GameStatus->humans = humans;
  }

  // A whole new game of n humans named H0.. in mode m.
  void new_game(uint16_t humans = 1, uint16_t mode = 0) {
    const new_game_hook hook;
    NewGameBegin(hook);
    GameStatus->humans = humans;
    GameStatus->mode = mode;
    NewGamePlayers(hook);
    for (uint16_t h = 0; h < humans; ++h) {
      Player[h]->SetName(("H" + std::to_string(h)).c_str());
      Player[h]->colour = h;
    }
    NewGameFinish(hook);
  }
};

}  // namespace game_test
