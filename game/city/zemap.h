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
