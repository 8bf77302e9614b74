// Mixer volumes: the Sound Blaster family's mixer chip; the other cards' mixers belong to their own
// drivers.
#include "sound/mixer.h"

#include "platform/pc.h"
#include "sound/gus.h"
#include "sound/monterey.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"

uint8_t mixer_volume[MIXER_SOURCES] = {127, 127, 127, 127, 127};

namespace {
constexpr uint8_t kSb16Index[MIXER_SOURCES] = {0x22, 0x04, 0x26, 0x28, 0x2E};
constexpr uint8_t kSbIndex[MIXER_SOURCES] = {0x02, 0x0A, 0x06, 0x08, 0x00};
}  // namespace

void MixerSetVolume(int32_t source, int32_t volume) {
  if (source < 0 || source >= MIXER_SOURCES) return;
  mixer_volume[source] = uint8_t(volume);
  const sound_devices_t& d = sound_devices;
  if (d.use_monterey && !d.wave_rap10 && !d.card_audiotrix) {
    MontereyMixerSet(source, volume);
    return;
  }
  if (d.use_gravis && !d.wave_rap10 && !d.card_audiotrix && !d.wave_wss) {
    if (source == MIXER_FM) GusSynthVolumeSet(volume);
    return;
  }
  if (d.wave_rap10 || d.card_audiotrix || d.use_monterey || d.wave_wss || d.use_gravis || d.wave_soundman ||
      d.wave_pas)
    return;
  if (!sound_devices.sound_ready && !sound_devices.wave_dma) return;
  const uint8_t v2 = uint8_t(2 * volume);
  const uint8_t type = sound_config.sb_type;
  if (type == 2 || type >= 4) {
    const uint8_t nibble = uint8_t(v2 >> 4);
    mixer_write(kSb16Index[source], uint8_t(nibble << 4 | nibble));
  } else {
    if (source == MIXER_LINE) return;
    mixer_write(kSbIndex[source], uint8_t(source == MIXER_WAVE ? v2 >> 5 : v2 >> 4));
  }
}
