// Mixer volumes: each card's own mixer, the first matching card in a fixed order; the Sound Blaster
// family's mixer chip for every other configuration.
#include "sound/mixer.h"

#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/gus.h"
#include "sound/monterey.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"
#include "sound/wss.h"

uint8_t mixer_volume[MIXER_SOURCES] = {127, 127, 127, 127, 127};

namespace {
// The register tables are indexed by source in the order master, wave, FM, CD, line, so they must
// follow the enum.
constexpr uint8_t kSb16Index[MIXER_SOURCES] = {0x22, 0x04, 0x26, 0x28, 0x2E};
constexpr uint8_t kSbIndex[MIXER_SOURCES] = {0x02, 0x0A, 0x06, 0x08, 0x00};
constexpr uint8_t kSoundManIndex[MIXER_SOURCES] = {0x0B, 0x09, 0x05, 0x07, 0x03};
// The two channel codes of each source on the Pro Audio Spectrum's resident driver.
constexpr uint16_t kPasCodes[MIXER_SOURCES][2] = {{0, 0}, {6, 13}, {1, 8}, {4, 11}, {2, 9}};
constexpr uint16_t kTrixCodec[4] = {0x534, 0x608, 0xE84, 0xF44};

// Left and right sit in neighbouring registers and get the same value.
void wss_pair(uint8_t reg, uint8_t value) {
  WssRegWrite(reg, value);
  WssRegWrite(uint8_t(reg + 1), value);
}

void soundman_write(uint8_t index, uint8_t value) {
  pc::outp(uint16_t(sound_config.sb_port + 4), index);
  pc::outp(uint16_t(sound_config.sb_port + 5), value);
}

void pas_call(uint16_t si, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::RealModeRegs r;
  r.esi = si;
  r.ebx = bx;
  r.ecx = cx;
  r.edx = dx;
  pc::dpmi::simulate_real_int(0x66, r);
}
}  // namespace

// Changes only the bits under mask in one codec register. The codec's base port is looked up on
// each call from the low two bits of configuration register 0x19.
void AudioTrixCodecWrite(uint8_t reg, uint8_t value, uint8_t mask) {
  pc::outp(0x390, 0x19);
  const uint16_t b = kTrixCodec[pc::inp(0x391) & 3];
  pc::outp(b, 12);
  const uint8_t mode = uint8_t(pc::inp(uint16_t(b + 1)) | 0x40);
  // The read and the write each select their register first, so the index port always names the
  // register meant for the data port.
  pc::outp(b, 12);
  pc::outp(uint16_t(b + 1), mode);
  pc::outp(b, reg);
  uint8_t v = uint8_t(pc::inp(uint16_t(b + 1)) & ~mask);
  uint32_t x = value;
  // Shifts the value up to the mask's lowest bit: value 5 under mask 0x38 becomes 0x28. A zero
  // mask would never end the loop, hence the test.
  if (mask)
    for (uint8_t m = mask; !(m & 1); m = uint8_t(m >> 1)) x <<= 1;
  v = uint8_t(v | (x & 0xFF));
  pc::outp(b, reg);
  pc::outp(uint16_t(b + 1), v);
}

// The codec takes attenuation, so 127 becomes 0. Volume 100 leaves 27, which is 13 in the six-bit
// wave field and 6 in the five-bit fields.
void AudioTrixMixerSet(int32_t source, int32_t volume) {
  const int32_t a = 127 - volume;
  uint8_t reg, mask, value;
  switch (source) {
    case MIXER_WAVE: reg = 6, mask = 0x3F, value = uint8_t(a >> 1); break;
    case MIXER_FM: reg = 18, mask = 0x1F, value = uint8_t(a >> 2); break;
    case MIXER_CD: reg = 2, mask = 0x1F, value = uint8_t(a >> 2); break;
    default: return;
  }
  AudioTrixCodecWrite(reg, value, mask);
  AudioTrixCodecWrite(uint8_t(reg + 1), value, mask);
}

// The volume is stored before a card is chosen, so it can be read back even when the card has no
// control for that source. The order of the tests matters: the first matching card takes the call.
void MixerSetVolume(int32_t source, int32_t volume) {
  if (source < 0 || source >= MIXER_SOURCES) return;
  mixer_volume[source] = uint8_t(volume);
  const sound_devices_t& d = sound_devices;
  // Five-bit attenuation: volume 127 gives 0, 100 gives 6 and 0 gives 31.
  const uint8_t line = uint8_t((255 - 2 * volume) >> 3);
  if (d.wave_rap10) {
    Rap10MixerSet(source, 2 * volume);
  } else if (d.card_audiotrix) {
    if (source == MIXER_LINE) wss_pair(2, line);
    else AudioTrixMixerSet(source, volume);
  } else if (d.use_monterey) {
    MontereyMixerSet(source, volume);
  } else if (d.wave_wss) {
    if (source == MIXER_LINE) wss_pair(2, line);
    else if (source == MIXER_WAVE) wss_pair(6, uint8_t((255 - 2 * volume) >> 2));
    else if (source == MIXER_FM && d.wave_soundscape) SoundScapeMidiVolume(volume);
  } else if (d.use_gravis) {
    if (source == MIXER_FM) GusSynthVolumeSet(volume);   // the synthesiser's level only
  } else if (d.wave_soundman) {
    const uint8_t a = uint8_t(255 - 2 * volume);
    if (source == MIXER_MASTER) {
      soundman_write(0x0B, uint8_t((a >> 2) | 0x80));
      soundman_write(0x0C, uint8_t((a >> 2) | 0x80));
    } else {
      soundman_write(kSoundManIndex[source], uint8_t((a >> 3) | 0x20));
      soundman_write(uint8_t(kSoundManIndex[source] + 1), uint8_t((a >> 3) | 0x40));
    }
  } else if (d.wave_pas) {
    // This driver's levels are capped at 100. Each source takes two calls, one for each of its
    // channel codes, while the master goes through function 1 and does not use the code table.
    const uint16_t level = uint16_t(volume < 100 ? volume : 100);
    if (source == MIXER_MASTER) {
      pas_call(1, level, 4, 0);
      pas_call(1, level, 5, 0);
    } else {
      pas_call(0, level, 0xFF, kPasCodes[source][0]);
      pas_call(0, level, 0, kPasCodes[source][1]);
    }
  } else {
    // With no sound running the volume is only remembered.
    if (!sound_devices.sound_ready && !sound_devices.wave_dma) return;
    const uint8_t v2 = uint8_t(2 * volume);
    const uint8_t type = sound_config.sb_type;
    if (type == 2 || type >= 4) {
      // Both channels share one register, a nibble each: volume 100 doubles to 200, whose high
      // nibble 12 gives 0xCC.
      const uint8_t nibble = uint8_t(v2 >> 4);
      mixer_write(kSb16Index[source], uint8_t(nibble << 4 | nibble));
    } else {
      if (source == MIXER_LINE) return;
      // Here wave has three bits and the others four, so volume 100 becomes 6 or 12. There is no
      // line control, and its table entry of 0 is never written.
      mixer_write(kSbIndex[source], uint8_t(source == MIXER_WAVE ? v2 >> 5 : v2 >> 4));
    }
  }
}
