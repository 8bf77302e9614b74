// The scene's small lists beside its objects: texts printed at fixed screen positions on still
// frames, overlay images fixed to the page, clickable areas in world or screen coordinates, and the
// floor table the office figures walk on. All four belong to the scene and go with aniscr::kill; the
// operations on them are members of aniscr (aniscr.h), defined in anitext.cpp.
#pragma once

#include <cstdint>

#include "aniscr/anitypes.h"

class font;
class image;

// One text of the scene's list. The text stays the caller's: the scene keeps the pointer, so a
// rewritten buffer shows on the next still frame. It must live as long as the scene holds the node.
struct ani_text_node {
  int16_t x = 0, y = 0;        // screen position of the field
  int16_t colour = 0;          // the low byte is the colour
  uint16_t width = 0;          // field width in pixels
  int16_t alignment = -1;      // -1 left, -2 centred, -3 right
  const char* text = nullptr;
  font* fnt = nullptr;
  ani_text_node* next = nullptr;
};

// An image drawn over every built page at a fixed page position (owned by the scene).
struct ani_overlay {
  image* img = nullptr;
  int16_t x = 0, y = 0;        // left column and bottom line, page coordinates
};
inline constexpr uint16_t ANI_OVERLAY_STEP = 10;   // initial capacity and growth

// The office's four floors: sequence 6 walks the stairs down, 7 up.
inline constexpr int ANI_DEFAULT_FLOORS = 4;
extern const ani_floor ani_default_floors[ANI_DEFAULT_FLOORS];
