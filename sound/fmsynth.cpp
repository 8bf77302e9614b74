// The FM engine.
#include "sound/fmsynth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "platform/pc.h"
#include "sound/digital.h"
#include "sound/instlist.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound/sndmem.h"

// Turns notes into OPL2 or OPL3 register writes. FmNoteOn finds a 24-byte instrument entry in a
// loaded bank, works out pitch and level, gets a voice from FmVoiceAllocate and then programs and
// keys it; the refresh functions later rewrite level or pitch on voices a channel still owns. The
// voice table remembers the entry last programmed into a voice, so repeating an instrument takes
// few writes. A released voice is keyed off but rings on until FmUpdate silences it, so FmUpdate
// has to run regularly. FmTimingSet belongs before the first register write, since it sets the
// delays fm_write uses.
fm_voice_t fm_voices[kFmVoices];
fm_bank_t fm_banks[kFmBankSlots];
fm_state_t fm_state;

namespace {

// Register offset of the first operator of each channel in a set of nine; the second operator sits
// 3 higher. Channel 3 starts at 8, so a four-operator pair finds its other half at offsets 8 and
// 11 from its first voice.
constexpr uint8_t kSlotOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
// Frequency numbers of the twelve semitones in one block. kFnumStep holds the gap to the next
// semitone: 345 + 20 is 365, and 651 + 39 is 690, twice 345, the same note one block up.
constexpr uint16_t kFnum[12] = {345, 365, 387, 410, 435, 460, 488, 517, 547, 580, 615, 651};
constexpr uint16_t kFnumStep[12] = {20, 22, 23, 25, 25, 28, 29, 30, 33, 35, 36, 39};
// Voices 15 to 17 and 6 to 8 cannot form pairs, so two-operator notes use them up first and leave
// pairs whole for four-operator instruments. Among the rest, the second voice of a pair is tried
// before its first.
constexpr uint8_t kTwoOpOrder[18] = {17, 16, 15, 8, 7, 6, 14, 11, 13, 10, 12, 9, 5, 2, 4, 1, 3, 0};
constexpr uint8_t kPairs[6] = {0, 1, 2, 9, 10, 11};

bool opl3() { return sound_devices.midi_opl3 != 0; }
int voice_count() { return opl3() ? 18 : 9; }
uint32_t now_ticks() { return pc::peek32(pc::kBiosTickCount); }

// Voices 9 to 17 use the second register set under the same channel numbers, so voice 12 is
// channel 3 there.
void voice_write(int voice, uint8_t reg, uint8_t value) { FmVoiceRegWrite(reg, value, voice >= 9); }
uint8_t slot_of(int voice) { return kSlotOffset[voice % 9]; }
uint8_t chan_of(int voice) { return uint8_t(voice % 9); }

bool pairable(int v) { return opl3() && (v % 9) < 6; }
// Meaningful for pairable voices only: 4 gives 1, 13 gives 10, 9 stays 9.
int first_of(int v) { return (v % 9) < 3 ? v : v - 3; }
// The range check keeps kFmFree (255) from indexing past the channel table.
bool protected_channel(uint8_t channel) { return channel < 16 && midi_channels[channel].live.steal_protect; }

// Writes the stored block and high frequency bits without the key-on bit, so the note keeps its
// pitch while it dies away.
void key_off(int v) { voice_write(v, uint8_t(0xB0 + chan_of(v)), fm_voices[v].freq_high); }

// All four total levels of a pair's first voice at full attenuation.
void mute_pair(int first) {
  const uint8_t* e = fm_voices[first].instrument;
  const bool four = e && e[0];
  const uint8_t s = slot_of(first);
  voice_write(first, uint8_t(0x40 + s), uint8_t((e ? e[3] : 0) | 0x3F));
  voice_write(first, uint8_t(0x43 + s), uint8_t((e ? e[9] : 0) | 0x3F));
  voice_write(first, uint8_t(0x48 + s), uint8_t((four ? e[14] : 0) | 0x3F));
  voice_write(first, uint8_t(0x4B + s), uint8_t((four ? e[20] : 0) | 0x3F));
}

// The muting of step 2 of the two-operator allocation; free_partner frees the pair's other voice.
void take_two_op(int v, bool free_partner) {
  fm_voice_t& fv = fm_voices[v];
  if (pairable(v) && fv.role == 2) {
    const int f = v - 3;
    if (free_partner) FmVoiceFree(f);
    mute_pair(f);
    fm_voices[f].release = 0;
    fm_voices[f].channel = kFmFree;
    // The second half of the pair is about to be reprogrammed. Forgetting the first voice's entry
    // stops program_and_key from later taking its short path with the other two operators changed.
    fm_voices[f].instrument = nullptr;
  } else if (pairable(v) && fv.role == 1) {
    if (free_partner) FmVoiceFree(v + 3);
    mute_pair(v);
    fm_voices[v + 3].release = 0;
    fm_voices[v + 3].channel = kFmFree;
  } else {
    fm_voice_mute(fv.instrument, v);
  }
  // Splitting the pair comes last because it clears the roles the branches above depend on.
  if (pairable(v) && fv.role) FmPairSetFourOp(first_of(v), 0);
}

// Tries a silent free voice, then one still ringing after release, then a note held only by the
// sustain pedal, and at last steals from the highest channel number. Returns kFmFree when nothing
// may be taken.
uint8_t allocate_opl2(uint8_t channel) {
  for (int v = 0; v < 9; ++v)
    if (fm_voices[v].channel == kFmFree && fm_voices[v].release == 0) return uint8_t(v);
  for (int v = 0; v < 9; ++v)
    if (fm_voices[v].channel == kFmFree) {
      fm_voice_mute(fm_voices[v].instrument, v);
      return uint8_t(v);
    }
  for (int v = 0; v < 9; ++v)
    if (fm_voices[v].channel != kFmFree && fm_voices[v].held && !protected_channel(fm_voices[v].channel)) {
      FmVoiceFree(v);
      fm_voice_mute(fm_voices[v].instrument, v);
      return uint8_t(v);
    }
  int best = -1;
  for (int v = 0; v < 9; ++v) {
    const uint8_t c = fm_voices[v].channel;
    if (c == kFmFree || protected_channel(c)) continue;
    if (best < 0 || c >= fm_voices[best].channel) best = v;
  }
  // Lower channel numbers win: a note on channel 3 can take a voice from channel 3 or above, never
  // from channel 2.
  if (best < 0 || fm_voices[best].channel < channel) return kFmFree;
  fm_voice_mute(fm_voices[best].instrument, best);
  fm_voices[best].release = 0;
  return uint8_t(best);
}

// Follows the same four stages as allocate_opl2, but in kTwoOpOrder and with any four-operator
// pair split before its voice is handed out.
uint8_t allocate_opl3_two(uint8_t channel) {
  for (uint8_t v : kTwoOpOrder)
    if (fm_voices[v].channel == kFmFree && fm_voices[v].release == 0) {
      if (pairable(v) && fm_voices[v].role == 2) fm_voices[v - 3].instrument = nullptr;
      if (pairable(v) && fm_voices[v].role) FmPairSetFourOp(first_of(v), 0);
      return v;
    }
  for (uint8_t v : kTwoOpOrder)
    if (fm_voices[v].channel == kFmFree) {
      take_two_op(v, false);
      return v;
    }
  for (uint8_t v : kTwoOpOrder)
    if (fm_voices[v].channel != kFmFree && fm_voices[v].held && !protected_channel(fm_voices[v].channel)) {
      FmVoiceFree(v);
      take_two_op(v, true);
      return v;
    }
  int best = -1;
  for (uint8_t v : kTwoOpOrder) {
    const uint8_t c = fm_voices[v].channel;
    if (protected_channel(c)) continue;
    if (best < 0 || c >= fm_voices[best].channel) best = v;
  }
  if (best < 0 || fm_voices[best].channel < channel) return kFmFree;
  take_two_op(best, true);
  fm_voices[best].release = 0;
  return uint8_t(best);
}

// Step 2 of the four-operator allocation: muting what is still sounding.
void mute_pair_voices(int f) {
  if (fm_voices[f].release) fm_voice_mute(fm_voices[f].instrument, f);
  // A second voice needs no mute of its own, since muting the first voice of a four-operator pair
  // covers all four levels.
  if (fm_voices[f + 3].role != 2 && fm_voices[f + 3].release) fm_voice_mute(fm_voices[f + 3].instrument, f + 3);
}

uint8_t take_pair(int f) {
  if (fm_voices[f].role != 1) FmPairSetFourOp(f, 1);
  return uint8_t(f);
}

// Both voices of a pair must qualify at the same stage: silent, then ringing, then held or free,
// then stolen. Pairs touching a protected channel are passed over in the last two stages.
uint8_t allocate_opl3_four(uint8_t channel) {
  auto is_free = [](int v) { return fm_voices[v].channel == kFmFree; };
  for (uint8_t f : kPairs)
    if (is_free(f) && is_free(f + 3) && !fm_voices[f].release && !fm_voices[f + 3].release) return take_pair(f);
  for (uint8_t f : kPairs)
    if (is_free(f) && is_free(f + 3)) {
      mute_pair_voices(f);
      return take_pair(f);
    }
  auto held_or_free = [&](int v) {
    return is_free(v) || (fm_voices[v].held && !protected_channel(fm_voices[v].channel));
  };
  for (uint8_t f : kPairs)
    if (held_or_free(f) && held_or_free(f + 3)) {
      if (!is_free(f)) FmVoiceFree(f);
      if (!is_free(f + 3)) FmVoiceFree(f + 3);
      mute_pair_voices(f);
      return take_pair(f);
    }
  int best = -1, best_score = -1;
  for (uint8_t f : kPairs) {
    const uint8_t a = fm_voices[f].channel, b = fm_voices[f + 3].channel;
    if (protected_channel(a) || protected_channel(b)) continue;
    // The lower channel number, the more important note, decides what a pair is worth. A free
    // voice counts as 255, so a pair of free and channel 6 scores 6.
    const int score = std::min(a, b);
    if (score >= best_score) {
      best_score = score;
      best = f;
    }
  }
  if (best < 0 || best_score < channel) return kFmFree;
  for (int v : {best, best + 3})
    if (fm_voices[v].held) FmVoiceFree(v);
  mute_pair_voices(best);
  fm_voices[best].release = fm_voices[best + 3].release = 0;
  return take_pair(best);
}

void program_and_key(uint8_t* entry, int v, uint16_t freq, int32_t level, uint8_t bits) {
  fm_voice_t& fv = fm_voices[v];
  fv.freq_high = uint8_t((freq >> 8) & 0x1F);
  // With the same entry already in the chip, only the output bits, if they differ, and the levels
  // need rewriting.
  if (fv.instrument == entry) {
    if (fv.out_bits != bits) fm_voice_set_output(entry, v, bits);
    fm_voice_set_levels(entry, v, level);
  } else {
    fv.instrument = entry;
    // The second voice's operators now belong to this entry, so its own record is dropped and its
    // next two-operator use programs it in full.
    if (entry[0]) fm_voices[v + 3].instrument = nullptr;
    entry[7] = uint8_t((entry[7] & ~0x30) | bits);
    if (entry[0]) entry[18] = uint8_t((entry[18] & ~0x30) | bits);
    fm_voice_program(entry, v, level);
  }
  fv.out_bits = bits;
  // The low frequency byte goes first because the B0 write carries the key-on bit and starts the
  // note.
  voice_write(v, uint8_t(0xA0 + chan_of(v)), uint8_t(freq));
  voice_write(v, uint8_t(0xB0 + chan_of(v)), uint8_t(fv.freq_high | 0x20));
}

// One voice of a note: allocation through key-on; false when no voice was found.
bool sound_voice(uint8_t* entry, int32_t note, int32_t channel, int32_t velocity, uint16_t freq, int32_t level,
                 uint8_t bits) {
  const uint8_t v = FmVoiceAllocate(note, channel, entry[0] != 0);
  if (v == kFmFree) return false;
  // A four-operator note marks both voices of the pair as owned, so note-off and the allocators
  // see the second one as busy too.
  for (int w : {int(v), int(v) + 3}) {
    if (w != v && !entry[0]) break;
    fm_voices[w].note = uint8_t(note);
    fm_voices[w].channel = uint8_t(channel);
    fm_voices[w].velocity = uint8_t(velocity);
    fm_voices[w].held = 0;
  }
  program_and_key(entry, v, freq, level, bits);
  return true;
}

uint16_t note_frequency(const uint8_t* entry, int32_t note, int32_t channel) {
  // On channel 9 byte 1 of the entry is the pitch to play; elsewhere it is a transposition added
  // to the note, wrapping at 8 bits.
  const int32_t played = channel == 9 ? entry[1] : uint8_t(note + entry[1]);
  return fm_note_fnum(played, midi_channels[channel].bend_offset);
}

}  // namespace

