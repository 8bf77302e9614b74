// WAV files: the header and data, and the conversion into the output format at 22050 Hz.
#include "sound/wavfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzfile.h"
#include "platform/pc.h"
#include "sound/digital.h"
#include "sound/sndcfg.h"
#include "sound/sndmem.h"

namespace {

// The 12-byte RIFF header, the 8-byte head of the format chunk and its 16 basic fields, read in
// one go, so the format chunk has to come first in the file.
constexpr size_t kWaveHeadSize = 36;
// The largest sample data a load or a conversion takes on.
constexpr uint64_t kMaxDataBytes = 64u << 20;

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Bit 3 of a nibble is its sign and does not affect the step, so both halves are equal. Magnitudes
// 0 to 3 lower the step index by one, 4 to 7 raise it by 2 to 8.
constexpr int8_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// G.711 expansions.
constexpr int16_t mulaw_value(uint8_t code) {
  // The code is stored inverted: 0xFF becomes 0 and gives 0, while 0x80 becomes 0x7F and gives
  // (252 << 7) - 132 = 32124.
  const uint8_t u = uint8_t(~code);
  const int t = ((u & 0x0F) << 3) + 0x84;
  const int mag = (t << ((u & 0x70) >> 4)) - 0x84;
  return int16_t(u & 0x80 ? -mag : mag);
}
constexpr int16_t alaw_value(uint8_t code) {
  // Here a set top bit means positive, the reverse of mu-law above. 0xD5 becomes 0x80 and gives 8;
  // 0xAA becomes 0xFF and gives 504 << 6 = 32256.
  const uint8_t a = uint8_t(code ^ 0x55);
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else if (seg == 1) t += 0x108;
  else t = (t + 0x108) << (seg - 1);
  return int16_t(a & 0x80 ? t : -t);
}

bool out_16bit() { return sound_config.out_16bit != 0; }
bool out_mono() { return sound_config.out_stereo == 0; }

// 1 when the conversion routines know the format.
bool format_convertible(uint8_t channels, uint8_t bits, uint16_t format, uint16_t block_align) {
  // The decoder and the rate changes keep per-channel values in arrays of two, so a third channel
  // must not get past here.
  if (channels != 1 && channels != 2) return false;
  switch (format) {
    case WAVE_PCM:
      return bits == 8 || bits == 16;
    // The bits field is not checked for these two: the expansions read one byte per sample and the
    // conversion then sets 16 bits itself.
    case WAVE_ALAW:
    case WAVE_MULAW:
      return true;
    case WAVE_IMA_ADPCM:
      // A block must at least hold its header: 4 bytes per channel.
      return bits == 4 && block_align >= 4u * channels;
    default:
      return false;
  }
}

int16_t get16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }
void put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

int32_t frame_bytes(uint8_t channels, uint8_t bits) { return int32_t(channels) * (bits == 16 ? 2 : 1); }

// One sample of a frame, and its store.
int32_t get_sample(const uint8_t* p, uint8_t bits) { return bits == 16 ? get16(p) : int8_t(*p); }
// Samples of 8 bits are signed in these helpers, so the conversion must have run SampleSign8 or
// taken the high byte of a 16-bit sample before them.
void put_sample(uint8_t* p, uint8_t bits, int32_t v) {
  if (bits == 16) put16(p, v);
  else *p = uint8_t(v);
}

