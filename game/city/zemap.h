// The map module: the map object of the game, its saved-game record and the map animation level.
#pragma once

#include <cstdint>
#include <cstdio>

// The eight animation limits last handed to the map (p, q, p, q, r, s, r, s).
extern int16_t MapAnimationLimits[8];

void InitMap();
void FreeMap();
bool LoadMap(std::FILE* file);
bool SaveMap(std::FILE* file);
// The limits of the options' map animation level; fatal without a map or for a level above 3.
void SetMapAnimationLevel();
void zemap_InitGlobalData();
void zemap_ExitGlobalData();
// The intro film (FLC 20 of the third animation library) with the stream "CS3GLUE3", 38 frames a
// second by the sound clock, until film and sound have ended or any input arrives.
void PlayIntroFilm();

// The map screens. A screen lies between OpenMapScreen (all five buttons) or OpenMapPickScreen (leave
// and back only) and CloseMapScreen; the caller loops over a selection until the quarter comes back -1.
// QuarterMenu: quarter 0..8, or -1 for the right button.
int QuarterMenu();
void OpenMapScreen();
void OpenMapPickScreen();
void CloseMapScreen();
// A location id > 0, or -1 (left the map, or the quarter menu refused). Quarter, mode (3 status marks,
// 5 block owners) and block array persist between calls; a set rebuild flag builds the view again.
int SelectMapLocation(int& quarter, int& mode, int& block_array, bool rebuild);
// The same loop without mode changes: the mode buttons only rebuild the view.
int SelectMapLocationSimple(int& quarter, int& mode, int& block_array, bool rebuild);
