// The UltraSound's MIDI synthesiser: notes on the loaded patches' waves, chosen by frequency, with
// the six-stage volume envelope on the chip's ramps, sustain, release, pitch wheel, vibrato from
// timer 2, tremolo as a looping ramp, and the controllers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/pc.h"
#include "sound/gus.h"

namespace {

// Indexed by 7-bit velocity and 7-bit channel volume in GusMidiVolume. Entry 0 is 0 and gives
// silence, while entry 1 already jumps to 129, so the quietest nonzero input still sits above half
// scale.
constexpr uint8_t kCurve[128] = {
    0,   129, 145, 155, 161, 166, 171, 174, 177, 180, 182, 185, 187, 188, 190, 192, 193, 195, 196, 197, 198, 199,
    201, 202, 203, 203, 204, 205, 206, 207, 208, 208, 209, 210, 211, 211, 212, 213, 213, 214, 214, 215, 215, 216,
    217, 217, 218, 218, 219, 219, 219, 220, 220, 221, 221, 222, 222, 222, 223, 223, 224, 224, 224, 225, 225, 226,
    227, 228, 229, 230, 231, 231, 232, 233, 234, 234, 235, 236, 236, 237, 238, 238, 239, 239, 240, 241, 241, 242,
    242, 243, 243, 244, 244, 244, 245, 245, 246, 246, 247, 247, 247, 248, 248, 249, 249, 249, 250, 250, 250, 251,
    251, 251, 252, 252, 252, 253, 253, 253, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255};
// Semitone ratios within one octave, in 1024ths: 1085 is 1024 times the twelfth root of two.
constexpr uint32_t kSemitone[12] = {1024, 1085, 1149, 1218, 1290, 1367, 1448, 1534, 1625, 1722, 1825, 1933};
constexpr uint8_t kVibratoCount = 187;

// Note frequencies in thousandths of a hertz, built once on first use. Note 69 gives 440000 and
// note 60 gives 261625.
const std::array<uint32_t, 128>& note_table() {
  static const std::array<uint32_t, 128> t = [] {
    std::array<uint32_t, 128> a{};
    for (int n = 0; n < 128; ++n) a[size_t(n)] = uint32_t(std::floor(440000.0 * std::pow(2.0, (n - 69) / 12.0)));
    return a;
  }();
  return t;
}

// Frequency ratio for s whole semitones up, in 1024ths; each full octave is a left shift. For s =
// 14 it takes entry 2 and doubles it: 1149 * 2 = 2298.
uint32_t ratio(uint32_t s) { return kSemitone[s % 12] << (s / 12); }

struct MidiVoice {
  const GusWave* wave = nullptr;
  // Progress through the current envelope stage in 1024ths, kept so that a volume change can
  // resume at the same point.
  int32_t env_pos = 0;
  // base_freq is the pitch without the wheel and freq the pitch with it. Both stay at or below
  // 0x7FFF because the register is written with twice the value.
  uint16_t base_freq = 0, freq = 0;
  int16_t vib_depth = 0;
  uint8_t trem_low = 0, trem_high = 0, trem_rate = 0;
  uint16_t volume = 255;
  uint8_t flags = 0;   // bit 0 active, 1 sustaining, 2 released, 3 ending
  uint8_t vctrl = 0, volctrl = 0x40;
  // Zero when unused, otherwise a stage number plus one, telling ramp_end which stage to enter
  // instead of the next one.
  uint8_t stage_jump = 0;
  uint8_t vib_step = 0, vib_sweep = 0, vib_quarter = 0, vib_steps = 1;
  uint8_t stage = 0, velocity = 127, channel = 0;
  // sustain_level is an envelope level before volume scaling; target and previous are the scaled
  // ends of the current ramp.
  uint8_t sustain_level = 0, target = 0, previous = 0;
};

// Which key owns the voice of the same index. Bit 0 of flags marks a key released while the pedal
// was down, whose note-off is still owed.
struct NoteEntry {
  uint8_t flags = 0, note = 0, channel = 0;
};

// A bend of 1024 means no bend, and a pan of 16 means the wave's own balance is used. A vibrato or
// tremolo depth of zero leaves the wave's settings in force.
struct MidiChannel {
  uint8_t flags = 0;   // bit 0 pedal down
  uint8_t volume = 100;
  uint16_t bend = 1024;
  GusPatch* patch = nullptr;
  uint8_t pan = 16;
  uint8_t vib_depth = 0, vib_rate = 0, vib_sweep = 0;
  uint8_t trem_depth = 0, trem_rate = 0;
  int32_t bend_range = 2, rpn_high = 0, rpn_low = 0, cc_volume = 100, cc_expression = 127;
};

MidiVoice mv[kGusVoices];
NoteEntry notes[kGusVoices];
// For each voice, the voices started by the same note-on, one per sounding layer, with -1 in
// unused places. Release and voice stealing use it to treat the layers as one note.
int16_t groups[kGusVoices][4];
MidiChannel channels[16];
int32_t synth_volume = 127;
int32_t vibrato_voices = 0;
uint8_t log_volume = 1;

bool active(int v) { return mv[v].flags & 1; }
bool has_vibrato(int v) { return mv[v].wave && (mv[v].wave->vibrato_depth || channels[mv[v].channel].vib_depth); }
bool has_tremolo(int v) { return mv[v].wave && (mv[v].wave->tremolo_depth || channels[mv[v].channel].trem_depth); }
// Scales an envelope level by a 0..255 volume with a floor of 5, the bottom used for the ramps
// here. Level 200 at volume 128 gives 100; level 0 gives 5.
uint8_t scaled_level(uint8_t level, uint16_t volume) { return uint8_t(std::max<uint32_t>(5, uint32_t(level) * volume / 255)); }

// Halts the ramp by setting the two stop bits only in the written value. m.volctrl keeps the
// running settings, so writing it again restarts the ramp.
void stop_ramp(int v) {
  gus_select(v);
  gus_write_twice(0x0D, uint8_t(mv[v].volctrl | 3));
}
// High byte of the current volume, on the same scale as the ramp bounds. Callers halt the ramp
// first so the level can't move between the read and its use.
uint8_t current_top(int v) {
  gus_select(v);
  return uint8_t(gus_read16(0x89) >> 8);
}
// Waits for the voice's ramp to end; a ramp that never ends is given up after the bound.
void wait_ramp(int v) {
  gus_select(v);
  for (int i = 0; i < 20000 && !(gus_read8(0x8D) & 3); ++i) {
  }
}

// Derives the step count per quarter cycle and the peak pitch offset. A nonzero channel depth
// replaces the wave's depth, rate and sweep together. It depends on m.freq, so it must run again
// after a pitch change.
void vibrato_compute(int v, bool reset) {
  MidiVoice& m = mv[v];
  const MidiChannel& c = channels[m.channel];
  const bool chan = c.vib_depth != 0;
  const uint32_t rate = chan ? c.vib_rate : m.wave->vibrato_rate;
  const uint32_t depth = chan ? c.vib_depth : m.wave->vibrato_depth;
  const uint32_t sweep = chan ? c.vib_sweep : m.wave->vibrato_sweep;
  // At the modulation wheel's rate of 200, q is 4718 and 45289 / 18872 gives 2 steps; the
  // remainder 7545 is under half the divisor, so it isn't rounded up.
  const uint32_t q = (rate * 2334 + 5000) / 100;
  uint32_t steps = 45289 / (4 * q);
  if (45289 % (4 * q) > 2 * q) ++steps;
  m.vib_steps = uint8_t(std::clamp<uint32_t>(steps, 1, 255));
  // Depth counts 21 units to a semitone, interpolated between whole semitones. Depth 31 gives s =
  // 1, k = 10 and r = 1115; at freq 1000 that is a rise of 88, halved to a peak of 44 either side.
  const uint32_t s = depth / 21, k = depth % 21;
  const uint32_t r = ratio(s) + (ratio(s + 1) - ratio(s)) * k / 21;
  m.vib_depth = int16_t(int32_t((uint64_t(r) * m.freq >> 10) - m.freq) >> 1);
  if (reset) {
    m.vib_sweep = uint8_t(sweep);
    m.vib_step = 0;
    m.vib_quarter = 0;
  }
}

// Finds the bounds and rate of the looping ramp around the scaled sustain level. Only the fields
// are set here; ramp_end writes them to the chip when the voice reaches sustain.
void tremolo_compute(int v) {
  MidiVoice& m = mv[v];
  const MidiChannel& c = channels[m.channel];
  const bool chan = c.trem_depth != 0;
  const uint32_t depth = chan ? c.trem_depth : m.wave->tremolo_depth;
  const uint32_t rate = chan ? c.trem_rate : m.wave->tremolo_rate;
  int32_t level = int32_t(m.wave->envelope_level[2]) * m.volume / 255;
  // Splits the swing around the level, an odd unit going to the top: depth 39 gives a swing of 5,
  // so 2 below and 3 above. The clamps that follow shift the centre so both bounds stay within
  // 5..251.
  const int32_t cc = int32_t(depth + 1) >> 3, h = cc >> 1, odd = cc & 1;
  if (level < h + 5) level = h + 5;
  if (h + level + odd > 251) level = 251 - h - odd;
  m.trem_low = uint8_t(level - h);
  m.trem_high = uint8_t(level + h + odd);
  uint64_t span = uint64_t((m.trem_high - m.trem_low) << 4) * (uint64_t(gus_state.active_voices) << 4);
  const uint64_t q = uint64_t(5000000 / (rate * 2334 + 5000)) * 100000;
  uint32_t range = 0;
  // Each range step slows the ramp eightfold, so span is multiplied by 8 to match. With a swing of
  // 5, 14 active voices and rate 50, span grows from 17920 to 9175040 against q = 4100000, giving
  // range 3 and increment 2, packed as 194.
  while (range <= 3 && span <= q) {
    span <<= 3;
    ++range;
  }
  range = std::min<uint32_t>(range, 3);
  const uint64_t inc = q ? std::min<uint64_t>((span + q / 2) / q, 63) : 63;
  m.trem_rate = uint8_t(inc | range << 6);
}

// Keeps the number of voices with vibrato and runs timer 2 only while it is above zero. Each voice
// must be counted once on gaining vibrato and once on losing it, or the timer stops early or runs
// on.
void vibrato_count(int delta) {
  const int before = vibrato_voices;
  vibrato_voices = std::max(0, vibrato_voices + delta);
  if (before == 0 && vibrato_voices > 0) GusTimer2Start([](int32_t) -> int32_t {
      for (int v = 0; v < gus_state.active_voices; ++v) {
        MidiVoice& m = mv[v];
        if (!active(v) || !has_vibrato(v)) continue;
        const int32_t depth = m.vib_depth;
        const int32_t b = depth * m.vib_step / std::max<int>(1, m.vib_steps);
        // The four quarters trace a triangle. With depth 44 and 2 steps the offsets run 0, 22, 44,
        // 22, 0, -22, -44, -22.
        int32_t offset = m.vib_quarter == 0 ? b : m.vib_quarter == 1 ? depth - b : m.vib_quarter == 2 ? -b : -(depth - b);
        const MidiChannel& c = channels[m.channel];
        const int32_t sweep = c.vib_depth ? c.vib_sweep : m.wave->vibrato_sweep;
        // Fades the vibrato in: m.vib_sweep counts down to zero while the offset grows. With a
        // sweep of 4 the first ticks use 0, 1/4, 2/4 and 3/4 of it, then the full depth.
        if (m.vib_sweep && sweep) {
          offset = offset * (sweep - m.vib_sweep) / sweep;
          --m.vib_sweep;
        }
        gus_select(v);
        // The frequency register's lowest bit is unused, hence the doubling.
        gus_write16(0x01, uint16_t(2 * (int32_t(m.freq) + offset)));
        if (++m.vib_step >= m.vib_steps) {
          m.vib_quarter = uint8_t((m.vib_quarter + 1) & 3);
          m.vib_step = 0;
        }
      }
      return 0;
    }, kVibratoCount);
  if (before > 0 && vibrato_voices == 0) GusTimer2Stop();
}

// Moves the boundary the voice is heading for from the loop to the edge of the wave, so the tail
// can play once looping is off. A wave played backwards heads for its start, so there the start
// address is moved.
void write_loop_end(int v, bool to_wave_end) {
  const MidiVoice& m = mv[v];
  const GusWave& w = *m.wave;
  gus_select(v);
  if (w.modes & 0x10) {
    if (to_wave_end) {
      gus_write16(0x02, w.start_high);
      gus_write16(0x03, w.start_low);
    }
  } else if (to_wave_end) {
    gus_write16(0x04, w.end_high);
    gus_write16(0x05, w.end_low);
  }
}

// Drops the voice from its present level straight to the floor at the last envelope rate. With
// stage set to 5, the ramp's end takes ramp_end to stage 6, which finishes the voice. Clearing
// 0x18 ends a tremolo loop that would otherwise never complete.
void quick_release(int v) {
  MidiVoice& m = mv[v];
  stop_ramp(v);
  m.volctrl = uint8_t((m.volctrl | 0x60) & ~0x18);
  m.stage = 5;
  const uint8_t c = current_top(v);
  // Undoes the volume scaling so that later volume changes can rescale the level: a reading of 100
  // at volume 128 becomes 199.
  if (!m.sustain_level) m.sustain_level = uint8_t(uint32_t(c) * 255 / std::max<uint16_t>(1, m.volume));
  m.previous = c;
  m.target = 5;
  gus_write8(0x06, m.wave->envelope_rate[5]);
  gus_write8(0x07, 5);
  gus_write_twice(0x0D, m.volctrl);
}

// Leaves the sustain hold by ramping to level 3, after which ramp_end carries on through the
// remaining stages. The loop bits are cleared because a tremolo ramp raises no end of its own.
void release_from_sustain(int v) {
  MidiVoice& m = mv[v];
  stop_ramp(v);
  m.stage = std::max<uint8_t>(m.stage, 3);
  m.volctrl = uint8_t((m.volctrl | 0x20) & ~0x18);
  gus_write8(0x06, m.wave->envelope_rate[3]);
  const uint8_t c = current_top(v);
  if (!m.sustain_level) m.sustain_level = uint8_t(uint32_t(c) * 255 / std::max<uint16_t>(1, m.volume));
  m.previous = c;
  m.target = scaled_level(m.wave->envelope_level[3], m.volume);
  // The start register always takes the lower bound and the end register the higher one; bit 0x40
  // alone sets the direction.
  if (m.target > c) {
    m.volctrl = uint8_t(m.volctrl & ~0x40);
    gus_write8(0x07, c);
    gus_write8(0x08, m.target);
  } else {
    m.volctrl |= 0x40;
    gus_write8(0x07, m.target);
    gus_write8(0x08, c);
  }
  gus_write_twice(0x0D, m.volctrl);
}

void note_off(int note, int channel) {
  // With the pedal down the note only gets marked and keeps sounding. Controller 64 calls back
  // here when the pedal rises.
  if (channels[channel].flags & 1) {
    for (int v = 0; v < 24 && v < kGusVoices; ++v)
      if (notes[v].note == note && notes[v].channel == channel) notes[v].flags |= 1;
    return;
  }
  int first = -1;
  // Cleared entries read as note 0 on channel 0, so note 0 is refused to keep free voices from
  // matching.
  for (int v = 0; v < 24; ++v)
    if (notes[v].note == note && notes[v].channel == channel && note != 0) {
      first = v;
      break;
    }
  if (first < 0) return;
  int16_t group[4];
  std::copy(groups[first], groups[first] + 4, group);
  for (int16_t v : group) {
    if (v < 0) continue;
    GusVoicePriorityRaise(v, 32);
    MidiVoice& m = mv[v];
    if (!active(v) || (m.flags & 4)) continue;
    notes[v] = NoteEntry{};
    m.flags = uint8_t((m.flags & ~2) | 4);
    const uint8_t modes = m.wave->modes;
    // Without mode 0x40 the voice leaves its loop, plays out the wave's tail and fades meanwhile.
    // With it, 0x80 forces the quick fade and 0x20 resumes from the sustain hold; with neither,
    // the envelope is already running through to its end by itself.
    if (!(modes & 0x40)) {
      m.vctrl = uint8_t((m.vctrl & ~0x08) | 0x20);
      write_loop_end(v, true);
      gus_select(v);
      gus_write_twice(0x00, m.vctrl);
      quick_release(v);
    } else if (modes & 0x80) {
      quick_release(v);
    } else if (modes & 0x20) {
      release_from_sustain(v);
    }
  }
}

// Moves a sounding voice to a new volume without losing its place in the envelope: it measures
// progress through the stage, finds the same point between the rescaled stage ends, ramps there,
// and lets ramp_end resume the stage.
void retarget(int v) {
  MidiVoice& m = mv[v];
  const MidiChannel& c = channels[m.channel];
  m.volume = GusMidiVolume(m.velocity, c.volume, synth_volume);
  if (has_tremolo(v)) tremolo_compute(v);
  // Drops the loop and interrupt bits, so the correction below runs as a plain one-way ramp even
  // if tremolo was looping.
  m.volctrl = uint8_t(m.volctrl & 0x47);
  stop_ramp(v);
  gus_select(v);
  const int32_t c12 = gus_read16(0x89) >> 4;
  const GusWave& w = *m.wave;
  const bool sustain_wave = w.modes & 0x20;
  const bool held = m.stage == 3 && sustain_wave && (m.flags & 2);
  // While an earlier correction is pending the level isn't on the envelope's line, so the saved
  // position is kept instead of being measured again.
  if (!m.stage_jump) {
    if (m.target == m.previous || held) {
      m.env_pos = 1024;
    } else {
      // Works with four extra bits of volume. From 50 to 100 with a reading of 75, this is 400 *
      // 1024 / 800 = 512, halfway. Equal ends were excluded above, which keeps den from being
      // zero.
      const int32_t num = (c12 - m.previous * 16) * 1024, den = (m.target - m.previous) * 16;
      int32_t p = std::abs(num / den);
      if (p == 0) p = 1024;
      m.env_pos = std::min(p, 1024);
    }
  }
  int32_t a, b;
  if (held) {
    a = b = m.sustain_level;
  } else if (m.stage == 0) {
    b = w.envelope_level[0];
    a = 0;
  } else if (m.stage == 3 && sustain_wave) {
    b = w.envelope_level[3];
    a = m.sustain_level;
  } else if (m.stage <= 5) {
    b = w.envelope_level[m.stage];
    a = w.envelope_level[m.stage - 1];
  } else {
    a = b = w.envelope_level[5];
  }
  a = std::max(5, a * m.volume / 255);
  b = std::max(5, b * m.volume / 255);
  // The same fraction of the rescaled stage: with ends 30 and 60 and a position of 512 the voice
  // should now be at 45.
  const int32_t level = std::clamp(a + ((b - a) * m.env_pos + 512) / 1024, 5, 251);
  const int32_t cur = c12 >> 4;
  bool change = false;
  // A drop is applied in any stage, a rise only up to stage 3, so a voice further into its release
  // is not made louder.
  if (level < cur) {
    m.volctrl |= 0x40;
    gus_write8(0x07, uint8_t(level));
    gus_write8(0x08, uint8_t(cur));
    change = true;
  } else if (level > cur && m.stage <= 3) {
    m.volctrl = uint8_t(m.volctrl & ~0x40);
    gus_write8(0x07, uint8_t(cur));
    gus_write8(0x08, uint8_t(level));
    change = true;
  }
  if (!change) return;
  // These are the ends of the interrupted stage, not of the correction ramp. ramp_end relies on
  // them and does not recompute them after a jump.
  m.target = uint8_t(b);
  m.previous = uint8_t(a);
  gus_write8(0x06, 0x43);
  // Makes ramp_end re-enter the current stage, which also restarts the tremolo loop if the voice
  // was holding at sustain.
  m.stage_jump = uint8_t(m.stage + 1);
  m.volctrl |= 0x20;
  gus_write_twice(0x0D, m.volctrl);
}

// Returns the last wave in the first run of neighbours whose ranges hold f, so a shared boundary
// goes to the later wave: with 100..200 and 200..300, f = 200 picks the second. Null if none holds
// it.
const GusWave* pick_wave(const GusWave* waves, int count, uint32_t f) {
  for (int i = 0; i < count; ++i) {
    const GusWave& w = waves[i];
    const bool holds = w.low_frequency <= f && f <= w.high_frequency;
    if (!holds) continue;
    if (i + 1 == count) return &w;
    const GusWave& n = waves[i + 1];
    if (!(n.low_frequency <= f && f <= n.high_frequency)) return &w;
  }
  return nullptr;
}

// Starts one voice per layer that has a usable wave. Velocity 0 acts as a note-off, a null patch
// means the channel's own, and a layer with no matching wave or no voice is skipped while the
// others still sound.
void note_on(GusPatch* patch, uint32_t priority, int note, int velocity, int channel) {
  if (velocity == 0) {
    note_off(note, channel);
    return;
  }
  if (!patch) patch = channels[channel].patch;
  if (!patch || !(patch->flags & 1)) return;
  MidiChannel& c = channels[channel];
  int16_t started[4] = {-1, -1, -1, -1};
  int n_started = 0;
  for (int l = 0; l < std::min<int>(patch->layers, kGusMaxLayers); ++l) {
    const GusWave* waves = patch->layer_wave[l];
    const int count = patch->layer_waves[l];
    if (!waves || count <= 0) continue;
    // The first wave's scale settings decide the frequency for the whole layer.
    const uint32_t f = GusNoteFrequency(note, waves[0]);
    const GusWave* w = pick_wave(waves, count, f);
    if (!w || !w->root_frequency || !w->frequency_base) continue;
    // Takes the victim's whole layer group down with it. All fades are started before the first
    // stop, because each stop waits for its ramp and the fades then overlap.
    const int v = GusVoiceAlloc(priority, [](int32_t victim) {
      int16_t group[4];
      std::copy(groups[victim], groups[victim] + 4, group);
      bool any = false;
      for (int16_t x : group)
        if (x >= 0) {
          any = true;
          GusMidiVoiceFade(x);
        }
      if (!any) GusMidiVoiceFade(victim);
      for (int16_t x : group)
        if (x >= 0 && active(x)) GusMidiVoiceStop(x);
      if (active(victim)) GusMidiVoiceStop(victim);
    });
    if (v < 0) continue;
    notes[v] = {0, uint8_t(note), uint8_t(channel)};
    MidiVoice& m = mv[v];
    m.channel = uint8_t(channel);
    m.velocity = uint8_t(std::clamp(velocity, 1, 127));
    m.volume = GusMidiVolume(m.velocity, c.volume, synth_volume);
    m.wave = w;
    // Rounded ratio of the note to the wave's root with 9 fraction bits, then adjusted by
    // frequency_base. A note an octave above the root gives a step of 1024, and a frequency_base
    // of 512 leaves it at 1024.
    const uint64_t step = (uint64_t(f) * 512 + w->root_frequency / 2) / w->root_frequency;
    m.base_freq = uint16_t(std::min<uint64_t>((step * 512 + w->frequency_base / 2) / w->frequency_base, 0x7FFF));
    m.freq = c.bend == 1024 ? m.base_freq : uint16_t(std::min<uint32_t>(uint32_t(m.base_freq) * c.bend >> 10, 0x7FFF));
    gus_select(v);
    gus_write16(0x01, uint16_t(2 * m.freq));
    gus_write8(0x0C, c.pan == 16 ? w->balance : c.pan);
    m.vctrl = 0;
    if (w->modes & 0x04) m.vctrl |= 0x08;
    if (w->modes & 0x01) m.vctrl |= 0x04;
    if (w->modes & 0x08) m.vctrl |= 0x10;
    // A backward wave starts at its end with the direction bit set; others start at the beginning.
    if (w->modes & 0x10) {
      m.vctrl |= 0x40;
      gus_write16(0x0B, w->end_low);
      gus_write16(0x0A, w->end_high);
    } else {
      gus_write16(0x0B, w->start_low);
      gus_write16(0x0A, w->start_high);
    }
    gus_write16(0x03, w->loop_start_low);
    gus_write16(0x02, w->loop_start_high);
    gus_write16(0x05, w->loop_end_low);
    gus_write16(0x04, w->loop_end_high);
    m.stage = 0;
    gus_write8(0x06, w->envelope_rate[0]);
    gus_write8(0x07, 5);
    m.target = scaled_level(w->envelope_level[0], m.volume);
    gus_write8(0x08, m.target);
    m.sustain_level = m.previous = 0;
    m.volctrl = 0x20;
    if (w->vibrato_depth || c.vib_depth) {
      vibrato_compute(v, true);
      vibrato_count(1);
      gus_select(v);
    }
    if (w->tremolo_depth || c.trem_depth) tremolo_compute(v);
    // Set before the ramp and the voice are started, since ramp_end and wave_end ignore a voice
    // that isn't active.
    m.flags = 1;
    m.stage_jump = 0;
    gus_write_twice(0x0D, m.volctrl);
    gus_write_twice(0x00, m.vctrl);
    started[n_started++] = int16_t(v);
  }
  // Every started voice gets the full list, so whichever one note_off finds first leads to all the
  // layers.
  for (int i = 0; i < n_started; ++i) std::copy(started, started + 4, groups[started[i]]);
}

// Advances the envelope each time a ramp finishes. It returns 0 for a voice that isn't playing
// here and 1 when the event was handled.
int32_t ramp_end(int32_t v) {
  if (v < 0 || v >= kGusVoices || !active(v)) return 0;
  MidiVoice& m = mv[v];
  GusCriticalEnter();
  // Clears the ramp interrupt's enable and pending bits; only the branches that need another end
  // event enable it again.
  m.volctrl = uint8_t(m.volctrl & ~0xA0);
  stop_ramp(v);
  const uint8_t c = current_top(v);
  bool jumped = false;
  if (m.stage_jump) {
    m.stage = uint8_t(m.stage_jump - 1);
    m.stage_jump = 0;
    jumped = true;
  } else {
    ++m.stage;
  }
  const GusWave& w = *m.wave;
  gus_select(v);
  if (m.stage >= 6) {
    if (!jumped) m.previous = m.target;
    // The envelope is over, so looping is turned off and the wave interrupt turned on; wave_end
    // frees the voice once the wave runs out.
    m.flags = uint8_t((m.flags & ~2) | 12);
    m.vctrl = uint8_t((m.vctrl & ~0x08) | 0x20);
    write_loop_end(v, true);
    gus_select(v);
    gus_write_twice(0x00, m.vctrl);
  } else if (m.stage == 3 && (w.modes & 0x20) && !(m.flags & 4)) {
    m.flags |= 2;
    if (!jumped) m.previous = m.target;
    // The hold begins at the level reached by stage 2. No ramp interrupt is enabled, so the voice
    // stays here until note_off or a volume change starts a new ramp.
    m.sustain_level = w.envelope_level[2];
    if (has_tremolo(v)) {
      const uint8_t now = current_top(v);
      if (now > m.trem_low) m.volctrl |= 0x40;
      else m.volctrl = uint8_t(m.volctrl & ~0x40);
      gus_write8(0x06, m.trem_rate);
      gus_write8(0x07, m.trem_low);
      gus_write8(0x08, m.trem_high);
      // Loops the ramp back and forth between the tremolo bounds on the chip itself, with no
      // interrupt per swing.
      m.volctrl |= 0x18;
    }
  } else {
    m.volctrl |= 0x20;
    gus_write8(0x06, w.envelope_rate[m.stage]);
    if (!jumped) {
      m.previous = m.target;
      m.target = scaled_level(w.envelope_level[m.stage], m.volume);
    }
    // Only the bound being approached is written, since the ramp carries on from the present
    // volume.
    if (c > m.target) {
      m.volctrl |= 0x40;
      gus_write8(0x07, m.target);
    } else {
      m.volctrl = uint8_t(m.volctrl & ~0x40);
      gus_write8(0x08, m.target);
    }
  }
  gus_select(v);
  gus_write_twice(0x0D, m.volctrl);
  GusCriticalLeave();
  return 1;
}

int32_t wave_end(int32_t v) {
  if (v < 0 || v >= kGusVoices || !active(v)) return 0;
  MidiVoice& m = mv[v];
  GusCriticalEnter();
  m.vctrl = uint8_t(m.vctrl & ~0xA0);
  gus_select(v);
  gus_write_twice(0x00, m.vctrl);
  // Frees the voice only if it was marked as ending; otherwise the event is just acknowledged and
  // the envelope goes on.
  if ((m.flags & 8) && m.stage != 0) {
    GusMidiVoiceFade(v);
    GusMidiVoiceStop(v);
  }
  GusCriticalLeave();
  return 1;
}

void controller(int ch, int number, int value) {
  MidiChannel& c = channels[ch];
  switch (number) {
    case 1: {
      // Zero turns the wheel's vibrato off and other values map to 2..31, so 64 gives 17 and 127
      // gives 31, about a semitone and a half.
      const uint8_t depth = uint8_t(value ? value * 30 / 128 + 2 : 0);
      const uint8_t old = c.vib_depth;
      c.vib_depth = depth;
      c.vib_rate = 200;
      c.vib_sweep = 0;
      for (int v = 0; v < gus_state.active_voices; ++v) {
        if (!active(v) || mv[v].channel != ch) continue;
        const bool wave = mv[v].wave->vibrato_depth != 0;
        // A voice may have vibrato from its wave, the wheel or both, so the count changes only
        // when it gains its first source or loses its last.
        const bool before = wave || old, after = wave || depth;
        if (before != after) vibrato_count(after ? 1 : -1);
        // While the wheel is up the phase runs on, avoiding a jump in pitch. Back at zero, the
        // wave's own vibrato restarts with its sweep.
        if (after) vibrato_compute(v, depth == 0);
      }
      break;
    }
    case 6:
      // Data entry counts only while registered parameter 0,0 is selected, and the range is capped
      // at 24 semitones.
      if (c.rpn_high == 0 && c.rpn_low == 0) c.bend_range = std::min(value, 24);
      break;
    case 7:
      c.cc_volume = value;
      // Volume and expression multiply: 100 with an expression of 64 gives 50.
      GusChannelVolumeSet(ch, value * c.cc_expression / 127);
      break;
    case 10:
      c.pan = uint8_t(value >> 3);
      for (int v = 0; v < gus_state.active_voices; ++v)
        if (active(v) && mv[v].channel == ch) {
          gus_select(v);
          gus_write8(0x0C, c.pan);
        }
      break;
    case 11:
      c.cc_expression = value;
      GusChannelVolumeSet(ch, c.cc_volume * value / 127);
      break;
    case 64:
      if (value >= 64) {
        c.flags |= 1;
      } else {
        // The pedal bit must be cleared before the owed note-offs run, or note_off would just mark
        // them again.
        c.flags = uint8_t(c.flags & ~1);
        for (int v = 0; v < kGusVoices; ++v)
          if ((notes[v].flags & 1) && notes[v].channel == ch && notes[v].note != 0) {
            notes[v].flags = uint8_t(notes[v].flags & ~1);
            note_off(notes[v].note, ch);
          }
      }
      break;
    case 100: c.rpn_low = value; break;
    case 101: c.rpn_high = value; break;
    case 121:
      controller(ch, 64, 0);
      controller(ch, 1, 0);
      c.bend = 1024;
      c.cc_volume = 100;
      c.cc_expression = 127;
      GusChannelVolumeSet(ch, 100);
      c.pan = 16;
      break;
    case 120:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
      // Starts every fade before waiting on any, so the channel falls silent together.
      for (int v = 0; v < gus_state.active_voices; ++v)
        if (active(v) && mv[v].channel == ch) GusMidiVoiceFade(v);
      for (int v = 0; v < gus_state.active_voices; ++v)
        if (active(v) && mv[v].channel == ch) GusMidiVoiceStop(v);
      break;
    default: break;
  }
}

// Works from base_freq, so successive wheel moves don't accumulate. The factor is stored for notes
// started later.
void channel_bend(int ch, uint32_t factor) {
  for (int v = 0; v < gus_state.active_voices; ++v) {
    MidiVoice& m = mv[v];
    if (!active(v) || m.channel != ch) continue;
    m.freq = uint16_t(std::min<uint32_t>(uint32_t(m.base_freq) * factor >> 10, 0x7FFF));
    if (has_vibrato(v)) vibrato_compute(v, true);
    gus_select(v);
    gus_write16(0x01, uint16_t(2 * m.freq));
  }
  channels[ch].bend = uint16_t(factor);
}

}  // namespace

