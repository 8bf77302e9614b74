// The VGA device: planes behind the window, the write logic and latches, the CRTC's protection,
// the attribute flip-flop, the DAC and the retrace timing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "platform/vga.h"
#include "vga_fixture.h"

namespace {

using namespace vgatest;
namespace vga = pc::vga;

class Vga : public VgaTest {
 protected:
  static void clear_planes() {
    for (int p = 0; p < 4; ++p) std::memset(vga::plane(p), 0, vga::kPlaneSize);
  }
  // Every plane holds v at offset off, and a read there loads the latches with it.
  static void load_latches(uint32_t off, const uint8_t v[4]) {
    // The planes are filled first, because the read that follows copies all four bytes at that
    // offset into the latches, whichever plane it returns.
    for (int p = 0; p < 4; ++p) vga::plane(p)[off] = v[p];
    vga::read8(kA000 + off);
  }
};

TEST_F(Vga, MapMaskSelectsThePlanesAWriteReaches) {
  // Under chain-4 the low address bits would pick the plane; unchained, the map mask alone
  // decides.
  unchain();
  for (uint8_t mask : {0x1, 0x2, 0x4, 0x8, 0x5, 0xA, 0xF, 0x0}) {
    // Cleared for each mask, or bytes stored under an earlier mask would look like writes that got
    // through.
    clear_planes();
    map_mask(mask);
    vga::write8(kA000 + 0x1234, 0xAB);
    pc::poke8(kA000 + 0x1235, 0xCD);   // the window through the memory bus
    for (int p = 0; p < 4; ++p) {
      const bool on = mask & (1 << p);
      EXPECT_EQ(vga::plane(p)[0x1234], on ? 0xAB : 0x00) << "mask " << int(mask) << " plane " << p;
      EXPECT_EQ(vga::plane(p)[0x1235], on ? 0xCD : 0x00) << "mask " << int(mask) << " plane " << p;
    }
  }
}

TEST_F(Vga, ReadMapSelectChoosesThePlaneAReadReturns) {
  unchain();
  // A different byte in each plane at one offset, so the value read back names the plane it came
  // from.
  for (int p = 0; p < 4; ++p) vga::plane(p)[0x4000] = uint8_t(0x10 + p);
  for (int p = 0; p < 4; ++p) {
    read_map(uint8_t(p));
    EXPECT_EQ(vga::read8(kA000 + 0x4000), 0x10 + p);
    EXPECT_EQ(pc::peek8(kA000 + 0x4000), 0x10 + p);
    pc::outp(0x3CE, 0x04);
    EXPECT_EQ(pc::inp(0x3CF), p);
  }
}

TEST_F(Vga, Chain4SpreadsConsecutiveAddressesOverThePlanesAtEveryFourthByte) {
  clear_planes();
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Address a goes to plane a & 3 at offset a & ~3: the 7 written at 106h lands in plane 2 at
  // offset 104h.
  vga::write_block(kA000 + 0x100, data, 8);
  for (uint32_t a = 0x100; a < 0x108; ++a) {
    EXPECT_EQ(vga::plane(int(a & 3))[a & ~3u], data[a - 0x100]) << a;
    EXPECT_EQ(vga::read8(kA000 + a), data[a - 0x100]) << a;
  }
  // The map mask still gates the plane an address selects.
  map_mask(0x0B);
  // Mask 0Bh leaves out plane 2, so of these four bytes the one at 202h is lost and the other
  // three are stored.
  vga::fill(kA000 + 0x200, 0x77, 4);
  EXPECT_EQ(vga::plane(1)[0x200], 0x77);
  EXPECT_EQ(vga::plane(2)[0x200], 0x00);
}

TEST_F(Vga, WriteMode1CopiesTheLatchesOfAllEnabledPlanes) {
  unchain();
  struct Case {
    uint8_t mask;
    bool string_move;   // copy_block, else a byte loop of reads and writes
  };
  for (Case c : {Case{0x0F, true}, Case{0x0F, false}, Case{0x06, true}, Case{0x09, false}}) {
    clear_planes();
    for (int p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < 100; ++i) vga::plane(p)[0x100 + i] = uint8_t(p * 50 + i + 1);
    // 41h is write mode 1 with the 256-colour bit left on. The source bytes run from 1 to 250
    // without wrapping, so a zero at the destination can only mean a plane that was not written.
    gc_out(0x05, 0x41);
    map_mask(c.mask);
    if (c.string_move) {
      vga::copy_block(kA000 + 0x8000, kA000 + 0x100, 100);
    } else {
      // The read loads the latches of all four planes, and the write stores those. The value
      // passed to write8 is ignored in write mode 1, so the read must come directly before each
      // write.
      for (uint32_t i = 0; i < 100; ++i) vga::write8(kA000 + 0x8000 + i, vga::read8(kA000 + 0x100 + i));
    }
    gc_out(0x05, 0x40);
    for (int p = 0; p < 4; ++p) {
      const bool on = c.mask & (1 << p);
      for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(vga::plane(p)[0x8000 + i], on ? uint8_t(p * 50 + i + 1) : 0)
            << "mask " << int(c.mask) << " plane " << p << " byte " << i;
    }
  }
}

TEST_F(Vga, WriteModesCombineDataSetResetLatchesAndBitMask) {
  unchain();
  map_mask(0x0F);
  struct Case {
    const char* what;
    uint8_t mode, enable_sr, set_reset, rotate_fn, bit_mask, data;
    uint8_t latch[4], expect[4];
  };
  // The low three bits of rotate_fn are the rotate count, and bits 3 and 4 choose the function. In
  // the first case the mask 0Fh takes the low half from the data and the high half from the latch:
  // 0Fh | 50h = 5Fh. In write mode 2 the data 09h sets planes 0 and 3, which gives 3Ch | 81h =
  // BDh. In write mode 3 the data F0h acts as the mask, giving F0h | 0Fh = FFh in planes 0 and 1.
  const Case cases[] = {
      {"bit mask keeps the latch", 0x40, 0, 0, 0x00, 0x0F, 0xFF, {0x50, 0x50, 0x50, 0x50}, {0x5F, 0x5F, 0x5F, 0x5F}},
      {"AND with the latch", 0x40, 0, 0, 0x08, 0xFF, 0xF0, {0x3C, 0x3C, 0x3C, 0x3C}, {0x30, 0x30, 0x30, 0x30}},
      {"OR with the latch", 0x40, 0, 0, 0x10, 0xFF, 0x81, {0x18, 0x00, 0x18, 0x00}, {0x99, 0x81, 0x99, 0x81}},
      {"XOR with the latch", 0x40, 0, 0, 0x18, 0xFF, 0xFF, {0x0F, 0x0F, 0x0F, 0x0F}, {0xF0, 0xF0, 0xF0, 0xF0}},
      {"rotated data", 0x40, 0, 0, 0x04, 0xFF, 0x12, {0, 0, 0, 0}, {0x21, 0x21, 0x21, 0x21}},
      {"set/reset replaces data", 0x40, 0x0F, 0x05, 0x00, 0xFF, 0x3C, {0, 0, 0, 0}, {0xFF, 0x00, 0xFF, 0x00}},
      {"set/reset on some planes", 0x40, 0x03, 0x01, 0x00, 0xFF, 0x3C, {0, 0, 0, 0}, {0xFF, 0x00, 0x3C, 0x3C}},
      {"write mode 2: a colour", 0x42, 0, 0, 0x00, 0x3C, 0x09, {0x81, 0x81, 0x81, 0x81}, {0xBD, 0x81, 0x81, 0xBD}},
      {"write mode 3: set/reset through data", 0x43, 0, 0x0F, 0x00, 0xFF, 0xF0, {0x0F, 0x0F, 0, 0}, {0xFF, 0xFF, 0xF0, 0xF0}},
  };
  for (const Case& c : cases) {
    // The latches are loaded at 10h and the write goes to 20h, so an expected byte that keeps old
    // bits must have taken them from the latch, not from the byte at the destination.
    load_latches(0x10, c.latch);
    gc_out(0x05, c.mode);
    gc_out(0x01, c.enable_sr);
    gc_out(0x00, c.set_reset);
    gc_out(0x03, c.rotate_fn);
    gc_out(0x08, c.bit_mask);
    vga::write8(kA000 + 0x20, c.data);
    // Back to write mode 0 with neutral settings, so that the next case starts clean. Set/reset
    // itself may keep its value, as it has no effect there while its enable is 0, and each case
    // writes it again.
    gc_out(0x05, 0x40);
    gc_out(0x01, 0);
    gc_out(0x03, 0);
    gc_out(0x08, 0xFF);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga::plane(p)[0x20], c.expect[p]) << c.what << ", plane " << p;
  }
}