// Scales the base read counts by fm_speed / 256: at 128 an OPL2 gets 6 and 42 instead of 12 and
// 84. A result of 0 becomes 1, so some delay remains.
void FmTimingSet() {
  uint32_t a = opl3() ? 32 : 12, b = opl3() ? 32 : 84;
  a = a * sound_config.fm_speed / 256;
  b = b * sound_config.fm_speed / 256;
  fm_state.index_delay = a ? a : 1;
  fm_state.value_delay = b ? b : 1;
}

void FmSelectBank(uint8_t bank) { fm_state.bank = bank; }

// Writes the register index, then the value, with port reads after each as a delay the chip needs
// before the next access. The selected bank moves both ports up by 2 for the second set.
void fm_write(uint8_t reg, uint8_t value) {
  const uint16_t port = uint16_t(sound_config.opl_port + fm_state.bank);
  pc::outp(port, reg);
  for (uint32_t i = 0; i < fm_state.index_delay; ++i) pc::inp(port);
  pc::outp(uint16_t(port + 1), value);
  for (uint32_t i = 0; i < fm_state.value_delay; ++i) pc::inp(port);
  // With a PAS present the index and value are also stored in its state table in low memory,
  // provided the table lies within it.
  const uint32_t table = sound_hw_state.pas_state_table;
  if (sound_devices.wave_pas && table && table + 6 + fm_state.bank < pc::kLowMemSize) {
    pc::poke8(table + 4 + fm_state.bank, reg);
    pc::poke8(table + 5 + fm_state.bank, value);
  }
}

