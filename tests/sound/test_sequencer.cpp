// The sequencer over hand-made event streams: tempo, catching up, handles, loops, reservations.
#include "card_fixture.h"
#include "sound/fmbankw.h"

namespace sound_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The divisor follows tempo / division: 500000/96 and 1000000/192 are the same ratio, so both rows
// expect 6197. Division 1 would give about 96 times that, too much for 16 bits, and is held at
// 0xFFFF. Division 0 cannot be divided by, so the third argument, 1234, comes back.
TEST(SequencerTempo, DivisorsFromTempoAndDivision) {
  struct Row {
    uint32_t tempo;
    int32_t division;
    uint16_t divisor;
  } rows[] = {{500000, 96, 6197}, {500000, 1, 0xFFFF}, {500000, 480, 1239}, {1000000, 192, 6197},
              {120000, 96, 1487}, {500000, 0, 1234}};
  for (const Row& r : rows) EXPECT_EQ(tempo_divisor(r.tempo, r.division, 1234), r.divisor) << r.tempo << "/" << r.division;
}

class SequencerTest : public CardTest {
 protected:
  // Value of seq_now at the last play(); run_to counts from it. A direct SongPlay leaves it alone,
  // so a second song can start without moving the first one's time base.
  int32_t now = 0;
  // The ASSERT macros return from the enclosing function, so this helper has to be void. The bank
  // must be on disk before FmBankLoad asks for it.
  void start_fm() {
    ASSERT_EQ(start("wave=none\nmidi=blaster\nblaster=A220 I5 D1 T6\n"), 1);
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(FmBankFromText("program 0 00 00 21 3F F0 00 00 00 21 00 F0 0F 00\n", bank, error));
    write_file("SOUND/B.BNK", bank);
    ASSERT_EQ(FmBankLoad("SOUND\\B.BNK", 0), 1);
  }
  void start_none() { ASSERT_EQ(start("wave=none\nmidi=none\n"), 1); }
  // A non-zero from starts the song at that song tick; 96 is the division handed over with each
  // stream.
  int32_t play(const Bytes& stream, int32_t from = 0) {
    now = seq_now.load();
    return SongPlay(stream.data(), int32_t(stream.size()), from, 96);
  }
  // Runs the sequencer tick by tick until seq_now reaches t (relative to the start).
  void run_to(int32_t t) {
    // Does the timer's work by hand, one SequencerTick for each step of seq_now. The target is
    // absolute, not an increment: run_to(100) after run_to(99) makes one step, and a target
    // already reached makes none.
    while (seq_now.load() - now < t) {
      seq_now.fetch_add(1);
      SequencerTick();
    }
  }
  int keyed(uint8_t note) const {
    int n = 0;
    // A free voice is skipped whatever its note field holds; the condition adds 0 or 1.
    for (const fm_voice_t& v : fm_voices) n += v.channel != kFmFree && v.note == note;
    return n;
  }
};

// Two-byte deltas carry seven bits each: 83 74 is 3 * 128 + 116 = 500, and 82 2C is 2 * 128 + 44 =
// 300. Starting at 1000, the first tick works through the events at 0, 500 and 800: controllers
// take effect, but the note at 500 must not sound.
TEST_F(SequencerTest, ASongStartedLaterCatchesUpSilently) {
  start_fm();
  const Bytes s = {0x00, 0xB0, 0x0B, 0x40,           // t0 expression 64
                   0x83, 0x74, 0x90, 0x3C, 0x64,     // t500 note 60
                   0x82, 0x2C, 0xB0, 0x07, 0x32,     // t800 volume 50
                   0x82, 0x2C, 0x90, 0x40, 0x64,     // t1100 note 64
                   0x00, 0xFF, 0x2F, 0x00};
  const int32_t h = play(s, 1000);
  ASSERT_NE(h, kNoSong);
  seq_now.fetch_add(1);
  SequencerTick();
  EXPECT_EQ(midi_channels[0].eff_volume, 50);
  EXPECT_EQ(midi_channels[0].eff_expression, 64);
  EXPECT_EQ(keyed(60), 0);
  EXPECT_EQ(song_slots[h & 0xFF].catching_up, 0);
  // The start position 1000 plus the one tick run so far.
  EXPECT_EQ(SongElapsed(h), 1001);
  // Song tick 1100 lies 100 sequencer ticks after the start.
  run_to(99);
  EXPECT_EQ(keyed(64), 0);
  run_to(100);
  EXPECT_EQ(keyed(64), 1);
  run_to(101);
  EXPECT_EQ(SongElapsed(h), kSongNotPlaying);
  EXPECT_EQ(songs_active.load(), 0);
}