// Both formulas peak at 255: with synth at 127 the numerator is 255 * 191 * 255, and 48705 is 191
// * 255. The curve version reaches 0 for zero velocity or channel volume; the other one doesn't.
uint16_t GusMidiVolume(int32_t velocity, int32_t channel_volume, int32_t synth) {
  if (log_volume) return uint16_t(uint32_t(kCurve[velocity & 127]) * uint32_t(synth + 64) * kCurve[channel_volume & 127] / 48705);
  return uint16_t(uint32_t(velocity + 128) * uint32_t(synth + 64) * uint32_t(channel_volume + 128) / 48705);
}

// A scale_factor of 1024 is one semitone per key. Other values stretch or shrink the distance from
// scale_frequency: with 60 and 512, note 63 gives x = 1536, landing halfway between notes 61 and
// 62.
uint32_t GusNoteFrequency(int32_t note, const GusWave& w) {
  const auto& t = note_table();
  note = std::clamp(note, 0, 127);
  if (w.scale_factor == 1024) return t[size_t(note)];
  const int32_t x = (note - int32_t(w.scale_frequency)) * int32_t(w.scale_factor);
  const int32_t n = std::max(0, int32_t(w.scale_frequency) + (x >> 10));
  if (n >= 127) return t[127];
  // The shift above rounds down, so this fraction also holds for keys below the centre: x = -512
  // means one note down plus 512/1024 back up.
  const uint32_t r = uint32_t(x & 0x3FF);
  const uint32_t a = t[size_t(n)], b = t[size_t(n) + 1];
  if (n < 95) return a + ((b - a) * r >> 10);
  return ((a >> 5) + (((b >> 5) - (a >> 5)) * r >> 10)) << 5;
}

