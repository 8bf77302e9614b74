// Options and the music control, on a recording sound layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "engine/ui/qzmenu2.h"
#include "game/city/zemap.h"
#include "game/frame/zeoption.h"
#include "game/frame/zesound.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;

// What the fake sound layer saw.
struct Fake {
  // All five low bits are set, so every mixer source counts as present unless a test changes this.
  uint8_t sources = 0x1F;
  std::vector<std::string> loaded;
  int plays = 0, stops = 0, pauses = 0, resumes = 0, loops = 0;
  bool playing = true;
  std::vector<uint8_t> volumes;
  // The value -1 means that no sample volume was ever set, which 0 could not show.
  int sample_volume = -1;
};
// The operations below capture nothing, so their record has to be a global.
Fake fake;

// Each operation only notes its call and returns a fixed answer, so no sound device is needed.
sound_ops fake_ops() {
  sound_ops o;
  o.load = [](const char* name, music_song&, int32_t) -> int32_t {
    fake.loaded.push_back(name);
    return 1;
  };
  o.free = [](music_song&) {};
  // The comma operator counts the call first and then returns 1.
  o.play = [](music_song&) -> int32_t { return ++fake.plays, 1; };
  o.resume = [](music_song&) -> int32_t { return ++fake.resumes, 1; };
  o.stop = [](music_song&) -> int32_t { return ++fake.stops, 1; };
  o.pause = [](music_song&) -> int32_t { return ++fake.pauses, 1; };
  o.keep_looping = [](music_song&) -> int32_t { return ++fake.loops, 0; };
  o.is_playing = [](const music_song&) -> int32_t { return fake.playing ? 1 : 0; };
  o.mixer_sources = []() -> uint8_t { return fake.sources; };
  // The five volumes are copied, because v is only a pointer to the caller's array.
  o.mixer_set_volumes = [](const uint8_t v[5]) { fake.volumes.assign(v, v + 5); };
  o.sample_set_volume = [](int32_t v) { fake.sample_volume = v; };
  return o;
}

class OptionsTest : public game_test::GameTest {
 protected:
  OptionsTest() : GameTest("gopt") {}
  void SetUp() override {
    GameTest::SetUp();
    // The record is shared by all tests in the file, so it is reset before each one.
    fake = Fake{};
    SoundOps = fake_ops();
  }
};

// The options are stored as 16-bit words, low byte first. The damaged rows put the map level, song
// and volumes one above their highest value; the last row sets the map level's high byte, turning
// 1 into 257.
TEST_F(OptionsTest, DefaultsRecord) {
  EXPECT_EQ(qzrec::record_bytes(*Options),
            (Bytes{1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0x0E, 0, 1, 0, 9, 0, 1, 0}));
  const Bytes good = qzrec::record_bytes(*Options);
  struct Case {
    size_t at;
    uint8_t v;
  } cases[] = {{2, 4}, {6, 5}, {10, 15}, {14, 15}, {3, 1}};
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.v;
    OptionsNode o;
    EXPECT_FALSE(qzrec::record_from_bytes(o, bad.data(), bad.size())) << c.at;
  }
}

TEST_F(OptionsTest, Volumes) {
  // Menu sounds start off, so finding them on later proves that ApplyVolumes switched them.
  enable_menu_sounds(0);
  Options->ApplyVolumes();
  // The music volume of 9 out of 14 gives 127 * 9 / 14 = 81.6, cut to 81.
  EXPECT_EQ(fake.volumes, (std::vector<uint8_t>{127, 127, 81, 127, 0}));
  EXPECT_EQ(fake.sample_volume, 127);
  EXPECT_EQ(menu_state.sounds_on, 1);
  Options->music_volume = 14;
  Options->effects_volume = 0;
  Options->menu_sounds = 0;
  Options->ApplyVolumes();
  EXPECT_EQ(fake.volumes[2], 127);
  EXPECT_EQ(fake.sample_volume, 0);
  EXPECT_EQ(menu_state.sounds_on, 0);
  // Without a master source nothing changes.
  fake = Fake{};
  // Without the master source even the menu sound switch is left as it was, although the option is
  // now on.
  fake.sources = 0x06;
  Options->menu_sounds = 1;
  Options->ApplyVolumes();
  EXPECT_TRUE(fake.volumes.empty());
  EXPECT_EQ(fake.sample_volume, -1);
  EXPECT_EQ(menu_state.sounds_on, 0);
}