// The low byte of a handle is the slot index. The second song reuses slot 0, so the remaining bits
// have to differ for the old handle to be told apart. No tick is run here, hence the elapsed time
// of 0.
TEST_F(SequencerTest, StaleHandlesStayStale) {
  start_none();
  const Bytes s = {0x00, 0xB0, 0x77, 0x01, 0x7F, 0xB0, 0x77, 0x02, 0x00, 0xFF, 0x2F, 0x00};
  const int32_t first = play(s);
  ASSERT_NE(first, kNoSong);
  EXPECT_EQ(first & 0xFF, 0);
  SongStop(first);
  EXPECT_EQ(SongElapsed(first), kSongNotPlaying);
  const int32_t second = play(s);
  EXPECT_EQ(second & 0xFF, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(SongElapsed(first), kSongNotPlaying);
  SongStop(first);   // ignored
  EXPECT_EQ(SongElapsed(second), 0);
  // Nine slots, then none.
  for (int i = 1; i < kSongSlots; ++i) EXPECT_NE(play(s), kNoSong);
  EXPECT_EQ(play(s), kNoSong);
}

// A stretch between controller 116 (count) and 117 (value), 10 ticks apart, then the end at +10.
Bytes loop_song(uint8_t count, uint8_t end_value = 0x7F) {
  // Controller 116 falls at tick 0, 119 at 10, 117 at 20 and the end at 30 when nothing repeats.
  return {0x00, 0xB0, 116, count, 0x0A, 0xB0, 119, 0x01, 0x0A, 0xB0, 117, end_value, 0x0A, 0xFF, 0x2F, 0x00};
}

// Each pass takes 20 ticks and the tail 10, so count 3 ends at 3 * 20 + 10 = 70. A 117 with value
// 0x10 does not jump back, so count 5 still ends at 30. Count 0 repeats without end, marked by -1
// and watched for 1000 ticks.
TEST_F(SequencerTest, LoopsPlayTheirStretchCountTimesWithoutASynthesiser) {
  start_none();
  struct Case {
    uint8_t count, end_value;
    int32_t ends_at;
  } cases[] = {{1, 0x7F, 30}, {2, 0x7F, 50}, {3, 0x7F, 70}, {5, 0x10, 30}, {0, 0x7F, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.count));
    const Bytes s = loop_song(k.count, k.end_value);
    const int32_t h = play(s);
    ASSERT_NE(h, kNoSong);
    const int32_t limit = k.ends_at < 0 ? 1000 : k.ends_at;
    // Checking one tick before the end as well as at it pins the length exactly.
    run_to(limit - 1);
    EXPECT_NE(SongElapsed(h), kSongNotPlaying);
    run_to(limit);
    EXPECT_EQ(SongElapsed(h) == kSongNotPlaying, k.ends_at >= 0);
    // Frees the slot of the endless song; for a song that has ended the handle is already stale.
    SongStop(h);
  }
}

// The first 117 comes at tick 10 and sends the fourth loop round again, to tick 20. The three with
// value 0 close the outer loops at once, and the end follows at 30. Four 117s thus close the four
// loops entered, leaving depth 0.
TEST_F(SequencerTest, AFifthNestedLoopIsIgnored) {
  start_none();
  Bytes s;
  for (int i = 0; i < 5; ++i) s.insert(s.end(), {0x00, 0xB0, 116, 2});
  // The 117 that would end the fifth acts on the fourth: its stretch plays twice.
  s.insert(s.end(), {0x0A, 0xB0, 117, 0x7F, 0x00, 0xB0, 117, 0x00, 0x00, 0xB0, 117, 0x00, 0x00, 0xB0, 117, 0x00,
                     0x0A, 0xFF, 0x2F, 0x00});
  const int32_t h = play(s);
  run_to(29);
  EXPECT_NE(SongElapsed(h), kSongNotPlaying);
  run_to(30);
  EXPECT_EQ(SongElapsed(h), kSongNotPlaying);
  EXPECT_EQ(song_slots[h & 0xFF].loop_depth, 0);
}

