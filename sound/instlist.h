// Per-song instrument lists (WAV samples, SoundFont and FM banks for chosen programs and drum keys)
// and the UltraSound's patches for the programs the songs use.
#pragma once

#include <cstdint>

// Reads the list; 0 when it cannot be opened, 1 when every line was handled, 2 when a sample or bank
// failed. Without a list path it only releases the current list and returns 1. The second path is a
// sound directory followed by "x.x".
int32_t InstrumentListRead(const char* list_path, const char* second_path);
// Loads the UltraSound patches of the used-instrument table (only with the UltraSound).
void GusSongPatchesLoad();
