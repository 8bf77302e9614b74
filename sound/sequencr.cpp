// The MIDI sequencer and the channel operations of its controllers.
#include "sound/sequencr.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/acmus.h"
#include "sound/awe32.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/fmsynth.h"
#include "sound/gus.h"
#include "sound/instlist.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/smfread.h"
#include "sound/sndcfg.h"

// Plays MIDI event streams for up to kSongSlots songs at once. SongPlay installs the timer and has
// SongSlotTake fill a slot; SequencerTick then gives each occupied slot to TrackEventsRun, which
// carries out the events that are due and returns where to resume. Events go to the external
// synthesiser, to the FM voices or, for a lent channel, to its saved values. A slot is in use
// while its position is non-null, and songs_active lets the tick skip all work. The channel
// functions lend output channels to songs and restore them, while others handle loops and volume
// scaling.
uint8_t* smf_used_instruments = nullptr;
uint8_t* smf_used_drums = nullptr;
midi_channel_t midi_channels[kMidiChannels];
song_slot_t song_slots[kSongSlots];

namespace {

int data_length(uint8_t type) {
  switch (type) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
    case 0xC0: case 0xD0: return 1;
    default: return 0;
  }
}

uint32_t bios_ticks() { return pc::peek32(pc::kBiosTickCount); }

// A variable-length number of the stream, bounded by its end.
uint32_t stream_varlen(const uint8_t*& p, const uint8_t* end) {
  int32_t n = 0;
  const uint32_t v = SmfReadVarLen(p, end, n);
  // A count of 0 is treated as a truncated number, and moving to the end makes the caller's bounds
  // check stop the song.
  p = n ? p + n : end;
  return v;
}

// Factor 16 is unity; factor 8 turns 100 into 50.
uint8_t scaled(uint8_t factor, uint8_t value) { return factor == 16 ? value : uint8_t(factor * value / 16); }

// A controller message to the external synthesiser.
void send_controller(uint8_t channel, uint8_t controller, uint8_t value) {
  const uint8_t data[2] = {controller, value};
  MidiEventOut(0xB0, channel, data);
}

// Keeps the values of a lent channel current without sounding anything: they wait in saved until
// MidiChannelRestore applies them, and notes are dropped. Bend arrives as two 7-bit halves, low
// one first, centred on 8192, so bytes 0 and 64 give 0.
void store_shadowed(midi_channel_t& c, uint8_t type, const uint8_t* data) {
  midi_channel_values_t& s = c.saved;
  if (type == 0xC0) s.program = data[0] & 0x7F;
  else if (type == 0xD0) s.pressure = data[0] & 0x7F;
  else if (type == 0xE0) s.bend = int16_t(((data[1] & 0x7F) << 7 | (data[0] & 0x7F)) - 8192);
}

// Controllers 110 to 119 act the same on every path; true when the controller was one of them.
bool game_controller(int slot, uint8_t song_channel, uint8_t out, uint8_t controller, uint8_t value,
                     const uint8_t*& position, const uint8_t* after) {
  song_slot_t& s = song_slots[slot];
  switch (controller) {
    case 110: MidiChannelReserve(value, song_channel, slot); return true;
    // Reservation 1 keeps MidiChannelPickFree from lending this channel, while 2 marks one that is
    // lent.
    case 111: midi_channels[out].reservation = value >= 64 ? 1 : 0; return true;
    case 115: ChannelInstrumentRemap(value, out); return true;
    case 116: SongLoopStart(value, after, slot); return true;
    // This may move the song back to the loop start, so the caller has to continue from the
    // changed position.
    case 117: position = SongLoopEnd(value, after, slot); return true;
    // Makes this event the new zero point for SongElapsed.
    case 118: s.origin = s.next_time; return true;
    case 119: s.marker = value; return true;
    default: return false;
  }
}

}  // namespace

