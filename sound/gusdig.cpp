// The UltraSound's digital voices: each PCM sample voice is a GF1 voice playing a 1 KB card block
// as two halves, refilled by DMA while it plays, with a silent tracking voice whose interrupts
// offer the next upload; the feed hands a sample over 1024 bytes at a time through a staging block.
#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "sound/gus.h"
#include "sound/mixer.h"
#include "sound/pcmvoice.h"
#include "sound/sndcfg.h"

// Streams host samples to card voices, with interrupts doing the work after the start.
// GusSampleVoicePlay reserves a PCM slot, GusSampleVoiceStart claims a card block and stages the
// first bytes, and GusDigitalVoiceStart sets up the voices and uploads the first half. From then
// on a wave interrupt retires a played half and a DMA interrupt looks for the next voice to serve;
// both go through GusDigitalRefill, which asks GusSampleFeed for data once a portion is used up.
// The voices share one upload path, so voice_in_flight, stereo_toggle and state bits 4 and 8 keep
// track of whose turn it is. GusDigitalInit has to register the two handlers before this chain can
// run.
gus_digital_blocks_t gus_blocks;

namespace {

// One half of the card ring; bytes counts a single channel, also in stereo. The loaded bit is set
// when the upload is issued and cleared when the half has been played.
struct Half {
  uint32_t address = 0;
  uint32_t bytes = 0;
  uint8_t flags = 0;   // bit 0 loaded, bit 1 last portion
};

// The ring alternates between two halves: filling is the next one to upload, playing the one being
// heard. When both are equal, the ring is either empty or full, and the loaded bits tell which.
struct DigitalVoice {
  uint16_t state = 0;   // bits 0..1: 0 idle, 1 playing, 2 waiting; 4 upload running; 8 upload waiting;
                        // 16 restart at the next half; 32 a tracking voice
  uint8_t mode = 0;     // bit 0 8-bit, bit 2 unsigned, bit 3 stereo
  uint8_t upload_control = 0;
  const uint8_t* data_start = nullptr;
  const uint8_t* data_pos = nullptr;
  uint16_t rate = 0;
  uint32_t total = 0, left = 0;
  uint32_t half_size = 0;
  uint8_t* deinterleave = nullptr;
  // Byte addresses and size of one channel's ring; in stereo that is half of the card block.
  uint32_t buf_start = 0, buf_end = 0, buf_size = 0;
  uint32_t queued = 0;
  uint16_t playing = 0, filling = 0;
  uint32_t write_pos = 0;
  uint32_t stereo_offset = 0;
  uint8_t vctrl = 3, volctrl = 3;
  // Voice numbers, -1 for none. In the record of a tracking voice (state 32), tracking points back
  // to the voice it serves.
  int16_t partner = -1, tracking = -1;
  Half halves[2];
  GusDataCallback callback = nullptr;
  // applied is the level last sent to the chip, so that a refresh starts a ramp only when the
  // volume has changed.
  uint16_t volume = 0, pan = 0, applied = 0;
};

// What is left of a sample's source. A non-null next also marks the voice's card block and PCM
// slot as in use.
struct Feed {
  uint32_t left = 0;
  const uint8_t* next = nullptr;   // null: finished
  uint8_t* staging = nullptr;
  uint32_t loop_length = 0;
  const uint8_t* loop_start = nullptr;
  // Total bytes given out, counted on across loop passes.
  uint32_t handed = 0;
};

DigitalVoice voices[kGusVoices];
Feed feeds[kGusVoices];
uint8_t voice_block[kGusVoices];
uint8_t voice_slot[kGusVoices];
uint8_t slot_voice[kVoiceSlots];
bool tables_ready = false;

// Zero is a valid voice, slot and block number, so the tables need 0xFF for none before their
// first use. The flag keeps later calls from wiping live entries.
void tables_init() {
  if (tables_ready) return;
  std::memset(voice_slot, 0xFF, sizeof voice_slot);
  std::memset(slot_voice, 0xFF, sizeof slot_voice);
  std::memset(voice_block, 0xFF, sizeof voice_block);
  tables_ready = true;
}

uint8_t* staging_block(int j) { return pc::low(gus_blocks.buffer_linear + uint32_t(j) * kGusBlockBytes, kGusBlockBytes); }
uint8_t* deinterleave_block(int j) {
  return pc::low(gus_blocks.buffer_linear + 8192 + uint32_t(j) * kGusBlockBytes, kGusBlockBytes);
}

bool sixteen(const DigitalVoice& d) { return !(d.mode & 1); }
uint32_t card_address(const DigitalVoice& d, uint32_t a) { return sixteen(d) ? GusDma16Address(a) : a; }

// Host memory the DMA controller reaches.
bool dma_reachable(const uint8_t* p, uint32_t n) {
  // The limit is the 640 KB of conventional memory; the whole range has to lie below it, not just
  // its start.
  const uint8_t* arena = pc::low(0, 1);
  return p >= arena && p + n <= arena + 0xA0000;
}

void write_end(int v, uint32_t a) { gus_select(v), gus_write_address(0x04, a); }

// Volume control carries the roll-over bit beside the ramp: a running ramp keeps going when only
// the roll-over bit changes.
uint8_t volume_control(int v, uint8_t shadow, bool stopping) {
  // A stopping voice gets the shadow as it is, so its stop bits end a running ramp. Otherwise the
  // live register is kept apart from bits 7 and 2: live 0x40 with shadow 4 gives 0x44.
  if (stopping) return shadow;
  gus_select(v);
  return uint8_t((gus_read8(0x8D) & 0x7B) | (shadow & 4));
}

// Sends the shadows to the voice and its companions. The partner never gets the interrupt bit, so
// a stereo pair reports the end of a half only once.
void control_write(int v, int interrupt) {
  DigitalVoice& d = voices[v];
  const uint8_t vol = volume_control(v, d.volctrl, d.state == 0);
  gus_select(v);
  gus_write8(0x0D, vol);
  gus_write_twice(0x00, uint8_t(d.vctrl | (interrupt ? 0x20 : 0)));
  if (d.partner >= 0) {
    const uint8_t pvol = volume_control(d.partner, d.volctrl, d.state == 0);
    gus_select(d.partner);
    gus_write8(0x0D, pvol);
    gus_write_twice(0x00, d.vctrl);
  }
  if (d.tracking >= 0) {
    gus_select(d.tracking);
    // The tracking voice always loops and plays as 8-bit, whatever the main voice does, so it
    // keeps interrupting at a steady pace.
    gus_write_twice(0x00, uint8_t(((d.vctrl | 0x08) & ~0x04) | (interrupt ? 0x20 : 0)));
  }
}

void addr_init(int v) {
  DigitalVoice& d = voices[v];
  d.halves[0] = d.halves[1] = Half{};
  d.queued = 0;
  d.filling = d.playing = 0;
  d.write_pos = d.buf_start;
  const uint32_t a = card_address(d, d.buf_start);
  gus_select(v);
  gus_write_address(0x0A, a);
  gus_write_address(0x02, a);
  if (d.partner >= 0) {
    // Positions of a 16-bit voice count words, so the byte offset of the second channel is halved.
    const uint32_t b = a + (sixteen(d) ? d.stereo_offset / 2 : d.stereo_offset);
    gus_select(d.partner);
    gus_write_address(0x0A, b);
    gus_write_address(0x02, b);
  }
  if (d.tracking >= 0) {
    gus_select(d.tracking);
    // Only the pace of the tracking voice matters, so it simply runs from card address 0.
    gus_write_address(0x0A, 0);
    gus_write_address(0x02, 0);
  }
}

void free_voices(int v) {
  DigitalVoice& d = voices[v];
  if (d.partner >= 0) GusVoiceFree(d.partner);
  if (d.tracking >= 0) {
    // Its state is cleared before the voice is given back, so a late interrupt is no longer taken
    // for a tracking one.
    voices[d.tracking].state = 0;
    voices[d.tracking].tracking = -1;
    GusVoiceFree(d.tracking);
  }
  GusVoiceFree(v);
  d.partner = d.tracking = -1;
}

// Copies one channel of interleaved stereo data: every second sample from `first`.
void deinterleave_copy(uint8_t* out, const uint8_t* in, uint32_t per_channel, bool words, int first) {
  // per_channel is in bytes in both forms. With words and first 1, bytes 2, 3, 6 and 7 of the
  // input become bytes 0 to 3 of the output.
  if (words) {
    for (uint32_t i = 0; 2 * i + 1 < per_channel; ++i) {
      out[2 * i] = in[4 * i + 2 * first];
      out[2 * i + 1] = in[4 * i + 2 * first + 1];
    }
  } else {
    for (uint32_t i = 0; i < per_channel; ++i) out[i] = in[2 * i + first];
  }
}

}  // namespace

