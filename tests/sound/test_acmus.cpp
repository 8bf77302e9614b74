// The music and sound interface on a machine without a sound card.
#include <cstdlib>
#include <cstring>

#include "engine/core/qzdpmi.h"
#include "sound/digital.h"
#include "sound/sndmem.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// Exercises the interface with no card present, where sound_init returns 0 and sound_configured
// stays 0. Song and stream calls must then return at once and leave no handle or voice behind,
// while file lookup, sample loading and memory locking still do real work. Lock counts are
// compared with zero because the fixture resets the DPMI ledger before each test. The clock tests
// at the end also install the timer, since their waits depend on a running sound clock.
TEST_F(SoundTest, InitLogsSoundNotConfiguredEvenWithAConfigurationFile) {
  for (bool with_file : {false, true}) {
    if (with_file) write_text("rqsound.cfg", "wave=blaster\r\nmidi=blaster\r\nblaster=A220 I5 D1 H5 T6\r\n");
    // The log keeps growing over both passes, so only the text added after this point is examined;
    // otherwise the first pass's message would satisfy the second.
    const size_t before = log().size();
    EXPECT_EQ(sound_init(nullptr), 0);
    EXPECT_EQ(sound_configured, 0);
    const std::string line = log().substr(before);
    EXPECT_NE(line.find("F:        acmus L: "), std::string::npos) << line;
    EXPECT_NE(line.find(") Sound not configured\r\n"), std::string::npos) << line;
  }
  EXPECT_EQ(sound_init_default(), 0);
}

TEST_F(SoundTest, DirectoryIsJoinedToTheNameAsIs) {
  write_text("SOUND/BEEP.WAV", "x");
  write_text("MUS/THEME1.MID", "x");
  write_text("SPX.WAV", "x");
  sound_init(nullptr);
  for (int dir = 0; dir < kSoundDirs; ++dir) EXPECT_EQ(sound_file_exists("BEEP.WAV", dir), 1) << dir;

  const char* dirs[kSoundDirs] = {"MUS\\", nullptr, "SP", nullptr};
  sound_init(dirs);
  EXPECT_EQ(sound_file_exists("THEME1.MID", 0), 1);
  EXPECT_EQ(sound_file_exists("BEEP.WAV", 1), 1);      // a null entry is "SOUND\"
  EXPECT_EQ(sound_file_exists("X.WAV", 2), 1);         // no separator inserted
  EXPECT_EQ(sound_file_exists("BEEP.WAV", 0), 0);
  EXPECT_EQ(sound_file_exists("NONE.WAV", 3), 0);
  // BEEP.WAV does exist in the default directory, so a 0 here shows that an index out of range is
  // refused rather than treated as a null entry.
  EXPECT_EQ(sound_file_exists("BEEP.WAV", 4), 0);
  EXPECT_EQ(sound_file_exists("BEEP.WAV", -1), 0);

  const char* moved[kSoundDirs] = {"SOUND\\", "SOUND\\", "SOUND\\", "MUS\\"};
  sound_set_dirs(moved);
  EXPECT_EQ(sound_file_exists("THEME1.MID", 3), 1);
}

TEST_F(SoundTest, SongOperationsReturnAtOnce) {
  write_file("SOUND/THEME1.MID", {'M', 'T', 'h', 'd'});
  sound_init(nullptr);
  music_song song;
  // The record starts with leftover values, so the checks below prove that music_load resets it
  // even when it returns 0.
  song.handle = 3;
  song.saved_position = 77;
  song.length = 12;
  EXPECT_EQ(music_load("THEME1", song, 0), 0);
  EXPECT_EQ(song.events, nullptr);
  EXPECT_EQ(song.length, 0);
  EXPECT_EQ(song.handle, 0xFFFF);
  EXPECT_EQ(song.saved_position, 0);
  EXPECT_EQ(music_load("MISSING", song, 0), 0);   // not fatal: nothing is read

  EXPECT_EQ(music_play(song), 0);
  EXPECT_EQ(music_resume(song), 0);
  EXPECT_EQ(music_is_playing(song), 0);
  EXPECT_EQ(music_keep_looping(song), 0);
  EXPECT_EQ(music_pause(song), 0);
  EXPECT_EQ(music_stop(song), 0);
  EXPECT_EQ(song.handle, 0xFFFF);
}