void FmVoiceRegWrite(uint8_t reg, uint8_t value, int32_t second_bank) {
  FmSelectBank(second_bank ? 2 : 0);
  fm_write(reg, value);
}

void FmVoicesReset() {
  for (fm_voice_t& v : fm_voices) v = fm_voice_t{};
  fm_state.four_op = 0;
}

// Packs the block above a 10-bit frequency number. Bend is in 1/4096 semitone; the shift rounds
// down and the masked fraction stays positive, so -1024 becomes one semitone down plus 3072/4096.
uint16_t fm_note_fnum(int32_t note, int32_t bend) {
  int32_t semis = 0, fraction = 0;
  if (bend) {
    semis = bend >> 12;
    fraction = bend & 0xFFF;
  }
  const uint8_t n = uint8_t(note + semis);
  const int octave = n / 12, semitone = n % 12;
  // Octaves 0 and 1 both land in block 0, and the block stops at 7.
  const int block = octave == 0 ? 0 : std::min(octave - 1, 7);
  uint32_t result = uint32_t(block) * 1024 + kFnum[semitone];
  // Interpolates towards the next semitone: a half-semitone bend on the first one gives 256 * 20
  // >> 9 = 10, half its step of 20.
  if (fraction) result += uint16_t((fraction >> 3) * kFnumStep[semitone]) >> 9;
  return uint16_t(result);
}