TEST_F(Vga, CrtcProtectionLocksRegisters0To7ExceptLineCompareBit8) {
  ASSERT_TRUE(crtc_in(0x11) & 0x80);   // the BIOS leaves the protection on
  crtc_out(0x01, 0x12);
  EXPECT_EQ(crtc_in(0x01), 0x4F);
  // The register starts as 1Fh. Writing 00h clears only bit 4 and gives 0Fh; writing FFh then sets
  // only bit 4 and gives 1Fh, with bits 5 to 7 still 0.
  crtc_out(0x07, 0x00);
  EXPECT_EQ(crtc_in(0x07), 0x0F) << "only bit 4 (line compare bit 8) may change";
  crtc_out(0x07, 0xFF);
  EXPECT_EQ(crtc_in(0x07), 0x1F);
  crtc_out(0x13, 0x30);
  EXPECT_EQ(crtc_in(0x13), 0x30) << "registers from 08h on are not protected";
  // Bit 7 of register 11h is the lock. Register 11h lies above the locked range, so it can always
  // be changed to lift the protection.
  crtc_out(0x11, crtc_in(0x11) & 0x7F);
  crtc_out(0x01, 0x12);
  EXPECT_EQ(crtc_in(0x01), 0x12);
}

TEST_F(Vga, ReadingInputStatusResetsTheAttributeFlipFlop) {
  // Puts the flip-flop in a known state: the next write to 3C0h is an index.
  pc::inp(0x3DA);
  pc::outp(0x3C0, 0x13);   // index; the next write would be data
  EXPECT_TRUE(vga::attr_flip_flop());
  pc::inp(0x3DA);
  EXPECT_FALSE(vga::attr_flip_flop());
  // Because of the reset above this is taken as an index, not as data for register 13h, which the
  // check of attr(0x13) confirms.
  pc::outp(0x3C0, 0x30);   // index 10h with the display on
  pc::outp(0x3C0, 0x61);
  EXPECT_EQ(vga::attr(0x10), 0x61);
  EXPECT_EQ(vga::attr(0x13), 0x00);
  // Port 3C0h reads back the index along with the display bit, and 3C1h reads the data of the
  // selected register.
  EXPECT_EQ(pc::inp(0x3C0), 0x30);
  EXPECT_EQ(pc::inp(0x3C1), 0x61);
  attr_out(0x13, 0x06);
  EXPECT_EQ(vga::attr(0x13), 0x06);
}

