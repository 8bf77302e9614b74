// PCM sample voices mixed into the digital output. A voice is addressed by a 16-bit handle,
// slot << 8 | generation; 0xFFFF stands for no voice. Voice data is signed (8-bit bytes or 16-bit
// words, stereo interleaved left, right).
#pragma once

#include <cstdint>

inline constexpr uint16_t kNoVoice = 0xFFFF;

// Starts a voice; its handle, or 0xFFFF when digital output is not active, the length rounded down
// to 4 bytes is 0 or no slot is free. pan 0 left, 64 centre, 127 right.
int32_t SampleVoicePlay(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                        int32_t channels, int32_t bits, int32_t loop);
// Input bytes already mixed (a multiple of 4), or -1 for a stale or ended voice.
int32_t SampleVoicePosition(int32_t handle);
// Stops a voice; 0xFFFF and stale handles are ignored.
int32_t SampleVoiceStop(int32_t handle);
// Stops every voice and silences the ring.
int32_t SampleVoiceStopAll();
