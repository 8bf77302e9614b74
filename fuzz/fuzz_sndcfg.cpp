// libFuzzer target over the sound configuration reader: any text parses without fault, and the
// device flags it sets are those of known devices.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "sound/sndcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = fuzz::stream_of(data, size);
  const int32_t known = SoundConfigParse(f);
  std::fclose(f);
  const sound_devices_t& d = sound_devices;
  if (known) {
    fuzz::check(d.midi_fm || d.midi_mpu || d.use_gravis || d.use_monterey || d.midi_none);
    fuzz::check(d.wave_dma || d.use_gravis || d.wave_rap10 || d.use_monterey || d.wave_none);
  }
  fuzz::check(sound_config.ultra_mid[18] == 0 && sound_config.ultra_dir[79] == 0 && sound_config.ultra_snd[79] == 0);
  return 0;
}