TEST_F(Vga, MiscOutputPlacesTheCrtcAtColourOrMonoPorts) {
  EXPECT_EQ(pc::inp(0x3CC), 0x63);
  // Bit 0 of the register chooses the CRTC ports: 1 for 3D4h/3D5h, 0 for 3B4h/3B5h. The ports not
  // chosen read FFh.
  pc::outp(0x3C2, 0x62);
  EXPECT_EQ(pc::inp(0x3CC), 0x62);
  EXPECT_EQ(pc::inp(0x3D5), 0xFF);
  // It is one CRTC at another address, so register 13h still holds the 28h of mode 13h.
  pc::outp(0x3B4, 0x13);
  EXPECT_EQ(pc::inp(0x3B5), 0x28);
  pc::outp(0x3C2, 0x63);
  EXPECT_EQ(pc::inp(0x3B5), 0xFF);
  EXPECT_EQ(crtc_in(0x13), 0x28);
}

TEST_F(Vga, MemoryMapSelectDecidesWhereTheWindowLies) {
  EXPECT_EQ(vga::read8(0xB8000), 0xFF) << "mode 13h maps A0000h..AFFFFh only";
  vga::write8(0xB8000, 0x12);
  int10(0x0003);
  EXPECT_EQ(vga::read8(0xB8000), 0x20) << "a blank text cell";
  EXPECT_EQ(vga::read8(0xB8001), 0x07);
  EXPECT_EQ(vga::read8(0xA0000), 0xFF);
  vga::write8(0xB8000, 0x41);
  // In text mode the even addresses hold the characters and go to plane 0, so the first cell is
  // its byte 0.
  EXPECT_EQ(vga::plane(0)[0], 0x41);
}