uint16_t tempo_divisor(uint32_t tempo, int32_t division, uint16_t current) {
  if (division <= 0) return current;
  // Turns microseconds per quarter note and ticks per quarter note into a divisor of the 1.19 MHz
  // timer clock: 500000 and 96 give 59500000 / 9600 = 6197. The largest 24-bit tempo times 119
  // still fits in 32 bits.
  const uint32_t d = uint32_t(tempo) * 119u / (uint32_t(division) * 100u);
  return d > 0xFFFF ? 0xFFFF : uint16_t(d);
}

void SequencerReset() {
  for (midi_channel_t& c : midi_channels) c = midi_channel_t{};
  for (song_slot_t& s : song_slots) {
    // The handle survives the reset so that its generation keeps counting and handles from before
    // do not match new songs.
    const uint16_t h = s.handle;
    s = song_slot_t{};
    s.handle = h;
  }
  songs_active.store(0);
}

int32_t SongLoad(const char* path, uint8_t*& events, int32_t& length, int32_t& division, int32_t& length_ticks) {
  events = nullptr;
  length = 0;
  if (!path) return 0;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", path);
  const char* base = std::strrchr(name, '\\');
  // The dot is looked for after the last backslash, so one in a directory name does not count as
  // an extension: A.B\SONG becomes A.B\SONG.mid.
  if (!std::strchr(base ? base : name, '.')) std::strncat(name, ".mid", sizeof name - std::strlen(name) - 1);
  uint8_t* stream = SmfConvert(name, division, length, length_ticks);
  if (!stream) return 0;
  // SequencerTick reads the stream while playing, so its pages are locked in memory. If that
  // fails, the load fails and the stream is freed; otherwise it passes to the caller.
  if (!dpmi_lock_region(reinterpret_cast<uintptr_t>(stream), uint32_t(length))) {
    std::free(stream);
    length = 0;
    return 0;
  }
  events = stream;
  return 1;
}

int32_t SongSlotTake(const uint8_t* events, int32_t length, int32_t start_tick, int32_t division) {
  pc::InterruptsOff off;
  for (int i = 0; i < kSongSlots; ++i) {
    song_slot_t& s = song_slots[i];
    if (s.position) continue;
    // The generation in the high byte changes with each use of the slot: 0302h becomes 0402h, so
    // an old handle no longer matches. It wraps after 256 uses.
    const uint8_t generation = uint8_t((s.handle >> 8) + 1);
    s.handle = uint16_t(generation << 8 | i);
    s.division = division;
    s.type = 0x90;
    s.channel = 0;
    s.end = events + (length > 0 ? length : 0);
    // Starting at tick 480 puts the song's zero 480 ticks into the past. Earlier events are then
    // due at once, and catching_up keeps their notes silent while programs and controllers still
    // take effect.
    s.origin = s.next_time = seq_now.load() - start_tick;
    std::memset(s.channel_map, 0, sizeof s.channel_map);
    s.loop_depth = 0;
    s.loop_offset = 0;
    s.delta_read = 0;
    s.catching_up = start_tick > 0 ? 1 : 0;
    // The position marks the slot as used, so it is set once the other fields are ready.
    s.position = events;
    songs_active.store(1);
    return s.handle;
  }
  return kNoSong;
}

int32_t SongPlay(const uint8_t* events, int32_t length, int32_t start_tick, int32_t division) {
  if (!events || length <= 0) return kNoSong;
  if (!timer_install()) return kNoSong;
  const int32_t h = SongSlotTake(events, length, start_tick, division);
  // With no free slot, the timer is removed again unless another song needs it.
  if (h == kNoSong) SongTimerRelease();
  return h;
}

void SongStop(int32_t handle) {
  if (handle < 0 || handle == kNoSong) return;
  const int slot = handle & 0xFF;
  // The low byte names the slot, but the whole handle must match, so stopping a finished song
  // leaves a newer one in the same slot alone.
  if (slot >= kSongSlots || song_slots[slot].handle != uint16_t(handle) || !song_slots[slot].position) return;
  {
    // The restoring events must not interleave with the sequencer's.
    pc::InterruptsOff off;
    SongChannelsRelease(slot);
    song_slots[slot].position = nullptr;
  }
  // Called for its side effect: it clears songs_active when no slot is in use, which
  // SongTimerRelease tests next. The order matters.
  SongAnyPlaying();
  SongTimerRelease();
}