// Volume counts one and a half times as much as velocity. With all three at 127 the result is (127
// + 190) * 127 / 157 = 256, which the limit turns into 255.
int32_t fm_velocity_scale(int32_t velocity, int32_t channel) {
  const midi_channel_t& c = midi_channels[channel & 15];
  return std::min(255, (velocity + 3 * c.eff_volume / 2) * c.eff_expression / 157);
}

// The low six bits are attenuation, so they are inverted, scaled and inverted back; the top two
// bits pass through. For 0x4A at level 128, loudness 53 becomes 27, attenuation 36, result 0x64.
uint8_t fm_scale_operator(uint8_t value, int32_t level) {
  int32_t loud = 63 - (value & 0x3F);
  loud = std::min(63, ((loud * level) >> 8) + 1);
  return uint8_t((value & 0xC0) | (63 - loud));
}

uint8_t* fm_instrument_lookup(int32_t program, int32_t note, int32_t bank, int32_t channel) {
  if (bank < 0 || bank >= kFmBankSlots) return nullptr;
  // An OPL2 does not load odd slots, so an odd bank number falls back to the even one below it.
  if (!opl3()) bank &= ~1;
  const fm_bank_t& b = fm_banks[bank];
  if (!b.block) return nullptr;
  uint8_t* e = nullptr;
  if (channel == 9) {
    const int32_t i = note - b.first_drum;
    if (i < 0 || i >= b.drum_count) return nullptr;
    e = b.drums + uint32_t(i) * kFmEntryBytes;
  } else {
    if (program < 0 || program >= b.melodic_count) return nullptr;
    e = b.melodic + uint32_t(program) * kFmEntryBytes;
  }
  if (e[0] == 0xFF) return nullptr;
  // An entry whose bytes 2 to 5 and 8 to 11 are all zero counts as empty, as does one starting
  // with 0xFF.
  uint32_t w1, w2;
  std::memcpy(&w1, e + 2, 4);
  std::memcpy(&w2, e + 8, 4);
  return w1 == 0 && w2 == 0 ? nullptr : e;
}

