// New game without its screens: the steps the title screen runs around the start options and the
// player setup. Log lines and loading-bar steps go to the caller's hook.
#pragma once

#include <cstdint>
#include <functional>

struct new_game_hook {
  // A log label with its "%lu" for the free heap ("GAMESTATUS %lu").
  std::function<void(const char* label)> log;
  // A step of the loading bar.
  std::function<void(int16_t delta)> advance;
};
// The default hook: debug_log of each label with the free heap, no bar.
new_game_hook default_new_game_hook();

// Fatal when a game is in memory; creates the clock and resets it.
void NewGameBegin(const new_game_hook& hook);
// The four player records with their default names (general text r mod 10 + p + 500).
void NewGamePlayers(const new_game_hook& hook);
// The computer slots' figures, every other game object, the start values and the first asset
// snapshots; the game is then in memory.
void NewGameFinish(const new_game_hook& hook);
// The start values of every human player.
void GameStartAll();

// ---------------------------------------------------------------- the screens
// The title menu: the program's loop until the player quits.
void TitleMenu();
void UpdateTitleItems();
void DrawTitleScreen();
// The replace question: true for yes.
bool AskRemoveGame();
// A new game with its screens and the loading bar.
void NewGame();
// Start mode, number of human players and the special start.
void StartOptions();
// Names and figures of the human players, the remaining figures to the computer slots.
void PlayerSetup();
// True when a corner of the cursor's rectangle lies strictly inside the rectangle.
bool MouseOverlaps(int16_t x, int16_t y, int16_t width, int16_t height);
// The same for a cursor rectangle at (cx, cy) of cw x ch.
bool RectCornerInside(int16_t cx, int16_t cy, int16_t cw, int16_t ch, int16_t x, int16_t y, int16_t width,
                      int16_t height);