int32_t SongElapsed(int32_t handle) {
  if (handle < 0 || handle == kNoSong) return kSongNotPlaying;
  const int slot = handle & 0xFF;
  if (slot >= kSongSlots) return kSongNotPlaying;
  const song_slot_t& s = song_slots[slot];
  if (s.handle != uint16_t(handle) || !s.position) return kSongNotPlaying;
  // The origin includes the starting tick and can be moved by controller 118; loops do not turn
  // this time back.
  return seq_now.load() - s.origin;
}

int32_t SongAnyPlaying() {
  for (const song_slot_t& s : song_slots)
    if (s.position) return 1;
  songs_active.store(0);
  return 0;
}

int32_t SongTimerRelease() {
  if (timer_installed()) {
    pc::InterruptsOff off;
    if (!songs_active.load()) timer_remove();
  }
  return timer_installed();
}

void SequencerTick() {
  if (!songs_active.load(std::memory_order_relaxed) || !sound_devices.sound_ready) return;
  // A null result marks the end of the song and frees the slot.
  for (int i = 0; i < kSongSlots; ++i)
    if (song_slots[i].position) song_slots[i].position = TrackEventsRun(i, song_slots[i].position);
  FmUpdate();
}

const uint8_t* TrackEventsRun(int slot, const uint8_t* pos) {
  song_slot_t& s = song_slots[slot];
  const sound_devices_t& dev = sound_devices;
  const uint8_t* end = s.end;
  for (;;) {
    // Running off the end is treated like an end-of-track event. The truncation checks below rely
    // on this and just set pos to end.
    if (!pos || pos >= end) {
      SongChannelsRelease(slot);
      s.position = nullptr;
      SongAnyPlaying();
      return nullptr;
    }
    // Remembers that the delta before the waiting event was already added; otherwise it would be
    // read again on every tick until the event is due.
    if (!s.delta_read) {
      // Added to the previous event's due time, not to the present, so late ticks do not build up
      // a delay.
      s.next_time += int32_t(stream_varlen(pos, end));
      s.delta_read = 1;
      if (pos >= end) continue;
    }
    if (seq_now.load(std::memory_order_relaxed) < s.next_time) {
      // The first event that is not yet due ends the catch-up phase, and notes sound from here on.
      s.catching_up = 0;
      return pos;
    }
    const uint8_t b = *pos;
    if (b == 0xFF) {
      if (end - pos < 2) { pos = end; continue; }
      const uint8_t meta = pos[1];
      const uint8_t* p = pos + 2;
      const uint32_t len = stream_varlen(p, end);
      if (uint32_t(end - p) < len) { pos = end; continue; }
      if (meta == 0x2F) {
        SongChannelsRelease(slot);
        s.position = nullptr;
        SongAnyPlaying();
        return nullptr;
      }
      if (meta == 0x51 && len >= 3) {
        const uint32_t t = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        // The rate belongs to the timer, not to the slot, so a tempo event in one song changes the
        // pace of the others as well.
        timer_set_rate(tempo_divisor(t, s.division, sequencer_divisor.load()));
      }
      pos = p + len;
      s.delta_read = 0;
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      const uint8_t* p = pos + 1;
      const uint32_t len = stream_varlen(p, end);
      if (uint32_t(end - p) < len) { pos = end; continue; }
      if (!dev.midi_none && len) {
        if (dev.midi_mpu) {
          // F0h is part of the message but not of its counted length, so it is sent separately.
          // The bytes after F7h go out without a status byte.
          if (b == 0xF0) MpuMidiEvent(&b, 1);
          MpuMidiEvent(p, int32_t(len));
        } else if (dev.use_monterey) {
          if (b == 0xF0) MontereyMidiOut(&b, 1);
          MontereyMidiOut(p, int32_t(len));
        }
      }
      pos = p + len;
      s.delta_read = 0;
      continue;
    }
    if (b > 0xF0) {
      ++pos;
      s.delta_read = 0;
      continue;
    }
    // Running status: a byte below 80h is already data, and the slot's last type and channel
    // apply. Meta and system exclusive events leave both unchanged.
    if (b & 0x80) {
      s.type = b & 0xF0;
      s.channel = b & 0x0F;
      ++pos;
    }
    const int n = data_length(s.type);
    if (end - pos < n) { pos = end; continue; }
    uint8_t data[2] = {n > 0 ? uint8_t(pos[0] & 0x7F) : uint8_t(0), n > 1 ? uint8_t(pos[1] & 0x7F) : uint8_t(0)};
    const uint8_t* after = pos + n;
    const uint8_t song_channel = s.channel, type = s.type;
    const bool mapped = s.channel_map[song_channel] != 0;
    // The map holds the output channel plus one, so 0 can stand for unmapped.
    const uint8_t out = mapped ? uint8_t((s.channel_map[song_channel] - 1) & 15) : song_channel;
    midi_channel_t& c = midi_channels[out];
    // The channel is lent to someone else, so this song may only update the saved values. The
    // borrowing song arrives through its map and is not shadowed.
    const bool shadowed = !mapped && c.reservation == 2;
    const uint8_t* next = after;

    // A pending value replaces that of the next controller event on the channel, whatever its
    // number, and is used once. FFh means none is pending.
    if (type == 0xB0 && c.pending_remap != 0xFF) {
      data[1] = c.pending_remap;
      c.pending_remap = 0xFF;
    }
    if (dev.midi_none) {
      // Loops, time marks and markers steer the song itself, so they must work even without a MIDI
      // device.
      if (type == 0xB0 && data[0] >= 115 && data[0] <= 119)
        game_controller(slot, song_channel, out, data[0], data[1], next, after);
    } else if (shadowed) {
      if (type == 0xB0) {
        midi_channel_values_t& v = c.saved;
        switch (data[0]) {
          case 0: v.bank_select = data[1]; break;
          case 1: v.modulation = data[1]; break;
          case 7: v.volume = data[1]; break;
          case 10: v.pan = data[1]; break;
          case 11: v.expression = data[1]; break;
          case 64: v.sustain = data[1] >= 64 ? 1 : 0; break;
          case 91: v.reverb = data[1]; break;
          case 93: v.chorus = data[1]; break;
          case 112: v.steal_protect = data[1] >= 64 ? 1 : 0; break;
          case 114: if (data[1] < 16) v.fm_bank = data[1]; break;
          case 121: v.bend = 0; v.pressure = 0; v.modulation = 0; v.expression = 0; v.sustain = 0; break;
          default: game_controller(slot, song_channel, out, data[0], data[1], next, after); break;
        }
      } else {
        store_shadowed(c, type, data);
      }
    } else if (dev.midi_external) {
      const bool catching = s.catching_up != 0;
      if (type == 0x90 && data[1]) {
        // Updated during catch-up too, since MidiChannelPickFree uses it to find the channel that
        // has been quiet longest.
        c.last_note_on = bios_ticks();
        if (!catching) {
          // A sampled instrument gets the first chance at the note; the synthesiser receives it
          // only if no sample voice took it.
          const bool sampled = (dev.use_gravis || sound_config.awe_count || digital_running) &&
                               MidiSampleNoteOn(data[0], out, data[1], 128) != kNoVoice;
          if (!sampled) MidiEventOut(type, out, data);
        }
      } else if (type == 0x90 || type == 0x80) {
        if (!catching) MidiEventOut(type, out, data);
      } else if (type == 0xB0) {
        midi_channel_values_t& v = c.live;
        uint8_t send = data[1];
        bool sent = true;
        switch (data[0]) {
          case 0: v.bank_select = data[1]; break;
          case 1: v.modulation = data[1]; break;
          // What goes out is the effective volume, which may include the channel's factor, while
          // the song's own value stays in live.
          case 7: ChannelVolumeSet(data[1], out); send = c.eff_volume; break;
          case 10: v.pan = data[1]; break;
          case 11: ChannelExpressionSet(data[1], out); send = c.eff_expression; break;
          case 64: v.sustain = data[1] >= 64 ? 1 : 0; break;
          case 91: v.reverb = data[1]; break;
          case 93: v.chorus = data[1]; break;
          case 112: v.steal_protect = data[1] >= 64 ? 1 : 0; break;
          case 114: if (data[1] < 16) v.fm_bank = data[1]; break;
          case 121: {
            v.bend = 0;
            v.pressure = 0;
            v.modulation = 0;
            v.sustain = 0;
            MidiEventOut(type, out, data);
            // The synthesiser's reset also puts expression back to full, which would lose the
            // channel's volume factor, so the scaled value is sent again afterwards.
            ChannelExpressionSet(127, out);
            send_controller(out, 11, c.eff_expression);
            sent = false;
            break;
          }
          default:
            if (game_controller(slot, song_channel, out, data[0], data[1], next, after)) sent = false;
            break;
        }
        if (sent) {
          const uint8_t message[2] = {data[0], send};
          MidiEventOut(type, out, message);
        }
      } else {
        if (type == 0xC0) c.live.program = data[0];
        else if (type == 0xD0) c.live.pressure = data[0];
        else if (type == 0xE0) c.live.bend = int16_t((data[1] << 7 | data[0]) - 8192);
        MidiEventOut(type, out, data);
      }
    } else {
      const bool catching = s.catching_up != 0;
      midi_channel_values_t& v = c.live;
      switch (type) {
        case 0x80:
          if (!catching) FmNoteOff(data[0], out);
          break;
        case 0x90:
          if (!data[1]) {
            if (!catching) FmNoteOff(data[0], out);
          } else {
            c.last_note_on = bios_ticks();
            if (!catching) FmNoteOn(data[0], out, data[1]);
          }
          break;
        case 0xC0: v.program = data[0]; break;
        case 0xE0: {
          const int32_t bend = (data[1] << 7 | data[0]) - 8192;
          v.bend = int16_t(bend);
          // The range is in semitones times 128, so 256 is two semitones and uses the bend
          // unchanged. With twelve semitones, 1536, a bend of 4096 becomes 4096 * 1536 / 256 =
          // 24576.
          c.bend_offset = c.bend_range == 256 ? bend : (bend * c.bend_range) >> 8;
          FmChannelPitchRefresh(out);
          break;
        }
        case 0xB0:
          switch (data[0]) {
            case 0: v.bank_select = data[1]; break;
            case 1: v.modulation = data[1]; break;
            // Data entry counts only while RPN 0, the bend range, is selected. The new range
            // applies from the next bend event, as the current offset is not recomputed here.
            case 6: if (c.rpn == 0) c.bend_range = (c.bend_range & 0x7F) | (data[1] << 7); break;
            case 38: if (c.rpn == 0) c.bend_range = (c.bend_range & ~0x7F) | data[1]; break;
            case 7: v.volume = c.eff_volume = data[1]; break;
            case 10: v.pan = data[1]; break;
            case 11:
              // The unscaled value is kept so that ChannelSetVolume can scale it afresh without
              // adding up rounding errors.
              v.expression = c.raw_value = data[1];
              c.eff_expression = scaled(c.factor, data[1]);
              FmChannelLevelsRefresh(out);
              break;
            case 64:
              v.sustain = data[1] >= 64 ? 1 : 0;
              if (!v.sustain) FmChannelReleaseHeld(out);
              break;
            case 100: c.rpn = uint16_t((c.rpn & ~0x7F) | data[1]); break;
            case 101: c.rpn = uint16_t((c.rpn & 0x7F) | data[1] << 7); break;
            case 112: v.steal_protect = data[1] >= 64 ? 1 : 0; break;
            case 114: if (data[1] < 16) v.fm_bank = data[1]; break;
            case 118: break;
            case 121: MidiChannelResetControllers(out); break;
            case 123: FmVoiceRelease(out); break;
            default: game_controller(slot, song_channel, out, data[0], data[1], next, after); break;
          }
          break;
        default: break;
      }
    }
    pos = next;
    s.delta_read = 0;
  }
}