uint16_t GusVolumeFromLevel(int32_t volume) {
  const int32_t wave = mixer_volume[MIXER_WAVE];
  // Maps the product of both volumes onto the chip's 12-bit volume scale. With both at 127,
  // 40322500 >> 14 is 2461, and the result is 4056.
  return uint16_t(((volume * wave * 2500) >> 14) + 1595);
}

uint16_t GusDigitalRateValue(uint16_t rate) {
  const uint32_t vr = GusVoiceRate();
  // Rounded ratio to the output rate in 1/512 steps: 22050 at an output rate of 44100 gives 256, a
  // half.
  return uint16_t((vr / 2 + uint32_t(rate) * 512) / vr);
}

void GusDigitalRate(int32_t v, uint16_t rate) {
  // Bit 0 of the frequency register is unused, hence the doubling. Partner and tracking voice get
  // the same value, or they would drift away from the main voice.
  const uint16_t fc = uint16_t(GusDigitalRateValue(rate) * 2);
  const DigitalVoice& d = voices[v];
  for (int x : {int(v), int(d.partner), int(d.tracking)}) {
    if (x < 0) continue;
    gus_select(x);
    gus_write16(0x01, fc);
  }
}

void GusDigitalPan(int32_t v, uint8_t position) {
  gus_select(v);
  gus_write8(0x0C, position);
}

