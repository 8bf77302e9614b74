// Packed blocks: the RLE and LZSS writers and the decoders into memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;
using zemo_test::stream_of;

bytes repeat(size_t n, uint8_t v) { return bytes(n, v); }

// The generator is seeded, so the same seed gives the same bytes on each call, and a longer
// request begins with the bytes of a shorter one. The window test relies on this: its 4079 bytes
// are its 4078 bytes plus one more.
bytes noise(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  bytes b(n);
  for (auto& c : b) c = uint8_t(g());
  return b;
}

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The value is made unsigned before it is shifted, so negative numbers for damaged headers get
// their two's complement bytes: -4 becomes FCh FFh FFh FFh.
bytes le32(int32_t v) {
  const uint32_t u = uint32_t(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// A block is a header of three 32-bit words (bytes per row, rows, packed size) and then the packed
// data, so the data starts at byte 12. The size word is taken from the data and is right by
// construction; cases that need a false size join the words by hand with cat.
bytes block(int32_t bpr, int32_t rows, const bytes& data) {
  return cat({le32(bpr), le32(rows), le32(int32_t(data.size())), data});
}

// An exactly sized heap buffer, so that AddressSanitizer sees a write past its end.
struct dest_buffer {
  size_t size;
  std::unique_ptr<uint8_t[]> p;
  // A size of zero still allocates one byte, but size stays 0, so the decoders are given a
  // capacity of 0. The fill makes untouched bytes recognisable: the round trips with a row skip
  // expect 0xEE between the rows.
  explicit dest_buffer(size_t n, uint8_t fill = 0xEE) : size(n), p(new uint8_t[n ? n : 1]) {
    std::memset(p.get(), fill, n);
  }
  bytes contents() const { return bytes(p.get(), p.get() + size); }
};

// The packer and the stream decoder share one work buffer that outlives a call. It is freed before
// and after each test, so the capacities checked below come from the test's own calls and not from
// an earlier test.
class CmpTest : public zemo_test::MachineTest {
 protected:
  CmpTest() : MachineTest("ecmp") {}

  void SetUp() override {
    MachineTest::SetUp();
    CMP_free_buffer();
  }
  void TearDown() override {
    CMP_free_buffer();
    MachineTest::TearDown();
  }

  // Reads from the current position, not from the start. The character is held as an int so that a
  // data byte FFh is not taken for EOF.
  static bytes rest_of(std::FILE* f) {
    bytes out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
    return out;
  }

  // The whole block as CMP_pack_rows writes it, the source rows row_skip bytes apart.
  static bytes pack(int16_t mode, const bytes& src, int32_t bpr, int32_t rows, int32_t row_skip = 0) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(CMP_pack_rows(mode, f, src.data(), bpr, rows, row_skip), 1);
    // The same stream is written and then read, which needs a reposition in between; it also puts
    // the header at the front of the result.
    std::rewind(f);
    bytes out = rest_of(f);
    std::fclose(f);
    return out;
  }

  // Decodes straight from the stream. The buffer's exact size goes along as the capacity, so the
  // decoder's own limit and the end of the allocation coincide.
  static int32_t unpack(int16_t mode, const bytes& blk, dest_buffer& d, int32_t row_skip = 0) {
    std::FILE* f = stream_of(blk);
    const int32_t r = CMP_unpack(mode, f, d.p.get(), row_skip, d.size);
    std::fclose(f);
    return r;
  }

  // Takes the second route: load_compress reads the packed block into memory, then
  // CMP_unpack_memory decodes it. The result -1 means that loading already refused the block,
  // which keeps it apart from the 0 of a failed decode.
  static int32_t unpack_memory(int16_t mode, const bytes& blk, dest_buffer& d, int32_t row_skip = 0) {
    std::FILE* f = stream_of(blk);
    // With no old block to reuse, load_compress returns a new one that the caller owns, here
    // through the unique_ptr.
    const std::unique_ptr<cmp_block> b(load_compress(mode, f, nullptr));
    std::fclose(f);
    if (!b) return -1;
    // The caller supplies the ring as scratch space for the decoder; it need not be initialised
    // here.
    uint8_t ring[CMP_RING];
    return CMP_unpack_memory(mode, b.get(), d.p.get(), row_skip, ring, d.size);
  }

  // Runs fn; the exit status of a fatal error, or -1 when fn returns.
  static int exit_status_of(const std::function<void()>& fn) { return zemo_test::status_if_exits(fn); }
};

// ---------------------------------------------------------------- the RLE writer, byte by byte

struct RleCase {
  const char* name;
  bytes src;
  int32_t bpr, rows;
  // Packed data alone; the test puts the 12 header bytes in front with block().
  bytes packed;
};

TEST_F(CmpTest, RlePacksToTheExpectedBytes) {
  // The values 0 to 125 have no equal neighbours, so no run can end the literal early and the
  // split after 125 bytes comes from the length limit alone.
  bytes different126(126);
  for (int i = 0; i < 126; ++i) different126[size_t(i)] = uint8_t(i);
  // A control byte with the high bit set is a run, its low seven bits the count, followed by the
  // one byte to repeat; without the high bit it is the count of literal bytes that follow. So 200
  // equal bytes become FFh (127) and C9h (80h + 73). A run needs at least three equal bytes, which
  // is why 129 bytes end in a literal of two (2, 6, 6) and 130 in a run of three (83h, 6).
  const RleCase cases[] = {
      {"four equal bytes", {5, 5, 5, 5}, 4, 1, {0x84, 5}},
      {"three different", {1, 2, 3}, 3, 1, {3, 1, 2, 3}},
      {"200 equal: 127 + 73", repeat(200, 9), 200, 1, {0xFF, 9, 0xC9, 9}},
      {"126 different: 125 + 1", different126, 126, 1,
       cat({{125}, bytes(different126.begin(), different126.begin() + 125), {1, 125}})},
      {"runs do not cross rows", {0xAA, 0xAA, 0xAA, 0xAA}, 2, 2, {2, 0xAA, 0xAA, 2, 0xAA, 0xAA}},
      {"empty", {}, 0, 1, {}},
      {"one byte", {7}, 1, 1, {1, 7}},
      {"run of three then a literal", {7, 7, 7, 8}, 4, 1, {0x83, 7, 1, 8}},
      {"literal stops where a run starts", {1, 2, 3, 3, 3}, 5, 1, {2, 1, 2, 0x83, 3}},
      {"two equal at the row end stay literal", {1, 4, 4}, 3, 1, {3, 1, 4, 4}},
      {"run of 127", repeat(127, 6), 127, 1, {0xFF, 6}},
      {"run of 128", repeat(128, 6), 128, 1, {0xFF, 6, 1, 6}},
      {"run of 129", repeat(129, 6), 129, 1, {0xFF, 6, 2, 6, 6}},
      {"run of 130", repeat(130, 6), 130, 1, {0xFF, 6, 0x83, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pack(CMP_RLE, c.src, c.bpr, c.rows), block(c.bpr, c.rows, c.packed));
  }
}

TEST_F(CmpTest, RleWriterTakesRowsWithASkipAndFlushesLongOutput) {
  // Two rows of three bytes, each followed by two bytes that are not part of the picture.
  const bytes src = {1, 1, 1, 0xFF, 0xFF, 2, 3, 4, 0xFF};
  // The rows lie 3 + 2 = 5 bytes apart, so the second one starts at index 5. The header records 3
  // bytes per row: the skip belongs to the source layout and leaves no trace in the block.
  EXPECT_EQ(pack(CMP_RLE, src, 3, 2, 2), block(3, 2, {0x83, 1, 3, 2, 3, 4}));
  EXPECT_GE(CMP_buffer_capacity(), 4096u);

  // Far more output than the buffer holds: it is written out as it fills.
  const bytes big = noise(100000, 3);
  // A literal holds at most 125 bytes, so a row of 1000 bytes without runs costs 8 control bytes
  // on top of its data. Decoding the result back shows that no byte is lost or doubled where the
  // buffer is emptied.
  const bytes blk = pack(CMP_RLE, big, 1000, 100);
  dest_buffer d(big.size());
  EXPECT_EQ(unpack(CMP_RLE, blk, d), 1);
  EXPECT_EQ(d.contents(), big);
}

// ---------------------------------------------------------------- the LZSS writer, byte by byte

TEST_F(CmpTest, LzssPacksToTheExpectedBytes) {
  // Items come in groups of eight behind a flag byte, whose lowest bit belongs to the first item:
  // 1 is a literal byte, 0 a reference of two bytes. The first reference byte is the low part of
  // the ring position, the high nibble of the second its upper four bits, the low nibble the
  // length less 3. DCh FFh is therefore position FDCh = 4060 and length 15 + 3 = 18, and the flag
  // 06h in front of it means one reference, then two literals.
  const struct {
    const char* name;
    bytes src, packed;
  } cases[] = {
      {"one byte: flag 01h and the byte", {0x41}, {0x01, 0x41}},
      // 18 spaces from ring position 4060 (DCh, F0h | 15), then two literals: a match of two is sent as literals.
      {"20 spaces refer to the space-filled ring", repeat(20, ' '), {0x06, 0xDC, 0xFF, ' ', ' '}},
      // ABC as literals, then ABCABC from position 4078 (EEh, F0h | 6 - 3).
      {"a repeat refers back into the output", {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'},
       {0x07, 'A', 'B', 'C', 0xEE, 0xF3}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole source is packed as a single row, so the header's row length equals the source
    // size; the empty case has 0 bytes per row and still one row.
    EXPECT_EQ(pack(CMP_LZSS, c.src, int32_t(c.src.size()), 1), block(int32_t(c.src.size()), 1, c.packed));
  }
}

TEST_F(CmpTest, LzssWindowReachesBack4078Bytes) {
  // Noise, then its first 40 bytes again: 4078 bytes back they are found, 4079 back they are not.
  auto packed_size = [](size_t distance) {
    bytes b = noise(distance, 5);
    b.insert(b.end(), b.begin(), b.begin() + 40);
    return pack(CMP_LZSS, b, int32_t(b.size()), 1).size();
  };
  // Found again, the 40 bytes fit in three references (18 + 18 + 4), 6 bytes in place of 40.
  // Without chance matches in the noise that gives about 4078 + 6 + 511 flag bytes = 4595, against
  // 4119 + 515 = 4634 when they are missed. The margin of 30 leaves room for a few chance matches.
  EXPECT_LT(packed_size(4078) + 30, packed_size(4079));
}

TEST_F(CmpTest, PackOfOtherModesWritesNothing) {
  std::FILE* f = std::tmpfile();
  const uint8_t data[4] = {1, 2, 3, 4};
  // A mode that is neither RLE nor LZSS counts as success and leaves the stream alone; not even
  // the header is written.
  EXPECT_EQ(CMP_pack(2, f, data, 4), 1);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST_F(CmpTest, PackReportsAFailedWrite) {
  const fs::path p = root / "ro.bin";
  // The file has to exist, because opening with "rb" does not create it. The temporary stream is
  // closed at the end of the statement, so the byte is on disk before the file is opened again.
  std::ofstream(p).put('x');
  const uint8_t data[4] = {1, 2, 3, 4};
  for (int16_t mode : {CMP_RLE, CMP_LZSS}) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    // A stream opened for reading refuses the write. The four bytes would fit in the work buffer
    // many times over, so the failure has to be noticed for small output too, and it is returned
    // as 0 rather than ending the program.
    EXPECT_EQ(CMP_pack(mode, f, data, 4), 0) << mode;
    std::fclose(f);
  }
}

// ---------------------------------------------------------------- decoding hand-made data

TEST_F(CmpTest, DecodesHandMadeBlocks) {
  // These are forms the decoders must accept although the writer does not choose them, such as 80h
  // for 128 literals where the writer stops at 125. In the case with early references the flag 04h
  // makes the third item the literal. Output starts at ring position 4078, so after 3 + 3 bytes
  // the q is stored at 4084 = FF4h, and F4h F1h copies it 1 + 3 = 4 times: 11 bytes in total.
  const struct {
    const char* name;
    int16_t mode;
    int32_t bpr, rows;
    bytes packed, expect;
  } cases[] = {
      {"control 80h is a literal of 128", CMP_RLE, 129, 1, cat({{0x80}, repeat(128, 3), {0x81, 4}}),
       cat({repeat(128, 3), {4}})},
      {"control 00h writes nothing", CMP_RLE, 2, 1, {0, 0x82, 5, 0}, {5, 5}},
      {"rows are filled one after another", CMP_RLE, 2, 2, {0x82, 1, 2, 2, 3}, {1, 1, 2, 3}},
      {"extra data after the last row is not read", CMP_RLE, 1, 1, {1, 9, 0x85, 1}, {9}},
      // At the start a reference into the space-filled part of the ring (position 0), one into its
      // not yet written end (4090: zeros), a literal, and a run copied from the byte just written.
      {"references before the first output byte", CMP_LZSS, 11, 1, {0x04, 0x00, 0x00, 0xFA, 0xF0, 'q', 0xF4, 0xF1},
       {' ', ' ', ' ', 0, 0, 0, 'q', 'q', 'q', 'q', 'q'}},
      {"a reference of distance 1 repeats a byte", CMP_LZSS, 8, 1, {0x01, 'x', 0xEE, 0xF4}, repeat(8, 'x')},
      {"LZSS spans rows", CMP_LZSS, 3, 2, {0x01, 'a', 0xEE, 0xF2}, repeat(6, 'a')},
      {"a cut-off reference after the last byte is ignored", CMP_LZSS, 1, 1, {0x01, 'a', 0x12}, {'a'}},
      {"a flag byte without items", CMP_LZSS, 8, 1, cat({{0xFF}, repeat(8, 'a'), {0x00}}), repeat(8, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes blk = block(c.bpr, c.rows, c.packed);
    // Both buffers are exactly as large as the expected output, so reading on into trailing data
    // would write out of bounds or fail the call.
    dest_buffer a(c.expect.size()), b(c.expect.size());
    EXPECT_EQ(unpack(c.mode, blk, a), 1);
    EXPECT_EQ(a.contents(), c.expect);
    EXPECT_EQ(unpack_memory(c.mode, blk, b), 1);
    EXPECT_EQ(b.contents(), c.expect);
  }
}

TEST_F(CmpTest, ShortOverlappingReferencesRepeatTheirPattern) {
  // "ab", then a reference of distance 2 and length 6 (position 4078: EEh F3h), then "cdefg": once
  // alone (item by item), once followed by enough literals for the decoder's whole-group path.
  const bytes head = {0xFB, 'a', 'b', 0xEE, 0xF3, 'c', 'd', 'e', 'f', 'g'};
  // The flag FBh has just its third bit clear: two literals, the reference, five literals. When
  // the copy starts only two of its six source bytes exist; the others are produced by the copy
  // itself. Moving the six bytes in one piece would bring in old contents, so the decoder has to
  // repeat the pair three times.
  const bytes first = {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  for (int groups : {0, 17}) {
    SCOPED_TRACE(groups);
    bytes packed = head, expect = first;
    const bytes lit = noise(size_t(groups) * 8, 5);
    for (int g = 0; g < groups; ++g) {
      // FFh marks eight literals, so each group takes 9 packed bytes and yields 8; 17 groups add
      // 136 bytes of output.
      packed.push_back(0xFF);
      packed.insert(packed.end(), lit.begin() + g * 8, lit.begin() + g * 8 + 8);
    }
    expect.insert(expect.end(), lit.begin(), lit.end());
    const bytes blk = block(int32_t(expect.size()), 1, packed);
    dest_buffer a(expect.size()), b(expect.size());
    EXPECT_EQ(unpack(CMP_LZSS, blk, a), 1);
    EXPECT_EQ(a.contents(), expect);
    EXPECT_EQ(unpack_memory(CMP_LZSS, blk, b), 1);
    EXPECT_EQ(b.contents(), expect);
  }
}

TEST_F(CmpTest, DistanceOfAWholeRingReadsTheByteAboutToBeReplaced) {
  // 4096 literals, then a reference to the current write position: the oldest byte of the ring.
  bytes lit = noise(4096, 11);
  bytes packed;
  // The packed data is built by hand as 512 groups of a flag FFh and eight literals, so its layout
  // does not depend on what the writer finds in the noise.
  for (size_t i = 0; i < lit.size(); i += 8) {
    packed.push_back(0xFF);
    packed.insert(packed.end(), lit.begin() + long(i), lit.begin() + long(i) + 8);
  }
  // Write position after 4096 bytes is 4078 again: EEh F0h | (4 - 3).
  packed.insert(packed.end(), {0x00, 0xEE, 0xF1});
  // The reference yields the first four literals once more, 4100 bytes in all. Its position equals
  // the write position, and a decoder that works with distances must take that difference of 0 as
  // 4096, or it would read bytes it has not written yet.
  const bytes expect = cat({lit, bytes(lit.begin(), lit.begin() + 4)});
  for (int32_t skip : {0, 3}) {
    SCOPED_TRACE(skip);
    // As rows of 410 bytes, so that a row skip takes the ring decoder.
    const bytes blk = block(410, 10, packed);
    // Ten rows have nine gaps between them and none after the last: with a skip of 3 that is 4100
    // + 27 = 4127 bytes.
    dest_buffer d(4100 + 9 * size_t(skip));
    EXPECT_EQ(unpack(CMP_LZSS, blk, d, skip), 1);
    // The rows are gathered without the gaps, so one expected value serves for both skips.
    bytes got;
    for (size_t row = 0; row < 10; ++row)
      got.insert(got.end(), d.p.get() + row * (410 + size_t(skip)), d.p.get() + row * (410 + size_t(skip)) + 410);
    EXPECT_EQ(got, expect);
  }
}

// ---------------------------------------------------------------- round trips

bytes picture(int w, int h) {
  // The fixed seed makes two calls with the same size return the same picture. Later rules win
  // over earlier ones, so the corner covers the disc and the disc covers the bands. Bands and disc
  // give long runs, the corner values 100 to 103 short runs and literals.
  std::mt19937 g(7);
  bytes b(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = uint8_t(16 + y / 8);                                  // bands
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < h * h / 9) v = 200;   // a disc
      if (x > w * 2 / 3 && y < h / 3) v = uint8_t(g() % 4 + 100);   // dithered corner
      b[size_t(y) * size_t(w) + size_t(x)] = v;
    }
  return b;
}

// The data must hold exactly bpr * rows bytes; the test asserts this before it packs.
struct RoundTrip {
  const char* name;
  bytes data;
  int32_t bpr, rows;
};

std::vector<RoundTrip> round_trips() {
  const bytes r4078 = noise(4078, 5), r4096 = noise(4096, 6);
  bytes matches;   // runs of 17, 18 and 19 equal bytes between noise: matches at and around the longest
  // Behind a first literal, 19 equal bytes leave one match of the greatest length 18 and 37 leave
  // two, while 18 and 36 fall one byte short of that. The length also seeds the noise, so the
  // stretches between the runs differ.
  for (int n : {17, 18, 19, 36, 37}) matches = cat({matches, noise(20, uint32_t(n)), repeat(size_t(n), uint8_t(n))});
  // The row sizes follow from the data: the RLE limits add up to 125 + 126 + 127 + 128 + 129 + 254
  // + 255 = 1144 bytes, and the two repeats are 4078 + 40 and 4096 + 40 bytes long.
  return {
      {"empty", {}, 0, 1},
      {"no rows", {}, 8, 0},
      {"one byte", {0x42}, 1, 1},
      {"long run", repeat(10000, 7), 10000, 1},
      {"long run in rows of 3", repeat(9999, 7), 3, 3333},
      {"rows of one byte", noise(50, 1), 1, 50},
      {"runs at the RLE limits", cat({repeat(125, 1), repeat(126, 2), repeat(127, 3), repeat(128, 4), repeat(129, 5),
                                      repeat(254, 6), repeat(255, 7)}), 1144, 1},
      {"incompressible", noise(5000, 2), 100, 50},
      {"a repeat at the far edge of the window", cat({r4078, bytes(r4078.begin(), r4078.begin() + 40)}), 4118, 1},
      {"a repeat just beyond the window", cat({r4096, bytes(r4096.begin(), r4096.begin() + 40)}), 4136, 1},
      {"matches around the longest", matches, int32_t(matches.size()), 1},
      {"spaces at the start", cat({repeat(40, ' '), noise(40, 9)}), 20, 4},
      {"picture", picture(320, 200), 320, 200},
  };
}

TEST_F(CmpTest, RoundTripsThroughEveryDecoder) {
  for (int16_t mode : {CMP_RLE, CMP_LZSS}) {
    for (const auto& c : round_trips()) {
      SCOPED_TRACE(std::string(c.name) + (mode == CMP_RLE ? " RLE" : " LZSS"));
      const size_t size = size_t(c.bpr) * size_t(c.rows);
      // A case whose numbers disagree stops here, before the packer would read past the end of its
      // data.
      ASSERT_EQ(c.data.size(), size);
      const bytes blk = pack(mode, c.data, c.bpr, c.rows);
      dest_buffer flat(size), memory(size);
      EXPECT_EQ(unpack(mode, blk, flat), 1);
      EXPECT_EQ(flat.contents(), c.data);
      EXPECT_EQ(unpack_memory(mode, blk, memory), 1);
      EXPECT_EQ(memory.contents(), c.data);

      // With a row skip of 5 the bytes between the rows stay as they were.
      const int32_t skip = 5;
      const size_t stride = size_t(c.bpr) + skip;
      // The last row has no skip behind it: 4 rows of 20 bytes with a skip of 5 take 3 * 25 + 20 =
      // 95 bytes. No rows must be handled apart, since rows - 1 would wrap around in size_t.
      const size_t strided_size = c.rows ? (size_t(c.rows) - 1) * stride + size_t(c.bpr) : 0;
      // The same value dest_buffer fills with, so comparing whole buffers also shows that the gaps
      // were not written.
      bytes expect(strided_size, 0xEE);
      for (size_t y = 0; y < size_t(c.rows); ++y)
        std::copy_n(c.data.begin() + long(y * size_t(c.bpr)), c.bpr, expect.begin() + long(y * stride));
      dest_buffer strided(strided_size), strided_memory(strided_size);
      EXPECT_EQ(unpack(mode, blk, strided, skip), 1);
      EXPECT_EQ(strided.contents(), expect);
      EXPECT_EQ(unpack_memory(mode, blk, strided_memory, skip), 1);
      EXPECT_EQ(strided_memory.contents(), expect);
    }
  }
}

TEST_F(CmpTest, PacksASourceWithARowSkip) {
  const bytes pic = picture(64, 40);
  bytes src(size_t(70) * 40, 0x55);   // 64 bytes of each row, then 6 that are not part of it
  // Source rows start 70 bytes apart, picture rows 64. The filler 55h (85) does not occur in this
  // picture, whose values are 16 to 20, 100 to 103 and 200, so a filler byte that got into the
  // block would show up.
  for (size_t y = 0; y < 40; ++y) std::copy_n(pic.begin() + long(y * 64), 64, src.begin() + long(y * 70));
  for (int16_t mode : {CMP_RLE, CMP_LZSS}) {
    dest_buffer d(pic.size());
    // Packed with a skip of 6 but unpacked with none, so the rows come out one directly after
    // another.
    EXPECT_EQ(unpack(mode, pack(mode, src, 64, 40, 6), d), 1) << mode;
    EXPECT_EQ(d.contents(), pic) << mode;
  }
}

TEST_F(CmpTest, ConsecutiveBlocksAndTheSharedBuffer) {
  // A palette-sized block, a larger one and a small one again from one stream.
  const bytes a = noise(768, 1), b = picture(320, 200), c = {1, 2, 3};
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(CMP_pack(CMP_RLE, f, a.data(), int32_t(a.size())), 1);
  ASSERT_EQ(CMP_pack(CMP_LZSS, f, b.data(), int32_t(b.size())), 1);
  ASSERT_EQ(CMP_pack(CMP_RLE, f, c.data(), int32_t(c.size())), 1);
  std::rewind(f);
  // Packing has used the buffer as well. Freeing it here makes the capacity measured below the
  // work of the unpack calls.
  CMP_free_buffer();
  dest_buffer da(a.size()), db(b.size()), dc(c.size());
  // Each call must consume exactly its own header and packed bytes, since the next call starts
  // wherever the stream was left.
  EXPECT_EQ(CMP_unpack_flat(CMP_RLE, f, da.p.get(), da.size), 1);
  EXPECT_EQ(CMP_unpack_flat(CMP_LZSS, f, db.p.get(), db.size), 1);
  const size_t grown = CMP_buffer_capacity();
  EXPECT_EQ(CMP_unpack_flat(CMP_RLE, f, dc.p.get(), dc.size), 1);
  EXPECT_EQ(CMP_buffer_capacity(), grown);   // it only grows
  // The third block ends the stream, so a byte still waiting here would mean that a decoder read
  // too little.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  EXPECT_EQ(da.contents(), a);
  EXPECT_EQ(db.contents(), b);
  EXPECT_EQ(dc.contents(), c);
  CMP_free_buffer();
  EXPECT_EQ(CMP_buffer_capacity(), 0u);
}

TEST_F(CmpTest, OtherModesReadNothing) {
  const bytes blk = block(1, 1, {1, 9});
  std::FILE* f = stream_of(blk);
  // A marker value: it must still be there after both decoders were called with a mode they do not
  // handle.
  uint8_t d = 0x33;
  EXPECT_EQ(CMP_unpack(2, f, &d, 0, 1), 1);
  EXPECT_EQ(std::ftell(f), 0);
  cmp_block* old = new cmp_block;
  // The old block comes back as it is instead of being freed or replaced, so it still belongs to
  // the test, which deletes it below.
  EXPECT_EQ(load_compress(2, f, old), old);
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(CMP_unpack_memory(2, old, &d, 0, nullptr, 1), 1);
  EXPECT_EQ(d, 0x33);
  delete old;
  std::fclose(f);
}

TEST_F(CmpTest, LoadCompressKeepsTheInMemoryForm) {
  const bytes data = picture(40, 10);
  for (int16_t mode : {CMP_RLE, CMP_LZSS}) {
    SCOPED_TRACE(mode);
    const bytes blk = pack(mode, data, 40, 10);
    const bytes packed(blk.begin() + 12, blk.end());
    // Two copies of the block let the first two loads succeed and make the third one meet the end
    // of the stream.
    std::FILE* f = stream_of(cat({blk, blk}));
    cmp_block* b = load_compress(mode, f, nullptr);
    ASSERT_NE(b, nullptr);
    // First word: LZSS the packed size, RLE the rows; then bytes per row and the packed data.
    EXPECT_EQ(b->bytes, cat({le32(mode == CMP_LZSS ? int32_t(packed.size()) : 10), le32(40), packed}));
    // The block is passed back in and the same pointer must return, so from here on b and again
    // name one object.
    cmp_block* again = load_compress(mode, f, b);   // reuses the old block
    EXPECT_EQ(again, b);
    // A failed load takes the old block with it. Both pointers are dangling after this line, and
    // deleting either would free the block twice.
    EXPECT_EQ(load_compress(mode, f, again), nullptr);   // at the end of the stream: the old block is freed
    std::fclose(f);
  }
}

// ---------------------------------------------------------------- damaged blocks

TEST_F(CmpTest, DamagedBlocksFail) {
  // These blocks hold too little or contradict themselves, and the call reports that with 0; data
  // that yields too much is fatal instead, as the next test shows. The capacity of 16 is larger
  // than the 4 or 8 bytes the well-formed sizes ask for, so the destination is not the reason for
  // the failure.
  const struct {
    const char* name;
    int16_t mode;
    bytes blk;
    size_t capacity;
  } cases[] = {
      {"short header", CMP_RLE, {4, 0, 0, 0, 1}, 16},
      {"packed data shorter than its size", CMP_RLE, cat({le32(4), le32(1), le32(10), {0x84, 1}}), 16},
      {"a huge packed size", CMP_LZSS, cat({le32(4), le32(1), le32(0x7FFFFFFF), {0x01, 1}}), 16},
      {"negative bytes per row", CMP_RLE, block(-4, 1, {0x84, 1}), 16},
      {"negative rows", CMP_LZSS, block(4, -1, {0x01, 1}), 16},
      {"negative packed size", CMP_RLE, cat({le32(4), le32(1), le32(-2), {0x84, 1}}), 16},
      {"RLE data ends inside a row", CMP_RLE, block(4, 2, {0x84, 1, 0x82, 2}), 16},
      {"RLE literal cut off", CMP_RLE, block(4, 1, {0x04, 1, 2}), 16},
      {"RLE run without its byte", CMP_RLE, block(4, 1, {0x84}), 16},
      {"LZSS data ends before the block is full", CMP_LZSS, block(4, 2, {0x01, 1}), 16},
      {"LZSS ends in a cut-off reference", CMP_LZSS, block(4, 1, {0x01, 'a', 0xEE}), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dest_buffer a(c.capacity), b(c.capacity);
    EXPECT_EQ(unpack(c.mode, c.blk, a), 0);
    const int32_t m = unpack_memory(c.mode, c.blk, b);
    EXPECT_TRUE(m == 0 || m == -1) << m;   // refused by load_compress or by the decoder
  }
  // The false size did not claim memory the stream does not hold.
  EXPECT_LE(CMP_buffer_capacity(), size_t(1) << 20);
}

TEST_F(CmpTest, OverrunsAreFatal) {
  // The count is the number of picture bytes reached with the item that does not fit, gaps left
  // out. Two literals and a run of three give 5 in a row of four. With rows of 2, a skip of 1 and
  // a capacity of 4, the second row would occupy offsets 3 and 4, one too far, yet the count is 2
  // + 2 = 4.
  const struct {
    const char* name;
    int16_t mode;
    bytes blk;
    size_t capacity;
    int32_t skip;
    long count;
  } cases[] = {
      {"RLE literal past the row", CMP_RLE, block(4, 1, {0x05, 1, 2, 3, 4, 5}), 16, 0, 5},
      {"RLE run past the row", CMP_RLE, block(4, 1, {0x02, 1, 2, 0x83, 3}), 16, 0, 5},
      {"RLE run past the second row", CMP_RLE, block(2, 2, {0x02, 1, 2, 0x83, 3}), 16, 0, 5},
      {"RLE rows beyond the destination", CMP_RLE, block(4, 2, {0x84, 1, 0x84, 2}), 6, 0, 8},
      {"RLE rows and skip beyond the destination", CMP_RLE, block(2, 2, {0x82, 1, 0x82, 2}), 4, 1, 4},
      {"LZSS literal past the block", CMP_LZSS, block(2, 1, {0x07, 'a', 'b', 'c'}), 16, 0, 3},
      {"LZSS reference past the block", CMP_LZSS, block(4, 1, {0x01, 'a', 0xEE, 0xF1}), 16, 0, 5},
      {"LZSS reference past the rows", CMP_LZSS, block(2, 2, {0x01, 'a', 0xEE, 0xF1}), 16, 1, 5},
      {"LZSS past the destination", CMP_LZSS, block(8, 1, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}), 4, 0, 5},
      {"LZSS rows and skip beyond the destination", CMP_LZSS, block(2, 2, {0x0F, 1, 2, 3, 4}), 4, 1, 4},
  };
  for (const auto& c : cases) {
    for (bool memory : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (memory ? " (in memory)" : ""));
      // The error state is global, so it is cleared to make sure the text examined below comes
      // from this run.
      error_state = error_state_t{};
      dest_buffer d(c.capacity);
      const int status = exit_status_of([&] {
        memory ? unpack_memory(c.mode, c.blk, d, c.skip) : unpack(c.mode, c.blk, d, c.skip);
      });
      // The helper gives -1 when the call returns normally, so a decoder that only reported
      // failure would not pass.
      EXPECT_EQ(status, 1);
      const std::string text = "Depack too long " + std::to_string(c.count);
      const std::string deferred = error_state.deferred;
      // A search backwards that may start only at position 0 is a prefix test. It stops before the
      // line number, which changes whenever the source is edited.
      EXPECT_EQ(deferred.rfind("\r\nERROR: " + text + "\r\n(File: qzcmprss.cpp Line: ", 0), 0u) << deferred;
    }
  }
  // Each fatal error wrote its text to the log.
  const std::string l = log();
  EXPECT_NE(l.find("ERROR: Depack too long 5\r\n(File: qzcmprss.cpp Line: "), std::string::npos) << l;
  EXPECT_NE(l.find("ERROR: Depack too long 8\r\n"), std::string::npos);
}

}  // namespace
