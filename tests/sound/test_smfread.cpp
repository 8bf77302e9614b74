// MIDI files merged into one event stream.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sound/sequencr.h"
#include "sound/smfread.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened yields an empty vector, which the converter refuses, so missing
// test data shows up as ok being false.
Bytes read_data(const char* name) {
  std::ifstream f(zemo_test::data_path(name), std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(f), {}};
}

struct Stream {
  Bytes bytes;
  int32_t division = 0, ticks = 0;
  bool ok = false;
};

// A null result means failure and leaves ok false and bytes empty. Otherwise the buffer belongs to
// the caller and must go back through std::free, so it is copied out first.
Stream convert(const Bytes& file) {
  Stream s;
  int32_t length = 0;
  uint8_t* p = SmfConvertBytes(file.data(), file.size(), s.division, length, s.ticks);
  if (p) {
    s.ok = true;
    s.bytes.assign(p, p + length);
    std::free(p);
  }
  return s;
}

// Only the low bytes of head, format and the track count are written, so these must stay below
// 256. The six bytes of header fields are always there: head 5 merely states a wrong length, while
// head 8 also appends two zero bytes.
Bytes smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks, uint32_t head = 6) {
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, uint8_t(head), 0, uint8_t(format), 0, uint8_t(tracks.size()),
             uint8_t(division >> 8), uint8_t(division)};
  for (uint32_t i = 6; i < head; ++i) b.push_back(0);
  for (const Bytes& t : tracks) {
    // Chunk lengths are big-endian and count the track's bytes without the eight of the chunk
    // head.
    b.insert(b.end(), {'M', 'T', 'r', 'k', uint8_t(t.size() >> 24), uint8_t(t.size() >> 16), uint8_t(t.size() >> 8),
                       uint8_t(t.size())});
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// A note-on with velocity 0 counts as a release: at tick 48 the expected stream has 90 3C 00
// first, then the pitch bend, then the real note-on 91 40 50. One end of track closes the merged
// stream, at 0x30 + 0x30 = 96 ticks.
TEST(SmfRead, TracksMergeInTimeOrderWithNoteOnsLastWithinATick) {
  uint8_t used[256] = {}, drums[128] = {};
  smf_used_instruments = used;
  smf_used_drums = drums;
  const Stream s = convert(read_data("order.mid"));
  // The globals point at local arrays, so they are cleared before the ASSERT below can leave the
  // test; a later conversion would otherwise write through dead pointers.
  smf_used_instruments = smf_used_drums = nullptr;
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.division, 96);
  EXPECT_EQ(s.ticks, 96);
  const Bytes want = {0x00, 0xC0, 0x05, 0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80,
                      0x00, 0xF0, 0x03, 0x41, 0x10, 0xF7, 0x00, 0x90, 0x3C, 0x64, 0x00, 0x99, 0x24, 0x5A,
                      0x30, 0x90, 0x3C, 0x00, 0x00, 0xE1, 0x00, 0x40, 0x00, 0x91, 0x40, 0x50, 0x30, 0x81,
                      0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(s.bytes, want);
  EXPECT_EQ(used[5], 1);
  // Drum notes on channel 9 are marked from index 128 up, here 128 + 36, and also in the separate
  // drum table.
  EXPECT_EQ(used[128 + 36], 1);
  EXPECT_EQ(drums[36], 1);
  // Channel 1 plays a note in this stream without a program change, and that leaves program 0
  // unmarked.
  EXPECT_EQ(used[0], 0);
}

// The length 81 48 is 128 + 72 = 200. When a meta event is dropped its delta moves to the next
// event: 0x10 + 0x10 becomes 0x20, so the total stays 32 ticks. The release after it has no status
// byte and still means 0x90.
TEST(SmfRead, FormatZeroKeepsItsEventsWithoutTextsAndRunningStatusCarriesOverMetas) {
  Bytes track = {0x00, 0xFF, 0x01, 0x81, 0x48};   // a text of 200 bytes
  track.insert(track.end(), 200, 'x');
  track.insert(track.end(), {0x00, 0x90, 0x40, 0x50, 0x10, 0xFF, 0x06, 0x01, 'm', 0x10, 0x40, 0x00, 0x00, 0xFF,
                             0x2F, 0x00});
  const Stream s = convert(smf(0, 0xE728, {track}));
  ASSERT_TRUE(s.ok);
  // The SMPTE division comes back as a large positive count.
  EXPECT_EQ(s.division, 0xE728);
  EXPECT_EQ(s.bytes, (Bytes{0x00, 0x90, 0x40, 0x50, 0x20, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(s.ticks, 32);
}

TEST(SmfRead, ChannelDataIsMaskedAndTheSongFromCsvmidiReads) {
  // Data bytes keep their low seven bits: 0x87 becomes 0x07 and 0xC0 becomes 0x40.
  const Stream s = convert(smf(0, 96, {{0x00, 0xB0, 0x87, 0xC0, 0x00, 0xFF, 0x2F, 0x00}}));
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.bytes, (Bytes{0x00, 0xB0, 0x07, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
  const Stream song = convert(read_data("song.mid"));
  ASSERT_TRUE(song.ok);
  EXPECT_EQ(song.ticks, 384);
  EXPECT_EQ(song.bytes, (Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00, 0x00, 0x90, 0x45, 0x64,
                               0x83, 0x00, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

// Damage to the header or the chunk layout fails the conversion. Damage among the events of a
// track that fits in the file only ends that track early, and the result is still a valid stream.
TEST(SmfRead, MalformedFilesFailOrEndTheirTrackInsideTheData) {
  const Bytes good_track = {0x00, 0x90, 0x40, 0x50, 0x60, 0x80, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
  } cases[] = {
      {"empty", {}, false},
      {"no MThd", Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0}, false},
      {"header length 5", smf(0, 96, {good_track}, 5), false},
      {"header length 8 is read past", smf(0, 96, {good_track}, 8), true},
      {"header shorter than its length", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, false},
      {"track count over the chunks", [] {
         Bytes b = smf(1, 96, {{0x00, 0xFF, 0x2F, 0x00}});
         // Byte 11 is the low byte of the track count: two tracks announced, one present.
         b[11] = 2;
         return b;
       }(), false},
      {"a foreign chunk between tracks", [&] {
         Bytes b = smf(1, 96, {good_track});
         Bytes junk = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
         // Offset 14 is just behind the header chunk, 8 bytes of head and 6 of fields. The count
         // stays 1, and the unknown chunk is not skipped but refused.
         b.insert(b.begin() + 14, junk.begin(), junk.end());
         b[11] = 1;
         return b;
       }(), false},
      {"track length past the file", [&] {
         Bytes b = smf(0, 96, {good_track});
         // Byte 21 is the low byte of the track length, which now claims 64 bytes where 12 follow.
         b[21] = 0x40;
         return b;
       }(), false},
      {"delta of five bytes", smf(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x40, 0x50}}), true},
      {"meta length past the track", smf(0, 96, {{0x00, 0xFF, 0x01, 0x7F, 'a', 'b'}}), true},
      {"sysex length past the track", smf(0, 96, {{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}}), true},
      {"note cut off at the end", smf(0, 96, {{0x00, 0x90, 0x40}}), true},
      {"no end of track", smf(0, 96, {{0x00, 0x90, 0x40, 0x50, 0x10, 0x40, 0x00}}), true},
      {"meta type at the very end", smf(0, 96, {{0x00, 0xFF}}), true},
      {"system common with data", smf(0, 96, {{0x00, 0xF2, 0x01, 0x02, 0x00, 0xF3, 0x01, 0x00, 0xFE, 0x00, 0xC0,
                                                0x01}}), true},
      {"zero tracks", smf(0, 96, {}), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Stream s = convert(k.file);
    EXPECT_EQ(s.ok, k.ok);
    if (s.ok) {
      // Needed before end() - 4 below. Even a file with zero tracks must give these four bytes, as
      // the end event is supplied when the input has none.
      ASSERT_GE(s.bytes.size(), 4u);
      EXPECT_EQ(Bytes(s.bytes.end() - 4, s.bytes.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    }
  }
}

// The values sit on both sides of each size step, seven bits a byte: 0x7F fits one byte, 0x80
// needs two, and 0x0FFFFFFF is the largest that fits four.
TEST(SmfRead, VariableLengthNumbers) {
  const uint32_t values[] = {0, 0x40, 0x7F, 0x80, 0x2000, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, 0x0FFFFFFF};
  const size_t sizes[] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4};
  for (size_t i = 0; i < std::size(values); ++i) {
    uint8_t buf[8] = {};
    uint8_t* end = EventWriteVarLen(buf, buf + sizeof buf, values[i]);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(size_t(end - buf), sizes[i]) << values[i];
    int32_t n = 0;
    EXPECT_EQ(SmfReadVarLen(buf, buf + sizeof buf, n), values[i]);
    EXPECT_EQ(size_t(n), sizes[i]);
  }
  uint8_t small[1];
  // 0x80 takes two bytes and the buffer has one, so the writer returns null.
  EXPECT_EQ(EventWriteVarLen(small, small + 1, 0x80), nullptr);
  const uint8_t open[] = {0x81, 0x82};
  // Both bytes have the continuation bit set, so the number never ends inside the data and the
  // count must become 0. Starting from 7 shows that the reader really writes it.
  int32_t n = 7;
  SmfReadVarLen(open, open + 2, n);
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace sound_test
