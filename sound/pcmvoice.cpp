// PCM voices: start, advance at each refill, query, stop, and the mixing loops.
#include "sound/pcmvoice.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "sound/awebank.h"
#include "sound/digital.h"
#include "sound/gus.h"
#include "sound/instlist.h"
#include "sound/monterey.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"

// Mixes sample voices into the ring that the sound hardware plays. SampleVoicePlay checks the
// request, SampleVoiceStartDma finds the play position, and VoiceStart claims a slot and mixes the
// first stretch; VoicesAdvanceAll then extends the voices to each new refill position. Both steps
// mix through RingMixSpan or RingMixLoop, which follow the current output format. A slot's data
// pointer tells whether it is free, reserved or live. Gravis voices share the handles but not the
// ring.
pcm_voices_t pcm_voices;
// Neither null nor usable, so the slot search passes over it; test for it before reading through a
// data pointer.
const uint8_t* const kVoiceReserved = reinterpret_cast<const uint8_t*>(~uintptr_t(0));

const void* pcm_voices_data() { return &pcm_voices; }
uint32_t pcm_voices_size() { return sizeof pcm_voices; }

namespace {

// A soft-saturating curve: 128 + k - k|k| / 512 around index 256 + k, halves rounded down,
// symmetric, reaching 0 and 255 at the ends.
constexpr std::array<uint8_t, 512> make_full() {
  std::array<uint8_t, 512> t{};
  std::array<int, 256> g{};
  for (int k = 0; k < 256; ++k) {
    // For k = 100 this is (65536 + 51200 - 10000 + 255) / 512 = 208, and the mirrored entry for
    // -100 becomes 256 - 208 = 48.
    int v = (128 * 512 + 512 * k - k * k + 255) / 512;
    if (k >= 233) v = 255;
    else if (v > 254) v = 254;
    g[size_t(k)] = v;
  }
  for (int k = 0; k < 256; ++k) t[size_t(256 + k)] = uint8_t(g[size_t(k)]);
  for (int k = 1; k <= 254; ++k) t[size_t(256 - k)] = uint8_t(256 - g[size_t(k)]);
  t[1] = t[0] = 0;
  return t;
}
constexpr std::array<uint8_t, 512> kFull = make_full();

constexpr std::array<uint8_t, 256> make_half() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // The index is a wrapped byte: 192 to 255 stand for -64 to -1. The centre is 64, so index 192
    // gives k = -128 and reads entry 0 of the full curve.
    const int k = i < 192 ? i - 64 : i - 320;
    t[size_t(i)] = kFull[size_t(256 + 2 * k)];
  }
  return t;
}
constexpr std::array<uint8_t, 256> kHalf = make_half();

bool out16() { return sound_config.out_16bit != 0; }
bool stereo_out() { return sound_hw_state.ring_stereo != 0; }
// Planar ring: the left (or only) channel in the first ring_size bytes, the right one in the next.
bool planar() { return sound_devices.wave_rap10 != 0; }
// Stereo frames take two samples of the one ring only when interleaved.
bool interleaved_stereo() { return stereo_out() && !planar(); }
uint32_t ring_size() { return sound_ring.size; }
// Bytes behind the ring: both planes of a stereo planar ring.
uint32_t ring_span() { return planar() && stereo_out() ? 2 * sound_ring.size : sound_ring.size; }
uint8_t* ring() { return sound_ring.linear && sound_ring.size ? pc::low(sound_ring.linear, ring_span()) : nullptr; }

// Ring bytes, per plane when planar, filled by n source bytes: down to frames first, then up to
// the output format. 100 bytes of 8-bit mono take 400 bytes of 16-bit interleaved stereo.
uint32_t ring_bytes_for(uint32_t n, int32_t channels, int32_t bits) {
  if (channels == 2) n >>= 1;
  if (bits == 16) n >>= 1;
  if (out16()) n <<= 1;
  if (interleaved_stereo()) n <<= 1;
  return n;
}