// Moves to a level by a hardware ramp instead of a jump, which would click.
void GusDigitalVolume(int32_t v, uint16_t level) {
  const uint8_t keep = uint8_t(voices[v].volctrl & 0x04);   // the roll-over bit shares the register
  gus_select(v);
  // The ramp is halted first so that the current volume read next holds still.
  gus_write_twice(0x0D, uint8_t(keep | 3));
  const uint16_t c = uint16_t(gus_read16(0x89) >> 4);
  // Keeps the target within the ramp limits: 4056 is 0xFD8, masked to 0xFD0 and cut to 0xFB0. A
  // level of 0 becomes 0x050.
  const uint16_t t = std::clamp<uint16_t>(uint16_t(level & 0xFF0), 0x050, 0xFB0);
  if (c == t) return;
  gus_write8(0x06, 0x3F);
  // Registers 7 and 8 take the lower and upper bound whatever the direction. A falling ramp
  // therefore puts the target in 7 and sets the direction bit 0x40; a rising one puts it in 8.
  if (c > t) {
    gus_write8(0x07, uint8_t(t >> 4));
    gus_write8(0x08, 0xFB);
    gus_write_twice(0x0D, uint8_t(keep | 0x40));
  } else {
    gus_write8(0x07, 5);
    gus_write8(0x08, uint8_t(t >> 4));
    gus_write_twice(0x0D, keep);
  }
}

uint16_t GusDigitalState(int32_t v) { return v >= 0 && v < kGusVoices ? voices[v].state : 0; }
int16_t GusDigitalTracking(int32_t v) { return v >= 0 && v < kGusVoices ? voices[v].tracking : -1; }
uint32_t GusFeedLeft(int32_t v) { return v >= 0 && v < kGusVoices ? feeds[v].left : 0; }

int32_t GusDigitalInit() {
  GusState& g = gus_state;
  tables_init();
  g.tracking = 1;
  g.stereo_toggle = 0;
  g.voice_in_flight = 0;
  for (DigitalVoice& d : voices) d = DigitalVoice{};
  for (Feed& f : feeds) f = Feed{};
  std::memset(voice_block, 0xFF, sizeof voice_block);
  std::memset(voice_slot, 0xFF, sizeof voice_slot);
  std::memset(slot_voice, 0xFF, sizeof slot_voice);
  if (GusCallbackRegister(GUS_CAUSE_DMA, GusDigitalDmaDone)) return GUS_SLOT_TAKEN;
  if (GusCallbackRegister(GUS_CAUSE_WAVE, GusDigitalWaveEnd)) return GUS_SLOT_TAKEN;
  return GUS_OK;
}

