// Voices mixed into the ring, checked against a plain integer model of the mixing rules.
#include <algorithm>
#include <vector>

#include "card_fixture.h"

namespace sound_test {
namespace {

// Checks the volume curve and clip tables first, then mixes voices into a ring and compares the
// samples with model_pan, model16 and model_planar. VoiceTest and Voice8Test run on a started
// card, where play_to sets the play position and dma_refill_tick then does the refill's work, so a
// test decides when a voice advances. PlanarTest starts no card: it builds a two-plane buffer and
// calls the mixing and voice functions directly. The tests share the global sound_config,
// sound_ring, sound_hw_state and pcm_voices, so the order of setup and restoring matters.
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

// The table is indexed by 256 plus a signed sum and returns an unsigned sample centred on 128. For
// k = 128 the model gives 128 + 128 - 16384 / 512 = 224, the entry at 384. The symmetry loop stops
// at k = 254 because the top is held at 255: entries 511 and 1 add up to 255, not 256.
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
  // The half table takes a byte index centred on 64, each step worth two of the full table.
  // Indexes from 192 up are sums that wrapped below zero: 255 stands for -1, so k = -65 and the
  // entry equals soft_clip_full[126].
  for (int i = 0; i < 256; ++i) {
    const int k = i < 192 ? i - 64 : i - 320;
    EXPECT_EQ(soft_clip_half[i], soft_clip_full[256 + 2 * k]) << i;
  }
}

// The model's pan volumes and 16-bit scaling.
void model_pan(int v, int pan, int& l, int& r) {
  v &= 0x7F;
  // Pans 60 to 68 count as the centre and leave both sides at full volume; outside them only the
  // far side is lowered. With v = 114 and pan 30 the left stays 114 and the right becomes 30 * 114
  // / 64 = 53.
  if (pan < 60) l = v, r = pan * v / 64;
  else if (pan <= 68) l = r = v;
  else l = (127 - pan) * v / 64, r = v;
}
// Volume works in steps of 16, each a factor of two: 112 to 127 leave a 16-bit sample unchanged
// and 96 to 111 halve it. An 8-bit sample is scaled up instead, by 128 at the top step. Volume 0
// is not silence here: 10000 still gives 10000 >> 7 = 78.
int model16(int s, int bits, int v) { return bits == 16 ? s >> ((127 - v) / 16) : s * (1 << (v / 16)); }

class VoiceTest : public CardTest {
 protected:
  // A play position of 0 and one refill give each test the same starting point, which is what
  // makes fixed ring offsets such as 160 valid.
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(start(kDefaultCfg), 1);
    play_to(0);
    dma_refill_tick();
  }
};

