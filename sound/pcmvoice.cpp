// PCM sample voices, as on a machine without a sound card: no voice ever starts.
#include "sound/pcmvoice.h"

#include "sound/digital.h"

int32_t SampleVoicePlay(const void* data, int32_t length, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t) {
  if (!sound_hw_state.digital_active || !data || (length & ~3) <= 0) return kNoVoice;
  // There is no ring to mix into.
  return kNoVoice;
}

int32_t SampleVoicePosition(int32_t) { return -1; }

int32_t SampleVoiceStop(int32_t) { return 0; }

int32_t SampleVoiceStopAll() { return 0; }