uint32_t input_bytes_for(uint32_t n, int32_t channels, int32_t bits) {
  if (out16()) n >>= 1;
  if (interleaved_stereo()) n >>= 1;
  if (channels == 2) n <<= 1;
  if (bits == 16) n <<= 1;
  return n;
}

uint32_t ring_bytes_for_frames(uint32_t frames) {
  if (out16()) frames <<= 1;
  if (interleaved_stereo()) frames <<= 1;
  return frames;
}

// Only the side panned away from is reduced. Volume 100 at pan 30 gives left 100 and right 30 *
// 100 / 64 = 46.
void pan_volumes(int32_t volume, int32_t pan, int32_t& left, int32_t& right) {
  const int32_t v = volume & 0x7F;
  if (pan < 60) {
    left = v;
    right = pan * v / 64;
  } else if (pan <= 68) {
    left = right = v;
  } else {
    left = (127 - pan) * v / 64;
    right = v;
  }
}

int16_t add_saturated(int16_t a, int32_t b) {
  return int16_t(std::clamp<int32_t>(int32_t(a) + b, -32768, 32767));
}

int32_t sample_at(const uint8_t* s, int32_t bits) {
  if (bits == 16) {
    int16_t v;
    std::memcpy(&v, s, 2);
    return v;
  }
  return int8_t(*s);
}

// Volume acts in eight steps of a factor of two. A 16-bit sample is shifted right by 7 below
// volume 16 and by 0 from 112; an 8-bit sample of 100 at volume 127 becomes 12800.
int32_t scale16(int32_t sample, int32_t bits, int32_t volume) {
  return bits == 16 ? sample >> ((127 - volume) / 16) : sample * (1 << (volume / 16));
}

void mix16(uint8_t* at, int32_t value) {
  int16_t w;
  std::memcpy(&w, at, 2);
  w = add_saturated(w, value);
  std::memcpy(at, &w, 2);
}

// Ring bytes are unsigned around 128, samples signed. The full curve is indexed by their sum, 0 to
// 510. In the other case a negative sum, such as 10 / 2 - 20 = -15, wraps to 241, which kHalf
// reads as below centre.
uint8_t mix8(uint8_t ring_byte, int32_t sample, int32_t volume, bool full) {
  if (full) return kFull[size_t(sample + 128 + ring_byte)];
  return kHalf[uint8_t(ring_byte / 2 + ((sample * volume) >> 8))];
}

// A signed plane byte; full volume adds the source as is.
uint8_t mix8_signed(uint8_t ring_byte, int32_t sample, int32_t volume, bool full) {
  const int32_t add = full ? sample : (sample * (volume & 0x7F)) >> 7;
  return uint8_t(kFull[size_t(256 + int8_t(ring_byte) + add)] - 128);
}

// Frames into both planes of a stereo planar ring: a stereo source left and right with one volume,
// a mono source to both with the pan volumes.
uint32_t mix_planes(uint8_t* dst, uint32_t room, const uint8_t* src, uint32_t n, int32_t volume, int32_t pan,
                    int32_t channels, int32_t bits) {
  const uint32_t in_frame = uint32_t(channels) * uint32_t(bits / 8);
  const uint32_t out_sample = out16() ? 2u : 1u;
  const uint32_t frames = std::min(n / in_frame, room / out_sample);
  const uint32_t second = channels == 2 ? uint32_t(bits / 8) : 0;
  uint8_t* right = dst + ring_size();
  int32_t lv = volume, rv = volume;
  if (channels == 1) pan_volumes(volume, pan, lv, rv);
  if (out16()) {
    for (uint32_t f = 0; f < frames; ++f, src += in_frame) {
      mix16(dst + 2 * f, scale16(sample_at(src, bits), bits, lv));
      mix16(right + 2 * f, scale16(sample_at(src + second, bits), bits, rv));
    }
  } else {
    for (uint32_t f = 0; f < frames; ++f, src += in_frame) {
      dst[f] = mix8_signed(dst[f], int8_t(src[0]), lv, false);
      right[f] = mix8_signed(right[f], int8_t(src[second]), rv, false);
    }
  }
  return frames * in_frame;
}