TEST_F(VoiceTest, MonoVoicesSpreadWithTheirPan) {
  std::vector<int16_t> words(400);
  // The values stay within -10000 to 9999, and the bytes below within -100 to 99, so even the
  // largest 8-bit gain gives at most 12800 in size. Nothing saturates, and model16 can do without
  // a clamp.
  for (size_t i = 0; i < words.size(); ++i) words[i] = int16_t((int(i) * 977) % 20000 - 10000);
  std::vector<int8_t> bytes(400);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t((int(i) * 37) % 200 - 100);
  struct Case {
    int volume, pan, bits;
  } cases[] = {{127, 64, 16}, {100, 30, 16}, {50, 100, 16}, {127, 0, 8}, {90, 64, 8}, {70, 127, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.volume << " " << k.pan << " " << k.bits);
    // Voices are added to what the ring already holds, so it has to be zero for the ring to equal
    // the model's output.
    std::fill(ring(), ring() + sound_ring.size, 0);
    const void* data = k.bits == 16 ? static_cast<const void*>(words.data()) : bytes.data();
    // Lengths are in bytes: both 800 bytes of words and 400 single bytes make the 400 frames
    // compared below.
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

// At volume 127 the samples go in unscaled, so the second voice brings the sums to 60000 and
// -60000, which must stop at the 16-bit limits instead of wrapping round.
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
  // The voices loop, so none of them frees its slot by ending, and the 64 starts fill slots 0 to
  // 63. A handle holds its slot above the low 8 bits; the low bits must differ when a slot is
  // reused, which is how a stale handle is told from the current one.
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
  // This handle names slot 64, one past the last.
  EXPECT_EQ(SampleVoicePosition(64 << 8), -1);
  EXPECT_EQ(SampleVoicePlay(data.data(), 3, 64, 64, 64, 1, 16, 0), kNoVoice);
  SampleVoiceStopAll();
  EXPECT_EQ(SampleVoicePosition(renewed), -1);
  // Stopping all voices also has to wipe what they had already mixed ahead into the ring; silence
  // is 0 for 16-bit samples.
  EXPECT_TRUE(std::all_of(ring(), ring() + sound_ring.size, [](uint8_t b) { return b == 0; }));
}

TEST_F(VoiceTest, OneShotIsWrittenWholeAndFreedAtTheRefillThatPassesIt) {
  const std::vector<int16_t> data(200, 1000);
  const int32_t h = SampleVoicePlay(data.data(), 400, 127, 64, 64, 1, 16, 0);
  ASSERT_NE(h, kNoVoice);
  // The position counts input bytes already mixed, not bytes heard, so a sample shorter than the
  // first stretch reports its full length at once.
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
  // The first stretch is 4096 frames, and a mono 16-bit frame takes 2 input bytes.
  EXPECT_EQ(SampleVoicePosition(g), 8192);
  // It is mixed a ring ahead of the play position and freed once the play position has passed its
  // length: 40000 input bytes are 80000 ring bytes.
  int32_t last = 0;
  uint32_t passed = 0;
  // Each step plays 4000 ring bytes, which is 1000 frames or 2000 input bytes. The limit on passed
  // ends the loop if the voice is never freed.
  for (uint32_t at = 800; SampleVoicePosition(g) != -1; at = (at + 4000) % sound_ring.size, passed += 4000) {
    ASSERT_LT(passed, 200000u);
    // Read before the refill that may free the voice, so last keeps the final position of the
    // living voice and not -1.
    last = SampleVoicePosition(g);
    play_to(at);
    dma_refill_tick();
  }
  EXPECT_EQ(last, 40000);
  // Together the two limits say the voice is freed no more than one ring early and not after its
  // 80000 ring bytes have passed.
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
  // The position stays inside the 128 bytes of the loop instead of growing with each pass.
  EXPECT_LT(SampleVoicePosition(h), 128);
  // What lies ahead of the refill position still follows the loop.
  const uint32_t at = (sound_hw_state.refill_pos + 4000) % sound_ring.size;
  // Neighbouring left samples differ by 10, except where the loop goes from 630 back to 0; there 0
  // - 630 + 640 gives 10 as well, so the check holds wherever the refill position happens to be.
  const int16_t a = ring16(at), b = ring16((at + 4) % sound_ring.size);
  EXPECT_EQ((b - a + 640) % 640, 10);
}

TEST_F(VoiceTest, NoPlayPositionNoStart) {
  const std::vector<int16_t> data(16, 1);
  // A start places its voice relative to the play position, which this value of the channel's
  // remaining count makes unavailable.
  cards.dma[5].remaining = 0xFFFF;
  EXPECT_EQ(SampleVoicePlay(data.data(), 32, 64, 64, 64, 1, 16, 0), kNoVoice);
}

class Voice8Test : public CardTest {};

TEST_F(Voice8Test, EightBitMonoMixesThroughTheClipTables) {
  ASSERT_EQ(start("wave=blaster\nmidi=none\nblaster=A220 I5 D1 T1\n", 2, 1), 1);
  play_to(0);
  dma_refill_tick();
  const std::vector<int8_t> data = {100, -100, 50, -50, 127, -128, 0, 1};
  // Unsigned 8-bit silence is 128. In mono a frame is one byte, so the 40-frame lead puts the
  // voice at byte 40.
  std::fill(ring(), ring() + sound_ring.size, 128);
  ASSERT_NE(SampleVoicePlay(data.data(), 8, 127, 64, 64, 1, 8, 0), kNoVoice);
  // At volume 127 the sample is added unscaled to the ring byte: 100 + 128, plus 128 to centre the
  // index, reads entry 356.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ring()[40 + i], soft_clip_full[data[size_t(i)] + 128 + 128]) << i;
  // The ring is reset so that the second voice mixes with silence and not with the first one's
  // output.
  std::fill(ring(), ring() + sound_ring.size, 128);
  ASSERT_NE(SampleVoicePlay(data.data(), 8, 80, 64, 64, 1, 8, 0), kNoVoice);
  const int v = mix_volume_curve(80);
  // Below full volume the half table is used: half the ring byte plus the sample times the curve
  // volume, shifted down by 8. The cast to a byte wraps negative sums into the table's upper
  // quarter.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ring()[40 + i], soft_clip_half[uint8_t(128 / 2 + ((data[size_t(i)] * v) >> 8))]) << i;
}

// A ring set up by hand: kPlane bytes per plane with room for two planes behind it.
class PlanarTest : public SoundTest {
 protected:
  static constexpr uint32_t kPlane = 16384;
  sound_config_t saved_config;
  sound_devices_t saved_devices;
  sound_hw_state_t saved_hw;
  uint8_t saved_running = 0;

  void SetUp() override {
    SoundTest::SetUp();
    saved_config = sound_config;
    saved_devices = sound_devices;
    saved_hw = sound_hw_state;
    saved_running = digital_running;
    pcm_voices = {};
    ASSERT_EQ(DmaBufferAllocateDos(2 * kPlane), 1);
    // The buffer holds two planes but the size counts one, because positions and wrapping apply
    // within a plane; the right channel lies kPlane bytes after the left.
    sound_ring.size = kPlane;
    // This flag selects the planar layout; the last test clears it to get the interleaved one.
    sound_devices.wave_rap10 = 1;
    sound_devices.use_gravis = 0;
  }
  void TearDown() override {
    pcm_voices = {};
    // Put back to the allocated size before the release, since SetUp had cut it down to one plane.
    sound_ring.size = 2 * kPlane;
    DmaBufferRelease();
    sound_config = saved_config;
    sound_devices = saved_devices;
    sound_hw_state = saved_hw;
    digital_running = saved_running;
    SoundTest::TearDown();
  }
  void format(int out_bits, bool stereo) {
    sound_config.out_16bit = out_bits == 16 ? 1 : 0;
    sound_hw_state.ring_stereo = stereo ? 1 : 0;
  }
  uint8_t* mem() { return pc::low(sound_ring.linear, 2 * kPlane); }
  int sample(uint32_t byte, int out_bits) {
    if (out_bits == 8) return int8_t(mem()[byte]);
    int16_t v;
    std::memcpy(&v, mem() + byte, 2);
    return v;
  }
};

// The plane sample after mixing one source sample, from the rules written out plainly.
int model_planar(int old, int s, int src_bits, int v, int out_bits, bool full) {
  // 16-bit sums are clamped, while 8-bit ones go through the clip table.
  if (out_bits == 16) return std::clamp(old + model16(s, src_bits, v), -32768, 32767);
  const int product = s * v;
  // The division rounds towards minus infinity, as an arithmetic shift by 7 does: -1 at volume 80
  // gives -80 and so -1, where plain division would give 0.
  const int add = full ? s : (product >= 0 ? product / 128 : -((-product + 127) / 128));
  // Planes hold signed bytes, so 128 is taken off the table's unsigned result. Old value and
  // addend each lie in -128 to 127, which keeps the index within 0 to 510.
  return soft_clip_full[256 + old + add] - 128;
}

TEST_F(PlanarTest, SpansMixIntoThePlanes) {
  std::vector<int16_t> words(1200);
  for (size_t i = 0; i < words.size(); ++i) words[i] = int16_t(int(i * 7919 % 65536) - 32768);
  // The extremes are forced in at the front so that the rows which wrap or saturate meet them.
  words[0] = 32767, words[1] = -32768;
  std::vector<int8_t> bytes(1200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(int(i * 53 % 256) - 128);
  bytes[0] = 127, bytes[1] = -128;
  struct Case {
    int out_bits;
    bool stereo;
    int channels, bits, volume, pan;
    uint32_t at, end;
    int frames;
  } cases[] = {
      {8, false, 1, 8, 126, 64, kPlane - 40, 64, 80},     // full volume, wraps at the plane's end
      {8, false, 1, 8, 80, 64, 102, 400, 200},            // start rounded down to 100
      {8, true, 1, 8, 100, 30, kPlane - 20, 100, 60},     // pan left, wraps
      {8, true, 1, 8, 126, 100, 300, 0, 150},             // pan right; no shortcut in stereo
      {8, true, 2, 8, 126, 64, kPlane - 16, 40, 50},      // stereo source, wraps
      {16, true, 2, 16, 127, 64, kPlane - 40, 200, 100},  // saturating sums, wraps
      {16, true, 2, 8, 90, 64, 1000, 1100, 100},          // only 50 frames fit before the end
      {16, true, 1, 16, 127, 10, kPlane - 8, 80, 40},     // pan left, wraps
      {16, true, 1, 8, 60, 64, 40, 0, 300},
      {16, false, 1, 16, 127, 64, kPlane - 12, 12, 30},   // one plane
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.out_bits << (k.stereo ? " stereo " : " mono ") << k.channels << "x"
                                    << k.bits << " v" << k.volume << " p" << k.pan << " at " << k.at);
    format(k.out_bits, k.stereo);
    const uint32_t sb = uint32_t(k.out_bits / 8);
    // A varied background shows whether old samples are mixed in properly and, in the final
    // comparison of both planes, whether a byte outside the span was touched.
    for (uint32_t i = 0; i < 2 * kPlane; ++i) mem()[i] = uint8_t(i * 37 + i / 256);
    const std::vector<uint8_t> before(mem(), mem() + 2 * kPlane);
    const uint8_t* src = k.bits == 16 ? reinterpret_cast<const uint8_t*>(words.data())
                                      : reinterpret_cast<const uint8_t*>(bytes.data());
    const int in_frame = k.channels * k.bits / 8;
    const int left_over = RingMixSpan(k.at, src, k.frames * in_frame, k.end, k.volume, 64, k.pan, k.channels, k.bits);

    // Expected planes: the frames in order from the rounded start, then from 0 up to the end.
    std::vector<uint8_t> want = before;
    auto put = [&](uint32_t byte, int v) {
      if (sb == 1) want[byte] = uint8_t(v);
      else want[byte] = uint8_t(v), want[byte + 1] = uint8_t(v >> 8);
    };
    auto old_at = [&](uint32_t byte) {
      return sb == 1 ? int(int8_t(before[byte])) : int(int16_t(before[byte] | before[byte + 1] << 8));
    };
    // RingMixSpan gets volumes as they are, without the volume curve. Pan matters only for a mono
    // source on a stereo ring; a stereo source uses the same volume on both sides.
    int lv = k.volume, rv = k.volume;
    if (k.stereo && k.channels == 1) model_pan(k.volume, k.pan, lv, rv);
    const bool full = !k.stereo && k.out_bits == 8 && k.volume >= 120;
    uint32_t pos = k.at & ~3u;
    // An end at or below the start means running to the plane's end first. In the first row that
    // leaves room for 40 frames, and the other 40 go in from byte 0, below the end of 64.
    uint32_t room = k.end > pos ? k.end - pos : kPlane - pos;
    int f = 0;
    for (int pass = 0; pass < 2 && f < k.frames; ++pass) {
      for (uint32_t n = 0; n < room / sb && f < k.frames; ++n, ++f, pos += sb) {
        auto s = [&](int c) {
          const size_t i = size_t(f * k.channels + (k.channels == 2 ? c : 0));
          return k.bits == 16 ? int(words[i]) : int(bytes[i]);
        };
        put(pos, model_planar(old_at(pos), s(0), k.bits, lv, k.out_bits, full));
        if (k.stereo) put(kPlane + pos, model_planar(old_at(kPlane + pos), s(1), k.bits, rv, k.out_bits, full));
      }
      // An end of 0 leaves no room after the wrap, so the span stops at the plane's end.
      if (k.end == 0) break;
      pos = 0;
      room = k.end;
    }
    // The return value is the input not consumed, in bytes. In the last row 6 frames fit before
    // the wrap and 6 after it, so 18 of 30 are left, 36 bytes.
    EXPECT_EQ(left_over, (k.frames - f) * in_frame);
    for (uint32_t i = 0; i < 2 * kPlane; ++i) ASSERT_EQ(mem()[i], want[i]) << "byte " << i;
  }
}

TEST_F(PlanarTest, StretchesCountFramesPerPlane) {
  std::vector<uint8_t> data(65536, 0);
  // A start mixes 4096 frames whatever the format. For 16-bit stereo that is 8192 bytes in each
  // plane and 16384 input bytes, and 1000 plane bytes more are 500 frames or 2000 input bytes.
  // Counting both planes as one would double the ring figures.
  struct Case {
    int out_bits;
    bool stereo;
    int channels, bits;
    int32_t ring_pos, mixed, advanced;   // after the start at 0; played after 1000 bytes more
  } cases[] = {
      {16, true, 2, 16, 8192, 16384, 2000},
      {16, true, 1, 8, 8192, 4096, 500},
      {8, true, 1, 8, 4096, 4096, 1000},
      {8, true, 2, 8, 4096, 8192, 2000},
      {8, false, 1, 8, 4096, 4096, 1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.out_bits << (k.stereo ? " stereo " : " mono ") << k.channels << "x" << k.bits);
    format(k.out_bits, k.stereo);
    pcm_voices = {};
    const int32_t h = VoiceStart(0, 0, 0, data.data(), 65536, 127, 64, 64, k.channels, k.bits, 0);
    ASSERT_NE(h, kNoVoice);
    const int slot = h >> 8;
    EXPECT_EQ(pcm_voices.ring_pos[slot], k.ring_pos);
    EXPECT_EQ(pcm_voices.mixed[slot], k.mixed);
    VoiceAdvance(slot, uint32_t(k.ring_pos + 1000));
    EXPECT_EQ(pcm_voices.played[slot], k.advanced);
    EXPECT_EQ(pcm_voices.ring_pos[slot], k.ring_pos + 1000);
  }
}

TEST_F(PlanarTest, StopAllSilencesEveryPlane) {
  const std::vector<int8_t> data(64, 50);
  digital_running = 1;
  struct Case {
    int out_bits;
    bool stereo;
    // A mono ring uses one plane, so the second must keep its 0x55. Silence is 0 even at 8 bits,
    // because planar samples are signed.
    uint32_t silenced;
  } cases[] = {{8, true, 2 * kPlane}, {16, true, 2 * kPlane}, {8, false, kPlane}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.out_bits << (k.stereo ? " stereo" : " mono"));
    format(k.out_bits, k.stereo);
    std::fill(mem(), mem() + 2 * kPlane, uint8_t(0x55));
    ASSERT_NE(VoiceStart(0, 100, 0, reinterpret_cast<const uint8_t*>(data.data()), 64, 127, 64, 64, 1, 8, 1),
              kNoVoice);
    SampleVoiceStopAll();
    EXPECT_EQ(pcm_voices.data[0], nullptr);
    for (uint32_t i = 0; i < 2 * kPlane; ++i) ASSERT_EQ(mem()[i], i < k.silenced ? 0 : 0x55) << i;
  }
}