const uint8_t* MidiEventOut(uint8_t type, uint8_t channel, const uint8_t* data) {
  const int n = data_length(type);
  const sound_devices_t& d = sound_devices;
  if (d.midi_none) return data + n;
  uint8_t message[3] = {uint8_t(type | channel), n > 0 ? data[0] : uint8_t(0), n > 1 ? data[1] : uint8_t(0)};
  // The order of these tests decides which device gets the message when several are set; the AWE
  // comes first. The returned pointer is past the data whether or not anything was sent.
  if (sound_config.awe_count) {
    AweMidiEvent(type, channel, message + 1);
  } else if (d.midi_mpu) {
    MpuMidiEvent(message, n + 1);
  } else if (d.use_gravis) {
    GusMidiEvent(message[0], message[1], message[2]);
  } else if (d.use_monterey) {
    MontereyMidiOut(message, n + 1);
  }
  return data + n;
}

void MidiAllNotesOff() {
  const sound_devices_t& d = sound_devices;
  if (d.midi_none) return;
  if (d.midi_external) {
    // The pedals are released on all channels first, because notes held by sustain would outlast
    // the all-notes-off message. Interrupts are off for one message at a time.
    for (int c = 0; c < kMidiChannels; ++c) {
      pc::InterruptsOff off;
      send_controller(uint8_t(c), 64, 0);
    }
    for (int c = 0; c < kMidiChannels; ++c) {
      pc::InterruptsOff off;
      send_controller(uint8_t(c), 123, 0);
    }
    return;
  }
  pc::InterruptsOff off;
  for (midi_channel_t& c : midi_channels) c.live.sustain = 0;
  FmAllVoicesOff();
}

