// The UltraSound's digital voices through the PCM voice calls: samples refused or played through
// the 1 KB card blocks, the eight blocks' limit, the looping feed's portions, stereo on two voices
// with a silent tracking voice, and the volume scale.
#include <cstring>

#include "gus_fixture.h"
#include "sound/mixer.h"
#include "sound/pcmvoice.h"

namespace sound_test {
namespace {

// Plays generated samples through the PCM voice calls on the virtual UltraSound and checks the
// card voices behind them. SampleVoicePlay returns a handle, while the checks need the card voice,
// which is found by searching the digital states. Letting time run makes the card ask for more
// data until the sample ends; then the handle reports position -1 and its voices and block become
// free again. The data are signed 8-bit sines, so a zero byte is silence.
std::vector<uint8_t> sine8(size_t n, double period = 22.05) {
  std::vector<uint8_t> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = uint8_t(int8_t(std::lround(100 * std::sin(2 * M_PI * double(i) / period))));
  return d;
}

// The card voice of the one sample playing.
int voice_of(int32_t) {
  for (int v = 0; v < kGusVoices; ++v)
    if ((GusDigitalState(v) & 3) && GusDigitalState(v) != 32) return v;
  return -1;
}

class GusDigital : public GusTest {
 protected:
  void SetUp() override {
    GusTest::SetUp();
    ASSERT_EQ(start(), 1);
  }
};

TEST_F(GusDigital, SamplesPlayThroughTheirBlockAndTheFeedAndAreReapedAtTheEnd) {
  const std::vector<uint8_t> data = sine8(1030);
  // Lengths are cut to a multiple of 4: 3 bytes leave nothing to play and are refused, and 1030
  // become 1028.
  EXPECT_EQ(SampleVoicePlay(data.data(), 3, 127, 64, 64, 1, 8, 0), kNoVoice);
  const uint32_t idle_mask = gus_state.alloc_mask;
  const int32_t h = SampleVoicePlay(data.data(), 1030, 127, 64, 64, 1, 8, 0);
  ASSERT_NE(h, kNoVoice);
  const int v = voice_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(GusFeedLeft(v), 4u);   // 1028 bytes: 1024 from the staging block, 4 through the feed
  EXPECT_EQ(GusDigitalState(GusDigitalTracking(v)), 32);
  EXPECT_EQ(reg8(v, 0x0C), 8);     // pan 64 is the centre
  EXPECT_GE(SampleVoicePosition(h), 0);
  run(0.2);
  EXPECT_EQ(SampleVoicePosition(h), -1);
  // The playing voice and its tracking voice are both returned, so the allocation mask is exactly
  // what it was before the sample.
  EXPECT_EQ(gus_state.alloc_mask, idle_mask);
  EXPECT_EQ(GusDigitalState(v), 0);
}

TEST_F(GusDigital, ANinthOverlappingSampleFindsNoBlockAndAStopFreesOne) {
  // The sample is long enough for all eight to be still playing after the short run, so only the
  // stop can free a block.
  const std::vector<uint8_t> data = sine8(22050);
  int32_t handles[8];
  for (int32_t& h : handles) {
    h = SampleVoicePlay(data.data(), int32_t(data.size()), 100, 64, 64, 1, 8, 0);
    ASSERT_NE(h, kNoVoice);
  }
  EXPECT_EQ(SampleVoicePlay(data.data(), int32_t(data.size()), 100, 64, 64, 1, 8, 0), kNoVoice);
  run(0.1);
  EXPECT_EQ(SampleVoiceStop(handles[3]), 1);
  EXPECT_EQ(SampleVoicePosition(handles[3]), -1);
  EXPECT_NE(SampleVoicePlay(data.data(), int32_t(data.size()), 100, 64, 64, 1, 8, 0), kNoVoice);
  SampleVoiceStopAll();
}

TEST_F(GusDigital, ALoopingSampleIsHandedOverIn1024And776BytePortions) {
  const std::vector<uint8_t> data = sine8(600);
  const int32_t h = SampleVoicePlay(data.data(), 600, 100, 64, 64, 1, 8, 1);
  ASSERT_NE(h, kNoVoice);
  const int v = voice_of(h);
  ASSERT_GE(v, 0);
  // The feed is called by hand below. The critical section keeps the card from drawing a portion
  // in between, which would upset the 1024 and 776 sequence.
  GusCriticalEnter();
  uint32_t portions[4];
  for (uint32_t& p : portions) {
    const uint8_t* at = nullptr;
    p = 0;
    ASSERT_EQ(GusSampleFeed(1, v, &at, &p, nullptr, nullptr, nullptr), 1);
    // Each portion is the sample wrapped at its end.
    EXPECT_EQ(std::memcmp(at + (p == 1024 ? 0 : 176), data.data(), 424), 0);
  }
  GusCriticalLeave();
  EXPECT_EQ(portions[0], 1024u);
  EXPECT_EQ(portions[1], 776u);
  EXPECT_EQ(portions[2], 1024u);
  EXPECT_EQ(portions[3], 776u);
  run(0.3);
  EXPECT_GE(SampleVoicePosition(h), 0);   // still playing
  SampleVoiceStop(h);
}

TEST_F(GusDigital, VolumesRampToTheirLevelOnTheChipsScale) {
  struct Case {
    int32_t volume, wave;
    uint16_t level;
    uint8_t ramp_end;
  } cases[] = {{0, 127, 1595, 0x63}, {127, 127, 4056, 0xFB}, {127, 0, 1595, 0x63}, {64, 100, 2571, 0xA0}};
  const std::vector<uint8_t> data = sine8(4000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    mixer_volume[MIXER_WAVE] = uint8_t(c.wave);
    EXPECT_EQ(GusVolumeFromLevel(c.volume), c.level);
    const int32_t h = SampleVoicePlay(data.data(), 4000, c.volume, 64, 64, 1, 8, 0);
    ASSERT_NE(h, kNoVoice);
    EXPECT_EQ(reg8(voice_of(h), 0x08), c.ramp_end);
    SampleVoiceStop(h);
  }
  mixer_volume[MIXER_WAVE] = 127;
}

TEST_F(GusDigital, StereoPlaysOnTwoVoicesPannedApartWithASilentTracker) {
  std::vector<uint8_t> data;
  const std::vector<uint8_t> left = sine8(11025);
  // Interleaves the sine with zeros, so any sound on the right must have leaked from the left.
  for (uint8_t s : left) data.insert(data.end(), {s, 0});
  pc::sound::set_mix_tap(true);
  const int32_t h = SampleVoicePlay(data.data(), int32_t(data.size()), 127, 64, 64, 2, 8, 0);
  ASSERT_NE(h, kNoVoice);
  const int v = voice_of(h);
  ASSERT_GE(v, 0);
  const int t = GusDigitalTracking(v);
  EXPECT_EQ(reg8(v, 0x0C), 0);
  int partner = -1;
  for (int x = 0; x < kGusVoices; ++x)
    if (x != v && x != t && (gus_state.alloc_mask & (1u << x))) partner = x;
  ASSERT_GE(partner, 0);
  EXPECT_EQ(reg8(partner, 0x0C), 15);
  run(0.4);
  // The current volume sits in the upper 12 bits of the register, hence the shift by 4.
  EXPECT_LE(reg16(t, 0x09) >> 4, 0x050);
  const std::vector<int16_t> mix = pc::sound::mix_tap();
  double l = 0, r = 0;
  for (size_t i = 4410; i + 1 < mix.size() && i < 13230; i += 2) {
    l += std::abs(mix[i]);
    r += std::abs(mix[i + 1]);
  }
  // The added 1 keeps the test meaningful when the right side is completely silent: the left sum
  // must then still exceed 100.
  EXPECT_GT(l, 100 * (r + 1));
  pc::sound::set_mix_tap(false);
  SampleVoiceStop(h);
}

}  // namespace
}  // namespace sound_test