// Turns a 14-bit wheel value and a range in semitones into a factor in 1024ths. Full up with range
// 2 gives 1148; full down takes the reciprocal of 1149, which is 912; the centre, 8192, gives
// 1024.
uint32_t GusBendFactor(int32_t low, int32_t high, int32_t range) {
  if (range == 0) return 1024;
  const int32_t x = (low + 128 * high - 8192) * range;
  const uint32_t m = uint32_t(std::abs(x));
  const uint32_t s = m >> 13;
  const uint32_t f = ratio(s) + ((ratio(s + 1) - ratio(s)) * (m % 8192) >> 13);
  return x < 0 ? 0x100000 / f : f;
}

int32_t GusMidiInit() {
  log_volume = 1;
  for (int v = 0; v < kGusVoices; ++v) {
    mv[v] = MidiVoice{};
    notes[v] = NoteEntry{};
    std::fill(groups[v], groups[v] + 4, int16_t(-1));
  }
  for (MidiChannel& c : channels) c = MidiChannel{};
  vibrato_voices = 0;
  synth_volume = 127;
  if (GusCallbackRegister(GUS_CAUSE_RAMP, ramp_end)) return GUS_SLOT_TAKEN;
  if (GusCallbackRegister(GUS_CAUSE_WAVE, wave_end)) return GUS_SLOT_TAKEN;
  return GUS_OK;
}

