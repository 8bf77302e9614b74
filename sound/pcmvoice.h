// PCM sample voices mixed into the digital output ring. A voice is addressed by a 16-bit handle,
// slot << 8 | generation; 0xFFFF stands for no voice. Voice data is signed (8-bit bytes or 16-bit
// words, stereo interleaved left, right).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kNoVoice = 0xFFFF;
inline constexpr int kVoiceSlots = 64;
// A new voice starts this many frames after the play position; stretches cover at most 4096 frames.
inline constexpr uint32_t kStartLatencyFrames = 40;
inline constexpr uint32_t kSpanFrames = 4096;

// The voice table, as parallel arrays by slot.
struct pcm_voices_t {
  const uint8_t* data[kVoiceSlots];   // null: free; kVoiceReserved while a start is in progress
  uint8_t loop[kVoiceSlots];
  int32_t length[kVoiceSlots];
  int32_t pitch[kVoiceSlots];
  int32_t channels[kVoiceSlots];
  int32_t bits[kVoiceSlots];
  uint8_t volume[kVoiceSlots];        // after the output curve
  uint8_t pan[kVoiceSlots];
  uint8_t state[kVoiceSlots];         // 0 free, 1 mixed into the ring
  uint8_t generation[kVoiceSlots];
  int32_t mixed[kVoiceSlots];         // input bytes written into the ring; negative during a delay
  int32_t ring_pos[kVoiceSlots];      // where the next stretch begins
  int32_t played[kVoiceSlots];        // input bytes the play position has passed
  uint32_t start_tick[kVoiceSlots];
  uint32_t duration[kVoiceSlots];
};
extern pcm_voices_t pcm_voices;
extern const uint8_t* const kVoiceReserved;
const void* pcm_voices_data();
uint32_t pcm_voices_size();

// Starts a voice; its handle, or 0xFFFF when digital output is not active, the length rounded down
// to 4 bytes is 0, no slot is free or the play position cannot be read. pan 0 left, 64 centre,
// 127 right.
int32_t SampleVoicePlay(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                        int32_t channels, int32_t bits, int32_t loop);
int32_t SampleVoiceStartDma(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                            int32_t channels, int32_t bits, int32_t loop);
// Input bytes already mixed (a multiple of 4), or -1 for a stale or ended voice.
int32_t SampleVoicePosition(int32_t handle);
// Stops a voice; 0xFFFF and stale handles are ignored.
int32_t SampleVoiceStop(int32_t handle);
// Stops every voice and silences the ring.
int32_t SampleVoiceStopAll();

// The inner steps, for the refill and the tests.
int32_t VoiceStart(uint32_t mixed_until, uint32_t start, int32_t delay, const uint8_t* data, int32_t length,
                   int32_t volume, int32_t pitch, int32_t pan, int32_t channels, int32_t bits, int32_t loop);
void VoiceAdvance(int slot, uint32_t refill_pos);
void VoicesAdvanceAll(uint32_t refill_pos);
int32_t RingMixSpan(uint32_t at, const uint8_t* source, int32_t bytes, uint32_t end, int32_t volume,
                    int32_t pitch, int32_t pan, int32_t channels, int32_t bits);
int32_t RingMixLoop(uint32_t at, int32_t count, const uint8_t* data, int32_t offset, int32_t length, uint32_t end,
                    int32_t volume, int32_t pitch, int32_t pan, int32_t channels, int32_t bits);
uint8_t mix_volume_curve(int32_t volume);
// The 8-bit saturation curves.
extern const uint8_t soft_clip_full[512];
extern const uint8_t soft_clip_half[256];
