// Sample conversion into the output format: sizes, the single steps, the G.711 expansions against
// sox's decode and this decoder's IMA ADPCM layout.
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/qzdpmi.h"
#include "sound/digital.h"
#include "sound/sndcfg.h"
#include "sound/wavfile.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// The conversion functions take their target format from these two globals, so a test has to set
// them before it converts; they keep their values until the next call. Stereo is stored as 2, not
// 1.
void output(bool sixteen, bool stereo) {
  sound_config.out_16bit = sixteen ? 1 : 0;
  sound_config.out_stereo = stereo ? 2 : 0;
}

// Output is at 22050 Hz. 4002 bytes of 16-bit stereo are 1000 whole frames, halved to 500, so 500
// bytes in 8-bit mono. 1000 bytes at 16000 Hz would be 1378, and the expected 1376 is the multiple
// of four below. An IMA mono block of 256 has a 4-byte header giving one sample and 252 bytes
// giving two each: 505.
TEST(WavConvert, SizesFollowTheConversionSteps) {
  struct Case {
    const char* what;
    bool out16, stereo;
    int32_t n;
    uint16_t rate;
    uint8_t channels, bits;
    uint16_t format, align;
    uint32_t size;
    uint8_t out_channels, out_bits;
  } cases[] = {
      {"8-bit mono 11025 doubles", false, false, 1000, 11025, 1, 8, 1, 1, 2000, 1, 8},
      {"16000 Hz, 1000 bytes", false, false, 1000, 16000, 1, 8, 1, 1, 1376, 1, 8},
      {"16-bit stereo 44100 on 8-bit mono", false, false, 4002, 44100, 2, 16, 1, 4, 500, 1, 8},
      {"16-bit stereo 44100 kept", true, true, 4002, 44100, 2, 16, 1, 4, 2000, 2, 16},
      {"32000 Hz down", true, true, 1000, 32000, 1, 16, 1, 2, 688, 1, 16},
      {"mu-law to 16 bits", true, true, 1000, 22050, 1, 8, 7, 1, 2000, 1, 16},
      {"A-law to 8 bits", false, true, 1000, 22050, 1, 8, 6, 1, 1000, 1, 8},
      {"IMA at align 256, 8-bit", false, true, 257, 22050, 1, 4, 17, 256, 505, 1, 8},
      {"IMA stereo at align 512, 16-bit", true, true, 1024, 22050, 2, 4, 17, 512, 2 * 505 * 4, 2, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    output(k.out16, k.stereo);
    uint32_t size = 0;
    uint8_t ch = 0, bits = 0;
    // A positive result means the format can be converted; only then are the three outputs
    // compared.
    EXPECT_GT(SampleConvertSize(k.n, k.rate, k.channels, k.bits, k.format, k.align, size, ch, bits), 0);
    EXPECT_EQ(size, k.size);
    EXPECT_EQ(ch, k.out_channels);
    EXPECT_EQ(bits, k.out_bits);
  }
  output(false, false);
  uint32_t size;
  uint8_t ch, bits;
  EXPECT_EQ(SampleConvertSize(100, 22050, 1, 8, 2, 1, size, ch, bits), 0);      // format tag 2
  EXPECT_EQ(SampleConvertSize(100, 0, 1, 8, 1, 1, size, ch, bits), 0);          // rate 0
  EXPECT_EQ(SampleConvertSize(100, 22050, 1, 4, 17, 3, size, ch, bits), 0);     // block under its header
  // What the decoders write, not the rounded estimate: 257 bytes at 256 decode to 505.
  EXPECT_EQ(ImaAdpcmDecodedSize(257, 0, 256, 1), 505);
  // The second argument 1 asks for 16-bit output, two bytes a sample. Three leftover bytes are too
  // few for a block header and give nothing; four are a header alone and give its one sample.
  EXPECT_EQ(ImaAdpcmDecodedSize(259, 1, 256, 1), 2 * (505 + 0));
  EXPECT_EQ(ImaAdpcmDecodedSize(260, 1, 256, 1), 2 * (505 + 1));
}

// Each step works in place and returns the new length in bytes, so a step that lengthens the data
// needs a buffer with room to spare.
TEST(WavConvert, SingleStepsByHand) {
  uint8_t u[] = {0x00, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(SampleSign8(u, 4), 4);
  // Flipping the top bit turns unsigned into signed samples: 0x80, the middle, becomes 0.
  EXPECT_EQ(std::vector<uint8_t>(u, u + 4), (std::vector<uint8_t>{0x80, 0x00, 0x7F, 0xFF}));
  int16_t w[] = {0x1234, -2, 300, 301};
  uint8_t* wb = reinterpret_cast<uint8_t*>(w);
  EXPECT_EQ(Sample16To8(wb, 8), 4);
  // The high byte is kept, without rounding: 300 is 0x012C and gives 1, and -2 is 0xFFFE and gives
  // 0xFF.
  EXPECT_EQ(std::vector<uint8_t>(wb, wb + 4), (std::vector<uint8_t>{0x12, 0xFF, 0x01, 0x01}));
  int8_t st[] = {10, 20, -7, 0, 100, 101};
  EXPECT_EQ(SampleStereoToMono(reinterpret_cast<uint8_t*>(st), 6, 8), 3);
  EXPECT_EQ(st[0], 15);
  EXPECT_EQ(st[1], -4);   // arithmetic halving
  EXPECT_EQ(st[2], 100);
  // Four samples become eight, hence the array of 8. In between go the averages, 0 and 10 giving
  // 5; the last sample has no successor and is repeated.
  int8_t dbl[8] = {0, 10, 20, 30};
  EXPECT_EQ(SampleDoubleRate(reinterpret_cast<uint8_t*>(dbl), 4, 1, 8), 8);
  EXPECT_EQ(std::vector<int8_t>(dbl, dbl + 8), (std::vector<int8_t>{0, 5, 10, 15, 20, 25, 30, 30}));
  int16_t half[] = {100, 200, 300, -300, 7, 8, 9, 10};
  EXPECT_EQ(SampleHalveRate(reinterpret_cast<uint8_t*>(half), 16, 2, 16), 8);
  // Neighbouring frames are averaged for each channel apart: (100 + 300) / 2 = 200 on the left,
  // (200 - 300) / 2 = -50 on the right.
  EXPECT_EQ(half[0], 200);
  EXPECT_EQ(half[1], -50);
  EXPECT_EQ(half[2], 8);
  EXPECT_EQ(half[3], 9);
  int8_t down[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 33075 to 22050 is a step of 1.5 input samples: positions 0, 1.5, 3 and 4.5 give 1, 2.5, 4 and
  // 5.5, with the fractions dropped. The fifth result is cut off, as the length goes down to 4.
  EXPECT_EQ(SampleResampleDown(reinterpret_cast<uint8_t*>(down), 8, 33075, 1, 8), 4);
  EXPECT_EQ(std::vector<int8_t>(down, down + 4), (std::vector<int8_t>{1, 2, 4, 5}));
  int8_t up[12] = {0, 30, 60, 90};
  // 4 * 22050 / 16000 is 5.5, and the length returned is again 4; the final output sample is the
  // final input sample.
  EXPECT_EQ(SampleResampleUp(reinterpret_cast<uint8_t*>(up), 4, 16000, 1, 8), 4);
  EXPECT_EQ(up[3], 90);
  // Nibble 7 adds the step and its half, quarter and eighth, each rounded down: 7 + 3 + 1 + 0 =
  // 11. Nibble 15 subtracts the same sum, and the result is held at the 16-bit limit.
  EXPECT_EQ(ImaAdpcmStep(7, 0, 7), 11);
  EXPECT_EQ(ImaAdpcmStep(15, -32760, 32767), -32768);
}

TEST(WavConvert, ImaBlocksDecodeHighNibbleFirst) {
  // Mono: predictor 0, index 0, data byte 70h: nibble 7 (+11, index 8), then 0 (+2 at step 16).
  const uint8_t mono[] = {0x00, 0x00, 0x00, 0x00, 0x70};
  uint8_t out[16] = {};
  ASSERT_EQ(ImaAdpcmToPcm16Mono(out, mono, 5, 5), 6);
  // memcpy reads the bytes as 16-bit values without relying on the buffer's alignment.
  int16_t s[3];
  std::memcpy(s, out, 6);
  // The first sample is the predictor from the block header. Taking the low nibble first would
  // give 0, 0, 11 instead.
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 11);
  EXPECT_EQ(s[2], 13);
  // Stereo: a data byte is one frame, left in the high nibble.
  const uint8_t stereo[] = {0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x70};
  ASSERT_EQ(ImaAdpcmToPcm16Stereo(out, stereo, 9, 9), 8);
  int16_t f[4];
  std::memcpy(f, out, 8);
  EXPECT_EQ(f[0], 0x10);
  EXPECT_EQ(f[1], 0x20);
  EXPECT_EQ(f[2], 0x10 + 11);
  // The right nibble is 0 at step 7, and an eighth of 7 rounds down to nothing.
  EXPECT_EQ(f[3], 0x20 + 0);
  // The step table has indices 0 to 88, so 89 in the header must stop the decoder before it looks
  // up a step.
  const uint8_t bad[] = {0x00, 0x00, 89, 0x00, 0x70};
  EXPECT_EQ(ImaAdpcmToPcm8Mono(out, bad, 5, 5), 0);
}

class G711Test : public SoundTest {};

TEST_F(G711Test, ExpansionsEqualSoxsDecode) {
  // Needed for the comparison: with 8-bit output the samples would be cut down and no longer match
  // the 16-bit reference.
  output(true, true);
  for (const char* name : {"mu-law", "a-law"}) {
    SCOPED_TRACE(name);
    const std::string base = zemo_test::data_path(name);
    std::ifstream wav(base + ".wav", std::ios::binary), raw(base + ".raw", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(wav), {}};
    const std::vector<uint8_t> want{std::istreambuf_iterator<char>(raw), {}};
    // Catches missing test data before it is written out as an empty WAV file.
    ASSERT_FALSE(file.empty());
    write_file("SOUND/G.WAV", file);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint16_t rate = 0;
    uint8_t ch = 0, bits = 0;
    ASSERT_EQ(WaveLoad("C:\\SOUND\\G.WAV", data, size, rate, ch, bits), 1);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(ch, 1);
    ASSERT_EQ(size, want.size());
    EXPECT_EQ(std::memcmp(data, want.data(), size), 0);
    // The caller owns the buffer and its lock; the region is unlocked while the address is still
    // valid, then freed.
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(data), size);
    std::free(data);
  }
  // The expansion of code 0.
  uint8_t zero[8] = {};
  MulawTo16(zero, 4);
  EXPECT_EQ(int16_t(zero[0] | zero[1] << 8), -32124);
  // The expansion overwrote the buffer, so it has to be zeroed again to hold code 0 for the A-law
  // call.
  std::memset(zero, 0, sizeof zero);
  AlawTo16(zero, 4);
  EXPECT_EQ(int16_t(zero[0] | zero[1] << 8), -5504);
  uint8_t three[8] = {};
  // An odd count is refused with 0.
  EXPECT_EQ(MulawTo16(three, 3), 0);
}

}  // namespace
}  // namespace sound_test
