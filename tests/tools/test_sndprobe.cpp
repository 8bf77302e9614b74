// sndprobe run as a process on the virtual PC's cards: the configuration, a tone's pitch and level
// at the machine's output, the same file twice, the G.711 conversion and the merged MIDI events,
// the UltraSound with its patch list, and the patch walk.
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "sound/guspatw.h"
#include "sound/sfbankw.h"
#include "tests/support/zemo_test.h"

namespace {

namespace fs = std::filesystem;
using zemo_test::Bytes;
using zemo_test::Result;

const std::string kSoundData = (fs::path(ZEMO_TEST_DATA).parent_path().parent_path() / "sound" / "data").string() + "/";

class SndProbe : public testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
#ifndef SNDPROBE_PATH
    GTEST_SKIP() << "sndprobe is not built";
#endif
    root = zemo_test::fresh_dir("sndprobe");
    fs::create_directories(root / "SOUND");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Result run(const std::string& env, const std::string& args) {
#ifdef SNDPROBE_PATH
    return zemo_test::run_in(root, "ZEMO_HEADLESS=1 ZEMO_ROOT='" + root.string() + "' " + env + " '" SNDPROBE_PATH
                                       "' " + args);
#else
    return {};
#endif
  }
  void config(const std::string& text) { zemo_test::write_bytes(root / "rqsound.cfg", Bytes(text.begin(), text.end())); }
};