void ChannelSetVolume(int32_t channel, int32_t factor) {
  const sound_devices_t& d = sound_devices;
  if (d.midi_none || channel < 0 || channel >= kMidiChannels || factor < 0 || factor >= 128) return;
  midi_channel_t& c = midi_channels[channel];
  c.factor = uint8_t(factor);
  // The factor goes into either volume or expression, and raw_value holds the unscaled value of
  // whichever carries it. Factor 8 with a raw value of 100 sends 50.
  if (d.midi_volume_on_cc7) {
    c.eff_volume = scaled(c.factor, c.raw_value);
    pc::InterruptsOff off;
    const uint8_t message[3] = {uint8_t(0xB0 | channel), 7, c.eff_volume};
    if (d.midi_mpu) MpuMidiEvent(message, 3);
    else if (d.use_monterey) MontereyMidiOut(message, 3);
    return;
  }
  c.eff_expression = scaled(c.factor, c.raw_value);
  if (d.midi_external) {
    pc::InterruptsOff off;
    const uint8_t message[3] = {uint8_t(0xB0 | channel), 11, c.eff_expression};
    if (!sound_config.awe_count && d.midi_mpu) MpuMidiEvent(message, 3);
    else if (!sound_config.awe_count && d.use_gravis) GusMidiEvent(message[0], message[1], message[2]);
  } else {
    pc::InterruptsOff off;
    FmChannelLevelsRefresh(channel);
  }
}

