// The department screens on the demo data: the game's start-up on a C: drive that holds the built
// game tree (its libraries and sounds linked, its configuration copied), a new game of one human at
// a fixed seed, films and sounds off, and scripted input counted from the end of that set-up.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "aniscr/rtime.h"
#include "engine/core/qzrandom.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmouse.h"
#include "game/economy/zeeco.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesound.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"
#include "platform/input_script.h"
#include "platform/mouse.h"
#include "platform/present.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace screen_test {

namespace fs = std::filesystem;

class ScreenTest : public zemo_test::DisplayTest {
 protected:
  ScreenTest() : DisplayTest("screen") {}

  uint64_t base_ms = 0;

  void SetUp() override {
#ifndef ZEMO_GAME_DIR
    GTEST_SKIP() << "no demo game tree in this build";
#else
    DisplayTest::SetUp();
    machine_ = true;
    // Frames to look at: ZEMO_FRAMES=DIR writes each presented frame there.
    if (const char* dir = std::getenv("ZEMO_FRAMES")) pc::display::set_frames_dir(dir);
    pc::keyboard::clear();
    pc::input::play({});
    pc::mouse::reset();
    mouse_reset_state();
    try {
      start_game(ZEMO_GAME_DIR);
    } catch (const zemo_test::Exited& e) {
      FAIL() << "the start ended with " << e.status << ": " << console << error_state.deferred;
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    started_ = true;
#endif
  }

  void TearDown() override {
    if (started_) {
      pc::input::play({});
      SetScreenBoxHook(nullptr);
      enable_menu_sounds(1);
      RemoveGame();
      GlobalExit();
      ClearEconomyTexts();
      music_reset_state();
      mouse_reset_state();
      pc::mouse::reset();
      pc::keyboard::clear();
    }
    if (machine_) DisplayTest::TearDown();
  }

  // The game tree's libraries and sounds linked, its configuration copied; the start-up; films and
  // sounds off; a new game of one human at seed 1; every box answered by `answers`.
  void start_game(const fs::path& game) {
    for (const char* dir : {"RES", "SOUND", "AKT"}) fs::create_directory_symlink(game / dir, root / dir);
    // The quarter pictures are written at run time: each test its own.
    fs::create_directory(root / "MAP");
    fs::create_symlink(game / "MAPRES.QZR", root / "MAPRES.QZR");
    for (const char* f : {"ZEMO.CFG", "VEXILLIB.CFG", "RQSOUND.CFG"}) fs::copy_file(game / f, root / f);
    fs::create_directory(root / "SAVE");
    GlobalInit();
    lock_int_mem();
    Options->animations = 0;
    Options->music = 0;
    Options->effects = 0;
    Options->speech = 0;
    Options->menu_sounds = 0;
    enable_menu_sounds(0);
    random_seed(1, 1);
    const new_game_hook hook;
    NewGameBegin(hook);
    GameStatus->humans = 1;
    GameStatus->mode = 0;
    NewGamePlayers(hook);
    Player[0]->colour = 0;
    NewGameFinish(hook);
    LabourScreenReset();
    ClearScreenBoxText();
    answers.clear();
    boxes.clear();
    SetScreenBoxHook(answer);
  }

  // Plays the script and runs the screen; a fatal end fails the test with its message.
  void run_screen(const std::string& script, void (*screen)()) {
    play(script);
    try {
      screen();
    } catch (const zemo_test::Exited& e) {
      FAIL() << "the screen ended the program (" << e.status << "): " << error_state.deferred;
    }
  }

  // Script events with their times counted from now.
  void play(const std::string& script) {
    base_ms = pc::clocks_to_ms(pc::now()) + 10;
    std::vector<pc::input::Event> ev;
    std::string error;
    ASSERT_TRUE(pc::input::parse(script, ev, error)) << error;
    for (auto& e : ev) e.ms += base_ms;
    pc::input::play(ev);
  }

  // The answers the boxes get, in order (1 yes, 2 no, 0 the right button; an InfoBox takes one
  // too), and every box text shown.
  static inline std::vector<int16_t> answers;
  static inline std::vector<std::string> boxes;
  static int16_t answer(const char* text, bool) {
    boxes.push_back(text);
    if (answers.empty()) return 0;
    const int16_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  }

  // The lines of a script: a left click at each point or a right click, each step ms after the one
  // before.
  struct Script {
    uint64_t t = 300;
    std::string text;
    Script& click(int x, int y) { return add("click left " + std::to_string(x) + " " + std::to_string(y)); }
    Script& right() { return add("click right 160 100"); }
    Script& add(const std::string& line, uint64_t step = 600) {
      text += "at " + std::to_string(t) + " " + line + "\n";
      t += step;
      return *this;
    }
  };

  // The text of a box-text item of menu n of the game's list.
  static std::string item_text(int16_t n, int16_t id) {
    menu* m = find_menu(Menus, n);
    mitem* item = m ? m->find_item(id) : nullptr;
    auto* b = dynamic_cast<boxtextmitem*>(item);
    return b && b->text ? b->text : "";
  }

  static const ReportNode& report() { return *Reports[0]; }
  static uint16_t report_count(int16_t category) { return Reports[0]->Count(category); }

 private:
  bool machine_ = false, started_ = false;
};

}  // namespace screen_test
