// The music and sound interface over the drivers, on the card stand-ins: the one-shot queue, pause
// and resume, and the instrument list of the first song.
#include "card_fixture.h"
#include "sound/instlist.h"

namespace sound_test {
namespace {

class AcmusCardTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(start(kDefaultCfg), 1);
    play_to(0);
    dma_refill_tick();
  }
};

TEST_F(AcmusCardTest, TheQueueHoldsSevenAndReapsOldestFirst) {
  WavSpec shortest;
  shortest.data.assign(64, 0x90);
  WavSpec longer;
  longer.data.assign(40000, 0x90);
  write_file("SOUND/SHORT.WAV", wav_bytes(shortest));
  write_file("SOUND/LONG.WAV", wav_bytes(longer));
  ASSERT_EQ(sample_play("LONG", 0), 1);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(sample_play("SHORT", 0), 1) << i;
  EXPECT_EQ(sample_play("SHORT", 0), 0);   // the eighth
  const size_t held = pc::dpmi::locked_ranges().size();
  // One refill frees the short ones' voices; the long one, oldest, still plays and stops the reap.
  play_to(4000);
  dma_refill_tick();
  sample_reap();
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), held);
  EXPECT_EQ(sample_play("SHORT", 0), 0);
  sample_stop_all();
  sample_reap();
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), held - 7);
  EXPECT_EQ(sample_play("SHORT", 0), 1);
}

TEST_F(AcmusCardTest, PauseOfAnEndedSongResumesFromTheStart) {
  write_file("SOUND/A.MID", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 8,
                             0x00, 0xC0, 0x01, 0x0A, 0xFF, 0x2F, 0x00, 0x00});
  write_text("SOUND/A.TXT", "");
  write_file("SOUND/B.MID", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4,
                             0x00, 0xFF, 0x2F, 0x00});
  music_song a, b;
  ASSERT_EQ(music_load("A", a, 0), 1);
  // The second song needs no list of its own: the first song's serves the run.
  ASSERT_EQ(music_load("B", b, 0), 1);
  ASSERT_EQ(music_play(a), 1);
  for (int i = 0; i < 20; ++i) {
    seq_now.fetch_add(1);
    SequencerTick();
  }
  EXPECT_EQ(music_is_playing(a), 0);
  EXPECT_EQ(music_pause(a), 1);
  EXPECT_EQ(a.saved_position, 0);
  ASSERT_EQ(music_resume(a), 1);
  EXPECT_EQ(SongElapsed(a.handle), 0);
  EXPECT_EQ(music_keep_looping(a), 0);
  music_stop(a);
  music_free(a);
  music_free(b);
}

TEST_F(AcmusCardTest, AMissingListIsFatal) {
  write_file("SOUND/C.MID", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4,
                             0x00, 0xFF, 0x2F, 0x00});
  music_song c;
  EXPECT_EQ(exit_status([&] { music_load("C", c, 0); }), 1);
  music_free(c);
}

}  // namespace
}  // namespace sound_test
