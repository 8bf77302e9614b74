// Sound configuration and driver start-up, as on a machine without a sound card.
#include "sound/sndcfg.h"

#include "engine/core/qztimer.h"
#include "sound/digital.h"
#include "sound/instlist.h"
#include "sound/pcmvoice.h"
#include "sound/sequencr.h"

sound_config_t sound_config;
sound_devices_t sound_devices;

int32_t SoundConfigRead(const char*, const char*) {
  // No card answers, so the driver set never becomes ready whatever the file names.
  return 0;
}

int32_t SoundInit(const char*) { return 0; }

void SoundShutdown(const char* path) {
  MidiAllNotesOff();
  SampleVoiceStopAll();
  timer_remove();
  SoundHardwareShutdown(path);
  DigitalStop();
}

void SoundHardwareShutdown(const char*) { sound_devices.sound_ready = 0; }

void DigitalShutdown() {
  // Releases the instrument list; no FM bank, stack lock or DMA ring was ever taken.
  InstrumentListRead(nullptr, nullptr);
  digital_running = 0;
}