void GusMidiChannelDefaults(int32_t ch) {
  MidiChannel& c = channels[ch & 15];
  c.bend_range = 2;
  c.rpn_high = c.rpn_low = 0;
  c.cc_volume = 100;
  c.cc_expression = 127;
}

int32_t GusMidiVoiceActive(int32_t v) { return v >= 0 && v < kGusVoices && active(v) ? 1 : 0; }
int32_t GusMidiVibratoVoices() { return vibrato_voices; }

GusMidiChannelView GusMidiChannelGet(int32_t ch) {
  const MidiChannel& c = channels[ch & 15];
  return {c.vib_depth, c.bend, c.bend_range, c.volume, c.pan, c.patch};
}

// Starts the fastest ramp down to the floor and returns without waiting. No ramp interrupt is
// enabled, so the envelope doesn't advance. A voice already at the floor keeps its ramp halted,
// and a following stop needn't wait.
void GusMidiVoiceFade(int32_t v) {
  if (v < 0 || v >= kGusVoices || !active(v)) return;
  MidiVoice& m = mv[v];
  GusCriticalEnter();
  m.flags = uint8_t((m.flags & ~2) | 12);
  stop_ramp(v);
  if (current_top(v) > 5) {
    m.volctrl = 0x40;
    gus_write8(0x07, 5);
    gus_write8(0x06, 0x3F);
    gus_write_twice(0x0D, m.volctrl);
  }
  GusCriticalLeave();
}

