// Voices mixed into the ring, checked against a plain integer model of the mixing rules.
#include <algorithm>
#include <vector>

#include "card_fixture.h"

namespace sound_test {
namespace {

TEST(VoiceCurves, VolumeCurvePerOutputWidth) {
  struct Row {
    int v;
    int out16;
    int out8;
  } rows[] = {{0, 0, 0}, {1, 1, 0}, {63, 94, 31}, {64, 96, 32}, {100, 114, 86}, {127, 127, 126}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    sound_config.out_16bit = 1;
    EXPECT_EQ(mix_volume_curve(r.v), r.out16);
    sound_config.out_16bit = 0;
    EXPECT_EQ(mix_volume_curve(r.v), r.out8);
  }
}

TEST(VoiceCurves, SoftClipRowsAndShape) {
  const int rows[][2] = {{0, 0}, {1, 0}, {2, 1}, {130, 33}, {240, 113}, {256, 128}, {272, 143},
                         {384, 224}, {480, 254}, {488, 254}, {489, 255}, {511, 255}};
  for (const auto& r : rows) EXPECT_EQ(soft_clip_full[r[0]], r[1]) << "index " << r[0];
  for (int k = 0; k <= 254; ++k) EXPECT_EQ(soft_clip_full[256 + k] + soft_clip_full[256 - k], 256) << k;
  for (int i = 1; i < 512; ++i) EXPECT_GE(soft_clip_full[i], soft_clip_full[i - 1]) << i;
  for (int k = -256; k < 256; ++k) {
    const double model = 128 + k - double(k) * std::abs(k) / 512;
    EXPECT_NEAR(soft_clip_full[256 + k], model, 1.0) << k;
  }
  for (int i = 0; i < 256; ++i) {
    const int k = i < 192 ? i - 64 : i - 320;
    EXPECT_EQ(soft_clip_half[i], soft_clip_full[256 + 2 * k]) << i;
  }
}

// The model's pan volumes and 16-bit scaling.
void model_pan(int v, int pan, int& l, int& r) {
  v &= 0x7F;
  if (pan < 60) l = v, r = pan * v / 64;
  else if (pan <= 68) l = r = v;
  else l = (127 - pan) * v / 64, r = v;
}
int model16(int s, int bits, int v) { return bits == 16 ? s >> ((127 - v) / 16) : s * (1 << (v / 16)); }

class VoiceTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(start(kDefaultCfg), 1);
    play_to(0);
    dma_refill_tick();
  }
};

TEST_F(VoiceTest, MonoVoicesSpreadWithTheirPan) {
  std::vector<int16_t> words(400);
  for (size_t i = 0; i < words.size(); ++i) words[i] = int16_t((int(i) * 977) % 20000 - 10000);
  std::vector<int8_t> bytes(400);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t((int(i) * 37) % 200 - 100);
  struct Case {
    int volume, pan, bits;
  } cases[] = {{127, 64, 16}, {100, 30, 16}, {50, 100, 16}, {127, 0, 8}, {90, 64, 8}, {70, 127, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.volume << " " << k.pan << " " << k.bits);
    std::fill(ring(), ring() + sound_ring.size, 0);
    const void* data = k.bits == 16 ? static_cast<const void*>(words.data()) : bytes.data();
    const int32_t length = k.bits == 16 ? 800 : 400;
    const int32_t h = SampleVoicePlay(data, length, k.volume, 64, k.pan, 1, k.bits, 0);
    ASSERT_NE(h, kNoVoice);
    int l = 0, r = 0;
    model_pan(mix_volume_curve(k.volume), k.pan, l, r);
    // The voice starts 40 frames (160 bytes) after the play position.
    EXPECT_EQ(ring16(156), 0);
    for (int f = 0; f < 400; ++f) {
      const int s = k.bits == 16 ? words[size_t(f)] : bytes[size_t(f)];
      ASSERT_EQ(ring16(160 + 4 * uint32_t(f)), model16(s, k.bits, l)) << f;
      ASSERT_EQ(ring16(162 + 4 * uint32_t(f)), model16(s, k.bits, r)) << f;
    }
    SampleVoiceStopAll();
  }
}

TEST_F(VoiceTest, SixteenBitSumsSaturate) {
  const std::vector<int16_t> loud = {30000, -30000, 30000, -30000};
  ASSERT_NE(SampleVoicePlay(loud.data(), 8, 127, 64, 64, 2, 16, 0), kNoVoice);
  ASSERT_NE(SampleVoicePlay(loud.data(), 8, 127, 64, 64, 2, 16, 0), kNoVoice);
  EXPECT_EQ(ring16(160), 32767);
  EXPECT_EQ(ring16(162), -32768);
  EXPECT_EQ(ring16(164), 32767);
  EXPECT_EQ(ring16(166), -32768);
}