TEST_F(Vga, DacAutoIncrementsMasksToSixBitsAndReadsBack) {
  pc::outp(0x3C8, 254);
  // Nine bytes make entries 254, 255 and 0. Only the low six bits are kept: 42h becomes 02h, FFh
  // becomes 3Fh and 40h becomes 00h.
  const uint8_t in[9] = {0x01, 0x42, 0xFF, 10, 20, 30, 0x3F, 0x40, 7};
  for (uint8_t v : in) pc::outp(0x3C9, v);
  EXPECT_EQ(pc::inp(0x3C8), 1) << "three entries written, wrapping after 255";
  uint8_t r, g, b;
  vga::get_dac(254, r, g, b);
  EXPECT_EQ(r, 0x01);
  EXPECT_EQ(g, 0x02);
  EXPECT_EQ(b, 0x3F);
  vga::get_dac(0, r, g, b);
  EXPECT_EQ(r, 0x3F);
  EXPECT_EQ(g, 0x00);
  EXPECT_EQ(b, 7);

  // A colour left unfinished is dropped when the index is written again.
  pc::outp(0x3C8, 5);
  pc::outp(0x3C9, 1);
  pc::outp(0x3C9, 2);
  pc::outp(0x3C8, 6);
  // An entry changes only with its third byte, and entry 5 got two.
  vga::get_dac(5, r, g, b);
  EXPECT_NE(r, 1);

  pc::outp(0x3C7, 254);
  EXPECT_EQ(pc::inp(0x3C7), 3) << "the DAC is in read mode";
  const uint8_t expect[9] = {0x01, 0x02, 0x3F, 10, 20, 30, 0x3F, 0x00, 7};
  for (uint8_t e : expect) EXPECT_EQ(pc::inp(0x3C9), e);

  // The BIOS reads the same block into low memory (int 10h 1017h).
  uint16_t seg = 0, sel = 0;
  // One paragraph is 16 bytes, enough for the nine read.
  ASSERT_TRUE(pc::dpmi::alloc_dos(1, seg, sel));
  pc::Regs q;
  // BX is the first entry, CX the number of entries and ES:DX the buffer. The block wraps from 255
  // to 0 here as it does at the ports.
  q.eax = 0x1017;
  q.ebx = 254;
  q.ecx = 3;
  q.edx = 0;
  q.es = seg;
  pc::int86(0x10, q);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pc::peek8(uint32_t(seg) * 16 + i), expect[i]) << i;
  pc::dpmi::free_dos(sel);
}

TEST_F(Vga, RetraceBitFollowsTheVirtualClockSeventyTimesASecond) {
  // Seventy frames last exactly one second of clocks. A single frame is about 17045.45 clocks, so
  // frame starts are rounded, and the next two checks make sure that frame_index changes at
  // exactly the rounded clock.
  EXPECT_EQ(vga::frame_time(70), uint64_t(pc::kPitHz));
  EXPECT_EQ(vga::frame_index(vga::frame_time(123)), 123u);
  EXPECT_EQ(vga::frame_index(vga::frame_time(123) - 1), 122u);

  // The retrace lasts the 49 blank lines of the frame's 449.
  int in_retrace = 0;
  for (uint64_t t = vga::frame_time(5); t < vga::frame_time(6); ++t) in_retrace += vga::in_retrace(t);
  // That is about 1860 clocks. The tolerance covers the rounding at both ends.
  EXPECT_NEAR(in_retrace, 17045.45 * 49 / 449, 1.5);

  // Two frames on is surely still ahead, however far the current frame has run.
  const uint64_t base = vga::frame_index(pc::now()) + 2;
  // The retrace opens the frame and lasts about 1860 clocks, so 100 clocks in lies inside it and
  // 5000 lies past it.
  pc::run_until(vga::frame_time(base) + 100);
  EXPECT_TRUE(pc::inp(0x3DA) & 0x08);
  pc::run_until(vga::frame_time(base) + 5000);
  EXPECT_FALSE(pc::inp(0x3DA) & 0x08);

  // A wait loop on the bit ends soon after the next retrace begins: reading 3DAh is a poll point.
  while (!(pc::inp(0x3DA) & 0x08)) {
  }
  EXPECT_GE(pc::now(), vga::frame_time(base + 1));
  EXPECT_LT(pc::now(), vga::frame_time(base + 1) + 200);

  // Seventy retraces begin in a second of virtual time.
  const uint64_t end = pc::now() + pc::kPitHz;
  int starts = 0;
  // The loop above ended inside a retrace. Starting with false would count that one as a new start
  // and give 71.
  bool was = true;
  while (pc::now() < end) {
    const bool on = pc::inp(0x3DA) & 0x08;
    // Counts only the change from off to on, since the bit is read many times during one retrace.
    starts += on && !was;
    was = on;
  }
  EXPECT_EQ(starts, 70);
}

