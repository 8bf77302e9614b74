// The MPU-401 as its driver drives it (reset, UART mode, bytes out) and the MIDI it passes on: the
// messages of the tap and the standard MIDI file of ZEMO_MIDI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "sound_fixture.h"

namespace {

using namespace sound_test;
constexpr uint16_t kMpu = 0x330;

// The driver's command: wait for bit 6 clear, write, look for FEh among the bytes that come.
bool mpu_command(uint8_t c, uint16_t base = kMpu) {
  int i = 0;
  while (i < 65535 && (pc::inp(uint16_t(base + 1)) & 0x40)) ++i;
  if (i == 65535) return false;
  pc::outp(uint16_t(base + 1), c);
  for (i = 0; i < 65535; ++i)
    if (!(pc::inp(uint16_t(base + 1)) & 0x80) && pc::inp(base) == 0xFE) return true;
  return false;
}
void mpu_send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) {
    while (pc::inp(kMpu + 1) & 0x40) {
    }
    pc::outp(kMpu, b);
  }
}

class Mpu : public SoundHw {
 protected:
  void SetUp() override {
    SoundHw::SetUp();
    cards("mpu401 P330");
    pc::sound::set_midi_tap(true);
  }
  void TearDown() override {
    pc::sound::set_midi_tap(false);
    SoundHw::TearDown();
  }
};

TEST_F(Mpu, ResetAndUartModeAreAcknowledgedAndAResetInUartModeIsNot) {
  EXPECT_EQ(pc::inp(kMpu + 1) & 0xC0, 0x80);   // ready, nothing to read
  EXPECT_TRUE(mpu_command(0xFF));
  EXPECT_TRUE(mpu_command(0x3F));
  // In UART mode a reset only leaves it: the driver's second reset is the one acknowledged.
  EXPECT_FALSE(mpu_command(0xFF));
  EXPECT_TRUE(mpu_command(0xFF));
  // Data bytes outside UART mode go nowhere.
  mpu_send({0x90, 60, 100});
  EXPECT_TRUE(pc::sound::midi_tap().empty());
}

TEST_F(Mpu, AnEmptyPortNeverAnswers) {
  cards("mpu401 P300");
  EXPECT_EQ(pc::inp(kMpu + 1), 0xFF);   // bit 6 set forever
  EXPECT_FALSE(mpu_command(0xFF));
  EXPECT_TRUE(mpu_command(0xFF, 0x300));
}

TEST_F(Mpu, BytesBecomeWholeMessages) {
  ASSERT_TRUE(mpu_command(0xFF));
  ASSERT_TRUE(mpu_command(0x3F));
  // Running status, a program change, a real-time byte inside a message, a system exclusive, a song
  // position (system common: dropped and ending running status) and a stray data byte after it.
  mpu_send({0x90, 60, 100, 64, 90, 0xC1, 5, 0x80, 0xF8, 60, 0, 0xF0, 0x41, 0x10, 0xF7, 0xF2, 1, 2, 33});
  const std::vector<std::vector<uint8_t>> want = {
      {0x90, 60, 100}, {0x90, 64, 90}, {0xC1, 5}, {0x80, 60, 0}, {0xF0, 0x41, 0x10, 0xF7}};
  const std::vector<pc::sound::MidiEvent> got = pc::sound::midi_tap();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].bytes, want[i]) << i;
  for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].time, got[i - 1].time);
}

TEST_F(Mpu, TheMidiFileHoldsTheMessagesAtTheirTimes) {
  char path[] = "/tmp/zemo_midi_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(mpu_command(0xFF));
  ASSERT_TRUE(mpu_command(0x3F));
  pc::sound::open_midi(path);
  mpu_send({0x90, 60, 100});
  run_for(pc::ms_to_clocks(200));
  mpu_send({60, 0, 0xF0, 0x7E, 0xF7});
  pc::sound::close_midi();
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path);
  const std::vector<uint8_t> want = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xF4,   // format 0, one track, 500 a quarter
      'M', 'T', 'r', 'k', 0, 0, 0, 25,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                 // 120 beats a minute
      0x00, 0x90, 60, 100,
      0x81, 0x48, 0x90, 60, 0,                                  // 200 ms later
      0x00, 0xF0, 0x02, 0x7E, 0xF7,
      0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(bytes, want);
}

// An outside reader of MIDI files (midicsv) lists the captured song's events at their times.
TEST_F(Mpu, AnOutsideReaderListsTheCapturedSongInOrder) {
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
  char path[] = "/tmp/zemo_song_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(mpu_command(0xFF));
  ASSERT_TRUE(mpu_command(0x3F));
  pc::sound::open_midi(path);
  mpu_send({0xC0, 19, 0xB0, 7, 100});
  run_for(pc::ms_to_clocks(250));
  mpu_send({0x90, 64, 90, 67, 80});   // running status
  run_for(pc::ms_to_clocks(500));
  mpu_send({0xE0, 0, 0x50, 0x80, 64, 0, 0xF0, 0x43, 0x10, 0xF7});
  run_for(pc::ms_to_clocks(100));
  mpu_send({0x80, 67, 0});
  pc::sound::close_midi();
  const std::string cmd = std::string("midicsv ") + path + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  std::remove(path);
  EXPECT_EQ(out,
            "0, 0, Header, 0, 1, 500\n"
            "1, 0, Start_track\n"
            "1, 0, Tempo, 500000\n"
            "1, 0, Program_c, 0, 19\n"
            "1, 0, Control_c, 0, 7, 100\n"
            "1, 250, Note_on_c, 0, 64, 90\n"
            "1, 250, Note_on_c, 0, 67, 80\n"
            "1, 750, Pitch_bend_c, 0, 10240\n"
            "1, 750, Note_off_c, 0, 64, 0\n"
            "1, 750, System_exclusive, 3, 67, 16, 247\n"
            "1, 850, Note_off_c, 0, 67, 0\n"
            "1, 850, End_track\n"
            "0, 0, End_of_file\n");
}

TEST_F(Mpu, BadJumpersAreRefused) {
  for (const char* bad : {"mpu401 P335", "mpu401 P100", "mpu401 P330 I1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(cards(bad), testing::ExitedWithCode(1), "ZEMO_CARDS");
  }
}

}  // namespace