namespace {
// Which of the entry's operators carry the output: op 1..4 as bits 0..3.
uint8_t carriers(const uint8_t* e) {
  // Bit 0 of bytes 7 and 18 is the connection bit. Carriers alone are scaled by level, since
  // changing a modulator would alter the timbre instead of the loudness.
  const bool c1 = e[7] & 1;
  if (!e[0]) return uint8_t(2 | (c1 ? 1 : 0));
  const bool c2 = e[18] & 1;
  return uint8_t(8 | (c1 ? 1 : 0) | (!c1 && c2 ? 2 : 0) | (c1 && c2 ? 4 : 0));
}
constexpr uint8_t kOpBase[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
}  // namespace

// Writes five registers per operator from consecutive entry bytes. Operators start at bytes 2, 8,
// 13 and 19, with the connection bytes at 7 and 18; the last two operators are skipped for a
// two-operator entry.
void fm_voice_program(uint8_t* entry, int32_t v, int32_t level) {
  const uint8_t c = carriers(entry);
  const uint8_t s = slot_of(v), ch = chan_of(v);
  auto op = [&](int index, int first_byte, uint8_t offset) {
    for (int r = 0; r < 5; ++r) {
      uint8_t value = entry[first_byte + r];
      if (r == 1 && (c & (1 << index))) value = fm_scale_operator(value, level);
      voice_write(v, uint8_t(kOpBase[r] + s + offset), value);
    }
  };
  op(0, 2, 0);
  voice_write(v, uint8_t(0xC0 + ch), entry[7]);
  op(1, 8, 3);
  if (!entry[0]) return;
  op(2, 13, 8);
  voice_write(v, uint8_t(0xC3 + ch), entry[18]);
  op(3, 19, 11);
}

void fm_voice_set_output(uint8_t* entry, int32_t v, uint8_t bits) {
  const uint8_t ch = chan_of(v);
  entry[7] = uint8_t((entry[7] & ~0x30) | bits);
  voice_write(v, uint8_t(0xC0 + ch), entry[7]);
  if (entry[0]) {
    entry[18] = uint8_t((entry[18] & ~0x30) | bits);
    voice_write(v, uint8_t(0xC3 + ch), entry[18]);
  }
}

void fm_voice_set_levels(const uint8_t* entry, int32_t v, int32_t level) {
  const uint8_t c = carriers(entry);
  const uint8_t s = slot_of(v);
  const int bytes[4] = {3, 9, 14, 20};
  const uint8_t offsets[4] = {0, 3, 8, 11};
  const int ops = entry[0] ? 4 : 2;
  for (int i = 0; i < ops; ++i) {
    uint8_t value = entry[bytes[i]];
    if (c & (1 << i)) value = fm_scale_operator(value, level);
    voice_write(v, uint8_t(0x40 + s + offsets[i]), value);
  }
}

// Sets full attenuation but keeps the entry's top two level bits. A null entry is treated as two
// operators with those bits zero.
void fm_voice_mute(const uint8_t* entry, int32_t v) {
  const uint8_t s = slot_of(v);
  const int bytes[4] = {3, 9, 14, 20};
  const uint8_t offsets[4] = {0, 3, 8, 11};
  const int ops = entry && entry[0] ? 4 : 2;
  for (int i = 0; i < ops; ++i) voice_write(v, uint8_t(0x40 + s + offsets[i]), uint8_t((entry ? entry[bytes[i]] : 0) | 0x3F));
}

// Takes the first voice of a pair. Voices 0 to 2 map to bits 0 to 2 and voices 9 to 11 to bits 3
// to 5 of the connection register.
void FmPairSetFourOp(int32_t v, int32_t on) {
  const uint8_t bit = uint8_t(1u << (v < 9 ? v % 3 : v % 3 + 3));
  fm_state.four_op = on ? uint8_t(fm_state.four_op | bit) : uint8_t(fm_state.four_op & ~bit);
  FmVoiceRegWrite(0x04, fm_state.four_op, 1);
  fm_voices[v].role = on ? 1 : 0;
  fm_voices[v + 3].role = on ? 2 : 0;
}

// Leaves the sound ringing and stamps the time for FmUpdate. The second voice of a pair has no key
// of its own, so only its record changes.
void FmVoiceFree(int32_t v) {
  fm_voice_t& fv = fm_voices[v];
  if (fv.role != 2) key_off(v);
  fv.channel = kFmFree;
  fv.release = now_ticks();
  fv.held = 0;
}

uint8_t FmVoiceAllocate(int32_t, int32_t channel, int32_t four_op) {
  if (!opl3()) return allocate_opl2(uint8_t(channel));
  return four_op ? allocate_opl3_four(uint8_t(channel)) : allocate_opl3_two(uint8_t(channel));
}

void FmNoteOn(int32_t note, int32_t channel, int32_t velocity) {
  // A sample voice takes precedence; FM plays the note only when none was started.
  if (digital_running && MidiSampleNoteOn(note, channel, velocity, 128) != kNoVoice) return;
  const midi_channel_t& c = midi_channels[channel & 15];
  uint8_t* entry = fm_instrument_lookup(c.live.program, note, c.live.fm_bank, channel);
  if (!entry) return;
  if (entry[0] && !opl3()) return;
  const uint16_t freq = note_frequency(entry, note, channel);
  const int32_t level = fm_velocity_scale(velocity, channel);
  if (!opl3()) {
    sound_voice(entry, note, channel, velocity, freq, level, 0);
    return;
  }
  const int pan = c.live.pan;
  if (pan <= 16) sound_voice(entry, note, channel, velocity, freq, level, 0x10);
  else if (pan >= 111) sound_voice(entry, note, channel, velocity, freq, level, 0x20);
  else if (pan >= 48 && pan <= 79) sound_voice(entry, note, channel, velocity, freq, level, 0x30);
  else {
    // Between the centre and the edges the note takes two voices, one per side, with the far side
    // scaled down. At pan 32 the right voice gets 16/32 of the level and the left all of it.
    const int32_t right = pan < 63 ? (level * (pan - 16)) >> 5 : level;
    const int32_t left = pan > 64 ? (level * (111 - pan)) >> 5 : level;
    if (!sound_voice(entry, note, channel, velocity, freq, right, 0x20)) return;
    sound_voice(entry, note, channel, velocity, freq, left, 0x10);
  }
}

// With the sustain pedal down, matching voices are only marked held and FmChannelReleaseHeld frees
// them later. The scan does not stop at the first match, as a panned or four-operator note owns
// several voices.
void FmNoteOff(int32_t note, int32_t channel) {
  const bool sustain = midi_channels[channel & 15].live.sustain != 0;
  for (int v = 0; v < voice_count(); ++v) {
    fm_voice_t& fv = fm_voices[v];
    if (fv.channel != channel || fv.note != note) continue;
    if (sustain) {
      fv.held = 1;
      continue;
    }
    FmVoiceFree(v);
  }
}

void FmChannelReleaseHeld(int32_t channel) {
  for (int v = 0; v < voice_count(); ++v)
    if (fm_voices[v].channel == channel && fm_voices[v].held) FmVoiceFree(v);
}

void FmChannelLevelsRefresh(int32_t channel) {
  for (int v = 0; v < voice_count(); ++v) {
    const fm_voice_t& fv = fm_voices[v];
    if (fv.channel != channel || fv.role == 2 || !fv.instrument) continue;
    fm_voice_set_levels(fv.instrument, v, fm_velocity_scale(fv.velocity, channel));
  }
}

void FmChannelPitchRefresh(int32_t channel) {
  const midi_channel_t& c = midi_channels[channel & 15];
  for (int v = 0; v < voice_count(); ++v) {
    fm_voice_t& fv = fm_voices[v];
    if (fv.channel != channel || fv.role == 2) continue;
    const uint8_t* entry = fm_instrument_lookup(c.live.program, fv.note, c.live.fm_bank, channel);
    if (!entry) continue;
    const uint16_t freq = note_frequency(entry, fv.note, channel);
    voice_write(v, uint8_t(0xA0 + chan_of(v)), uint8_t(freq));
    fv.freq_high = uint8_t((freq >> 8) & 0x1F);
    // The key-on bit must be repeated or the write would end the note. Released voices no longer
    // carry the channel and so are not keyed again.
    voice_write(v, uint8_t(0xB0 + chan_of(v)), uint8_t(fv.freq_high | 0x20));
  }
}

// Cuts the channel off at once: voices are muted as well as keyed off, and release 0 leaves
// nothing for FmUpdate.
void FmVoiceRelease(int32_t channel) {
  for (int v = 0; v < voice_count(); ++v) {
    fm_voice_t& fv = fm_voices[v];
    if (fv.channel != channel) continue;
    if (fv.role != 2) {
      key_off(v);
      fm_voice_mute(fv.instrument, v);
    }
    fv.channel = kFmFree;
    fv.held = 0;
    fv.release = 0;
  }
}

void FmAllVoicesOff() {
  for (int v = 0; v < voice_count(); ++v) {
    fm_voice_t& fv = fm_voices[v];
    if (fv.channel != kFmFree) {
      if (fv.role != 2) {
        key_off(v);
        fm_voice_mute(fv.instrument, v);
      }
      fv.channel = kFmFree;
      fv.held = 0;
      fv.release = 0;
    } else if (fv.release) {
      if (fv.role != 2) fm_voice_mute(fv.instrument, v);
      fv.release = 0;
    }
  }
}

void FmUpdate() {
  if (sound_config.awe_count) {
    AweSampleChannelRelease();
    return;
  }
  if (!sound_devices.midi_fm) return;
  for (int v = 0; v < voice_count(); ++v) {
    fm_voice_t& fv = fm_voices[v];
    if (fv.channel != kFmFree || !fv.release) continue;
    // Gives the release phase more than six BIOS ticks, roughly a third of a second, before the
    // voice is muted and counts as silent.
    if (ticks_elapsed(int32_t(fv.release)) > 6) {
      if (fv.role != 2) fm_voice_mute(fv.instrument, v);
      fv.release = 0;
    }
  }
}

// Whatever the slot held is unloaded first, so a null path or a failed load leaves it empty. The
// bank is published only after its size and counts have been checked.
int32_t FmBankLoad(const char* path, int32_t slot) {
  if (!sound_devices.midi_fm) return 1;
  if (slot < 0 || slot >= kFmBankSlots) return 0;
  fm_bank_t& b = fm_banks[slot];
  if (b.block) {
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(b.block), b.size);
    SoundFree(b.block);
    b = fm_bank_t{};
  }
  // Odd slots are left empty on an OPL2, which counts as success.
  if (!opl3() && (slot & 1)) return 1;
  if (!path) return 0;
  std::FILE* f = pc::dos::fopen(path, "rb");
  if (!f) return 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size <= 0 || size > 0x100000) {
    std::fclose(f);
    return 0;
  }
  uint8_t* block = static_cast<uint8_t*>(SoundAlloc(uint32_t(size)));
  if (!block) {
    std::fclose(f);
    return 0;
  }
  if (std::fread(block, 1, size_t(size), f) != size_t(size) ||
      !dpmi_lock_region(reinterpret_cast<uintptr_t>(block), uint32_t(size))) {
    SoundFree(block);
    std::fclose(f);
    return 0;
  }
  std::fclose(f);
  // The counts are read only when the file is large enough to hold the header; the melodic count
  // is little-endian.
  const uint16_t melodic = size >= long(kFmBankHeader) ? uint16_t(block[32] | block[33] << 8) : 0;
  const uint8_t drums = size >= long(kFmBankHeader) ? block[34] : 0;
  // The counts must stay inside the file.
  if (size < long(kFmBankHeader) || kFmBankHeader + (uint32_t(melodic) + drums) * kFmEntryBytes > uint32_t(size)) {
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(block), uint32_t(size));
    SoundFree(block);
    return 0;
  }
  b.block = block;
  b.size = uint32_t(size);
  b.melodic = block + kFmBankHeader;
  b.drums = b.melodic + uint32_t(melodic) * kFmEntryBytes;
  b.melodic_count = melodic;
  b.drum_count = drums;
  b.first_drum = block[38];
  return 1;
}

void FmBanksFree() {
  for (fm_bank_t& b : fm_banks) {
    if (!b.block) continue;
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(b.block), b.size);
    SoundFree(b.block);
    b = fm_bank_t{};
  }
}