// Sets where the playing half ends and what the chip does there, then starts or continues the
// voice. It has to run again whenever the other half becomes loaded, because that changes what
// happens at the end.
void GusDigitalSetLoop(int32_t v, int32_t refresh) {
  DigitalVoice& d = voices[v];
  GusCriticalEnter();
  const Half& p = d.halves[d.playing];
  const uint32_t a = card_address(d, p.address);
  const uint32_t poff = sixteen(d) ? d.stereo_offset / 2 : d.stereo_offset;
  // After an underrun the voice stands at an old position, so it is moved to the start of the
  // fresh half.
  if (d.state & 16) {
    if (d.tracking >= 0) {
      gus_select(d.tracking);
      gus_write_address(0x0A, 0);
    }
    gus_select(v);
    gus_write_address(0x0A, a);
    if (d.partner >= 0) {
      gus_select(d.partner);
      gus_write_address(0x0A, a + poff);
    }
    d.state = uint16_t(d.state & ~16);
  }
  const uint32_t dlen = sixteen(d) ? p.bytes / 2 : p.bytes;
  // With the next half ready, the voice either loops back, if this half ends the ring, or rolls
  // over past its end address into the next half. Both raise the interrupt without a gap in the
  // sound.
  if (d.halves[d.playing ^ 1].flags & 1) {
    if (p.address + p.bytes == d.buf_end) {
      d.vctrl |= 0x08;
      d.volctrl = uint8_t(d.volctrl & ~0x04);
    } else {
      d.vctrl = uint8_t(d.vctrl & ~0x08);
      d.volctrl |= 0x04;
    }
  } else {
    // Nothing follows yet, so with loop and roll-over both off the voice halts at the end instead
    // of playing stale data.
    d.vctrl = uint8_t(d.vctrl & ~0x08);
    d.volctrl = uint8_t(d.volctrl & ~0x04);
  }
  // End addresses are inclusive: a 512-byte 8-bit half ends at a + 511.
  write_end(v, a + dlen - 1);
  if (d.partner >= 0) write_end(d.partner, a + poff + dlen - 1);
  // A fraction of the half makes the tracking voice interrupt several times per half: 512 / 3
  // gives an end of 170. A zero length is not written.
  if (d.tracking >= 0 && dlen / gus_state.track_divisor) write_end(d.tracking, dlen / gus_state.track_divisor);
  // Set at a half boundary, where rate, volume and pan that the callback may have changed take
  // effect. Stereo pairs keep their fixed outer pans.
  if (refresh) {
    GusDigitalRate(v, d.rate);
    if (d.volume != d.applied) {
      GusDigitalVolume(v, d.volume);
      if (d.partner >= 0) GusDigitalVolume(d.partner, d.volume);
      d.applied = d.volume;
    }
    if (d.partner < 0) GusDigitalPan(v, uint8_t(d.pan));
  }
  d.vctrl = uint8_t(d.vctrl & ~3);
  control_write(v, 1);
  d.state = uint16_t((d.state & ~3) | 1);
  GusCriticalLeave();
}

// Uploads the next portion into the filling half. The caller makes sure that this half is free and
// that data is left.
void GusDigitalFill(int32_t v) {
  GusState& g = gus_state;
  DigitalVoice& d = voices[v];
  GusCriticalEnter();
  // Another transfer holds the channel, so the voice is only marked; the scan in GusDigitalDmaDone
  // comes back to it.
  if (!GusDmaIdle()) {
    d.state |= 8;
    GusCriticalLeave();
    return;
  }
  const bool stereo = d.mode & 8;
  // Limited by the end of the ring, the half and the free space, per channel. Stereo then doubles
  // it to interleaved bytes: 256 per channel takes 512 from the source.
  uint32_t n = std::min({d.buf_end - d.write_pos, d.half_size, d.buf_size - d.queued});
  if (stereo) n *= 2;
  n = std::min(n, d.left);
  Half& h = d.halves[d.filling];
  h.address = d.write_pos;
  g.voice_in_flight = uint8_t(v);
  d.state = uint16_t((d.state & ~8) | 4);
  bool completed = true;
  if (stereo) {
    const uint32_t m = n / 2;
    const bool words = sixteen(d);
    for (;;) {
      // The pass comes from the shared toggle, not a local, because the second channel is usually
      // sent by a later call from the DMA interrupt.
      const int pass = g.stereo_toggle;
      deinterleave_copy(d.deinterleave, d.data_pos, m, words, pass);
      GusDmaUpload(d.deinterleave, m, h.address + (pass ? d.stereo_offset : 0), d.upload_control, 1);
      g.stereo_toggle ^= 1;
      if (pass == 1) break;
      // The second channel goes when the first has arrived; at once when it went by port.
      if (!GusDmaIdle()) {
        // Source and card positions stay untouched, so the call for the second channel works on
        // the same portion.
        completed = false;
        break;
      }
    }
    if (completed) h.flags |= 1;
  } else {
    const uint8_t* source = d.data_pos;
    // Data out of the controller's reach is copied to the de-interleave block first, which a mono
    // voice does not use otherwise.
    if (!dma_reachable(source, n)) {
      std::memcpy(d.deinterleave, source, n);
      source = d.deinterleave;
    }
    GusDmaUpload(source, n, h.address, d.upload_control, 1);
    h.flags |= 1;
  }
  if (completed) {
    d.data_pos += n;
    d.left -= n;
    if (d.left == 0) h.flags |= 2;
    // From here on the counts are per channel, while data_pos and left above moved by interleaved
    // bytes.
    if (stereo) n /= 2;
    d.write_pos += n;
    d.queued += n;
    h.bytes = n;
    d.filling ^= 1;
    if (d.write_pos >= d.buf_end) d.write_pos = d.buf_start;
  }
  // An upload written by port is complete already.
  if (GusDmaIdle()) d.state = uint16_t(d.state & ~4);
  // The playing half learns that a successor is ready; a waiting voice starts here.
  if (completed) GusDigitalSetLoop(v, 0);
  GusCriticalLeave();
}

