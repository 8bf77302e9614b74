// Mixer volumes of the sound card: five sources, each 0 to 127.
#pragma once

#include <cstdint>

enum : uint8_t { MIXER_MASTER = 0, MIXER_WAVE = 1, MIXER_FM = 2, MIXER_CD = 3, MIXER_LINE = 4, MIXER_SOURCES = 5 };

// Current volume per source, 127 at start; read back by mixer_get_volumes.
extern uint8_t mixer_volume[MIXER_SOURCES];

// Stores the source's current volume and sets it on the card; sources of 5 or more are ignored.
void MixerSetVolume(int32_t source, int32_t volume);
