// WAV files as the one-shot samples and the streams read them.
#include <cstdlib>
#include <cstring>

#include "sound/wavfile.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// Reading and loading are judged apart: a file can be well formed as a WAV and still have a format
// that the mixer's conversion does not take. In the table no case loads without also reading.
struct WavCase {
  const char* what;
  WavSpec spec;
  bool reads;   // the header and the data chunk
  bool loads;   // as a sample for the mixer
};

// Starts from the plain default and applies one change, so that a case differs from a good file
// only in what it names.
WavSpec with(std::function<void(WavSpec&)> change) {
  WavSpec s;
  change(s);
  return s;
}

// The good IMA case fills its data with 0x10, which makes the step index in both its block headers
// 16, within the limit of 88. A rate of 0x56003B must be refused before it is cut to 16 bits,
// where it would pass as 0x3B = 59. Empty data can be read but leaves nothing to load.
const WavCase kWavCases[] = {
    {"plain PCM", WavSpec{}, true, true},
    {"16-bit stereo 44100", with([](WavSpec& s) { s.channels = 2, s.bits = 16, s.rate = 44100, s.block_align = 4; }),
     true, true},
    {"format chunk of 18 bytes", with([](WavSpec& s) { s.fmt_size = 18; }), true, true},
    {"a chunk before the data", with([](WavSpec& s) { s.list_before_data = true; }), true, true},
    {"IMA ADPCM", with([](WavSpec& s) { s.format = 17, s.bits = 4, s.block_align = 256, s.data.assign(300, 0x10); }),
     true, true},
    {"IMA ADPCM with a step index over 88", with([](WavSpec& s) { s.format = 17, s.bits = 4, s.block_align = 256; }),
     true, false},
    {"rate 0", with([](WavSpec& s) { s.rate = 0; }), false, false},
    {"rate above 65535", with([](WavSpec& s) { s.rate = 0x56003B; }), false, false},
    {"PCM of 12 bits", with([](WavSpec& s) { s.bits = 12; }), true, false},
    {"three channels", with([](WavSpec& s) { s.channels = 3, s.block_align = 3; }), true, false},
    {"mu-law", with([](WavSpec& s) { s.format = 7; }), true, true},
    {"empty data", with([](WavSpec& s) { s.data.clear(); }), true, false},
    {"block align 0", with([](WavSpec& s) { s.block_align = 0; }), true, false},
    {"format tag 2", with([](WavSpec& s) { s.format = 2; }), true, false},
    {"ADPCM block shorter than its header", with([](WavSpec& s) { s.format = 17, s.bits = 4, s.block_align = 2; }),
     true, false},
    {"no data chunk", with([](WavSpec& s) { s.with_data_chunk = false, s.list_before_data = true; }), false, false},
    {"data longer than the file", with([](WavSpec& s) { s.data_size = 0x7FFFFF00; }), false, false},
    {"format chunk shorter than 16", with([](WavSpec& s) { s.fmt_size = 8; }), false, false},
};

TEST_F(SoundTest, WavFilesAreReadAndLoadedOnlyWhenWellFormed) {
  sound_init(nullptr);
  for (const WavCase& c : kWavCases) {
    SCOPED_TRACE(c.what);
    write_file("SOUND/FX.WAV", wav_bytes(c.spec));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint16_t rate = 0, format = 0, align = 0;
    uint8_t channels = 0, bits = 0;
    // ASSERT, because the comparisons and the free below rely on a filled buffer.
    ASSERT_EQ(WaveDataRead("SOUND\\FX.WAV", data, size, rate, channels, bits, format, align), c.reads ? 1 : 0);
    if (c.reads) {
      EXPECT_EQ(rate, c.spec.rate);
      EXPECT_EQ(format, c.spec.format);
      EXPECT_EQ(align, c.spec.block_align);
      // The size must match before memcmp may run over that many bytes.
      ASSERT_EQ(size, c.spec.data.size());
      // The bytes after the skipped parts of the head are the sample data.
      EXPECT_EQ(std::memcmp(data, c.spec.data.data(), size), 0);
      // WaveDataRead hands the buffer over to its caller.
      std::free(data);
    }

    // An unusable file is no error for sample_play: it returns 0, and whether it succeeds or not
    // no memory may stay locked.
    EXPECT_EQ(sample_play("FX", 0), c.loads ? 1 : 0);
    EXPECT_EQ(locked(), 0u);
    if (!c.loads) {
      // sample_load does not return an error for a bad file but ends the program with status 1;
      // exit_status catches that so the loop can go on.
      EXPECT_EQ(exit_status([] { sample_load("FX", 0); }), 1);
      continue;
    }
    sound_sample* s = sample_load("FX", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rate, c.spec.rate);
    EXPECT_GT(s->length, 0u);
    EXPECT_EQ(locked(), 1u);
    // sample_free releases the sample data and its lock; the sound_sample object itself still has
    // to be deleted.
    sample_free(s);
    delete s;
    EXPECT_EQ(locked(), 0u);
  }
}

