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

// ---------------------------------------------------------------- slot files
// The valid flags of the slot list (1: the file holds a version-8 header and a clock that reads).
extern uint8_t SlotValid[kSaveSlots];

// HARDDISKPATH followed by "SAVEGAME.%3u" ("SAVEGAME.  7" for slot 7).
const char* SaveFileName(uint16_t slot);
// The whole game into the slot's file through SAVEGAME.TMP beside it, renamed over the slot's file
// only when everything was written and closed; a failure leaves the slot's previous file as it was.
bool SaveGame(uint16_t slot);
// The same with another body writer (tests).
bool SaveGameWith(uint16_t slot, const std::function<bool(std::FILE*)>& body);
// Requires no game in memory; on failure there is none afterwards either.
bool LoadGame(uint16_t slot);
// What LoadGame does between its loading bar's show and hide: the slot file read into a new game,
// the options applied and the generator's words put back last; false when it does not read.
bool LoadSlot(uint16_t slot);
void DeleteSaveGame(uint16_t slot);
// The dialog: mode 1 load, 0 save; true when a slot (and in save mode a name) was given.
bool SaveSlotDialog(int mode, uint16_t& slot);
// The entries (20 of 100 characters) and the headers, names and valid flags of the slots.
void BuildSlotList(char* const* entries);
// The save name into SaveHeader, the slot's name offered when the slot is valid.
bool AskSaveName(uint16_t slot);
// The result boxes of the title menu.
void SavedBox();
void SaveFailedBox();
void LoadFailedBox();