// Gets the next portion under way. Returns 1 if the request was dealt with, even by waiting, and 0
// if there was no room or no more data.
int32_t GusDigitalRefill(int32_t v) {
  DigitalVoice& d = voices[v];
  if (d.queued >= d.buf_size || (d.halves[d.filling].flags & 1)) return 0;
  if (d.left) {
    GusDigitalFill(v);
    return 1;
  }
  if (!d.callback) return 0;
  const uint8_t* data = d.data_pos;
  uint32_t bytes = 0;
  // Message 1 asks for data. An answer of 1 delivers it, 3 keeps the voice waiting, and anything
  // else means the end.
  const int32_t r = d.callback(1, v, &data, &bytes, &d.rate, &d.volume, &d.pan);
  if (r == 1) {
    if (bytes) {
      d.data_pos = d.data_start = data;
      d.left = d.total = bytes;
      GusDigitalFill(v);
    }
    return 1;
  }
  if (r == 3) {
    d.state = uint16_t((d.state & ~3) | 2);
    return 1;
  }
  // A voice that is still playing is left to finish its last half; GusDigitalWaveEnd stops it
  // afterwards.
  if ((d.state & 3) == 2) GusDigitalVoiceStop(v);
  return 0;
}

int32_t GusDigitalWaveEnd(int32_t v) {
  DigitalVoice& d = voices[v];
  // An interrupt of a tracking voice is only a chance to refill the voice it serves, once its
  // pending bit is cleared.
  if (d.state == 32) {
    gus_select(v);
    const uint8_t c = gus_read8(0x80);
    gus_write_twice(0x00, uint8_t(c & ~0x80));
    const int served = d.tracking;
    if (served >= 0 && (voices[served].state & 3) == 1) {
      GusDigitalRefill(served);
      return 1;
    }
    return 0;
  }
  if ((d.state & 3) != 1) return 0;
  Half& p = d.halves[d.playing];
  // Message 2 reports that the last half of a portion has been played.
  if ((p.flags & 2) && d.callback) {
    const uint8_t* data = d.data_pos;
    uint32_t bytes = 0;
    d.callback(2, v, &data, &bytes, &d.rate, &d.volume, &d.pan);
  }
  d.queued -= std::min(d.queued, p.bytes);
  p.flags = 0;
  d.playing ^= 1;
  const bool loaded = d.halves[d.playing].flags & 1;
  if (loaded) {
    GusDigitalSetLoop(v, 1);
  } else {
    // Underrun: the voice waits, and bit 16 makes GusDigitalSetLoop reposition it when data
    // arrives.
    d.state = uint16_t((d.state & ~3) | 2 | 16);
    d.vctrl |= 3;
    control_write(v, 0);
  }
  // An upload is running or queued already, so asking for more now would be too early; the DMA
  // interrupt carries on.
  if (d.state & 12) return 1;
  if (GusDigitalRefill(v)) return 1;
  if (loaded) return 1;
  // No data is loaded and none is coming. If GusDigitalRefill has stopped the voice already, its
  // state is 0 and this call does nothing.
  GusDigitalVoiceStop(v);
  return 0;
}