// A 16-bit mono 22050 Hz WAV of a sine at half scale.
Bytes tone(double hz, double seconds) {
  Bytes data;
  for (int i = 0; i < int(22050 * seconds); ++i) zemo_test::le16(data, uint16_t(int16_t(std::lround(16384 * std::sin(2 * M_PI * hz * i / 22050)))));
  Bytes b = {'R', 'I', 'F', 'F'};
  zemo_test::le32(b, uint32_t(36 + data.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  zemo_test::le32(b, 16);
  zemo_test::le16(b, 1);
  zemo_test::le16(b, 1);
  zemo_test::le32(b, 22050);
  zemo_test::le32(b, 44100);
  zemo_test::le16(b, 2);
  zemo_test::le16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  zemo_test::le32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Pitch by rising zero crossings and RMS of the left channel of a 44.1 kHz stereo WAV file.
void heard(const Bytes& wav, double from, double to, double& hz, double& rms) {
  const size_t a = size_t(from * 44100), b = size_t(to * 44100);
  auto left = [&](size_t i) { return int16_t(wav[44 + 4 * i] | wav[45 + 4 * i] << 8); };
  ASSERT_GE(wav.size(), 44 + 4 * b);
  int crossings = 0;
  size_t first = 0, last = 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    sum += double(left(i)) * left(i);
    if (i > a && left(i - 1) < 0 && left(i) >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  }
  hz = crossings > 1 ? (crossings - 1) * 44100.0 / double(last - first) : 0;
  rms = std::sqrt(sum / double(b - a)) / 32768;
}

TEST_F(SndProbe, ConfigurationFieldsAndTheExitWithoutACard) {
  config("wave=blaster\r\nmidi=blaster\r\nblaster=A220 I5 D1 H5 T6\r\n16bit\r\n");
  Result r = run("", "--cfg");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"sb_port=0x220\n", "sb_dma=5\n", "out_16bit=1\n", "midi_opl3=1\n", "sound_ready=1\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  r = run("ZEMO_CARDS=none", "--cfg");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("sound_ready=0\n"), std::string::npos);
  EXPECT_EQ(run("ZEMO_CARDS=none", "--wav TONE").status, 3);
}

TEST_F(SndProbe, AToneComesOutAtItsPitchAndTheSameEachRun) {
  zemo_test::write_bytes(root / "SOUND" / "TONE.WAV", tone(1000, 2));
  config("wave=blaster\r\nmidi=blaster\r\nblaster=A220 I5 D1 H5 T6\r\n16bit\r\n");
  for (const char* name : {"a.wav", "b.wav"}) {
    const Result r = run("ZEMO_AUDIO='" + (root / name).string() + "'", "--wav TONE --seconds 3");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const Bytes a = zemo_test::read_bytes(root / "a.wav"), b = zemo_test::read_bytes(root / "b.wav");
  EXPECT_EQ(a, b);
  double hz = 0, rms = 0;
  heard(a, 1.0, 1.6, hz, rms);
  EXPECT_NEAR(hz, 1000, 5);
  EXPECT_NEAR(rms, 0.354, 0.02);
}

TEST_F(SndProbe, ConvertEqualsSoxsDecodeAndSmfListsTheMergedEvents) {
  fs::copy_file(kSoundData + "mu-law.wav", root / "SOUND" / "MU.WAV");
  config("wave=blaster\r\nmidi=blaster\r\nblaster=A220 I5 D1 H5 T6\r\n16bit\r\n");
  Result r = run("", "--convert MU out.raw");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zemo_test::read_bytes(root / "out.raw"), zemo_test::read_bytes(kSoundData + "mu-law.raw"));
  r = run("", "--smf '" + kSoundData + "order.mid'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "division 96 ticks 96 bytes 48");
  EXPECT_NE(r.out.find("\n0 99 24 5a\n48 90 3c 00\n"), std::string::npos) << r.out;
  r = run("", "--bank '" + kSoundData + "sine.txt' SINE.BNK");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zemo_test::read_bytes(root / "SINE.BNK").size(), 40u + 24u);
}

}  // namespace

namespace {

const fs::path kCards = fs::path(ZEMO_TEST_DATA).parent_path().parent_path().parent_path() / "data" / "sound" / "cards";

std::string text_of(const fs::path& p) {
  const Bytes b = zemo_test::read_bytes(p);
  return std::string(b.begin(), b.end());
}

TEST_F(SndProbe, TheUltraSoundPlaysTheToneWithItsConfigurationAndPatchList) {
  zemo_test::write_bytes(root / "SOUND" / "TONE.WAV", tone(1000, 2));
  config(text_of(kCards / "gus.cfg"));
  fs::create_directories(root / "ULTRASND" / "MIDI");
  fs::copy_file(kCards / "ultramid.ini", root / "ULTRASND" / "MIDI" / "ULTRAMID.INI");
  for (const char* name : {"sine", "square", "noisedrm"}) {
    Bytes patch;
    std::string error;
    ASSERT_TRUE(GusPatchFromText(text_of(kCards / (std::string(name) + ".pat.txt")), patch, error)) << error;
    zemo_test::write_bytes(root / "ULTRASND" / "MIDI" / (std::string(name) + ".pat"), patch);
  }
  const Result r = run("ZEMO_CARDS='gus A240 K1024' ZEMO_AUDIO='" + (root / "gus.wav").string() + "'",
                       "--wav TONE --seconds 2");
  ASSERT_EQ(r.status, 0) << r.err;
  double hz = 0, rms = 0;
  heard(zemo_test::read_bytes(root / "gus.wav"), 0.5, 1.6, hz, rms);
  // 22057 samples a second less the byte the chip leaves out at each 1 KB loop: 1001.3 Hz.
  EXPECT_NEAR(hz, 1001.3, 0.5);
  EXPECT_GT(rms, 0.1);
  // Without its patch list the card does not start.
  fs::remove(root / "ULTRASND" / "MIDI" / "ULTRAMID.INI");
  EXPECT_EQ(run("ZEMO_CARDS='gus A240 K1024'", "--cfg").status, 3);
}

// The MultiSound's start takes a few seconds (its resets and the MIDI warm-up): the tone is heard
// from its first sound on.
TEST_F(SndProbe, TheMultiSoundPlaysTheToneWithItsConfiguration) {
  zemo_test::write_bytes(root / "SOUND" / "TONE.WAV", tone(1000, 2));
  config(text_of(kCards / "monterey.cfg"));
  const Result r = run("ZEMO_CARDS='monterey W290' ZEMO_AUDIO='" + (root / "ms.wav").string() + "'",
                       "--wav TONE --seconds 2");
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes wav = zemo_test::read_bytes(root / "ms.wav");
  size_t start = 0;
  while (44 + 4 * start + 1 < wav.size() && !(wav[44 + 4 * start] | wav[45 + 4 * start])) ++start;
  double hz = 0, rms = 0;
  heard(wav, double(start) / 44100 + 0.5, double(start) / 44100 + 1.6, hz, rms);
  EXPECT_NEAR(hz, 1000, 0.5);
  EXPECT_GT(rms, 0.1);
}

TEST_F(SndProbe, PatchFilesWalkOkOrGiveTheirCode) {
  Bytes patch;
  std::string error;
  ASSERT_TRUE(GusPatchFromText(text_of(kCards / "sine.pat.txt"), patch, error)) << error;
  zemo_test::write_bytes(root / "ok.pat", patch);
  patch[9] = '0';
  zemo_test::write_bytes(root / "old.pat", patch);
  struct Case {
    const char* file;
    int status;
    const char* out;
  } cases[] = {{"ok.pat", 0, "ok\n"}, {"old.pat", 1, "code 15\n"}, {"none.pat", 1, "code 16\n"}};
  for (const Case& c : cases) {
    const Result r = run("", "--pat '" + (root / c.file).string() + "'");
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
  // A few patches no one here wrote (the whole set is walked in the sound tests).
  const fs::path freepats = "/usr/share/midi/freepats/Tone_000";
  if (!fs::exists(freepats)) GTEST_SKIP() << "freepats is not installed";
  for (const char* name : {"000_Acoustic_Grand_Piano.pat", "006_Harpsichord.pat", "040_Violin.pat"}) {
    const Result r = run("", "--pat '" + (freepats / name).string() + "'");
    EXPECT_EQ(r.out, "ok\n") << name;
  }
}

}  // namespace

namespace {

// SoundFont banks on the AWE32: our own 1.0 bank loads, Debian's SF2 bank is refused by its header.
TEST_F(SndProbe, SoundFontBanksLoadOrGiveTheirCode) {
  Bytes bank;
  std::string error;
  ASSERT_TRUE(SoundFontFromText(text_of(kCards / "zemo.sf.txt"), bank, error)) << error;
  zemo_test::write_bytes(root / "zemo.sf", bank);
  zemo_test::write_bytes(root / "short.sf", Bytes(bank.begin(), bank.begin() + 8000));
  config("wave=blaster\r\nmidi=blaster\r\nblaster=A220 I5 D1 H5 T6\r\n16bit\r\n");
  const std::string awe = "ZEMO_CARDS='awe32 A220 I5 D1 H5 E620 K512'";
  struct Case {
    std::string file;
    int status;
    const char* out;
  } cases[] = {{(root / "zemo.sf").string(), 0, "ok\n"}, {(root / "short.sf").string(), 1, "code 2\n"}};
  for (const Case& c : cases) {
    const Result r = run(awe, "--sf '" + c.file + "'");
    EXPECT_EQ(r.status, c.status) << c.file << r.err;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
  EXPECT_EQ(run("ZEMO_CARDS='sb16 A220 I5 D1 H5'", "--sf '" + (root / "zemo.sf").string() + "'").status, 3);
  const fs::path sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(sf2)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  const Result r = run(awe, "--sf '" + sf2.string() + "'");
  EXPECT_EQ(r.out, "code 2\n");
}

}  // namespace

namespace {

// Where the first sound of a 44.1 kHz stereo WAV file starts, in seconds.
double first_sound(const Bytes& wav) {
  size_t start = 0;
  while (44 + 4 * start + 1 < wav.size() && !(wav[44 + 4 * start] | wav[45 + 4 * start])) ++start;
  return double(start) / 44100;
}

// The 1 kHz tone through each card's own configuration, from half a second after it starts: each
// card plays it at the rate it programs (the Pro Audio Spectrum's divisor 54 and the ESS's 36 give
// 22,097 Hz; the SoundMan's time constant 232 and the ISP16's 211 give 20,833 and 22,222 Hz).
TEST_F(SndProbe, EachCardPlaysTheToneWithItsConfiguration) {
  zemo_test::write_bytes(root / "SOUND" / "TONE.WAV", tone(1000, 2));
  struct Case {
    const char* cfg;
    const char* cards;
    double hz;
  } cases[] = {
      {"wss", "wss W530 I7 D1", 1000},
      {"audiotrix", "audiotrix W530 P330 I7 D1", 1000},
      {"soundscape", "soundscape P330 W534 I5 D1", 1000},
      {"rap10", "rap10 P330 D5 H6", 1000},
      {"pas16", "pas16 I5 D1", 1000 * (1193180.0 / 54) / 22050},
      {"ess", "ess A220 I5 D1", 1000 * (795500.0 / 36) / 22050},
      {"soundman", "soundman A220 I5 D1 P330", 1000 * (1e6 / 24 / 2) / 22050},
      {"isp16", "isp16 A220 I5 D1", 1000 * (1e6 / 45) / 22050},
      {"awe32", "awe32 A220 I5 D1 H5 E620 K512", 1000},
      {"mpu401", "sb16 A220 I5 D1 H5; mpu401 P330", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    config(text_of(kCards / (std::string(c.cfg) + ".cfg")));
    const fs::path out = root / (std::string(c.cfg) + ".wav");
    const Result r = run("ZEMO_CARDS='" + std::string(c.cards) + "' ZEMO_AUDIO='" + out.string() + "'",
                         "--wav TONE --seconds 2");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes wav = zemo_test::read_bytes(out);
    const double t0 = first_sound(wav);
    double hz = 0, rms = 0;
    heard(wav, t0 + 0.5, t0 + 1.5, hz, rms);
    EXPECT_NEAR(hz, c.hz, 0.5);
    EXPECT_GT(rms, 0.1);
  }
}

// A song made by csvmidi, played through the MPU-401: midicsv of what the interface received lists
// the song's events in order at their times in ms (48 of 96 ticks at the song's tempo 400,000 are
// 200 ms), behind the capture's own tempo and the start's expression, before the stop's controllers.
TEST_F(SndProbe, TheMpuCaptureOfASongReadsBackInOrder) {
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
  fs::copy_file(kSoundData + "order.mid", root / "SOUND" / "ORDER.MID");
  zemo_test::write_bytes(root / "SOUND" / "ORDER.TXT", Bytes{';', '\r', '\n'});
  config(text_of(kCards / "mpu401.cfg"));
  const fs::path capture = root / "capture.mid";
  Result r = run("ZEMO_CARDS='sb16 A220 I5 D1 H5; mpu401 P330' ZEMO_MIDI='" + capture.string() + "'",
                 "--song ORDER --seconds 1");
  ASSERT_EQ(r.status, 0) << r.err;
  r = zemo_test::run_in(root, "midicsv '" + capture.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string song;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const bool stop = line.find("Control_c") != std::string::npos &&
                      (line.find(", 64, 0") != std::string::npos || line.find(", 123, 0") != std::string::npos);
    if (line.rfind("1, ", 0) == 0 && !stop && line.find("track") == std::string::npos) song += line + "\n";
  }
  EXPECT_EQ(song,
            "1, 0, Tempo, 500000\n"
            "1, 0, Control_c, 9, 11, 119\n"
            "1, 5, Program_c, 0, 5\n"
            "1, 5, Control_c, 0, 7, 100\n"
            "1, 5, System_exclusive, 3, 65, 16, 247\n"
            "1, 5, Note_on_c, 0, 60, 100\n"
            "1, 5, Note_on_c, 9, 36, 90\n"
            "1, 200, Note_on_c, 0, 60, 0\n"
            "1, 200, Pitch_bend_c, 1, 8192\n"
            "1, 200, Note_on_c, 1, 64, 80\n"
            "1, 400, Note_off_c, 1, 64, 0\n");
}

}  // namespace