// The decoders: from in (n bytes) to out; the bytes written, 0 on a bad step index.
int32_t ima_decode(uint8_t* out, const uint8_t* in, int32_t n, uint16_t align, int channels, bool wide) {
  int32_t written = 0;
  auto emit = [&](int32_t v) {
    if (wide) {
      put16(out + written, v);
      written += 2;
    } else {
      out[written++] = uint8_t(v >> 8);
    }
  };
  const int32_t header = 4 * channels;
  int32_t at = 0;
  // Each block starts afresh from its own header, and a tail too short for one is ignored. The
  // align must be at least the header size, which format_convertible demands, or the loop would
  // not advance properly.
  while (n - at > header - 1) {
    const int32_t block = std::min<int32_t>(align, n - at);
    const uint8_t* b = in + at;
    int32_t pred[2] = {}, index[2] = {};
    for (int c = 0; c < channels; ++c) {
      pred[c] = get16(b + 4 * c);
      index[c] = b[4 * c + 2];
      // A larger index would read past the 89 steps. Blocks already decoded are given up with it,
      // as 0 means failure to the caller.
      if (index[c] > 88) return 0;
    }
    // The predictor in the header is itself the first sample of its channel, which
    // ImaAdpcmDecodedSize counts as the extra one per channel.
    for (int c = 0; c < channels; ++c) emit(pred[c]);
    for (int32_t i = header; i < block; ++i) {
      const uint8_t byte = b[i];
      const uint8_t nib[2] = {uint8_t(byte >> 4), uint8_t(byte & 15)};
      for (int k = 0; k < 2; ++k) {
        const int c = channels == 2 ? k : 0;
        // The current step is used before the index moves. From predictor 0 and index 0, nibble 7
        // adds 0 + 7 + 3 + 1 = 11, and the next nibble then uses index 8, a step of 16.
        pred[c] = ImaAdpcmStep(nib[k], pred[c], kImaSteps[index[c]]);
        index[c] = std::clamp<int32_t>(index[c] + kImaIndex[nib[k]], 0, 88);
        emit(pred[c]);
      }
    }
    at += block;
  }
  return written;
}

}  // namespace

std::FILE* WaveHeaderRead(const char* path, uint32_t& data_size, uint16_t& rate, uint8_t& channels, uint8_t& bits,
                          uint16_t& format, uint16_t& block_align) {
  if (!path || !path[0]) return nullptr;
  file_stream f(pc::dos::fopen(path, "rb"));
  if (!f) return nullptr;
  uint8_t head[kWaveHeadSize];
  if (std::fread(head, 1, sizeof head, f) != sizeof head || head[8] != 'W' || head[9] != 'A') return nullptr;
  // A format chunk shorter than the fields just read is no WAV file (and would seek backwards).
  const uint32_t fmt_size = get_le32(head + 16);
  if (fmt_size < 16 || (fmt_size > 16 && std::fseek(f, long(fmt_size - 16), SEEK_CUR) != 0)) return nullptr;
  // Walks the chunks until "data" turns up; a short read or a name starting with a zero byte ends
  // the search.
  for (;;) {
    uint8_t chunk[8];
    if (std::fread(chunk, 1, sizeof chunk, f) != sizeof chunk || chunk[0] == 0) break;
    const uint32_t size = get_le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      // A rate of 0 would divide by zero in the rate changes; one above 65535 does not fit the rate.
      if (get_le32(head + 24) == 0 || get_le32(head + 24) > 0xFFFF) break;
      // The results are written only here, so a failed call leaves the caller's variables as they
      // were.
      data_size = size;
      format = get_le16(head + 20);
      channels = uint8_t(get_le16(head + 22));
      rate = uint16_t(get_le32(head + 24));
      block_align = get_le16(head + 32);
      bits = uint8_t(get_le16(head + 34));
      // The stream now stands on the first data byte and belongs to the caller, who has to close
      // it.
      return f.release();
    }
    if (std::fseek(f, long(size), SEEK_CUR) != 0) break;
  }
  return nullptr;
}

int32_t WaveDataRead(const char* path, uint8_t*& data, uint32_t& data_size, uint16_t& rate, uint8_t& channels,
                     uint8_t& bits, uint16_t& format, uint16_t& block_align) {
  data = nullptr;
  file_stream f(WaveHeaderRead(path, data_size, rate, channels, bits, format, block_align));
  if (!f) return 0;
  // The stored size is not trusted: a chunk longer than the rest of the file is a short read anyway,
  // found here before a buffer of that size is taken.
  const long left = stream_bytes_left(f);
  // The negative case is tested first, because the cast would turn it into a huge size. A size of
  // 0 passes here and is turned down by WaveLoad.
  if (left < 0 || uint64_t(data_size) > uint64_t(left) || data_size > kMaxDataBytes) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(SoundAlloc(data_size));
  if (!buffer) return 0;
  if (std::fread(buffer, 1, data_size, f) != data_size) {
    SoundFree(buffer);
    return 0;
  }
  data = buffer;
  return 1;
}