// Chained drawing keeps the chain-4 bytes linear and the plane view is derived from them: each
// switch must move exactly those bytes and keep the three others of every plane group.
uint8_t plane_byte(int p, uint32_t o) { return uint8_t(o * 7 + (o >> 8) + p * 61 + 1); }

TEST_F(Vga, ChainedAndPlaneViewsHoldTheSameBytesAcrossSwitches) {
  for (int p = 0; p < 4; ++p)
    for (uint32_t o = 0; o < vga::kPlaneSize; ++o) vga::plane(p)[o] = plane_byte(p, o);
  // Asked for after the stores to the planes, so these bytes have to be carried over into the
  // chained view.
  const uint8_t* chain = vga::chained();
  for (uint32_t a = 0; a < vga::kPlaneSize; ++a)
    ASSERT_EQ(chain[a], plane_byte(int(a & 3), a & ~3u)) << "chained byte " << a;

  // Stores through the window, the device's runs and the linear view, then the planes again.
  std::vector<uint8_t> run(3000);
  for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i * 13 + 5);
  // The runs start at odd addresses, so they begin and end inside a group of four and must leave
  // the rest of that group alone.
  vga::write_block(kA000 + 0x1001, run.data(), run.size());
  vga::fill(kA000 + 0x5003, 0x99, 777);
  vga::write8(kA000 + 0xFFFF, 0x42);
  vga::chained()[0x8002] = 0x17;
  // The expected state of the chained view: the newest store that covers an address, or else the
  // pattern the planes were filled with.
  auto chained_byte = [&](uint32_t a) -> int {
    if (a >= 0x1001 && a < 0x1001 + run.size()) return run[a - 0x1001];
    if (a >= 0x5003 && a < 0x5003 + 777) return 0x99;
    if (a == 0xFFFF) return 0x42;
    if (a == 0x8002) return 0x17;
    return plane_byte(int(a & 3), a & ~3u);
  };
  for (uint32_t a = 0; a < vga::kPlaneSize; ++a) ASSERT_EQ(vga::read8(kA000 + a), chained_byte(a)) << a;
  for (int p = 0; p < 4; ++p)
    for (uint32_t o = 0; o < vga::kPlaneSize; ++o) {
      // Chain-4 reaches only plane offsets that are multiples of four. The other three of each
      // group must still hold the first pattern, while offset o of plane p is chained address o +
      // p.
      const int want = (o & 3) ? plane_byte(p, o) : chained_byte(o + uint32_t(p));
      ASSERT_EQ(vga::plane(p)[o], want) << "plane " << p << " offset " << o;
    }

  // A planar store (unchained) between chained runs reaches the chained view.
  vga::chained()[0x40] = 1;
  unchain();
  map_mask(0x04);
  // Plane 2 at offset 40h is chained address 42h, where the store must show up once chain-4 is
  // back. The 1 stored at 40h before the switch lies in plane 0 and must survive.
  vga::write8(kA000 + 0x40, 0xEE);
  pc::outpw(0x3C4, 0x0E04);   // chain-4 on again
  map_mask(0x0F);
  EXPECT_EQ(vga::chained()[0x42], 0xEE);
  EXPECT_EQ(vga::chained()[0x40], 1);
}

TEST_F(Vga, PresentationShowsTheChainedBytesWhereverTheyAreKept) {
  ramp_palette();
  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 3 + i / 320);
  vga::write_block(kA000, picture.data(), picture.size());
  pc::video::Frame linear, planar;
  pc::video::present(linear);
  // Called only for its effect: asking for a plane moves the bytes to the plane view, so the
  // second frame is drawn from there and must match the first.
  vga::plane(0);
  pc::video::present(planar);
  ASSERT_EQ(linear.width, 320);
  ASSERT_EQ(linear.height, 200);
  EXPECT_EQ(linear, planar);
  // Comparing two frames would miss an error common to both, so every seventh row is also checked
  // against the picture itself.
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(linear.at(x, y), rgb_of(picture[size_t(y) * 320 + x])) << x << "," << y;

  // Unchained while the chained bytes are linear: mode X fetches every plane offset.
  vga::write_block(kA000, picture.data(), picture.size());
  unchain();
  pc::video::Frame unchained_linear, unchained_planar;
  pc::video::present(unchained_linear);
  vga::plane(0);
  pc::video::present(unchained_planar);
  EXPECT_EQ(unchained_linear, unchained_planar);
}

