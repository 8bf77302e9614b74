// WAV files: the RIFF header and data chunk, and the conversion of sample data into the form the
// voice mixer plays. Format tags: 1 PCM, 6 A-law, 7 mu-law, 17 IMA ADPCM (4 bits); others are
// refused.
#pragma once

#include <cstdint>
#include <cstdio>

enum : uint16_t { WAVE_PCM = 1, WAVE_ALAW = 6, WAVE_MULAW = 7, WAVE_IMA_ADPCM = 17 };

// Opens the file read-only and reads its head: a stream positioned at the first data byte, or nullptr
// when the file does not open, its 36-byte head is short or lacks "WA", or no "data" chunk follows.
std::FILE* WaveHeaderRead(const char* path, uint32_t& data_size, uint16_t& rate, uint8_t& channels, uint8_t& bits,
                          uint16_t& format, uint16_t& block_align);
// The header and the whole data chunk in a buffer from SoundAlloc; 1 or 0. The file is closed in
// every case.
int32_t WaveDataRead(const char* path, uint8_t*& data, uint32_t& data_size, uint16_t& rate, uint8_t& channels,
                     uint8_t& bits, uint16_t& format, uint16_t& block_align);
// A whole sample converted for the mixer and locked in memory; 1 or 0, nothing held on failure.
// The rate returned is the file's.
int32_t WaveLoad(const char* path, uint8_t*& data, uint32_t& size, uint16_t& rate, uint8_t& channels, uint8_t& bits);
// The work-buffer size a conversion of n input bytes needs (0: the format cannot be converted) and
// the bytes, channels and bits after it.
int32_t SampleConvertSize(int32_t n, uint16_t rate, uint8_t channels, uint8_t bits, uint16_t format,
                          uint16_t block_align, uint32_t& out_size, uint8_t& out_channels, uint8_t& out_bits);
// Converts n bytes in place inside a buffer of work_size bytes; the bytes after it, 0 on failure.
int32_t SampleConvert(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits, uint16_t format,
                      uint16_t block_align, int32_t work_size);

// The single steps, in place; each returns the new byte count.
int32_t MulawTo16(uint8_t* buffer, int32_t n);
int32_t AlawTo16(uint8_t* buffer, int32_t n);
int32_t ImaAdpcmToPcm8Mono(uint8_t* out, const uint8_t* in, int32_t n, uint16_t block_align);
int32_t ImaAdpcmToPcm8Stereo(uint8_t* out, const uint8_t* in, int32_t n, uint16_t block_align);
int32_t ImaAdpcmToPcm16Mono(uint8_t* out, const uint8_t* in, int32_t n, uint16_t block_align);
int32_t ImaAdpcmToPcm16Stereo(uint8_t* out, const uint8_t* in, int32_t n, uint16_t block_align);
int32_t Sample16To8(uint8_t* buffer, int32_t n);
int32_t SampleSign8(uint8_t* buffer, int32_t n);
int32_t SampleStereoToMono(uint8_t* buffer, int32_t n, uint8_t bits);
int32_t SampleHalveRate(uint8_t* buffer, int32_t n, uint8_t channels, uint8_t bits);
int32_t SampleResampleDown(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits);
int32_t SampleDoubleRate(uint8_t* buffer, int32_t n, uint8_t channels, uint8_t bits);
int32_t SampleResampleUp(uint8_t* buffer, int32_t n, uint16_t rate, uint8_t channels, uint8_t bits);
int32_t ImaAdpcmStep(int32_t nibble, int32_t predictor, int32_t step);
// Bytes the decoders write for n input bytes: whole blocks, and a last block longer than its header.
int64_t ImaAdpcmDecodedSize(int64_t n, int32_t wide, uint16_t block_align, uint8_t channels);
