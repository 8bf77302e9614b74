// Sound configuration: rqsound.cfg into sound_config and the device flags; driver start-up and
// shutdown.
#include "sound/sndcfg.h"

#include <cstring>
#include <type_traits>

#include "engine/core/qzdpmi.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/awebank.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/fmsynth.h"
#include "sound/instlist.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/sequencr.h"
#include "sound/sndmem.h"

// Settings are first gathered as text and then converted in a fixed order, so the order of
// different keys in the file does not matter. SoundConfigRead opens the file, SoundConfigParse
// fills the two globals here, and midi_device and wave_device turn the device names into flags.
// SoundInit then starts the synthesiser and the digital side by those flags, and start-up clears
// the flags of some devices that do not answer. Shutdown branches on the same flags, so they must
// stay unchanged while the drivers run.
sound_config_t sound_config;
sound_devices_t sound_devices;

namespace {

constexpr int kLineSize = 79;   // 78 characters and the terminator
constexpr int kValueSize = 80;

enum Key : int {
  K_WAVE, K_MIDI, K_BLASTER, K_ULTRADIR, K_ULTRASND, K_MPUIO, K_MPUIRQ, K_MPUSYNTH, K_WSSIO, K_IRQ, K_DMA,
  K_DMA1, K_MPUINIO, K_MPUINIRQ, K_AWE, K_SBEMUL, K_OLDIRQS, K_TUNE, K_FMSPEED, K_RAM, K_ULTRAMID, K_16BIT,
  K_NOAUTO, K_BITMODE, K_EXTRAWAIT, K_NOVDS, K_COUNT
};

struct KeyName {
  const char* name;
  Key key;
};
// "wss_io" and "io" share one value.
constexpr KeyName kKeys[] = {
    {"wave", K_WAVE},         {"midi", K_MIDI},         {"blaster", K_BLASTER},   {"ultradir", K_ULTRADIR},
    {"ultrasnd", K_ULTRASND}, {"mpuio", K_MPUIO},       {"mpuirq", K_MPUIRQ},     {"mpusynth", K_MPUSYNTH},
    {"wss_io", K_WSSIO},      {"io", K_WSSIO},          {"irq", K_IRQ},           {"dma", K_DMA},
    {"dma1", K_DMA1},         {"mpuinio", K_MPUINIO},   {"mpuinirq", K_MPUINIRQ}, {"awe", K_AWE},
    {"sbemul", K_SBEMUL},     {"oldirqs", K_OLDIRQS},   {"tune", K_TUNE},         {"fmspeed", K_FMSPEED},
    {"ram", K_RAM},           {"ultramid", K_ULTRAMID}, {"16bit", K_16BIT},       {"noauto", K_NOAUTO},
    {"bitmode", K_BITMODE},   {"extrawaitstates", K_EXTRAWAIT}, {"novds", K_NOVDS},
};

// given records that a key appeared at all, which is enough for switches such as "novds"; text
// stays empty for a key without a value, and convert then keeps the default.
struct Values {
  bool given[K_COUNT] = {};
  char text[K_COUNT][kValueSize] = {};
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Digits from s in base 10 or 16 into a field of type T (its own width); blanks skipped first
// unless told otherwise.
template <class T>
T number(const char* s, int base, bool skip_blanks = true) {
  if (skip_blanks)
    while (*s == ' ' || *s == '\t') ++s;
  // Digits past the type's range wrap around, as the configuration's number reader always did.
  using U = std::make_unsigned_t<T>;
  // Unsigned arithmetic gives the wrap a defined result: "300" into a uint8_t goes 3, 30, 300 -
  // 256 = 44.
  U v = 0;
  for (;; ++s) {
    int d = -1;
    // Upper-case hex digits are not taken, which suffices because take_line has lower-cased the
    // values.
    if (cfg_is_digit(*s)) d = *s - '0';
    else if (base == 16 && *s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
    if (d < 0) break;
    v = U(v * U(base) + U(d));
  }
  // Text that does not start with a digit gives 0.
  return T(v);
}

// Converts into field when the key's value is not empty.
template <class T>
void convert(const Values& v, Key k, int base, T& field) {
  // A missing or empty value leaves the field as it was, so a caller sets the default first.
  if (v.text[k][0]) field = number<T>(v.text[k], base);
}

// At most size - 1 characters of in, terminated.
void copy_text(char* out, size_t size, const char* in) {
  const size_t n = strnlen(in, size - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// The blaster string's letters, scanned left to right.
void blaster_scan(const char* s) {
  sound_config_t& c = sound_config;
  // An E port wins over the A port for awe_port whichever of the two comes first.
  bool e_seen = false, h_given = false;
  while (*s) {
    const char letter = char(lower(*s) - 'a' + 'A');
    // The scan goes on right behind the letter; the digits just read fall through to the default
    // case.
    ++s;
    switch (letter) {
      case 'A':
        c.sb_port = number<uint16_t>(s, 16, false);
        if (!e_seen) c.awe_port = c.sb_port;
        break;
      case 'E':
        c.awe_port = number<uint16_t>(s, 16, false);
        e_seen = true;
        break;
      case 'D': c.sb_dma = number<uint8_t>(s, 10, false); break;
      case 'I': c.sb_irq = number<uint8_t>(s, 10, false); break;
      case 'T': c.sb_type = number<uint8_t>(s, 10, false); break;
      case 'P': c.mpu_port = number<uint16_t>(s, 16, false); break;
      case 'H':
        c.sb_dma16 = number<uint8_t>(s, 16, false);
        // H0 counts as not given.
        if (c.sb_dma16) h_given = true;
        break;
      default: break;
    }
  }
  // Without a high channel, 16-bit output shares the 8-bit one. This runs for an empty string too,
  // so with the defaults sb_dma16 becomes 1, not 0.
  if (!h_given) c.sb_dma16 = c.sb_dma;
}

// Needs sb_port and sb_type in their final state. The whole value must match a name; an empty one
// is unknown, so a setup without music has to say "none".
bool midi_device(const char* name) {
  sound_config_t& c = sound_config;
  sound_devices_t& d = sound_devices;
  if (!std::strcmp(name, "blaster")) {
    d.midi_fm = 1;
    // With sb_port 0x220, types below 4 get 0x228, and from type 4 on the port is 0x220 itself
    // with the OPL3 flag set.
    c.opl_port = uint16_t(c.sb_port + 8);
    if (c.sb_type >= 4) {
      d.midi_opl3 = 1;
      c.opl_port = c.sb_port;
    }
  } else if (!std::strcmp(name, "pas16") || !std::strcmp(name, "wss") || !std::strcmp(name, "isp16")) {
    d.midi_fm = d.midi_opl3 = 1;
    c.opl_port = 0x388;
  } else if (!std::strcmp(name, "ess")) {
    d.midi_fm = d.midi_opl3 = 1;
    c.opl_port = c.sb_port;
  } else if (!std::strcmp(name, "mpu401") || !std::strcmp(name, "soundman") || !std::strcmp(name, "soundscape") ||
             !std::strcmp(name, "rap10")) {
    d.midi_mpu = 1;
  } else if (!std::strcmp(name, "audiotrix")) {
    d.midi_mpu = d.card_audiotrix = d.midi_volume_on_cc7 = 1;
  } else if (!std::strcmp(name, "gravis")) {
    d.use_gravis = 1;
  } else if (!std::strcmp(name, "monterey")) {
    d.use_monterey = d.midi_volume_on_cc7 = 1;
  } else if (!std::strcmp(name, "none")) {
    d.midi_none = 1;
  } else {
    return false;
  }
  return true;
}

// Runs after the DMA keys are converted, because it may replace sb_dma. The mask bits are those
// listed at mixer_source_mask: 0x06, for example, is wave and FM/MIDI.
bool wave_device(const char* name, bool noauto) {
  sound_config_t& c = sound_config;
  sound_devices_t& d = sound_devices;
  const uint16_t autoinit = noauto ? 0 : 1;
  const uint8_t sixteen = c.want_16bit ? 1 : 0;
  if (!std::strcmp(name, "blaster")) {
    d.wave_dma = 1;
    if (c.sb_type == 2 || c.sb_type == 4 || c.sb_type == 5) c.out_stereo = 1;
    else if (c.sb_type >= 6) c.out_stereo = 2;
    if (c.want_16bit && c.sb_type >= 6) {
      c.out_16bit = 1;
      // From here on sb_dma is the channel actually used: with D1, H5, T6 and 16-bit wanted it
      // becomes 5. The copy must come before sb_dma16 is cleared below.
      c.sb_dma = c.sb_dma16;
    }
    if (c.sb_type >= 2) c.dma_auto_init = autoinit;
    c.sb_dma16 = 0;
    c.mixer_source_mask = (c.sb_type == 0 || c.sb_type == 1 || c.sb_type == 3) ? 0 : 0x1F;
  } else if (!std::strcmp(name, "isp16") && c.sb_emulation) {
    // Reached when sbemul is not 0; otherwise the same name falls to the WSS branch further down.
    c.sb_variant = 2;
    d.wave_dma = 1;
    c.out_stereo = 1;
    c.dma_auto_init = autoinit;
    c.sb_dma16 = 0;
    c.mixer_source_mask = 0;
  } else if (!std::strcmp(name, "pas16")) {
    d.wave_dma = d.wave_pas = 1;
    c.out_stereo = 1;
    c.out_16bit = sixteen;
    c.dma_auto_init = autoinit;
    c.mixer_source_mask = 0x1F;
  } else if (!std::strcmp(name, "gravis")) {
    d.use_gravis = 1;
    c.out_16bit = sixteen;
    c.mixer_source_mask = 0x06;
  } else if (!std::strcmp(name, "wss") || !std::strcmp(name, "audiotrix") || !std::strcmp(name, "isp16")) {
    d.wave_dma = d.wave_wss = 1;
    c.out_stereo = 1;
    // Called while still parsing, so the port, DMA and IRQ keys must already have been applied.
    WssCardConfigure(c.wss_port, c.sb_dma, c.sb_irq);
    c.out_16bit = sixteen;
    c.dma_auto_init = autoinit;
    c.mixer_source_mask = !std::strcmp(name, "audiotrix") ? 0x1E : 0x12;
  } else if (!std::strcmp(name, "soundman")) {
    d.wave_dma = d.wave_soundman = 1;
    c.out_stereo = 1;
    c.sb_variant = 1;
    if (c.want_16bit) {
      c.out_16bit = 1;
      c.sb_dma = c.sb_dma16;
    }
    c.dma_auto_init = autoinit;
    c.sb_dma16 = 0;
    c.mixer_source_mask = 0x1F;
  } else if (!std::strcmp(name, "soundscape")) {
    d.wave_dma = d.wave_wss = d.wave_soundscape = 1;
    c.out_stereo = 1;
    c.out_16bit = sixteen;
    c.dma_auto_init = autoinit;
    c.mixer_source_mask = 0x16;
  } else if (!std::strcmp(name, "rap10")) {
    d.wave_rap10 = 1;
    c.out_stereo = 1;
    c.out_16bit = sixteen;
    c.mixer_source_mask = 0x16;
  } else if (!std::strcmp(name, "monterey")) {
    d.use_monterey = 1;
    c.out_stereo = 1;
    c.out_16bit = sixteen;
    c.mixer_source_mask = 0x06;
  } else if (!std::strcmp(name, "ess")) {
    d.wave_dma = 1;
    c.out_stereo = 1;
    c.dma_auto_init = autoinit;
    if (c.want_16bit) {
      c.out_16bit = 1;
      d.wave_ess16 = 1;
      // 16-bit output needs auto-initialising transfers on this card, so this overrides "noauto".
      c.dma_auto_init = 1;
    }
    c.sb_dma16 = 0;
    c.mixer_source_mask = 0x1F;
  } else if (!std::strcmp(name, "none")) {
    d.wave_none = 1;
  } else {
    return false;
  }
  return true;
}

// One line into the key table: the key without blanks, the value as it stands, both lower-cased.
void take_line(const char* line, Values& v) {
  // The line holds at most 78 characters, so key cannot overflow; both buffers start zeroed and
  // therefore stay terminated.
  char key[kLineSize] = {}, value[kValueSize] = {};
  size_t k = 0, n = 0;
  const char* p = line;
  for (; *p && *p != '='; ++p)
    if (!cfg_is_space(*p)) key[k++] = lower(*p);
  if (*p == '=')
    for (++p; *p; ++p)
      if (*p != '\r' && *p != '\n' && n + 1 < sizeof value) value[n++] = lower(*p);
  for (const KeyName& kn : kKeys)
    if (!std::strcmp(key, kn.name)) {
      v.given[kn.key] = true;
      // A repeated key replaces the earlier value, even with an empty one. Unknown keys are
      // ignored.
      std::memcpy(v.text[kn.key], value, sizeof value);
      return;
    }
}

}  // namespace

int32_t cfg_is_digit(int32_t c) { return c >= '0' && c <= '9' ? 1 : 0; }
int32_t cfg_is_lower(int32_t c) {
  const int32_t l = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  return l >= 'a' && l <= 'z' ? 1 : 0;
}
int32_t cfg_is_space(int32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' ? 1 : 0; }
// Takes both cases, unlike number: 'b' and 'B' give 11, and anything that is no hex digit gives
// -1.
int32_t cfg_hex_value(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t SoundConfigParse(std::FILE* f) {
  sound_config_t& c = sound_config;
  Values v;
  c.want_16bit = 0;
  c.no_vds = 0;
  char line[kLineSize];
  while (std::fgets(line, sizeof line, f)) {
    const size_t len = std::strlen(line);
    // A line longer than the buffer loses its rest.
    if (len == sizeof line - 1 && line[len - 1] != '\n') {
      // Left unread, the rest would come back from fgets as a line of its own and could be taken
      // for a key.
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n') {}
    }
    // Ctrl-Z marks the end of a DOS text file; what follows it is not configuration.
    if (line[0] == 0x1A) break;
    take_line(line, v);
  }

  // These two are set outside the file and have to survive the reset to defaults below.
  const uint8_t os2 = c.os2_box, keep_treble = uint8_t(c.sb16_keep_treble);
  c = sound_config_t{};
  c.os2_box = os2;
  c.sb16_keep_treble = keep_treble;
  c.want_16bit = v.given[K_16BIT] ? 1 : 0;
  c.no_vds = v.given[K_NOVDS] ? 1 : 0;
  sound_devices = sound_devices_t{};

  if (v.text[K_RAM][0]) c.ram_segment = number<uint32_t>(v.text[K_RAM], 16, false);
  convert(v, K_FMSPEED, 10, c.fm_speed);
  if (v.text[K_TUNE][0]) {
    const char* s = v.text[K_TUNE];
    while (*s == ' ' || *s == '\t') ++s;
    // number reads digits alone, so the sign is taken off first: "-5" is read as 5 and then
    // negated.
    const bool negative = *s == '-';
    if (negative) ++s;
    const int16_t t = number<int16_t>(s, 10, false);
    c.tune = negative ? int16_t(-t) : t;
  }
  if (v.given[K_AWE]) {
    convert(v, K_AWE, 10, c.awe_count);
    // The key with 0 or no value leaves awe_count at 0, which SynthInit takes as an order not to
    // look for an AWE.
    c.awe_set = 1;
  }
  convert(v, K_SBEMUL, 10, c.sb_emulation);
  convert(v, K_MPUSYNTH, 10, c.mpu_synth);
  convert(v, K_OLDIRQS, 10, c.old_irqs);
  // The string comes first and the single keys after it, so they win: I7 in the string with
  // "irq=5" gives 5.
  blaster_scan(v.text[K_BLASTER]);
  convert(v, K_MPUIO, 16, c.mpu_port);
  // MIDI input follows the output port unless it has a key of its own.
  c.mpu_in_port = c.mpu_port;
  convert(v, K_MPUINIO, 16, c.mpu_in_port);
  c.mpu_in_irq = 2;
  convert(v, K_MPUINIRQ, 10, c.mpu_in_irq);
  convert(v, K_WSSIO, 16, c.wss_port);
  convert(v, K_IRQ, 10, c.sb_irq);
  convert(v, K_DMA, 10, c.sb_dma);
  convert(v, K_DMA1, 10, c.sb_dma16);
  c.bit_mode = 16;
  convert(v, K_BITMODE, 10, c.bit_mode);
  c.extra_wait_states = 0;
  convert(v, K_EXTRAWAIT, 10, c.extra_wait_states);
  copy_text(c.ultra_dir, sizeof c.ultra_dir, v.text[K_ULTRADIR]);
  copy_text(c.ultra_snd, sizeof c.ultra_snd, v.text[K_ULTRASND]);
  copy_text(c.ultra_mid, sizeof c.ultra_mid, v.text[K_ULTRAMID]);

  // MIDI comes first, and an unknown name there leaves the wave device unset. Values already
  // converted stay in sound_config on failure.
  if (!midi_device(v.text[K_MIDI])) return 0;
  return wave_device(v.text[K_WAVE], v.given[K_NOAUTO]) ? 1 : 0;
}

int32_t SoundConfigRead(const char* file_name, const char* path) {
  const uint16_t dos = get_dos_version();
  const uint8_t major = uint8_t(dos);
  // OS/2 reports its DOS boxes with major versions such as 10 and 20: 20 sets the flag, 6 does
  // not. It must be set before parsing, which carries it over.
  sound_config.os2_box = major != 0 && major % 10 == 0 ? 1 : 0;
  sound_config.ultra_dir[0] = sound_config.ultra_snd[0] = sound_config.ultra_mid[0] = '\0';
  std::FILE* f = file_name ? pc::dos::fopen(file_name, "r") : nullptr;
  if (!f) return 0;
  const int32_t known = SoundConfigParse(f);
  std::fclose(f);
  if (!known) return 0;

  char directory[kPathBytes] = {};
  if (path) {
    copy_text(directory, sizeof directory, path);
    char* slash = std::strrchr(directory, '\\');
    // "C:\GAME\RUN.EXE" becomes "C:\GAME\"; a path without a backslash gives an empty directory.
    if (slash) slash[1] = '\0';
    else directory[0] = '\0';
  }
  return SoundInit(directory);
}

void PasDriverReset() {
  std::FILE* f = pc::dos::fopen("MVPROAS", "w");
  if (!f) return;
  std::fputs("RESET\n", f);
  std::fclose(f);
}

int32_t SynthInit(const char*) {
  sound_config_t& c = sound_config;
  sound_devices_t& d = sound_devices;
  d.midi_external = 0;
  int32_t result = 1;
  // An AWE is looked for from type 6 on, whichever MIDI device was named, unless the configuration
  // rules it out.
  if (c.sb_type >= 6 && !(c.awe_set && c.awe_count == 0)) {
    if (AweSetBase(c.awe_port) == 0 && AweDetect() == 0) {
      AweChannelsInit();
      AweNrpnInit();
      AweBankListReset();
      // The AWE takes over from the FM chip; with the flags cleared, the FM start below is
      // skipped.
      d.midi_fm = d.midi_opl3 = 0;
      c.awe_count = 1;
    }
  }
  // The interface gets a second try, made only when the first fails. A failure is noted in result,
  // but the remaining devices are still started.
  if (d.midi_mpu && !MpuUartInit() && !MpuUartInit()) {
    d.midi_mpu = 0;
    result = 0;
  }
  if (d.use_gravis) result = GusStart();
  if (d.midi_fm) {
    FmTimingSet();
    if (fm_detect() == 0) {
      if (d.midi_opl3) {
        FmVoiceRegWrite(0x01, 0x00, 0);
        // The OPL3 registers set here in the second bank are cleared again by
        // SoundHardwareShutdown.
        FmVoiceRegWrite(0x05, 0x01, 1);
        FmVoiceRegWrite(0x04, 0x00, 1);
      } else {
        FmVoiceRegWrite(0x01, 0x20, 0);
      }
      FmVoiceRegWrite(0xBD, 0xC0, 0);
      FmVoiceRegWrite(0x08, 0x40, 0);
      FmVoicesReset();
    } else {
      // Clearing the flags keeps later code that checks them, such as the shutdown, away from a
      // chip that did not answer.
      d.midi_fm = d.midi_opl3 = 0;
      result = 0;
    }
  }
  if (d.use_monterey && !MontereyInit()) {
    d.use_monterey = 0;
    result = 0;
  }
  if (c.awe_count || d.midi_mpu || d.use_gravis || d.use_monterey) d.midi_external = 1;
  return result;
}

int32_t SoundInit(const char* directory) {
  sound_devices_t& d = sound_devices;
  indos_flag_lock();
  if (d.wave_pas) PasDriverReset();
  // A failed synthesiser ends the start-up before the digital side is touched, and sound_ready
  // stays 0.
  if (!d.midi_none && !SynthInit(directory)) return 0;
  if (d.wave_none) {
    sound_ranges_lock();
  } else if (d.wave_dma || d.midi_fm || d.use_gravis || d.wave_rap10 || d.use_monterey) {
    if (!DigitalStart()) return 0;
  }
  d.sound_ready = 1;
  SoundStackLock();
  return 1;
}

void SoundShutdown(const char* path) {
  // The notes are turned off first so that the wait in SoundHardwareShutdown can let them fade
  // before the hardware is reset.
  MidiAllNotesOff();
  SampleVoiceStopAll();
  timer_remove();
  SoundHardwareShutdown(path);
  DigitalStop();
}

void SoundHardwareShutdown(const char*) {
  sound_devices_t& d = sound_devices;
  // Cleared before the early return, so it also holds when no MIDI device is in use.
  d.sound_ready = 0;
  if (d.midi_none) return;
  // About a second for the notes to die away; the tick count wraps at midnight.
  const uint32_t start = pc::peek32(pc::kBiosTickCount);
  while (ticks_elapsed(int32_t(start)) < 18) pc::poll();
  if (sound_config.awe_count) {
    // The guard lives to the end of this block, so the wait above still runs with interrupts as
    // they were.
    pc::InterruptsOff off;
    AweShutdown();
  }
  if (d.midi_opl3) {
    // Reverse of the order at start-up, where 0x05 is written before 0x04.
    FmVoiceRegWrite(0x04, 0, 1);
    FmVoiceRegWrite(0x05, 0, 1);
  }
  if (d.midi_mpu) MpuUartReset(0xFF);
  if (d.use_gravis) GusShutdown();
  if (d.use_monterey) MontereyShutdown();
}

void DigitalShutdown() {
  InstrumentListRead(nullptr, nullptr);
  FmBanksFree();
  SoundStackUnlock();
  // The transfer has to stop before the buffer is released, or the card would go on reading memory
  // that may have a new owner.
  if (sound_hw_state.digital_active) sb_digital_stop();
  DmaBufferRelease();
}