// Mixes whole frames of source into room ring bytes at ring + a; returns the source bytes used.
uint32_t mix_into(uint8_t* dst, uint32_t room, const uint8_t* src, uint32_t n, int32_t volume, int32_t pan,
                  int32_t channels, int32_t bits) {
  if (planar() && stereo_out()) return mix_planes(dst, room, src, n, volume, pan, channels, bits);
  const uint32_t in_frame = uint32_t(channels) * uint32_t(bits / 8);
  const uint32_t out_sample = out16() ? 2u : 1u;
  const uint32_t out_frame = out_sample * (stereo_out() ? 2u : 1u);
  const uint32_t frames = std::min(n / in_frame, room / out_frame);
  const int32_t step = bits / 8;
  const bool spread = stereo_out() && channels == 1;
  // Sample by sample, bounded by the room also when the source has more channels than the ring.
  const uint32_t samples = std::min(n / uint32_t(step), room / out_sample);
  int32_t left = volume, right = volume;
  if (spread) pan_volumes(volume, pan, left, right);
  if (out16()) {
    if (spread) {
      for (uint32_t f = 0; f < frames; ++f, src += in_frame, dst += 4) {
        const int32_t s = sample_at(src, bits);
        mix16(dst, scale16(s, bits, left));
        mix16(dst + 2, scale16(s, bits, right));
      }
    } else {
      for (uint32_t i = 0; i < samples; ++i, src += step, dst += 2) mix16(dst, scale16(sample_at(src, bits), bits, volume));
      return samples * uint32_t(step);
    }
  } else if (spread) {
    // The full curve ignores the volume. After mix_volume_curve the threshold is met from a caller
    // volume of 118, as 118 * 3 / 2 - 64 = 113 while 117 gives 111.
    const bool full = pan >= 60 && pan <= 68 && volume >= 112;
    for (uint32_t f = 0; f < frames; ++f, ++src, dst += 2) {
      const int32_t s = int8_t(*src);
      dst[0] = mix8(dst[0], s, left, full);
      dst[1] = mix8(dst[1], s, right, full);
    }
  } else {
    const bool full = volume >= 120;
    if (planar()) {
      for (uint32_t i = 0; i < samples; ++i, ++src, ++dst) *dst = mix8_signed(*dst, int8_t(*src), volume, full);
    } else {
      for (uint32_t i = 0; i < samples; ++i, ++src, ++dst) *dst = mix8(*dst, int8_t(*src), volume, full);
    }
    return samples * uint32_t(step);
  }
  return frames * in_frame;
}

// Handle 0x0305 means slot 3, generation 5; once that slot is started again its generation is 6
// and the old handle fails. The generation is one byte, so it repeats after 256 starts. Use slot
// only when the result is true.
bool handle_valid(int32_t handle, int& slot) {
  if (handle < 0 || handle == kNoVoice) return false;
  slot = (handle >> 8) & 0xFF;
  if (slot >= kVoiceSlots) return false;
  const uint8_t* d = pcm_voices.data[slot];
  return pcm_voices.generation[slot] == uint8_t(handle) && d && d != kVoiceReserved;
}

}  // namespace

