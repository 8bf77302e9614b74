// WAV files. The header and data reading is complete; the conversion answers as with no output
// device to convert for: it accepts the formats the mixer knows and keeps the data as the file holds
// it.
#include "sound/wavfile.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzfile.h"
#include "platform/pc.h"
#include "sound/sndmem.h"

namespace {

constexpr size_t kWaveHeadSize = 36;

// 1 when the conversion routines know the format.
bool format_convertible(uint8_t channels, uint8_t bits, uint16_t format, uint16_t block_align) {
  switch (format) {
    case WAVE_PCM:
    case WAVE_ALAW:
    case WAVE_MULAW:
      return true;
    case WAVE_IMA_ADPCM:
      // A block must at least hold its header: 4 bytes per channel.
      return bits == 4 && channels >= 1 && block_align >= 4u * channels;
    default:
      return false;
  }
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
  for (;;) {
    uint8_t chunk[8];
    if (std::fread(chunk, 1, sizeof chunk, f) != sizeof chunk || chunk[0] == 0) break;
    const uint32_t size = get_le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      data_size = size;
      format = get_le16(head + 20);
      channels = uint8_t(get_le16(head + 22));
      rate = uint16_t(get_le32(head + 24));
      block_align = get_le16(head + 32);
      bits = uint8_t(get_le16(head + 34));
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
  if (left < 0 || uint64_t(data_size) > uint64_t(left)) return 0;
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
  if (data_size == 0 || block_align == 0 || data_size > 0x7FFFFFFF) {
    SoundFree(buffer);
    return 0;
  }
  uint32_t out_size = 0;
  uint8_t out_channels = 0, out_bits = 0;
  const int32_t work = SampleConvertSize(int32_t(data_size), rate, channels, bits, format, block_align, out_size,
                                         out_channels, out_bits);
  if (work > 0 && uint32_t(work) > data_size) {
    uint8_t* grown = static_cast<uint8_t*>(SoundRealloc(buffer, uint32_t(work)));
    if (!grown) {
      SoundFree(buffer);
      return 0;
    }
    buffer = grown;
  }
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

int32_t SampleConvertSize(int32_t n, uint16_t, uint8_t channels, uint8_t bits, uint16_t format,
                          uint16_t block_align, uint32_t& out_size, uint8_t& out_channels, uint8_t& out_bits) {
  if (n < 0 || !format_convertible(channels, bits, format, block_align)) return 0;
  out_size = uint32_t(n);
  out_channels = channels;
  out_bits = bits;
  return n;
}

int32_t SampleConvert(uint8_t* buffer, int32_t n, uint16_t, uint8_t channels, uint8_t bits, uint16_t format,
                      uint16_t block_align, int32_t work_size) {
  if (!buffer || n <= 0 || n > work_size || !format_convertible(channels, bits, format, block_align)) return 0;
  return n;
}
