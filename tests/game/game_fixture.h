// A machine with the general and report texts the game frame reads, the options at their defaults,
// and no game in memory before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/economy/zelager.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesound.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"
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
  // The economy's message lines, in the conversions their callers pass.
  g[321] = "Zuschlag %s %s %s";
  g[337] = "Kein Platz %s %s";
  g[338] = "Geliefert %s %s %d";
  g[348] = "Fertig %s %s %s";
  g[460] = "Platz %s %s";
  // The events' message lines.
  char event[32];
  for (int n = 476; n <= 499; ++n) {
    const bool one = n == 477 || n == 479 || n == 481 || n == 484 || n == 485;
    std::snprintf(event, sizeof event, n == 483 ? "Ereignis%d %%s %%s" : one ? "Ereignis%d %%s" : "Ereignis%d", n);
    g[n] = event;
  }
  return g;
}

// The report lines the frame and the economy format, in the conversions their callers pass.
inline std::map<int, std::string> report_lines() {
  return {{88, "Loehne %s %s"},    {89, "Beginn %s %s"},      {90, "Abbruch %s %s"},    {91, "Fertig %s %s"},
          {92, "Kosten %s %s %s"}, {136, "Verkauf %s"},       {145, "Konto leer %s"},   {146, "Konto gedeckt %s"},
          {155, "Fuhrpark %s"},    {163, "Gewinn %s"},        {164, "Gewaschen %s"},    {174, "Kauf %s"},
          {175, "Verkauf %s"},     {176, "%u Aktien %s %u"},  {177, "%u Aktien %s %u"}, {187, "Spende %s %s"},
          {199, "Verlust %s"},       {207, "%u Orte %s"},       {213, "Steuer %s %s"},    {220, "Razzia %s"}};
}

// The stock table (text 3) and the labour market's table (text 5) empty, the two description texts
// the vehicle types (text 11) and the weapons (text 492); the economy tests give their own.
// The random events wait far beyond the days a test plays (after the date was moved), so that only
// what the test looks at shows.
inline void quiet_events() {
  if (!Events) return;
  for (Date* e : {&Events->disaster, &Events->festival, &Events->stock_swing, &Events->election,
                  &Events->last_ads_article, &Events->last_player_article})
    e->Set(1, 1, 2100);
  for (int p = 0; p < 4; ++p) {
    Events->loss[p].Set(1, 1, 2100);
    Events->raid[p].Set(1, 1, 2100);
  }
}

inline void set_economy_texts() {
  SetEconomyText(3, {});
  SetEconomyText(5, {"# name - surname - group - skill - learning"});
  SetEconomyText(6, {"D1"});
  SetEconomyText(7, {"E1"});
  std::vector<std::string> vehicles;
  for (int t = 0; t < 18; ++t)
    vehicles.push_back("Typ" + std::to_string(t) + " 0 1000 " + std::to_string(5000 + 1000 * t) + " 100 50 4 500");
  SetEconomyText(11, vehicles);
  std::vector<std::string> weapons;
  for (int w = 0; w < 11; ++w)
    weapons.push_back("Waffe" + std::to_string(w) + "\x15 Stueck - Stuecke - 1000 - 40 - 3 - 2");
  SetEconomyText(492, weapons);
  SetEconomyText(12, {"O1", "O2", "O3", "O4"});
  SetEconomyText(448, std::vector<std::string>(kStolenKinds, "Ware\x15 a b 100 2.0 0"));
  SetEconomyText(508, std::vector<std::string>(7, "Anrufer"));
  SetEconomyText(509, std::vector<std::string>(60, "Anlass"));
}

// One plain variant of every Kennung the day loop and the economy write (twelve of K43), and the
// placeholder sets. Kept out of line: inlined into every SetUp it leads GCC 12's bounds analysis of
// the tests into false warnings.
__attribute__((noinline)) inline void set_news_texts() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    char line[32];
    for (int k : {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29, 30, 31, 32,
                  33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 49, 50, 51}) {
      std::snprintf(line, sizeof line, "K%d", k);
      v.emplace_back(line);
      std::snprintf(line, sizeof line, "%%1Meldung %d", k);
      v.emplace_back(line);
    }
    for (int n = 0; n < 12; ++n) {
      v.emplace_back("K43");
      std::snprintf(line, sizeof line, "%%1Katastrophe %d", n);
      v.emplace_back(line);
    }
    return v;
  }();
  text_from_lines(ZeitungsTexte, lines);
  FillZeitungsPlatzhalter();
  IndexZeitungsTexte();
}

class GameTest : public zemo_test::MachineTest {
 protected:
  explicit GameTest(std::string prefix = "game") : MachineTest(std::move(prefix)) {}

  void SetUp() override {
    MachineTest::SetUp();
    set_text(GeneralTexts, 520, general_lines());
    set_text(ReportTexts, 230, report_lines());
    Options = new OptionsNode;
    Options->SetDefaults();
    random_state = {1, 2};
    SpecialStart = 0;
    set_economy_texts();
    set_news_texts();
  }
  void TearDown() override {
    RemoveGame();
    ClearEconomyTexts();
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
      Player[h]->SetName(std::string("H").append(std::to_string(h)).c_str());
      Player[h]->colour = h;
    }
    NewGameFinish(hook);
  }
};

}  // namespace game_test