// fill_rows against the same rectangle stored byte by byte with the map mask set for each byte.
TEST_F(Vga, FillRowsStoresAsMaskedBytesWould) {
  struct Case {
    const char* what;
    bool chained;
    uint8_t write_mode, set_reset_enable;
    uint32_t at, n, rows, stride;
    uint8_t first, mid, last;
  };
  // The masks belong to the first, middle and last byte of each row. The case at FF00h fills 16
  // rows of 16 bytes and ends exactly at the last byte of the planes. In the chained case the
  // address picks the plane and the mask only lets the byte through or not.
  const Case cases[] = {
      {"one byte: both edge masks", false, 0, 0, 0x105, 1, 9, 80, 0x0E, 0x0F, 0x07},
      {"two bytes, no middle", false, 0, 0, 0x105, 2, 9, 80, 0x0C, 0x0F, 0x03},
      {"whole lines", false, 0, 0, 0x140, 80, 30, 80, 0x0F, 0x0F, 0x0F},
      {"inset rows", false, 0, 0, 0x51, 79, 40, 80, 0x0E, 0x0F, 0x07},
      {"middle left out", false, 0, 0, 0x300, 6, 5, 80, 0x09, 0x00, 0x06},
      {"last lines of the planes", false, 0, 0, 0xFF00, 16, 16, 16, 0x0F, 0x0F, 0x0F},
      {"write mode 2", false, 2, 0, 0x105, 20, 5, 80, 0x0E, 0x0F, 0x07},
      {"set/reset", false, 0, 0x05, 0x105, 20, 5, 80, 0x0E, 0x0F, 0x07},
      {"chained", true, 0, 0, 0x105, 20, 5, 320, 0x0E, 0x0D, 0x07},
  };
  using Planes = std::array<std::vector<uint8_t>, 4>;
  // Copies the planes, because the second run overwrites them before the two results are compared.
  auto planes = [] {
    Planes out;
    for (int p = 0; p < 4; ++p) out[size_t(p)].assign(vga::plane(p), vga::plane(p) + vga::kPlaneSize);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode set brings back chain-4 and undoes the registers the previous case changed.
    int10(0x0013);
    if (!c.chained) unchain();
    gc_out(0x05, c.write_mode);
    gc_out(0x01, c.set_reset_enable);
    // With enable 05h, set/reset 03h gives FFh in plane 0 and 00h in plane 2, while planes 1 and 3
    // take the data.
    gc_out(0x00, 0x03);
    auto start = [] {
      for (int p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < vga::kPlaneSize; ++o) vga::plane(p)[o] = plane_byte(p, o);
    };
    // Both runs start from the same pattern, so a byte written outside the rectangle shows up as a
    // difference too.
    start();
    for (uint32_t r = 0; r < c.rows; ++r)
      for (uint32_t j = 0; j < c.n; ++j) {
        uint8_t m = j == 0 ? c.first : j + 1 == c.n ? c.last : c.mid;
        // A single byte is the first and the last of its row, so both masks apply: 0Eh & 07h =
        // 06h, planes 1 and 2.
        if (c.n == 1) m = c.first & c.last;
        map_mask(m);
        vga::write8(kA000 + c.at + r * c.stride + j, 0x5A);
      }
    const Planes want = planes();
    start();
    // The byte loop left its last mask set. Opening all planes makes sure that fill_rows works
    // from its own three masks.
    map_mask(0x0F);
    vga::fill_rows(kA000 + c.at, 0x5A, c.n, c.rows, c.stride, c.first, c.mid, c.last);
    const Planes got = planes();
    for (int p = 0; p < 4; ++p)
      for (uint32_t o = 0; o < vga::kPlaneSize; ++o)
        ASSERT_EQ(got[size_t(p)][o], want[size_t(p)][o]) << "plane " << p << " offset " << o;
  }
}

}  // namespace
