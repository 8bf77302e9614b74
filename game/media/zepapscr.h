// The newspaper's reading screen and the scene loop the media screens share.
#pragma once

#include <cstdint>

class aniscr;
class anires;

// One pass of a screen's scene loop: at a passed retrace the buttons are read and the scene
// edge-scrolls; at a due frame it is rebuilt, its overlays drawn and the page flipped.
struct SceneTick {
  bool retrace = false;
  bool frame = false;
  int16_t buttons = 0;
};
SceneTick SceneStep(aniscr& scene);

// The newspaper (all sections, or the advertisements alone): the key of the clicked article, or 0
// when the player closed it with the right button.
int16_t ShowNewspaper(uint8_t ads_only);

// The parts of the screen.
void OpenNewspaperScreen(uint8_t ads_only);
void CloseNewspaperScreen();
// Page index of the page list: -1 right click, -2 an article with a key was clicked (its key in
// key), else the identifier of the page button clicked.
int16_t DisplayPage(uint16_t index, int16_t& key);
// The key of the first placement of the page under the mouse, -1 for none.
int16_t FindArticleAtMouse(uint16_t index);
// One corner of the cursor box at (mx, my) lies strictly inside the rectangle.
bool CursorTouchesRect(int16_t mx, int16_t my, int16_t x, int16_t y, int16_t w, int16_t h);
// The open screen's page list and its two buttons (0 previous, 1 next).
uint16_t NewspaperPageCount();
int16_t NewspaperButton(int which);
anires& NewspaperAnires(int n);