TEST_F(VoiceTest, HandlesSlotsAndTheSixtyFifthStart) {
  const std::vector<int16_t> data(4096, 100);
  std::vector<int32_t> handles;
  for (int i = 0; i < 64; ++i) handles.push_back(SampleVoicePlay(data.data(), 8192, 64, 64, 64, 1, 16, 1));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(handles[size_t(i)] >> 8, i);
  EXPECT_EQ(SampleVoicePlay(data.data(), 8192, 64, 64, 64, 1, 16, 1), kNoVoice);
  const int32_t old = handles[3];
  SampleVoiceStop(old);
  EXPECT_EQ(SampleVoicePosition(old), -1);
  const int32_t renewed = SampleVoicePlay(data.data(), 8192, 64, 64, 64, 1, 16, 1);
  EXPECT_EQ(renewed >> 8, 3);
  EXPECT_NE(renewed, old);
  // The stale handle is ignored by stop and answers -1.
  SampleVoiceStop(old);
  EXPECT_GE(SampleVoicePosition(renewed), 0);
  EXPECT_EQ(SampleVoicePosition(old), -1);
  EXPECT_EQ(SampleVoicePosition(64 << 8), -1);
  EXPECT_EQ(SampleVoicePlay(data.data(), 3, 64, 64, 64, 1, 16, 0), kNoVoice);
  SampleVoiceStopAll();
  EXPECT_EQ(SampleVoicePosition(renewed), -1);
  EXPECT_TRUE(std::all_of(ring(), ring() + sound_ring.size, [](uint8_t b) { return b == 0; }));
}

TEST_F(VoiceTest, OneShotIsWrittenWholeAndFreedAtTheRefillThatPassesIt) {
  const std::vector<int16_t> data(200, 1000);
  const int32_t h = SampleVoicePlay(data.data(), 400, 127, 64, 64, 1, 16, 0);
  ASSERT_NE(h, kNoVoice);
  EXPECT_EQ(SampleVoicePosition(h), 400);
  // 200 frames from byte 160 take 800 ring bytes.
  EXPECT_EQ(ring16(160 + 4 * 199), 1000);
  EXPECT_EQ(ring16(160 + 4 * 200), 0);
  // The refill's first advance covers a whole stretch: the sample is behind it.
  play_to(400);
  dma_refill_tick();
  EXPECT_EQ(SampleVoicePosition(h), -1);
  // A longer one plays on until the advances have covered its length.
  const std::vector<int16_t> long_data(20000, 1000);
  const int32_t g = SampleVoicePlay(long_data.data(), 40000, 127, 64, 64, 1, 16, 0);
  ASSERT_NE(g, kNoVoice);
  EXPECT_EQ(SampleVoicePosition(g), 8192);
  // It is mixed a ring ahead of the play position and freed once the play position has passed its
  // length: 40000 input bytes are 80000 ring bytes.
  int32_t last = 0;
  uint32_t passed = 0;
  for (uint32_t at = 800; SampleVoicePosition(g) != -1; at = (at + 4000) % sound_ring.size, passed += 4000) {
    ASSERT_LT(passed, 200000u);
    last = SampleVoicePosition(g);
    play_to(at);
    dma_refill_tick();
  }
  EXPECT_EQ(last, 40000);
  EXPECT_GE(passed + sound_ring.size, 80000u);
  EXPECT_LE(passed, 80000u);
}

TEST_F(VoiceTest, LoopsRunOnThroughTheRefills) {
  std::vector<int16_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t(i * 10);
  const int32_t h = SampleVoicePlay(data.data(), 128, 127, 64, 64, 1, 16, 1);
  ASSERT_NE(h, kNoVoice);
  // The first stretch reaches 4096 frames ahead; every frame repeats the loop.
  for (int f = 0; f < 4096; ++f) ASSERT_EQ(ring16(160 + 4 * uint32_t(f)), data[size_t(f % 64)]) << f;
  uint32_t played = 0;
  for (int i = 0; i < 20; ++i) {
    played = (played + 4000) % sound_ring.size;
    play_to(played);
    dma_refill_tick();
  }
  EXPECT_GE(SampleVoicePosition(h), 0);
  EXPECT_LT(SampleVoicePosition(h), 128);
  // What lies ahead of the refill position still follows the loop.
  const uint32_t at = (sound_hw_state.refill_pos + 4000) % sound_ring.size;
  const int16_t a = ring16(at), b = ring16((at + 4) % sound_ring.size);
  EXPECT_EQ((b - a + 640) % 640, 10);
}

TEST_F(VoiceTest, NoPlayPositionNoStart) {
  const std::vector<int16_t> data(16, 1);
  cards.dma[5].remaining = 0xFFFF;
  EXPECT_EQ(SampleVoicePlay(data.data(), 32, 64, 64, 64, 1, 16, 0), kNoVoice);
}

class Voice8Test : public CardTest {};

TEST_F(Voice8Test, EightBitMonoMixesThroughTheClipTables) {
  ASSERT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I5 D1 T1\n", 2, 1), 1);
  play_to(0);
  dma_refill_tick();
  const std::vector<int8_t> data = {100, -100, 50, -50, 127, -128, 0, 1};
  std::fill(ring(), ring() + sound_ring.size, 128);
  ASSERT_NE(SampleVoicePlay(data.data(), 8, 127, 64, 64, 1, 8, 0), kNoVoice);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ring()[40 + i], soft_clip_full[data[size_t(i)] + 128 + 128]) << i;
  std::fill(ring(), ring() + sound_ring.size, 128);
  ASSERT_NE(SampleVoicePlay(data.data(), 8, 80, 64, 64, 1, 8, 0), kNoVoice);
  const int v = mix_volume_curve(80);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ring()[40 + i], soft_clip_half[uint8_t(128 / 2 + ((data[size_t(i)] * v) >> 8))]) << i;
}

}  // namespace
}  // namespace sound_test