int32_t GusDigitalDmaDone(int32_t) {
  GusState& g = gus_state;
  if (!GusDmaIdle()) return 0;
  // Only the first stereo channel has arrived; the same voice has to send its second before others
  // get a turn.
  if (g.stereo_toggle == 1) {
    GusDigitalRefill(g.voice_in_flight);
    return 1;
  }
  const int w = g.voice_in_flight;
  voices[w].state = uint16_t(voices[w].state & ~4);
  // The search starts after the voice just served and reaches it last, so no voice can hog the
  // channel. After voice 30 come 31, 0, 1 and so on.
  for (int i = 1; i <= kGusVoices; ++i) {
    const int v = (w + i) % kGusVoices;
    const uint16_t s = voices[v].state;
    if (s == 32 || !(s & 3)) continue;
    if (GusDigitalRefill(v)) return 1;
  }
  return 0;
}

// Also serves as the steal callback given to GusVoiceAlloc. Idle and tracking voices are ignored,
// so a repeated stop is harmless.
void GusDigitalVoiceStop(int32_t v) {
  if (v < 0 || v >= kGusVoices) return;
  DigitalVoice& d = voices[v];
  GusCriticalEnter();
  if (d.state != 0 && d.state != 32) {
    if ((d.state & 4) && !GusDmaIdle()) GusDmaStop();
    // The state goes to 0 before the control write, since volume_control then writes the stop bits
    // unmerged.
    d.state = 0;
    d.vctrl = d.volctrl = 3;
    control_write(v, 0);
    GusDigitalVolume(v, 80);
    if (d.partner >= 0) GusDigitalVolume(d.partner, 80);
    // Message 0 lets the feed mark itself finished, which frees its card block and PCM slot for
    // reuse.
    if (d.callback) {
      const uint8_t* data = d.data_pos;
      uint32_t bytes = 0;
      d.callback(0, v, &data, &bytes, &d.rate, &d.volume, &d.pan);
    }
    // Comes last, because the writes above still need the partner and tracking numbers.
    free_voices(v);
  }
  GusCriticalLeave();
}

// Takes up to three voices: main, stereo partner and tracking. If one cannot be had, those already
// taken are given back and the result is -1.
int32_t GusDigitalVoiceStart(uint32_t priority, const uint8_t* data, uint32_t length, uint32_t card_buffer,
                             uint16_t level, uint8_t pan, uint16_t rate, uint8_t mode, uint8_t* deinterleave,
                             GusDataCallback callback) {
  GusCriticalEnter();
  const int v = GusVoiceAlloc(priority, GusDigitalVoiceStop);
  if (v < 0) {
    GusCriticalLeave();
    return -1;
  }
  if (GusMidiVoiceActive(v)) {
    GusVoiceFree(v);
    GusCriticalLeave();
    return -1;
  }
  DigitalVoice& d = voices[v];
  d = DigitalVoice{};
  if (mode & 8) {
    d.partner = int16_t(GusVoiceAlloc(priority, GusDigitalVoiceStop));
    if (d.partner < 0) {
      GusVoiceFree(v);
      GusCriticalLeave();
      return -1;
    }
  }
  if (gus_state.tracking) {
    d.tracking = int16_t(GusVoiceAlloc(priority, GusDigitalVoiceStop));
    if (d.tracking < 0) {
      if (d.partner >= 0) GusVoiceFree(d.partner);
      GusVoiceFree(v);
      d.partner = -1;
      GusCriticalLeave();
      return -1;
    }
    voices[d.tracking] = DigitalVoice{};
    voices[d.tracking].state = 32;
    voices[d.tracking].tracking = int16_t(v);
  }
  d.mode = mode;
  // Waiting, not idle: if the channel is busy at the first fill, the DMA scan finds the voice only
  // through these bits.
  d.state = 2;
  // Bit 7 of the upload control has the card flip the top bit of each sample, turning unsigned
  // data into signed.
  d.upload_control = (mode & 4) ? 0x80 : 0;
  d.data_start = d.data_pos = data;
  d.total = d.left = length;
  d.buf_start = card_buffer;
  // The size includes the 32-byte header. A block of 1056 gives a ring of 1024 with halves of 512;
  // in stereo each channel gets 512 with halves of 256, the second one starting at offset 512.
  d.buf_size = GusDramBlockSize(card_buffer) - 32;
  d.half_size = d.buf_size / 2;
  if (mode & 8) {
    d.stereo_offset = d.half_size;
    d.buf_size = d.half_size;
    d.half_size /= 2;
  }
  d.buf_end = d.buf_start + d.buf_size;
  d.volctrl = 3;
  d.vctrl = (mode & 1) ? 0 : 4;
  d.callback = callback;
  d.rate = rate;
  addr_init(v);
  GusDigitalRate(v, rate);
  d.deinterleave = deinterleave;
  if (mode & 8) {
    GusDigitalPan(v, 0);
    GusDigitalPan(d.partner, 15);
    d.pan = 8;
  } else {
    GusDigitalPan(v, pan);
    d.pan = pan;
  }
  GusDigitalFill(v);
  // applied is set along with volume because the level is sent right here; the next refresh need
  // not ramp again.
  d.volume = d.applied = level;
  GusDigitalVolume(v, level);
  if (d.partner >= 0) GusDigitalVolume(d.partner, level);
  if (d.tracking >= 0) GusDigitalVolume(d.tracking, 0);
  GusCriticalLeave();
  return v;
}