const uint8_t soft_clip_full[512] = {
#define ROW(i) kFull[i], kFull[i + 1], kFull[i + 2], kFull[i + 3], kFull[i + 4], kFull[i + 5], kFull[i + 6], kFull[i + 7]
#define ROW64(i) ROW(i), ROW(i + 8), ROW(i + 16), ROW(i + 24), ROW(i + 32), ROW(i + 40), ROW(i + 48), ROW(i + 56)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192), ROW64(256), ROW64(320), ROW64(384), ROW64(448)};
#undef ROW
#undef ROW64
const uint8_t soft_clip_half[256] = {
#define ROW(i) kHalf[i], kHalf[i + 1], kHalf[i + 2], kHalf[i + 3], kHalf[i + 4], kHalf[i + 5], kHalf[i + 6], kHalf[i + 7]
#define ROW64(i) ROW(i), ROW(i + 8), ROW(i + 16), ROW(i + 24), ROW(i + 32), ROW(i + 40), ROW(i + 48), ROW(i + 56)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192)};
#undef ROW
#undef ROW64

// 16-bit output turns volume into powers of two, and the curve raises low values; 8-bit output
// multiplies by it, and the curve lowers them. Volume 32 becomes 48 or 16.
uint8_t mix_volume_curve(int32_t v) {
  v &= 0x7F;
  if (out16()) return uint8_t(v < 64 ? v * 3 / 2 : (v - 64) / 2 + 96);
  return uint8_t(v < 64 ? v / 2 : v * 3 / 2 - 64);
}

// Mixes from ring offset a up to e and returns the source bytes left over. If e is not above a,
// the stretch wraps: in a ring of 8192 with a = 8000 and e = 200, the first pass covers 192 bytes
// and the second 200 from the ring's start. Equal offsets mean a whole ring.
int32_t RingMixSpan(uint32_t a, const uint8_t* source, int32_t bytes, uint32_t e, int32_t volume, int32_t,
                    int32_t pan, int32_t channels, int32_t bits) {
  uint8_t* r = ring();
  const uint32_t size = ring_size();
  if (!r || bytes <= 0 || !size) return bytes > 0 ? bytes : 0;
  // Four bytes is the largest frame, 16-bit stereo, so rounding down keeps the channels and byte
  // order in step.
  a &= ~3u;
  if (a >= size) a = 0;
  uint32_t room = e > a ? e - a : size - a;
  uint32_t left = uint32_t(bytes);
  uint32_t used = mix_into(r + a, room, source, left, volume, pan, channels, bits);
  left -= used;
  if (left && e != 0 && e <= size) {
    used = mix_into(r, e, source + (uint32_t(bytes) - left), left, volume, pan, channels, bits);
    left -= used;
  }
  return int32_t(left);
}

// Mixes count source bytes from looping data and returns the offset to continue from. With length
// 1000, offset 900 and count 300 it mixes 100 bytes, then 200 from the loop's start, and returns
// 200. The offset must not be negative.
int32_t RingMixLoop(uint32_t at, int32_t count, const uint8_t* data, int32_t offset, int32_t length, uint32_t end,
                    int32_t volume, int32_t pitch, int32_t pan, int32_t channels, int32_t bits) {
  const uint32_t size = ring_size();
  if (length <= 0 || !size) return offset;
  while (count > 0) {
    const int32_t take = std::min(count, length - offset);
    if (take <= 0) {
      offset = 0;
      continue;
    }
    RingMixSpan(at, data + offset, take, end, volume, pitch, pan, channels, bits);
    offset += take;
    if (offset >= length) offset = 0;
    at = (at + ring_bytes_for(uint32_t(take), channels, bits)) % size;
    count -= take;
  }
  return offset;
}

// h is where the ring is already mixed up to, p where the voice begins and d a delay in source
// bytes. The gap from p to h is mixed at once, because refills only continue from there. Equal h
// and p count as a whole ring.
int32_t VoiceStart(uint32_t h, uint32_t p, int32_t d, const uint8_t* data, int32_t length, int32_t volume,
                   int32_t pitch, int32_t pan, int32_t channels, int32_t bits, int32_t loop) {
  pcm_voices_t& v = pcm_voices;
  const uint32_t size = ring_size();
  length &= ~3;
  const uint8_t vol = mix_volume_curve(volume);
  uint32_t r = h > p ? h - p : size - (p - h);
  uint32_t e = h;
  const uint32_t span = ring_bytes_for_frames(kSpanFrames);
  if (r >= span) {
    r = span;
    // The stretch is cut at kSpanFrames; ring_pos then records this nearer end, and VoiceAdvance
    // resumes there.
    e = (p + r) % size;
  }
  const int32_t n = int32_t(input_bytes_for(r, channels, bits));

  int slot = -1;
  {
    // Interrupts are off only while a slot is found and reserved, so an interrupt cannot claim the
    // same one; the longer mixing runs outside this block.
    pc::InterruptsOff off;
    for (int i = 0; i < kVoiceSlots; ++i)
      if (!v.data[i]) {
        slot = i;
        v.data[i] = kVoiceReserved;
        break;
      }
  }
  if (slot < 0) return kNoVoice;
  v.length[slot] = length;
  v.ring_pos[slot] = int32_t(e);
  v.volume[slot] = vol;
  v.pitch[slot] = pitch;
  v.pan[slot] = uint8_t(pan);
  v.channels[slot] = channels;
  v.bits[slot] = bits;
  v.loop[slot] = loop ? 1 : 0;
  v.state[slot] = 1;
  v.played[slot] = -d;
  v.generation[slot] = uint8_t(v.generation[slot] + 1);
  if (n <= d) {
    // The delay outlasts this stretch: nothing is mixed, and the negative count is the delay still
    // to run.
    v.mixed[slot] = n - d;
  } else {
    int32_t count = n - d;
    if (!loop && length <= count) count = length;
    if (d > 0) p = (p + ring_bytes_for(uint32_t(d), channels, bits)) % size;
    v.mixed[slot] = count;
    if (loop) {
      RingMixLoop(p, count, data, 0, length, e, vol, pitch, pan, channels, bits);
      v.mixed[slot] %= length;
    } else {
      RingMixSpan(p, data, count, e, vol, pitch, pan, channels, bits);
    }
  }
  // Storing the pointer makes the voice live, so it comes after the other fields and the first
  // mix; VoicesAdvanceAll skips the slot until then.
  v.data[slot] = data;
  return slot << 8 | v.generation[slot];
}

int32_t SampleVoiceStartDma(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                            int32_t channels, int32_t bits, int32_t loop) {
  const uint32_t size = ring_size();
  int32_t pos;
  uint32_t h;
  if (sound_devices.use_monterey) {
    pos = MontereyPlayPosition();
    if (pos >= int32_t(size)) pos -= int32_t(size);
    h = sound_hw_state.refill_pos;
  } else {
    pos = dma_ring_position();
    h = sound_hw_state.voice_start_mark;
  }
  if (h >= size) h = 0;
  if (pos < 0 || uint32_t(pos) >= size) return kNoVoice;
  // Starting ahead of the play position keeps the first samples out of bytes the hardware has
  // already read. 160 bytes are 40 frames of 16-bit stereo, 40 bytes are 40 frames of 8-bit mono.
  const uint32_t latency = out16() ? 160 : stereo_out() ? 80 : 40;
  const uint32_t p = ((uint32_t(pos) & ~3u) + latency) % size;
  return VoiceStart(h, p, 0, static_cast<const uint8_t*>(data), length, volume, pitch, pan, channels, bits, loop);
}

int32_t SampleVoicePlay(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                        int32_t channels, int32_t bits, int32_t loop) {
  if (!sound_hw_state.digital_active || !data || (length & ~3) <= 0) return kNoVoice;
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return kNoVoice;
  if (sound_devices.use_gravis) return GusSampleVoicePlay(data, length, volume, pitch, pan, channels, bits, loop);
  if (!sound_ring.size) return kNoVoice;
  return SampleVoiceStartDma(data, length, volume, pitch, pan, channels, bits, loop);
}

// Continues the voice from ring_pos to q. Without a delay, mixed leads played by the first
// stretch, so a slot is freed only once its last byte has been passed. With length 1000 and
// stretches of 400, mixed goes 400, 800, 1000 and played 0, 400, 800, 1200; the third advance
// frees the slot.
void VoiceAdvance(int slot, uint32_t q) {
  pcm_voices_t& v = pcm_voices;
  const uint32_t size = ring_size();
  uint32_t w = uint32_t(v.ring_pos[slot]);
  uint32_t s = q >= w ? q - w : size - (w - q);
  // Here equal positions mean nothing to do, not a whole ring as in VoiceStart.
  if (s == 0) return;
  uint32_t e = q;
  const uint32_t span = ring_bytes_for_frames(kSpanFrames);
  if (s >= span) {
    s = span;
    e = (w + s) % size;
  }
  const int32_t channels = v.channels[slot], bits = v.bits[slot], length = v.length[slot];
  const int32_t n = int32_t(input_bytes_for(s, channels, bits));
  v.ring_pos[slot] = int32_t(e);
  v.played[slot] += n;
  const bool loop = v.loop[slot] != 0;
  if (v.mixed[slot] < length || loop) {
    const int32_t old = v.mixed[slot];
    int32_t count = loop ? n : std::min(n, length - old);
    v.mixed[slot] += count;
    int32_t offset = old;
    // The voice was still in its delay. With old = -100 and n = 300, mixed is now 200: the ring
    // position skips the worth of 100 source bytes, and 200 bytes are mixed from the start of the
    // data.
    if (old < 0) {
      count = v.mixed[slot];
      w = (w + ring_bytes_for(uint32_t(-old), channels, bits)) % size;
      offset = 0;
    }
    if (count > 0) {
      if (loop) {
        RingMixLoop(w, count, v.data[slot], offset, length, e, v.volume[slot], v.pitch[slot], v.pan[slot],
                    channels, bits);
        v.mixed[slot] %= length;
        v.played[slot] %= length;
      } else {
        RingMixSpan(w, v.data[slot] + offset, count, e, v.volume[slot], v.pitch[slot], v.pan[slot], channels,
                    bits);
      }
    }
  }
  if (!loop && v.played[slot] >= length) v.data[slot] = nullptr;
}

void VoicesAdvanceAll(uint32_t q) {
  if (q >= ring_size()) return;
  for (int i = 0; i < kVoiceSlots; ++i) {
    const uint8_t* d = pcm_voices.data[i];
    // State 2 slots hold a small number in data, not a pointer, and must not reach the mixer.
    if (d && d != kVoiceReserved && pcm_voices.state[i] == 1) VoiceAdvance(i, q);
  }
}

int32_t SampleVoicePosition(int32_t handle) {
  int slot;
  if (sound_devices.use_gravis) GusSampleVoicesReap();
  if (!handle_valid(handle, slot)) return -1;
  if (sound_devices.use_gravis) return GusSampleVoicePosition(slot);
  if (pcm_voices.state[slot] == 2) {
    // An uploaded-sample note: the instrument's length until its time runs out.
    const uint32_t since = uint32_t(ticks_elapsed(int32_t(pcm_voices.start_tick[slot])));
    if (since >= pcm_voices.duration[slot]) return -1;
    return int32_t(instruments.length[awe_banks.instrument[uintptr_t(pcm_voices.data[slot]) & 63]]);
  }
  const int32_t m = pcm_voices.mixed[slot];
  return m < 0 ? 0 : m & ~3;
}

int32_t SampleVoiceStop(int32_t handle) {
  int slot;
  if (sound_devices.use_gravis) GusSampleVoicesReap();
  if (!handle_valid(handle, slot)) return 0;
  if (sound_devices.use_gravis) GusSampleVoiceStop(slot);
  // An uploaded-sample note: its voice on the sample channel plays the slot's preset, program 0.
  if (pcm_voices.state[slot] == 2)
    AweSampleVoiceStop(60, int32_t(uintptr_t(pcm_voices.data[slot])), 0, sample_channel);
  pcm_voices.data[slot] = nullptr;
  pcm_voices.state[slot] = 0;
  return 1;
}

int32_t SampleVoiceStopAll() {
  for (int i = 0; i < kVoiceSlots; ++i) {
    const uint8_t* d = pcm_voices.data[i];
    if (d && d != kVoiceReserved) SampleVoiceStop(i << 8 | pcm_voices.generation[i]);
  }
  if (digital_running && !sound_devices.use_gravis && ring()) {
    // Voices are stopped first so that a refill has nothing live to mix back in. Silence is 0 for
    // signed 16-bit and planar data, 128 for unsigned 8-bit.
    std::memset(ring(), out16() || planar() ? 0 : 128, ring_span());
  }
  return 1;
}