int32_t WaveLoad(const char* path, uint8_t*& data, uint32_t& size, uint16_t& rate, uint8_t& channels, uint8_t& bits) {
  uint8_t* buffer = nullptr;
  uint32_t data_size = 0;
  uint16_t format = 0, block_align = 0;
  data = nullptr;
  if (!WaveDataRead(path, buffer, data_size, rate, channels, bits, format, block_align)) return 0;
  // A block_align of 0 is refused for every format, although only the ADPCM decoding uses the
  // value.
  if (data_size == 0 || block_align == 0 || data_size > kMaxDataBytes) {
    SoundFree(buffer);
    return 0;
  }
  uint32_t out_size = 0;
  uint8_t out_channels = 0, out_bits = 0;
  // This is the peak size during the conversion, at least data_size when not 0, and not the size
  // of the result.
  const int32_t work = SampleConvertSize(int32_t(data_size), rate, channels, bits, format, block_align, out_size,
                                         out_channels, out_bits);
  if (work > 0 && uint32_t(work) > data_size) {
    uint8_t* grown = static_cast<uint8_t*>(SoundRealloc(buffer, uint32_t(work)));
    // A failed SoundRealloc is taken to leave the old block with the caller, so that block is
    // freed here.
    if (!grown) {
      SoundFree(buffer);
      return 0;
    }
    buffer = grown;
  }
  // For a format that cannot be converted work is 0, which is below data_size, so SampleConvert
  // returns 0 and the buffer is freed below.
  const int32_t converted =
      SampleConvert(buffer, int32_t(data_size), rate, channels, bits, format, block_align, work);
  if (converted <= 0) {
    SoundFree(buffer);
    return 0;
  }
  if (converted != work) {
    uint8_t* resized = static_cast<uint8_t*>(SoundRealloc(buffer, uint32_t(converted)));
    if (!resized) {
      SoundFree(buffer);
      return 0;
    }
    buffer = resized;
  }
  // The lock comes after the last resize, since a block moved afterwards would leave the lock on
  // its old address.
  if (!dpmi_lock_region(reinterpret_cast<uintptr_t>(buffer), uint32_t(converted))) {
    SoundFree(buffer);
    return 0;
  }
  data = buffer;
  size = uint32_t(converted);
  channels = out_channels;
  bits = out_bits;
  return 1;
}