// ---------------------------------------------------------------- the PCM slots

int32_t GusSampleFeed(int32_t message, int32_t v, const uint8_t** data, uint32_t* bytes, uint16_t*, uint16_t*,
                      uint16_t*) {
  Feed& f = feeds[v];
  if (message == 0) {
    f.next = nullptr;
    return 0;
  }
  if (message != 1) return 0;
  // The pass is used up: a looped sample starts over, a one-shot ends here with next set to null.
  if (f.left == 0) {
    if (!f.loop_length) {
      f.next = nullptr;
      return 0;
    }
    f.left = f.loop_length;
    f.next = f.loop_start;
  }
  if (!f.next) return 0;
  // Whole blocks are handed out in place, without a copy.
  if (f.left >= kGusBlockBytes) {
    *data = f.next;
    *bytes = kGusBlockBytes;
    f.next += kGusBlockBytes;
    f.left -= kGusBlockBytes;
    f.handed += kGusBlockBytes;
    return 1;
  }
  const uint32_t rest = f.left;
  std::memmove(f.staging, f.next, rest);
  uint32_t given = rest;
  if (f.loop_length) {
    // Joins the tail to the loop's start so the seam falls inside a block. A looped 1500-byte
    // sample has 476 left after its first 1024; 548 from the start complete the block, and 952
    // remain.
    const uint32_t m = std::min(kGusBlockBytes - rest, f.loop_length);
    std::memcpy(f.staging + rest, f.loop_start, m);
    f.left = f.loop_length - m;
    f.next = f.loop_start + m;
    given += m;
  } else {
    // next stays non-null, so the voice counts as live until the following request finds nothing
    // left.
    f.left = 0;
  }
  *data = f.staging;
  *bytes = given;
  f.handed += given;
  return 1;
}

int32_t GusSampleVoiceStart(const uint8_t* data, int32_t length, int32_t volume, int32_t pan, int32_t channels,
                            int32_t bits, int32_t loop) {
  // Rounded down to 4 bytes, a whole 16-bit stereo frame: 1027 becomes 1024, and less than 4 is
  // refused.
  const uint32_t len = uint32_t(length) & ~3u;
  if (!len || !gus_blocks.buffer_linear) return 0xFF;
  int j = -1;
  {
    pc::InterruptsOff off;
    bool used[kGusDigitalBlocks] = {};
    for (int v = 0; v < kGusVoices; ++v)
      if (feeds[v].next && voice_block[v] < kGusDigitalBlocks) used[voice_block[v]] = true;
    for (int b = 0; b < kGusDigitalBlocks; ++b)
      if (!used[b] && gus_blocks.card[b] && !gus_blocks.preparing[b]) {
        j = b;
        break;
      }
    if (j < 0) return 0xFF;
    // Claims the block while interrupts are on again, before any voice is recorded as its user.
    gus_blocks.preparing[j] = 1;
  }
  const uint32_t n = std::min(len, kGusBlockBytes);
  std::memcpy(staging_block(j), data, n);
  const uint16_t level = GusVolumeFromLevel(volume);
  uint8_t mode = channels >= 2 ? 8 : 0;
  if (!sound_config.out_16bit || bits <= 8) mode |= 1;
  int v;
  {
    // Interrupts stay off until the feed is filled in; otherwise a refill could call GusSampleFeed
    // on the voice's previous record.
    pc::InterruptsOff off;
    // The pan shift maps 0..127 onto the chip's 16 positions: 127 becomes 15.
    v = GusDigitalVoiceStart(0, staging_block(j), n, gus_blocks.card[j], level, uint8_t(pan >> 3), 22050, mode,
                             deinterleave_block(j), GusSampleFeed);
    if (v < 0) {
      gus_blocks.preparing[j] = 0;
      return 0xFF;
    }
    Feed& f = feeds[v];
    f.left = len - n;
    f.next = data + n;
    f.staging = staging_block(j);
    f.loop_length = loop ? len : 0;
    f.loop_start = loop ? data : nullptr;
    f.handed = n;
  }
  // Recorded before the claim is dropped, so the block never looks free in between.
  voice_block[v] = uint8_t(j);
  gus_blocks.preparing[j] = 0;
  return v;
}