TEST_F(OptionsTest, MapAnimationLevel) {
  // The limits belong to the map, so setting a level before InitMap is fatal.
  expect_fatal([] { SetMapAnimationLevel(); }, "Error accessing uninitialised map");
  InitMap();
  const int16_t want[4][8] = {{20, 20, 20, 20, 10, 10, 10, 10},
                              {20, 10, 20, 10, 10, 5, 10, 5},
                              {10, 5, 10, 5, 10, 5, 10, 5},
                              {0, 0, 0, 0, 0, 0, 0, 0}};
  for (uint16_t level = 0; level < 4; ++level) {
    Options->map_level = level;
    SetMapAnimationLevel();
    EXPECT_EQ(std::vector<int16_t>(MapAnimationLimits, MapAnimationLimits + 8), std::vector<int16_t>(want[level], want[level] + 8));
  }
  Options->map_level = 4;
  expect_fatal([] { SetMapAnimationLevel(); }, "Invalid Map-Animation Level specified");
  FreeMap();
}

TEST_F(OptionsTest, ApplyStartsOrStopsTheMusic) {
  Options->song = 2;
  Options->Apply();
  EXPECT_EQ(fake.loaded, std::vector<std::string>{"THEME2"});
  // The option counts songs from 1 and GetCurrentSong from 0, so song 2 is reported as 1; -1 means
  // none.
  EXPECT_EQ(GetCurrentSong(), 1);
  EXPECT_EQ(music_state.mode, 1);
  Options->Apply();   // the same song goes on
  EXPECT_EQ(fake.loaded.size(), 1u);
  Options->music = 0;
  Options->Apply();
  EXPECT_EQ(GetCurrentSong(), -1);
  EXPECT_EQ(fake.stops, 1);
  // Stopping the music also takes its poll hook out.
  EXPECT_EQ(poll_hook_installed(), 0);
  // Off: pause, resume and poll do nothing.
  PauseMusic();
  ResumeMusic();
  PollMusic();
  EXPECT_EQ(fake.pauses + fake.resumes + fake.loops, 0);
}

TEST_F(OptionsTest, RandomThemesNeverRepeat) {
  PlaySong(0, 1);
  EXPECT_EQ(GetCurrentSong(), 1);
  PlaySong(0, 2);   // a rotation already running keeps its song
  EXPECT_EQ(GetCurrentSong(), 1);
  // The song now counts as ended, so each time the hook acts it has to choose another one.
  fake.playing = false;
  for (int round = 0; round < 40; ++round) {
    const int16_t before = GetCurrentSong();
    // The hook acts on every 501st call, so one round is exactly one change of song.
    for (int i = 0; i < 501; ++i) MusicCallback();
    ASSERT_NE(GetCurrentSong(), before);
    ASSERT_LE(GetCurrentSong(), 2);
  }
  // One load for the first song and one for each of the 40 rounds; the second PlaySong loaded
  // nothing.
  EXPECT_EQ(fake.loaded.size(), 41u);
}

TEST_F(OptionsTest, HookActsEvery501PollsAndNotWhilePaused) {
  PlaySong(1, 0);
  for (int i = 0; i < 500; ++i) MusicCallback();
  EXPECT_EQ(fake.loops, 0);
  MusicCallback();
  EXPECT_EQ(fake.loops, 1);
  PauseMusic();
  for (int i = 0; i < 2000; ++i) MusicCallback();
  EXPECT_EQ(fake.loops, 1);
  // The count went back to 0 when the hook acted, and calls made while paused do not raise it.
  // After resuming, a full 501 calls are needed again.
  EXPECT_EQ(music_state.polls, 0);
  ResumeMusic();
  for (int i = 0; i < 501; ++i) MusicCallback();
  EXPECT_EQ(fake.loops, 2);
  expect_fatal([] { PlaySong(1, 4); }, "Illegal song specified");
  music_state.mode = 2;
  // With 500 polls already counted, the next call is the one that acts and meets the unsupported
  // mode.
  music_state.polls = 500;
  expect_fatal([] { MusicCallback(); }, "CD-SOUND NOT YET SUPPORTED");
}

}  // namespace
