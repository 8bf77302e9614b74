// The UltraSound's card memory on the virtual GF1: banks found with the mirror check, the block pool
// with its 32-byte granule, splitting and merging, and uploads split between port and DMA.
#include <cstring>

#include "gus_fixture.h"
#include "sound/sbdsp.h"

namespace sound_test {
namespace {

class GusMemory : public GusTest {
 protected:
  void open(const char* card) {
    pc::sound::set_cards(card);
    gus_state = GusState{};
    GusSettings s;
    s.base = kGusBase;
    s.gf1_irq = s.midi_irq = 5;
    s.playback_dma = s.record_dma = 1;
    ASSERT_EQ(GusOpen(s), GUS_OK);
  }
  void TearDown() override {
    while (gus_state.flags & 1) GusClose();
    GusTest::TearDown();
  }
};

TEST_F(GusMemory, BanksAreFoundWithTheirMirrorsAndGiveTheMemoryClass) {
  struct Case {
    const char* card;
    uint16_t mask;
    uint32_t free;
  } cases[] = {
      {"gus A240 K256", 0x1, 0x40000},
      {"gus A240 K512", 0x3, 0x80000},
      {"gus A240 K1024", 0xF, 0x100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    open(c.card);
    EXPECT_EQ(gus_state.bank_mask, c.mask);
    EXPECT_EQ(GusDramFreeTotal(), c.free);
    GusClose();
  }
}

TEST_F(GusMemory, ThePoolSplitsInGranulesAndMergesFreedNeighbours) {
  open("gus A240 K256");
  const uint32_t total = GusDramFreeTotal();
  struct Case {
    uint32_t size, block;
  } sizes[] = {{1, 64}, {32, 64}, {33, 96}, {1024, 1056}};
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.size);
    const uint32_t a = GusDramAlloc(c.size);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 32, 0u);
    EXPECT_EQ(GusDramBlockSize(a), c.block);
    GusDramFree(a);
    EXPECT_EQ(GusDramFreeTotal(), total);
  }
  // Three neighbours; the middle one freed last merges all three with the rest of the bank.
  const uint32_t a = GusDramAlloc(100), b = GusDramAlloc(100), c = GusDramAlloc(100);
  EXPECT_EQ(b, a + 160);
  EXPECT_EQ(c, b + 160);
  GusDramFree(a);
  GusDramFree(c);
  EXPECT_EQ(GusDramFreeTotal(), total - 160);
  GusDramFree(b);
  EXPECT_EQ(GusDramFreeTotal(), total);
  EXPECT_EQ(GusDramAlloc(0x40000 - 32), 32u);   // one block again, the whole bank
  EXPECT_EQ(GusDramAlloc(1), 0u);
}

TEST_F(GusMemory, ABlockWithUnder64BytesLeftIsTakenWhole) {
  open("gus A240 K256");
  const uint32_t a = GusDramAlloc(200), b = GusDramAlloc(50);   // 256 and 96 bytes
  GusDramFree(a);
  EXPECT_EQ(GusDramAlloc(180), a);   // needs 224 of 256: 32 left, no split
  EXPECT_EQ(GusDramBlockSize(a), 256u);
  EXPECT_EQ(GusDramBlockSize(b), 96u);
}

TEST_F(GusMemory, UploadsGoByPortForHeadsAndTailsAndByDmaInBetween) {
  open("gus A240 K256");
  uint16_t selector = 0;
  const uint32_t linear = conv_block_alloc(10000, selector);
  ASSERT_NE(linear, 0u);
  uint8_t* host = pc::low(linear, 10000);
  for (int i = 0; i < 10000; ++i) host[i] = uint8_t(i * 7 + 3);
  struct Case {
    uint32_t length, dma_bytes;
  } cases[] = {{20, 0}, {10000, 9972}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ASSERT_EQ(GusDmaUpload(host, c.length, 100, 0, 1), GUS_OK);
    if (c.dma_bytes) {
      EXPECT_EQ(pc::sound::dma::state(1).base_count + 1u, c.dma_bytes);
      EXPECT_EQ(pc::sound::dma::state(1).base_address, uint16_t(linear + 28));
      EXPECT_EQ(GusDmaIdle(), 0);
    } else {
      EXPECT_EQ(GusDmaIdle(), 1);
    }
    EXPECT_EQ(GusDmaWait(), GUS_OK);
    bool same = true;
    for (uint32_t i = 0; i < c.length; ++i) same = same && GusDramPeek(100 + i) == host[i];
    EXPECT_TRUE(same);
  }
  // Unsigned 16-bit data: only the high byte of each sample has its top bit turned.
  const uint8_t words[4] = {0x01, 0x02, 0x03, 0x84};
  GusDramPokeBlock(words, 3000, 4, 0xC0);
  EXPECT_EQ(GusDramPeek(3000), 0x01);
  EXPECT_EQ(GusDramPeek(3001), 0x82);
  EXPECT_EQ(GusDramPeek(3002), 0x03);
  EXPECT_EQ(GusDramPeek(3003), 0x04);
  // Host memory the DMA controller does not reach goes by port.
  std::vector<uint8_t> far(3000, 0x5A);
  ASSERT_EQ(GusDmaUpload(far.data(), 3000, 4096, 0, 1), GUS_OK);
  EXPECT_EQ(GusDmaIdle(), 1);
  EXPECT_EQ(GusDramPeek(4096 + 2999), 0x5A);
  conv_block_free(selector);
}

TEST_F(GusMemory, AnUploadAcrossAHostPageGoesInTwoChunksEachToItsOwnPlace) {
  open("gus A240 K256");
  // Two 40,000-byte blocks of conventional memory: one of them holds a 64 KB page boundary.
  uint16_t selectors[2] = {};
  uint32_t boundary = 0;
  for (uint16_t& sel : selectors) {
    const uint32_t linear = conv_block_alloc(40000, sel);
    ASSERT_NE(linear, 0u);
    const uint32_t next = (linear | 0xFFFF) + 1;
    if (!boundary && next - linear >= 4000 && next + 4000 <= linear + 40000) boundary = next;
  }
  ASSERT_NE(boundary, 0u);
  uint8_t* host = pc::low(boundary - 4000, 8000);
  for (int i = 0; i < 8000; ++i) host[i] = uint8_t(i * 13 + i / 256);
  ASSERT_EQ(GusDmaUpload(host, 8000, 0x1000, 0, 1), GUS_OK);
  EXPECT_EQ(pc::sound::dma::state(1).base_count + 1u, 4000u);   // up to the page's end
  EXPECT_EQ(GusDmaWait(), GUS_OK);
  bool same = true;
  for (uint32_t i = 0; i < 8000; ++i) same = same && GusDramPeek(0x1000 + i) == host[i];
  EXPECT_TRUE(same);
  for (uint16_t sel : selectors) conv_block_free(sel);
  // A transfer that never ends: the wait gives up after its polls and the flag stays.
  gus_state.dma_busy = 1;
  gus_state.dma_left = 0;
  gus_state.dma_chunk = 0;
  EXPECT_EQ(GusDmaWait(), GUS_DMA_TIMEOUT);
  EXPECT_EQ(GusDmaIdle(), 0);
  GusDmaStop();
  EXPECT_EQ(GusDmaIdle(), 1);
}

}  // namespace
}  // namespace sound_test
