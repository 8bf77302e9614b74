// The map screens: the quarter menu and the location selection over the map view.
#include "game/city/zemap.h"

int QuarterMenu() { return -1; }
void OpenMapScreen() {}
void OpenMapPickScreen() {}
void CloseMapScreen() {}
int SelectMapLocation(int& quarter, int&, int&, bool) {
  quarter = -1;
  return -1;
}
int SelectMapLocationSimple(int& quarter, int&, int&, bool) {
  quarter = -1;
  return -1;
}