// ---------------------------------------------------------------- reservation and snapshots

int32_t MidiChannelPickFree() {
  // Search and claim must be one step, or the sequencer could take the same channel in between.
  pc::InterruptsOff off;
  int best = -1;
  int32_t best_age = -1;
  for (int c = 0; c < kMidiChannels; ++c) {
    // Channel 9, counted from 0, is the General MIDI percussion channel and is not lent.
    if (c == 9 || midi_channels[c].reservation != 0) continue;
    if (sound_config.mpu_synth == 1 && (c < 1 || c > 8)) continue;
    const int32_t age = ticks_elapsed(int32_t(midi_channels[c].last_note_on));
    // Picks the channel whose last note is oldest, ties going to the higher number. Starting from
    // -1 also admits a channel for which ticks_elapsed returns -1.
    if (age >= best_age) {
      best_age = age;
      best = c;
    }
  }
  if (best >= 0) midi_channels[best].reservation = 2;
  return best;
}

void MidiChannelReserve(int32_t value, int32_t song_channel, int32_t slot) {
  if (song_channel == 9 || song_channel < 0 || song_channel >= kMidiChannels) return;
  song_slot_t& s = song_slots[slot];
  if (value >= 64) {
    const int32_t c = MidiChannelPickFree();
    if (c < 0) return;
    s.channel_map[song_channel] = uint8_t(c + 1);
    MidiChannelSnapshot(c);
  } else if (s.channel_map[song_channel]) {
    const int out = (s.channel_map[song_channel] - 1) & 15;
    s.channel_map[song_channel] = 0;
    // A channel that is no longer marked as lent keeps its values; only the song's mapping is
    // dropped.
    if (midi_channels[out].reservation == 2) {
      MidiChannelRestore(out);
      midi_channels[out].reservation = 0;
    }
  }
}