TEST_F(PlanarTest, InterleavedRingKeepsMoreChannelsThanItHasInside) {
  // A stereo source on a mono ring is mixed sample by sample, never past the ring's end.
  sound_devices.wave_rap10 = 0;
  const std::vector<int16_t> words(64, 1000);
  const std::vector<int8_t> bytes(64, 10);
  for (int out_bits : {8, 16}) {
    SCOPED_TRACE(out_bits);
    format(out_bits, false);
    std::fill(mem(), mem() + 2 * kPlane, uint8_t(0x55));
    const uint8_t* src = out_bits == 16 ? reinterpret_cast<const uint8_t*>(words.data())
                                        : reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t n = out_bits == 16 ? 128 : 64;
    // Each source sample takes one ring sample, so the 16 bytes before the end use up 16 source
    // bytes at either width. The loop below checks that the memory behind the ring keeps its fill,
    // and the last check that mixing did reach the ring's final byte.
    EXPECT_EQ(RingMixSpan(kPlane - 16, src, n, 0, 127, 64, 64, 2, out_bits), n - 16);
    for (uint32_t i = kPlane; i < 2 * kPlane; ++i) ASSERT_EQ(mem()[i], 0x55) << i;
    EXPECT_NE(mem()[kPlane - 1], 0x55);
  }
}

}  // namespace
}  // namespace sound_test