// Frees PCM slots whose feed has finished. Slots without a card voice and slots only reserved are
// passed over.
void GusSampleVoicesReap() {
  for (int s = 0; s < kVoiceSlots; ++s) {
    const uint8_t v = slot_voice[s];
    if (v == 0xFF || !pcm_voices.data[s] || pcm_voices.data[s] == kVoiceReserved) continue;
    if (feeds[v].next) continue;
    pcm_voices.data[s] = nullptr;
    pcm_voices.state[s] = 0;
    slot_voice[s] = 0xFF;
    voice_slot[v] = 0xFF;
  }
}

int32_t GusSampleVoicePlay(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                           int32_t channels, int32_t bits, int32_t loop) {
  tables_init();
  // Runs before the search so that slots of finished samples can be taken again.
  GusSampleVoicesReap();
  int slot = -1;
  {
    pc::InterruptsOff off;
    for (int s = 0; s < kVoiceSlots; ++s)
      if (!pcm_voices.data[s]) {
        slot = s;
        // The reserved mark keeps the slot taken while the voice is started with interrupts on;
        // the real pointer replaces it only after the other fields are set.
        pcm_voices.data[s] = kVoiceReserved;
        break;
      }
  }
  if (slot < 0) return kNoVoice;
  const int v = GusSampleVoiceStart(static_cast<const uint8_t*>(data), length, volume, pan, channels, bits, loop);
  if (v == 0xFF) {
    pcm_voices.data[slot] = nullptr;
    return kNoVoice;
  }
  pcm_voices_t& p = pcm_voices;
  p.length[slot] = length;
  p.volume[slot] = uint8_t(volume);
  p.pitch[slot] = pitch;
  p.pan[slot] = uint8_t(pan);
  p.channels[slot] = channels;
  p.bits[slot] = bits;
  p.loop[slot] = uint8_t(loop);
  ++p.generation[slot];
  p.mixed[slot] = 0;
  p.start_tick[slot] = pc::peek32(pc::kBiosTickCount);
  p.duration[slot] = 0;
  p.state[slot] = 3;
  slot_voice[slot] = uint8_t(v);
  voice_slot[v] = uint8_t(slot);
  p.data[slot] = static_cast<const uint8_t*>(data);
  // The handle holds the slot above the generation, so one kept from an earlier use of the slot no
  // longer matches: slot 3, generation 7 gives 0x307.
  return slot << 8 | p.generation[slot];
}

int32_t GusSampleVoicePosition(int32_t slot) {
  const uint8_t v = slot_voice[slot];
  if (v == 0xFF || !feeds[v].next) return -1;
  // The last block handed out is taken as not yet heard: 3072 handed gives position 2048. Early
  // values are held at 0.
  const int32_t p = int32_t(feeds[v].handed) - int32_t(kGusBlockBytes);
  return p < 0 ? 0 : p & ~3;
}

void GusSampleVoiceStop(int32_t slot) {
  const uint8_t v = slot_voice[slot];
  if (v == 0xFF) return;
  pc::InterruptsOff off;
  slot_voice[slot] = 0xFF;
  voice_slot[v] = 0xFF;
  GusDigitalVoiceStop(v);
  // Cleared here as well, since a voice that was already idle sends no message 0.
  feeds[v].next = nullptr;
}