uint8_t MidiChannelReserveAny() {
  // No song's channel_map records this loan, so SongChannelsRelease will not find it. The caller
  // has to return the channel through MidiChannelReleaseReserved. FFh means none was free.
  const int32_t c = MidiChannelPickFree();
  if (c < 0) return 0xFF;
  MidiChannelSnapshot(c);
  return uint8_t(c);
}

void MidiChannelReleaseReserved(int32_t channel) {
  if (channel < 0 || channel >= kMidiChannels) return;
  MidiChannelRestore(channel);
  midi_channels[channel].reservation = 0;
}

void SongChannelsRelease(int32_t slot) {
  // Value 0 selects the releasing branch, which skips unmapped channels. This has to happen before
  // the slot is reused, as SongSlotTake clears the map.
  for (int c = 0; c < kMidiChannels; ++c) MidiChannelReserve(0, c, slot);
}

void MidiChannelSnapshot(int32_t channel) {
  midi_channel_t& c = midi_channels[channel];
  // Copied before sustain is cleared below, so that the restore can bring the pedal back.
  c.saved = c.live;
  const sound_devices_t& d = sound_devices;
  if (d.midi_none) return;
  if (d.midi_external) {
    if (c.live.sustain) {
      send_controller(uint8_t(channel), 64, 0);
      c.live.sustain = 0;
    }
    send_controller(uint8_t(channel), 123, 0);
    return;
  }
  if (c.live.sustain) {
    FmChannelReleaseHeld(channel);
    c.live.sustain = 0;
  }
  FmVoiceRelease(channel);
}

void MidiChannelRestore(int32_t channel) {
  const sound_devices_t& d = sound_devices;
  if (d.midi_none) return;
  midi_channel_t& c = midi_channels[channel];
  midi_channel_values_t& v = c.live;
  const midi_channel_values_t& s = c.saved;
  const uint8_t ch = uint8_t(channel);
  if (d.midi_external) {
    // Only values that differ are sent, which spares the slow MIDI line. As saved also took the
    // events that arrived during the loan, the channel returns to what its own song wants now.
    if (v.bank_select != s.bank_select) send_controller(ch, 0, v.bank_select = s.bank_select);
    if (v.modulation != s.modulation) send_controller(ch, 1, v.modulation = s.modulation);
    if (v.volume != s.volume) {
      ChannelVolumeSet(s.volume, channel);
      send_controller(ch, 7, c.eff_volume);
    }
    if (v.pan != s.pan) send_controller(ch, 10, v.pan = s.pan);
    if (v.expression != s.expression) {
      ChannelExpressionSet(s.expression, channel);
      send_controller(ch, 11, c.eff_expression);
    }
    if (v.sustain != s.sustain) {
      v.sustain = s.sustain;
      send_controller(ch, 64, s.sustain ? 127 : 0);
    }
    // Unlike its neighbours, a non-zero reverb is sent even if it did not change.
    v.reverb = s.reverb;
    if (v.reverb) send_controller(ch, 91, v.reverb);
    if (v.chorus != s.chorus) send_controller(ch, 93, v.chorus = s.chorus);
    if (v.program != s.program) {
      v.program = s.program;
      MidiEventOut(0xC0, ch, &v.program);
    }
    if (v.pressure != s.pressure) {
      v.pressure = s.pressure;
      MidiEventOut(0xD0, ch, &v.pressure);
    }
    if (v.bend != s.bend) {
      v.bend = s.bend;
      // Turns the signed bend back into 14 bits, low half first: 0 becomes 8192, bytes 0 and 64.
      const int32_t w = s.bend + 8192;
      const uint8_t data[2] = {uint8_t(w & 0x7F), uint8_t((w >> 7) & 0x7F)};
      MidiEventOut(0xE0, ch, data);
    }
    v.steal_protect = s.steal_protect;
    return;
  }
  v.volume = c.eff_volume = s.volume;
  v.pan = s.pan;
  ChannelExpressionSet(s.expression, channel);
  FmChannelLevelsRefresh(channel);
  v.sustain = s.sustain;
  if (!s.sustain) FmChannelReleaseHeld(channel);
  v.program = s.program;
  if (v.bend != s.bend) {
    v.bend = s.bend;
    c.bend_offset = c.bend_range == 256 ? s.bend : (int32_t(s.bend) * c.bend_range) >> 8;
    FmChannelPitchRefresh(channel);
  }
  v.fm_bank = s.fm_bank;
  v.steal_protect = s.steal_protect;
}