TEST_F(SoundTest, MusicFreeUnlocksAndFreesTheEvents) {
  sound_init(nullptr);
  music_song song;
  song.length = 64;
  song.events = static_cast<uint8_t*>(SoundAlloc(64));
  ASSERT_EQ(dpmi_lock_region(reinterpret_cast<uintptr_t>(song.events), 64), 1);
  music_free(song);
  EXPECT_EQ(locked(), 0u);
  EXPECT_EQ(song.events, nullptr);
  EXPECT_EQ(song.length, 0);
  music_free(song);   // nothing left to free
}

TEST_F(SoundTest, StreamOperationsReturnAtOnceAndLeaveTheRecordAlone) {
  write_file("SOUND/NEWS.WAV", wav_bytes(WavSpec{}));
  sound_init(nullptr);
  // A present and a missing file must give the same result, since the stream is refused before
  // either name matters to the caller.
  for (const char* name : {"NEWS", "MISSING"}) {
    wave_stream ws;
    EXPECT_EQ(wave_stream_open(name, ws, 2), 0) << name;
    EXPECT_EQ(ws.file, nullptr);
    EXPECT_EQ(ws.ring, nullptr);
    EXPECT_EQ(ws.data_length, 0u);
    wave_stream_start(ws, 1);
    wave_stream_refill(ws);
    EXPECT_EQ(ws.voice, 0xFFFF);
    EXPECT_EQ(wave_stream_position(ws), 0);
    EXPECT_EQ(wave_stream_playing(ws), 0);
    wave_stream_stop(ws);
    sample_stop_all();
    wave_stream_close(ws);
    // The second close checks that a record with nothing open can be closed repeatedly.
    wave_stream_close(ws);
  }
}

TEST_F(SoundTest, SamplePlayLoadsTheFileAndHoldsNothingWhenNoVoiceStarts) {
  write_file("SOUND/01.WAV", wav_bytes(WavSpec{}));
  sound_init(nullptr);
  // More than the queue holds: a sample that no voice plays does not keep its slot.
  for (int i = 0; i < 3 * kSampleQueueSize; ++i) {
    EXPECT_EQ(sample_play("01", 3), 1) << i;
    EXPECT_EQ(locked(), 0u) << i;
    sample_reap();
  }
  // A missing file makes sample_play return 0, whereas sample_load treats it as fatal.
  EXPECT_EQ(sample_play("02", 3), 0);
  EXPECT_EQ(sample_play("01", 7), 0);
  sound_shutdown();
  EXPECT_EQ(locked(), 0u);
}

TEST_F(SoundTest, SampleLoadKeepsTheDataLockedUntilSampleFree) {
  WavSpec spec;
  spec.rate = 11025;
  spec.data.assign(1000, 0x40);
  write_file("SOUND/SPLASH01.WAV", wav_bytes(spec));
  sound_init(nullptr);
  sound_sample* s = sample_load("SPLASH01", 3);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->data, nullptr);
  EXPECT_GT(s->length, 0u);
  EXPECT_EQ(s->rate, 11025u);   // the file's rate
  EXPECT_EQ(s->voice, 0xFFFF);
  ASSERT_EQ(locked(), 1u);
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].address, reinterpret_cast<uintptr_t>(s->data));
  EXPECT_EQ(pc::dpmi::locked_ranges()[0].size, s->length);

  sample_play_loaded(s);
  EXPECT_EQ(s->voice, 0xFFFF);
  // sample_free releases the lock and the data but not the record itself, which is why its fields
  // can still be read here and the test deletes it afterwards.
  sample_free(s);
  EXPECT_EQ(locked(), 0u);
  EXPECT_EQ(s->data, nullptr);
  EXPECT_EQ(s->length, 0u);
  delete s;
}

TEST_F(SoundTest, SampleLoadOfAnUnreadableFileIsFatal) {
  write_text("SOUND/SPLASH02.WAV", "not a wave file at all, just some text of 36+ bytes");
  sound_init(nullptr);
  // The first name is a file without a WAV header and the second does not exist; both must end in
  // the same message and exit status.
  for (const char* name : {"SPLASH02", "SPLASH09"}) {
    console.clear();
    EXPECT_EQ(exit_status([&] { sample_load(name, 3); }), 1);
    const std::string message = std::string("\r\nERROR: failed to read ") + name + "\r\n(File: acmus Line: ";
    // With position 0, rfind matches only at the very start, so the message must be the first
    // thing on the console; clearing the console keeps the previous pass out.
    EXPECT_EQ(console.rfind(message, 0), 0u) << console;
    EXPECT_NE(log().find(message), std::string::npos);
    EXPECT_EQ(locked(), 0u);
  }
}