// Controller 110 takes a channel with 0x7F and gives it back with 0. The map stores the channel
// index plus one, so 16 means channel 15 and 0 means not mapped.
TEST_F(SequencerTest, ReservationsMapSongChannelsAndShadowTakenOnes) {
  start_fm();
  const Bytes s = {0x00, 0xB2, 110, 0x7F,   // song channel 2 takes a channel
                   0x00, 0xB9, 110, 0x7F,   // channel 9 never does
                   0x00, 0x92, 0x45, 0x64,  // note on song channel 2
                   0x0A, 0xB2, 110, 0x00,   // released
                   0x0A, 0xFF, 0x2F, 0x00};
  const int32_t h = play(s);
  seq_now.fetch_add(1);
  SequencerTick();
  const song_slot_t& slot = song_slots[h & 0xFF];
  ASSERT_EQ(slot.channel_map[2], 16);   // all channels equally idle: the highest
  EXPECT_EQ(slot.channel_map[9], 0);
  EXPECT_EQ(midi_channels[15].reservation, 2);
  EXPECT_EQ(keyed(0x45), 1);
  for (const fm_voice_t& v : fm_voices) {
    if (v.note == 0x45 && v.channel != kFmFree) {
      EXPECT_EQ(v.channel, 15);
    }
  }
  // While taken, another song's events on channel 15 land in the saved copy.
  const Bytes other = {0x00, 0xBF, 0x07, 0x21, 0x00, 0xCF, 0x03, 0x50, 0xFF, 0x2F, 0x00};
  // Called directly so that now stays at the first song's start. The last delta of 0x50 keeps this
  // song alive for 80 ticks, past the release at 10.
  const int32_t g = SongPlay(other.data(), int32_t(other.size()), 0, 96);
  ASSERT_NE(g, kNoSong);
  // seq_now is not advanced: the new song's events at its tick 0 are due at once, while the first
  // song stays at tick 1.
  SequencerTick();
  EXPECT_EQ(midi_channels[15].saved.volume, 0x21);
  EXPECT_EQ(midi_channels[15].saved.program, 3);
  EXPECT_EQ(midi_channels[15].live.program, 0);
  // Passes the release at tick 10 but stays short of the first song's end at 20.
  run_to(11);
  EXPECT_EQ(slot.channel_map[2], 0);
  EXPECT_EQ(midi_channels[15].reservation, 0);
  // The restore brought the saved values back.
  EXPECT_EQ(midi_channels[15].live.program, 3);
  EXPECT_EQ(midi_channels[15].eff_volume, 0x21);
}

// The first event takes channel 15, the second 14, and the map entry becomes 14 + 1 = 15. SongStop
// releases by way of the map, so it reaches channel 14.
TEST_F(SequencerTest, TwoReservationsOfOneSongChannelTakeTwoChannels) {
  start_fm();
  const Bytes s = {0x00, 0xB2, 110, 0x7F, 0x00, 0xB2, 110, 0x7F, 0x64, 0xFF, 0x2F, 0x00};
  const int32_t h = play(s);
  seq_now.fetch_add(1);
  SequencerTick();
  EXPECT_EQ(song_slots[h & 0xFF].channel_map[2], 15);
  EXPECT_EQ(midi_channels[15].reservation, 2);
  EXPECT_EQ(midi_channels[14].reservation, 2);
  SongStop(h);
  EXPECT_EQ(midi_channels[14].reservation, 0);
  EXPECT_EQ(midi_channels[15].reservation, 2);   // overwritten without release
}

// A factor of 16 is neutral: 100 * 8 / 16 = 50. The unscaled expression is kept, so going back to
// 16 gives 100 again. After the reset the expression is 127, and 127 * 8 / 16 rounds down to 63.
TEST_F(SequencerTest, ChannelVolumeFactorScalesTheExpression) {
  start_fm();
  ChannelSetVolume(3, 8);
  const Bytes s = {0x00, 0xB3, 0x0B, 100, 0x00, 0xFF, 0x2F, 0x00};
  play(s);
  seq_now.fetch_add(1);
  SequencerTick();
  EXPECT_EQ(midi_channels[3].eff_expression, 50);
  ChannelSetVolume(3, 16);
  EXPECT_EQ(midi_channels[3].eff_expression, 100);
  ChannelSetVolume(3, 128);   // ignored
  EXPECT_EQ(midi_channels[3].factor, 16);
  // Controller 121 resets, scaled by the factor.
  ChannelSetVolume(3, 8);
  MidiChannelResetControllers(3);
  EXPECT_EQ(midi_channels[3].eff_expression, 63);
  EXPECT_EQ(midi_channels[3].live.pan, 64);
}

TEST_F(SequencerTest, TempoEventsSetTheTimerRate) {
  start_none();
  // The tempo bytes 07 A1 20 are 500000; with the division 96 from play() this is the first row of
  // the divisor table. It must work with no MIDI device too.
  const Bytes s = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  play(s);
  seq_now.fetch_add(1);
  SequencerTick();
  EXPECT_EQ(sequencer_divisor.load(), 6197);
}

}  // namespace
}  // namespace sound_test