void SongLoopStart(int32_t count, const uint8_t* position, int32_t slot) {
  song_slot_t& s = song_slots[slot];
  if (s.loop_depth >= kLoopLevels) return;
  const int level = s.loop_depth++;
  // The count is the number of passes, and 0 repeats until a loop end with a value below 64. While
  // catching up, each loop body runs once.
  s.loop_count[level] = s.catching_up ? 1 : uint8_t(count);
  s.loop_position[level] = position;
  s.loop_time[level] = s.next_time;
}

const uint8_t* SongLoopEnd(int32_t value, const uint8_t* position, int32_t slot) {
  song_slot_t& s = song_slots[slot];
  if (s.loop_depth == 0) return position;
  const int level = s.loop_depth - 1;
  if (value < 64) {
    --s.loop_depth;
    return position;
  }
  // With a count of 3, the first two ends jump back and the third leaves the loop. A count of 0
  // skips this test and repeats.
  if (s.loop_count[level] != 0 && --s.loop_count[level] == 0) {
    --s.loop_depth;
    return position;
  }
  // Adds the length of the pass just played. The due time is not turned back, so the repeated
  // events follow on from the present.
  s.loop_offset += s.next_time - s.loop_time[level];
  s.loop_time[level] = s.next_time;
  return s.loop_position[level];
}

void ChannelInstrumentRemap(int32_t, int32_t) {}

void ChannelVolumeSet(int32_t value, int32_t channel) {
  midi_channel_t& c = midi_channels[channel];
  // raw_value belongs to the controller that carries the factor. ChannelExpressionSet is the
  // mirror image, so just one of the two functions writes it.
  if (sound_devices.midi_volume_on_cc7) {
    c.raw_value = uint8_t(value);
    c.eff_volume = scaled(c.factor, uint8_t(value));
  } else {
    c.eff_volume = uint8_t(value);
  }
  c.live.volume = uint8_t(value);
}

void ChannelExpressionSet(int32_t value, int32_t channel) {
  midi_channel_t& c = midi_channels[channel];
  if (!sound_devices.midi_volume_on_cc7) {
    c.raw_value = uint8_t(value);
    c.eff_expression = scaled(c.factor, uint8_t(value));
  } else {
    c.eff_expression = uint8_t(value);
  }
  c.live.expression = uint8_t(value);
}

void MidiChannelResetControllers(int32_t channel) {
  midi_channel_t& c = midi_channels[channel];
  c.live.volume = c.eff_volume = c.raw_value = c.live.expression = 127;
  // The channel's factor survives the reset: with factor 8, full expression becomes 63.
  c.eff_expression = scaled(c.factor, 127);
  c.live.pan = 64;
  c.bend_range = 256;
  c.rpn = 0;
  c.live.sustain = 0;
  c.bend_offset = 0;
  c.live.bend = 0;
  // Follows the clearing of sustain, so notes held by the pedal do not hang.
  FmChannelReleaseHeld(channel);
  FmChannelPitchRefresh(channel);
}