TEST_F(SoundTest, MixerHasNoSources) {
  sound_init(nullptr);
  EXPECT_EQ(mixer_sources(), 0);
  const uint8_t set[5] = {127, 127, 100, 127, 0};
  mixer_set_volumes(set);
  // The buffer is filled with 9 so that the zeros below show the call wrote all five entries.
  uint8_t got[5] = {9, 9, 9, 9, 9};
  mixer_get_volumes(got);
  for (uint8_t v : got) EXPECT_EQ(v, 0);
}

TEST_F(SoundTest, InitHandsTheTimerItsCallbacksAndShutdownTakesThemBack) {
  sound_init(nullptr);
  EXPECT_EQ(sequencer_tick_callback, &SequencerTick);
  EXPECT_EQ(sound_timer_callback, &sound_timer_hook);
  // The refill comes once per 65536 PIT clocks; the rest carries over.
  timer_period.store(0x6000);
  sound_hw_state.hook_accumulator = 0;
  for (int i = 0; i < 3; ++i) sound_timer_callback();
  // Three periods of 0x6000 add up to 0x12000; one refill takes 0x10000 and leaves 0x2000.
  EXPECT_EQ(sound_hw_state.hook_accumulator, 0x2000u);
  timer_period.store(0);
  sound_shutdown();
  EXPECT_EQ(sequencer_tick_callback, nullptr);
  EXPECT_EQ(sound_timer_callback, nullptr);
}

// ---------------------------------------------------------------- the sound clock

class SoundClockTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    sound_init(nullptr);
    // The sequencer's timer owns IRQ 0 and counts the sound clock.
    ASSERT_EQ(timer_install(), 1);
  }
};

TEST_F(SoundClockTest, SoundTimeCountsHundredthsOfTheVirtualClock) {
  const uint32_t t0 = sound_time();
  // One second of PIT clocks must count as 100 hundredths, and the quarter second below as 25
  // more. The tolerance of 1 allows for the clock moving in steps.
  pc::advance(pc::kPitHz);
  EXPECT_NEAR(double(sound_time() - t0), 100.0, 1.0);
  pc::advance(pc::kPitHz / 4);
  EXPECT_NEAR(double(sound_time() - t0), 125.0, 1.0);
}

TEST_F(SoundClockTest, LoopsWaitingOnTheSoundClockEnd) {
  const uint64_t start = pc::now();
  const uint32_t t0 = sound_time();
  long polls = 0;
  while (sound_time() - t0 < 30) ASSERT_LT(++polls, 10000000L);
  // A film's wait for its next frame: refills until the clock has moved on.
  wave_stream ws;
  const uint32_t t1 = sound_time();
  // The loop ends after 20 hundredths, and nothing in it but the refill and the time query can
  // move the virtual clock. The limit on polls turns a clock that stands still into a failure
  // instead of a hang.
  for (polls = 0; (sound_time() - t1) / 10 < 2;) {
    wave_stream_refill(ws);
    ASSERT_LT(++polls, 10000000L);
  }
  const uint64_t before = pc::now();
  wave_stream_refill(ws);
  // A refill must advance the clock even for a stream that was never opened, or a caller waiting
  // in such a loop would not get out.
  EXPECT_GT(pc::now(), before);
  EXPECT_GE(pc::now() - start, uint64_t(45) * 11931);   // 30 + 20 hundredths, less the steps of the count
}

TEST_F(SoundClockTest, SoundTimeRunsOnPastTheClockWrap) {
  // The clock is placed 20 hundredths short of its 32-bit wrap, at 11931 PIT clocks each, so the
  // one-second advance crosses it. Simply dividing the wrapped clock would make the time fall from
  // about 359963 to about 80, which the comparison of t1 with t0 catches.
  sound_clock.store(0xFFFFFFFFu - 20u * 11931u);
  const uint32_t t0 = sound_time();
  pc::advance(pc::kPitHz);
  const uint32_t t1 = sound_time();
  EXPECT_GT(t1, t0);
  EXPECT_NEAR(double(t1 - t0), 100.0, 1.0);
}

}  // namespace
}  // namespace sound_test