TEST_F(SoundTest, ShortOrForeignHeadsAreRefused) {
  std::vector<uint8_t> head = wav_bytes(WavSpec{});
  std::vector<uint8_t> foreign = head;
  // Byte 8 starts the form type WAVE that follows RIFF and the length.
  foreign[8] = 'A';
  uint32_t size = 0;
  uint16_t rate = 0, format = 0, align = 0;
  uint8_t channels = 0, bits = 0;
  // The RIFF head takes 12 bytes, the chunk head 8 and the format fields 16, together 36, so 35
  // stops one byte short.
  write_file("SHORT.WAV", std::vector<uint8_t>(head.begin(), head.begin() + 35));
  write_file("FOREIGN.WAV", foreign);
  write_file("GOOD.WAV", head);
  EXPECT_EQ(WaveHeaderRead("SHORT.WAV", size, rate, channels, bits, format, align), nullptr);
  EXPECT_EQ(WaveHeaderRead("FOREIGN.WAV", size, rate, channels, bits, format, align), nullptr);
  EXPECT_EQ(WaveHeaderRead("MISSING.WAV", size, rate, channels, bits, format, align), nullptr);
  std::FILE* f = WaveHeaderRead("GOOD.WAV", size, rate, channels, bits, format, align);
  ASSERT_NE(f, nullptr);
  // The default spec has 300 data bytes at the end of the file. On success the caller gets the
  // open file placed there, and has to close it.
  EXPECT_EQ(std::ftell(f), long(head.size() - 300));   // at the first data byte
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(align, 1);
  std::fclose(f);
}

// ---------------------------------------------------------------- streams once sound is configured

struct ChunkCase {
  uint16_t block_align;
  // Expected input bytes for one chunk of the ring.
  int32_t in_chunk;
};

// A chunk is the first multiple of the unit that reaches 4096: 5 * 1000 = 5000, while 4096 and
// 5000 fit as they are. With block align 3 the result is 4104, which divides by 3 and by 4; 4098
// would divide by 3 alone.
TEST_F(SoundTest, StreamChunksHoldAtLeast4096BytesOfWholeUnits) {
  sound_init(nullptr);
  sound_configured = 1;
  // 8-bit mono 22050 Hz converts byte for byte, so a unit of input is a unit of output.
  const ChunkCase cases[] = {{1000, 5000}, {4096, 4096}, {5000, 5000}, {2, 4096}, {3, 4104}};
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.block_align);
    WavSpec spec;
    spec.block_align = c.block_align;
    spec.data.assign(6000, 0x11);
    write_file("SOUND/NEWS.WAV", wav_bytes(spec));
    wave_stream ws;
    ASSERT_EQ(wave_stream_open("NEWS", ws, 2), 1);
    EXPECT_EQ(ws.data_length, 6000u);
    EXPECT_EQ(ws.in_chunk, c.in_chunk);
    EXPECT_EQ(ws.out_chunk, uint32_t(c.in_chunk));
    // Opening fills all 32 chunks of the ring, so the last one filled is number 31 and the 6000
    // bytes of the file are used up.
    EXPECT_EQ(ws.chunk, 31);
    EXPECT_EQ(ws.consumed, 6000);
    // After the data the ring holds silence.
    const size_t ring = 32 * size_t(ws.out_chunk);
    // Silence is 0 because the converted samples are signed. ASSERT stops at the first wrong byte
    // instead of reporting thousands.
    for (size_t i = 6000; i < ring; ++i) ASSERT_EQ(ws.ring[i], 0) << i;
    wave_stream_start(ws, 1);
    wave_stream_refill(ws);   // no voice: nothing to refill behind
    EXPECT_EQ(ws.chunk, 31);
    wave_stream_close(ws);
    EXPECT_EQ(ws.ring, nullptr);
    EXPECT_EQ(ws.file, nullptr);
  }
}

TEST_F(SoundTest, StreamOfAMissingOrUnconvertibleFileIsFatal) {
  sound_init(nullptr);
  sound_configured = 1;
  WavSpec tag2;
  tag2.format = 2;
  write_file("SOUND/ODD.WAV", wav_bytes(tag2));
  for (const char* name : {"GONE", "ODD"}) {
    // The check below looks at the start of the console text, so the message from the round before
    // has to go.
    console.clear();
    wave_stream ws;
    // The lambda takes ws by reference, so its state can still be examined after the exit has been
    // caught.
    EXPECT_EQ(exit_status([&] { wave_stream_open(name, ws, 1); }), 1);
    const std::string message = std::string("\r\nERROR: error opening SOUND\\") + name + ".wav\r\n(File: acmus";
    // rfind from position 0 is a prefix test; what follows the message on the console is left
    // open.
    EXPECT_EQ(console.rfind(message, 0), 0u) << console;
    // ODD.WAV exists and fails on its format, not on opening, and must not leave a file handle
    // behind either.
    EXPECT_EQ(ws.file, nullptr);
  }
}

}  // namespace
}  // namespace sound_test