// Waits out the ramp, halts the voice and gives it back. Call GusMidiVoiceFade first: otherwise
// the wait is for whatever ramp is running, and a tremolo loop would use up the whole bound.
void GusMidiVoiceStop(int32_t v) {
  if (v < 0 || v >= kGusVoices || !active(v)) return;
  MidiVoice& m = mv[v];
  GusCriticalEnter();
  wait_ramp(v);
  gus_select(v);
  gus_write_twice(0x00, 3);
  const bool vib = has_vibrato(v);
  m.flags = 0;
  m.stage_jump = 0;
  GusVoiceFree(v);
  notes[v] = NoteEntry{};
  if (vib) vibrato_count(-1);
  GusCriticalLeave();
}

// Silences voices playing the patch and detaches it from the channels. It must run while
// patch->waves still points at the waves, since voices are recognised by their wave pointer
// falling inside that array.
void GusMidiPatchCleared(const GusPatch* patch) {
  if (!patch) return;
  auto plays = [&](int v) {
    if (!active(v) || !patch->waves) return false;
    return mv[v].wave >= patch->waves && mv[v].wave < patch->waves + patch->wave_count;
  };
  GusCriticalEnter();
  for (int v = 0; v < kGusVoices; ++v)
    if (plays(v)) GusMidiVoiceFade(v);
  for (int v = 0; v < kGusVoices; ++v)
    if (plays(v)) GusMidiVoiceStop(v);
  for (MidiChannel& c : channels)
    if (c.patch == patch) c.patch = nullptr;
  GusCriticalLeave();
}