// Adds step/8, then the whole, half and quarter step for bits 4, 2 and 1, each shift rounding down
// by itself. With step 16, nibble 5 gives 2 + 16 + 4 = 22, and nibble 13 the same downwards. The
// clamp keeps the result a 16-bit sample.
int32_t ImaAdpcmStep(int32_t nibble, int32_t predictor, int32_t step) {
  int32_t diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  return std::clamp<int32_t>(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
}

// Every byte after a header holds two samples. For 600 mono bytes with an align of 256, two blocks
// give 505 samples each and the remaining 88 bytes give 169: 1179 samples, or 2358 bytes when
// wide.
int64_t ImaAdpcmDecodedSize(int64_t n, int32_t wide, uint16_t align, uint8_t channels) {
  if (!align || n <= 0) return 0;
  // Counted as the decoders write: whole blocks and a last block longer than its header.
  const int64_t header = 4 * channels;
  const int64_t full = n / align, rest = n % align;
  int64_t samples = 0;
  auto block_samples = [&](int64_t bytes) {
    return channels == 2 ? 2 * (bytes - header) + 2 : 2 * (bytes - header) + 1;
  };
  samples += full * block_samples(align);
  // A rest of exactly one header counts too: four mono bytes give one sample, the stored
  // predictor.
  if (rest > header - 1) samples += block_samples(rest);
  return wide ? 2 * samples : samples;
}

int32_t ImaAdpcmToPcm8Mono(uint8_t* out, const uint8_t* in, int32_t n, uint16_t align) {
  return ima_decode(out, in, n, align, 1, false);
}
int32_t ImaAdpcmToPcm8Stereo(uint8_t* out, const uint8_t* in, int32_t n, uint16_t align) {
  return ima_decode(out, in, n, align, 2, false);
}
int32_t ImaAdpcmToPcm16Mono(uint8_t* out, const uint8_t* in, int32_t n, uint16_t align) {
  return ima_decode(out, in, n, align, 1, true);
}
int32_t ImaAdpcmToPcm16Stereo(uint8_t* out, const uint8_t* in, int32_t n, uint16_t align) {
  return ima_decode(out, in, n, align, 2, true);
}

// The buffer must have room for 2n bytes. Running from the last sample down keeps the wider output
// from overwriting codes not yet read. Leftover bytes are dropped: n = 7 is treated as 4 and
// returns 8.
int32_t MulawTo16(uint8_t* buffer, int32_t n) {
  n &= ~3;
  if (n < 4) return 0;
  for (int32_t i = n - 1; i >= 0; --i) put16(buffer + 2 * i, mulaw_value(buffer[i]));
  return 2 * n;
}

// Works backwards in a buffer of 2n bytes, for the same reason as MulawTo16.
int32_t AlawTo16(uint8_t* buffer, int32_t n) {
  n &= ~3;
  if (n < 4) return 0;
  for (int32_t i = n - 1; i >= 0; --i) put16(buffer + 2 * i, alaw_value(buffer[i]));
  return 2 * n;
}

// Keeps the high byte of each little-endian sample, so 0x12FF becomes 0x12. The result is already
// signed and must not go through SampleSign8.
int32_t Sample16To8(uint8_t* buffer, int32_t n) {
  for (int32_t i = 0; i < n / 2; ++i) buffer[i] = buffer[2 * i + 1];
  return n / 2;
}

// WAV files store 8-bit samples unsigned around 128; this maps 128 to 0, 255 to 127 and 0 to -128.
// A second pass would undo the first.
int32_t SampleSign8(uint8_t* buffer, int32_t n) {
  for (int32_t i = 0; i < n; ++i) buffer[i] = uint8_t(buffer[i] - 128);
  return n;
}

int32_t SampleStereoToMono(uint8_t* buffer, int32_t n, uint8_t bits) {
  const int32_t w = bits == 16 ? 2 : 1;
  const int32_t frames = n / (2 * w);
  for (int32_t f = 0; f < frames; ++f) {
    const int32_t l = get_sample(buffer + 2 * w * f, bits), r = get_sample(buffer + 2 * w * f + w, bits);
    // Both channels are read before this store, which for frame 0 lands on the left sample. The
    // shift rounds down, so -3 and 0 give -2.
    put_sample(buffer + w * f, bits, (l + r) >> 1);
  }
  return n / 2;
}

int32_t SampleHalveRate(uint8_t* buffer, int32_t n, uint8_t channels, uint8_t bits) {
  const bool wide_stereo = bits == 16 && channels == 2;
  const int32_t unit = wide_stereo ? 8 : 4;
  if (n < unit) return 0;
  // Only whole groups of input count: 22 bytes of 16-bit mono hold five groups of 4 and give 10
  // bytes, each sample the average of two neighbours.
  const int32_t out = wide_stereo ? 4 * (n / 8) : 2 * (n / 4);
  const int32_t fb = frame_bytes(channels, bits), w = bits == 16 ? 2 : 1;
  const int32_t frames = out / fb;
  for (int32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      const int32_t a = get_sample(buffer + 2 * f * fb + c * w, bits);
      const int32_t b = get_sample(buffer + (2 * f + 1) * fb + c * w, bits);
      put_sample(buffer + f * fb + c * w, bits, (a + b) >> 1);
    }
  return out;
}

// Meant for rates above the output rate: frames are skipped, not averaged. At 32000 the phase
// picks source frames 0, 1, 2, 4 and so on. The source is then at or ahead of the output position,
// which lets the forward walk work in place.
int32_t SampleResampleDown(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits) {
  n &= ~3;
  if (n == 0 || rate == 0) return 0;
  const int32_t out = int32_t(int64_t(double(n) * 22050.0 / rate)) & ~3;
  const int32_t fb = frame_bytes(channels, bits);
  const int32_t in_frames = n / fb, out_frames = out / fb;
  int32_t src = 0;
  uint32_t phase = 0;
  for (int32_t k = 0; k < out_frames; ++k) {
    std::memmove(buffer + k * fb, buffer + src * fb, size_t(fb));
    phase += rate;
    while (phase >= kOutputRate) {
      // Stays on the last frame when the rounded output length asks for more than the input holds.
      if (src < in_frames - 1) ++src;
      phase -= kOutputRate;
    }
  }
  return out;
}

// Puts the average of two neighbours between them, working backwards in a buffer of 2n bytes. The
// last frame has no successor and is repeated: 10, 20 becomes 10, 15, 20, 20.
int32_t SampleDoubleRate(uint8_t* buffer, int32_t n, uint8_t channels, uint8_t bits) {
  n &= ~3;
  if (n < 4) return 0;
  const int32_t fb = frame_bytes(channels, bits), w = bits == 16 ? 2 : 1;
  const int32_t frames = n / fb;
  for (int32_t f = frames - 1; f >= 0; --f) {
    int32_t cur[2], next[2];
    for (int c = 0; c < channels; ++c) {
      cur[c] = get_sample(buffer + f * fb + c * w, bits);
      next[c] = f + 1 < frames ? get_sample(buffer + (f + 1) * fb + c * w, bits) : cur[c];
    }
    // The frame after this one was read before anything at 2f + 1 is written.
    for (int c = 0; c < channels; ++c) {
      put_sample(buffer + (2 * f + 1) * fb + c * w, bits, (cur[c] + next[c]) >> 1);
      put_sample(buffer + 2 * f * fb + c * w, bits, cur[c]);
    }
  }
  return 2 * n;
}

// Interpolates linearly from the end towards the start, because the output is longer than the
// input and the buffer must already have room for it. The last frame is held until the phase first
// reaches the output rate; after that each wrap begins a ramp to the frame before.
int32_t SampleResampleUp(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits) {
  n &= ~3;
  if (n == 0 || rate == 0) return 0;
  const int32_t out = int32_t(int64_t(22050.0 * double(n) / rate)) & ~3;
  const int32_t fb = frame_bytes(channels, bits), w = bits == 16 ? 2 : 1;
  const int32_t in_frames = n / fb, out_frames = out / fb;
  if (in_frames == 0) return 0;
  int32_t src = in_frames - 1;
  int32_t value[2] = {}, inc[2] = {};
  for (int c = 0; c < channels; ++c) value[c] = get_sample(buffer + src * fb + c * w, bits);
  uint32_t phase = 0;
  for (int32_t k = out_frames - 1; k >= 0; --k) {
    for (int c = 0; c < channels; ++c) put_sample(buffer + k * fb + c * w, bits, value[c]);
    for (int c = 0; c < channels; ++c) value[c] += inc[c];
    phase += rate;
    if (phase >= kOutputRate) {
      phase -= kOutputRate;
      const int32_t left = src;
      // At frame 0 both positions coincide, so the increment becomes 0 and the first frame is
      // held.
      if (src > 0) --src;
      for (int c = 0; c < channels; ++c) {
        value[c] = get_sample(buffer + left * fb + c * w, bits);
        const int32_t target = get_sample(buffer + src * fb + c * w, bits);
        // A difference of at most 65535 times a rate below 22050 still fits 32 bits. At 8000, a
        // difference of 100 gives an increment of 36.
        inc[c] = (target - value[c]) * int32_t(rate) / int32_t(kOutputRate);
      }
    }
  }
  return out;
}

// Follows the sizes SampleConvert goes through without touching data, so a change to either must
// be made in both. Here a is the current size, g the largest so far and f the room for ADPCM
// input. For 1000 bytes of 8-bit mono at 11025, a and g end at 2000.
int32_t SampleConvertSize(int32_t n, uint16_t rate, uint8_t channels, uint8_t bits, uint16_t format,
                          uint16_t block_align, uint32_t& out_size, uint8_t& out_channels, uint8_t& out_bits) {
  if (n < 0 || uint64_t(n) > kMaxDataBytes || rate == 0 ||
      !format_convertible(channels, bits, format, block_align))
    return 0;
  int64_t a = n, g = n, f = 0;
  if (format == WAVE_IMA_ADPCM) {
    const int64_t h = ImaAdpcmDecodedSize(n, out_16bit(), block_align, channels);
    bits = out_16bit() ? 16 : 8;
    f = n;
    // Input and output must both fit during decoding. 600 mono bytes with an align of 256 at 22050
    // and 16 bits decode to 2358, so the work size is 600 + 600 + 2358 = 3558.
    g = n + h;
    a = h;
    format = WAVE_PCM;
  }
  if (format == WAVE_ALAW || format == WAVE_MULAW) {
    a = 2 * a;
    bits = 16;
    format = WAVE_PCM;
    // The expansion happens before any narrowing, so 1000 bytes need 2000 even when the output has
    // 8 bits and ends at 1000 again.
    g = std::max(g, a);
  }
  if (bits == 16 && !out_16bit()) {
    a /= 2;
    bits = 8;
  }
  if (rate == 44100) {
    a &= (bits == 16 && channels == 2) ? ~int64_t(7) : ~int64_t(3);
    a /= 2;
    rate = kOutputRate;
  } else if (rate > kOutputRate) {
    a = int64_t(double(a) * 22050.0 / rate) & ~int64_t(3);
    g = std::max(g, a);
    rate = kOutputRate;
  }
  if (out_mono() && channels == 2) {
    a /= 2;
    channels = 1;
  }
  if (rate == 11025) {
    a = (a & ~int64_t(3)) * 2;
    g = std::max(g, a);
  } else if (rate < kOutputRate) {
    a = int64_t(22050.0 * double(a) / rate) & ~int64_t(3);
    g = std::max(g, a);
  }
  // The limit of 256 MB keeps the sum within the int32_t returned; the out values are written only
  // after it passes.
  if (f + g > int64_t(kMaxDataBytes) * 4) return 0;
  out_size = uint32_t(a);
  out_channels = channels;
  out_bits = bits;
  return int32_t(f + g);
}

int32_t SampleConvert(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits, uint16_t format,
                      uint16_t block_align, int32_t work_size) {
  if (!buffer || n <= 0 || n > work_size || rate == 0 || !format_convertible(channels, bits, format, block_align))
    return 0;
  // Set once 8-bit data is known to be signed, which keeps SampleSign8 from running on it below.
  bool converted = false;
  int32_t size = n;
  if (format == WAVE_IMA_ADPCM) {
    // The input moves to the end of the buffer so that the decoder can write from the start. In
    // the 3558-byte example it lies at 2958, beyond the 2358 bytes produced.
    uint8_t* in = buffer + (work_size - n);
    std::memmove(in, buffer, size_t(n));
    const bool wide = out_16bit();
    size = channels == 2 ? (wide ? ImaAdpcmToPcm16Stereo(buffer, in, n, block_align)
                                 : ImaAdpcmToPcm8Stereo(buffer, in, n, block_align))
                         : (wide ? ImaAdpcmToPcm16Mono(buffer, in, n, block_align)
                                 : ImaAdpcmToPcm8Mono(buffer, in, n, block_align));
    if (size == 0) return 0;
    converted = true;
    format = WAVE_PCM;
    bits = wide ? 16 : 8;
  }
  if (format == WAVE_ALAW || format == WAVE_MULAW) {
    size = format == WAVE_ALAW ? AlawTo16(buffer, size) : MulawTo16(buffer, size);
    if (size == 0) return 0;
    bits = 16;
    format = WAVE_PCM;
  }
  if (bits == 16 && !out_16bit()) {
    size = Sample16To8(buffer, size);
    bits = 8;
    converted = true;
  }
  if (!converted && bits == 8) SampleSign8(buffer, size);
  // Folding to mono first leaves the rate change a single channel to process.
  if (out_mono() && channels >= 2) {
    size = SampleStereoToMono(buffer, size, bits);
    channels = 1;
  }
  // The exact factors of two average or interpolate neighbours; other rates take the general
  // routines, and 22050 passes unchanged. These steps give 0 for fewer than four bytes, which
  // WaveLoad treats as a failure.
  if (rate == 44100) size = SampleHalveRate(buffer, size, channels, bits);
  else if (rate > kOutputRate) size = SampleResampleDown(buffer, size, rate, channels, bits);
  else if (rate == 11025) size = SampleDoubleRate(buffer, size, channels, bits);
  else if (rate < kOutputRate) size = SampleResampleUp(buffer, size, rate, channels, bits);
  return size;
}
