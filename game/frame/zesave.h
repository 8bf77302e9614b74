// The saved game as a whole: the 24-byte header and the body, the records of every game object in
// one fixed order, each module writing and reading its own guarded blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "game/frame/zeglobal.h"

// Called after each group of records with its number (1 clock ... 23 donations).
using record_group_hook = std::function<void(int group)>;

// The generator's state words as the clock of a loaded game holds them.
struct saved_seeds {
  int32_t s1 = 0;
  int32_t s2 = 0;
};

bool WriteSaveHeader(std::FILE* file, SaveHeaderRecord& header);
// False when the header is short or its version is not 8 (noted as the load failure).
bool ReadSaveHeader(std::FILE* file, SaveHeaderRecord& header);

// Copies the generator's state into the clock, then writes every record; false at the first
// failed write.
bool SaveGameBody(std::FILE* file, const record_group_hook& hook = {});
// Reads every record into new objects of the global area, which must hold no game; the options go
// to the existing Options object. On success the game is in memory and seeds hold the clock's
// words, which the caller gives back to the generator last (RestoreSeeds), after everything that
// draws while loading. On failure nothing is kept and the options stay as they were.
bool LoadGameBody(std::FILE* file, saved_seeds& seeds, const record_group_hook& hook = {});
void RestoreSeeds(const saved_seeds& seeds);
