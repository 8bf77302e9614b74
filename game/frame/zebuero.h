// The private office behind the office's "PRIVAT" door, the reports' short intro and the asset
// sheet shown over the screen that calls it.
#pragma once

#include <cstdint>

// Runs the private office until the player leaves with the right button.
void BueroScreen();
// CEL 51 of the first animation library, frames 1 up to the count less one, with animations on.
void PlayReportsIntro();
// The current player's possessions in menu 28 over picture 32 until a right click; the screen
// beneath stays as it was.
void ShowAssetSheet();
void OpenAssetSheet();
void CloseAssetSheet();

// The private office's items.
inline constexpr int16_t kBueroAssets = 59, kBueroReports = 64, kBueroNewspaper = 65, kBueroTv = 609,
                         kBueroRanking = 655, kBueroComparison = 656;
// What an item of the private office leads to while its screen is not there yet: the box of a
// department not open.
struct BueroItem {
  int16_t item;
  void (*open)();
};
extern const BueroItem kBueroItems[4];
// The TV news start by themselves: not in the special start, not seen today by the current player,
// animations on and news waiting.
bool BueroTvAutoShow(bool special, bool seen_today, bool animations, bool queued);