// Clamps to 1..127, so a request for 0 becomes 1, then moves the channel's sounding voices to the
// new volume.
void GusChannelVolumeSet(int32_t ch, int32_t value) {
  GusCriticalEnter();
  channels[ch & 15].volume = uint8_t(std::clamp(value, 1, 127));
  for (int v = 0; v < gus_state.active_voices; ++v)
    if (active(v) && mv[v].channel == (ch & 15)) retarget(v);
  GusCriticalLeave();
}

void GusSynthVolumeSet(int32_t value) {
  synth_volume = std::clamp(value, 1, 127);
  // The volume is stored even when the card isn't in use, and notes started later pick it up.
  if (!(gus_state.flags & 1)) return;
  GusCriticalEnter();
  for (int v = 0; v < gus_state.active_voices; ++v)
    if (active(v)) retarget(v);
  GusCriticalLeave();
}

// Carries out one channel message, ignoring it unless bit 0 of gus_state.flags is set. The
// handlers enter the critical section again through the functions they call, so it has to nest.
void GusMidiEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  const int ch = status & 0x0F;
  d1 &= 0x7F;
  d2 &= 0x7F;
  if (!(gus_state.flags & 1)) return;
  GusCriticalEnter();
  switch (status & 0xF0) {
    case 0x80: note_off(d1, ch); break;
    case 0x90:
      // On channel 9 the key selects the patch, from the upper half of program_map. Releases are
      // handled first, so they work even for a key with no patch.
      if (ch == 9) {
        if (d2 == 0) {
          note_off(d1, ch);
          break;
        }
        const uint8_t p = gus_patches.program_map[128 + d1];
        if (p != 0xFF && gus_patches.table && p < gus_patches.count) note_on(&gus_patches.table[p], 1, d1, d2, 9);
      } else {
        note_on(nullptr, 1, d1, d2, ch);
      }
      break;
    case 0xB0: controller(ch, d1, d2); break;
    case 0xC0:
      if (ch != 9) {
        // A program without a loaded patch leaves the channel on the one it had.
        const uint8_t p = gus_patches.program_map[d1];
        if (p != 0xFF && gus_patches.table && p < gus_patches.count) channels[ch].patch = &gus_patches.table[p];
      }
      break;
    case 0xE0: channel_bend(ch, GusBendFactor(d1, d2, channels[ch].bend_range)); break;
    default: break;
  }
  GusCriticalLeave();
}
