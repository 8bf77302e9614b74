// Mixer volumes, as on a machine without a sound card: the volumes are kept, no card hears them.
#include "sound/mixer.h"

uint8_t mixer_volume[MIXER_SOURCES] = {127, 127, 127, 127, 127};

void MixerSetVolume(int32_t source, int32_t volume) {
  if (source < 0 || source >= MIXER_SOURCES) return;
  mixer_volume[source] = uint8_t(volume);
}
