// The office: the animated headquarters in section that the player scrolls through, its hotspots
// leading to the departments, the clock that ends the turn, the organisation's sign.
#pragma once

#include <cstdint>

// A clickable thing of the office: an object of an anires entry at (x, y), or a plain area of w x h
// with its bottom line at y; its label object, hidden until the mouse points at it.
struct OfficeHotspot {
  const char* cue;        // the spoken cue and the department's hotspot name
  int16_t entry;          // anires entry of the object, 0 for an area
  int16_t x, y;
  int16_t w, h;           // areas only
  const char* label;      // the label's script
  int16_t label_entry;
};

inline constexpr int kOfficeHotspots = 17;
extern const OfficeHotspot kOfficeHotspotTable[kOfficeHotspots];
// The object that can be clicked and leads nowhere; its label is never shown.
extern const OfficeHotspot kOfficeInertObject;

// The sign's script for a player colour 0 to 3.
const char* OfficeSignScript(uint16_t colour);

// Runs the office until the game is over (1) or the player leaves with the right button (0).
int OfficeScreen();
void OfficeScreenBuild();
// The id of the chosen hotspot or area, the clock's id, or 0 for the right button.
int16_t OfficeScreenLoop();
void OfficeScreenClose();

// What the last loop chose, by its cue: "" for the right button, "clock", "inert", or the hotspot's
// cue (for tests and tools).
const char* OfficeLastChoice();

// Before a new game and after a loaded one the view starts at the top.
void OfficeResetView();
