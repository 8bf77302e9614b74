// The VESA BIOS extension: information blocks in low memory, the mode set, the banked windows in
// each granularity and layout, the logical line length and the display start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pc.h"
#include "platform/vga.h"
#include "vga_fixture.h"

namespace {

using namespace vgatest;
namespace vga = pc::vga;

// A 512-byte buffer in conventional memory for the information blocks.
class Vesa : public VgaTest {
 protected:
  void SetUp() override {
    VgaTest::SetUp();
    ASSERT_TRUE(pc::dpmi::alloc_dos(32, seg_, sel_));
  }
  void TearDown() override { pc::dpmi::free_dos(sel_); }
  // Every call passes the buffer in ES:DI, including the functions that return nothing in memory.
  pc::Regs call(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    pc::Regs r;
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    r.es = seg_;
    r.edi = 0;
    pc::int86(0x10, r);
    return r;
  }
  uint32_t buf() const { return uint32_t(seg_) * 16; }
  uint16_t w16(uint32_t off) const { return pc::peek16(buf() + off); }
  uint16_t seg_ = 0, sel_ = 0;
};

TEST_F(Vesa, InformationBlockListsTheModesAndTheMemory) {
  // AX holds 4Fh in AL when the function is supported, and the status in AH: 0 for success, 1 for
  // failure, 2 for something the current hardware setup cannot do.
  ASSERT_EQ(call(0x4F00).ax(), 0x004F);
  EXPECT_EQ(std::memcmp(pc::low(buf(), 4), "VESA", 4), 0);
  EXPECT_GE(w16(0x04), 0x0102);
  EXPECT_GE(w16(0x12), 32) << "at least 2 MB in 64 KB blocks";
  // The block stores far pointers with the offset word first, so the segment is taken from 10h and
  // the offset from 0Eh.
  const uint32_t list = uint32_t(w16(0x10)) * 16 + w16(0x0E);
  std::vector<uint16_t> modes;
  // The list ends with FFFFh. The limit of 64 entries stops the loop if that end mark is missing.
  for (uint32_t a = list; pc::peek16(a) != 0xFFFF && modes.size() < 64; a += 2) modes.push_back(pc::peek16(a));
  for (uint16_t m : {0x100, 0x101, 0x103, 0x105})
    EXPECT_NE(std::find(modes.begin(), modes.end(), m), modes.end()) << std::hex << m;
  const uint32_t name = uint32_t(w16(0x08)) * 16 + w16(0x06);
  EXPECT_NE(pc::peek8(name), 0);
}

TEST_F(Vesa, ModeInformationDescribesEachModeAndItsWindows) {
  struct Mode {
    uint16_t number, width, height;
  };
  for (bool separate : {false, true}) {
    vga::set_vesa_config({16, separate});
    for (Mode m : {Mode{0x100, 640, 400}, Mode{0x101, 640, 480}, Mode{0x103, 800, 600}, Mode{0x105, 1024, 768}}) {
      // Every round reuses the buffer, so a failed call must end the test before the block of the
      // previous mode is checked in its place.
      ASSERT_EQ(call(0x4F01, 0, m.number).ax(), 0x004F) << std::hex << m.number;
      // The mask picks bits 0, 1, 3 and 4: mode supported, extended information present, colour
      // and graphics.
      EXPECT_EQ(w16(0x00) & 0x1B, 0x1B);
      // Bit 0 says the window exists, bit 1 that it can be read and bit 2 that it can be written.
      // So 7 is one window for both, while 3 and 5 split reading and writing between A and B.
      EXPECT_EQ(pc::peek8(buf() + 0x02), separate ? 0x03 : 0x07) << "window A readable (and writable)";
      EXPECT_EQ(pc::peek8(buf() + 0x03), separate ? 0x05 : 0x00) << "window B writable, or none";
      EXPECT_EQ(w16(0x04), 16);
      EXPECT_EQ(w16(0x06), 64);
      EXPECT_EQ(w16(0x08), 0xA000);
      EXPECT_EQ(w16(0x0A), separate ? 0xA000 : 0);
      // One byte per pixel makes the line length in bytes equal to the width.
      EXPECT_EQ(w16(0x10), m.width);
      EXPECT_EQ(w16(0x12), m.width);
      EXPECT_EQ(w16(0x14), m.height);
      EXPECT_EQ(pc::peek8(buf() + 0x19), 8);
      EXPECT_EQ(pc::peek8(buf() + 0x1B), 4) << "packed pixels";
    }
  }
  EXPECT_EQ(call(0x4F01, 0, 0x102).ax(), 0x014F) << "a 16-colour mode is not offered";
}

TEST_F(Vesa, RealModeCallsThroughDpmiFillTheSameBlock) {
  pc::RealModeRegs rm;
  rm.eax = 0x4F01;
  rm.ecx = 0x105;
  rm.es = seg_;
  rm.edi = 0;
  // The same function as in call(), but through the DPMI real-mode path, where ES is a real-mode
  // segment and the results come back in rm.
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x10, rm));
  EXPECT_EQ(rm.eax & 0xFFFF, 0x004Fu);
  EXPECT_EQ(w16(0x12), 1024);
  EXPECT_EQ(w16(0x14), 768);
}

TEST_F(Vesa, ModeSetClearsMemoryUnlessAskedAndLeavesOnAVgaModeSet) {
  ASSERT_EQ(call(0x4F02, 0x101).ax(), 0x004F);
  EXPECT_TRUE(vga::svga_active());
  EXPECT_EQ(call(0x4F03).bx(), 0x101);
  vga::svga_memory()[12345] = 7;
  // Bit 15 of the mode number asks to keep the memory, so the marker written above must survive.
  // The same mode without the bit then clears it.
  ASSERT_EQ(call(0x4F02, 0x8101).ax(), 0x004F);
  EXPECT_EQ(vga::svga_memory()[12345], 7);
  ASSERT_EQ(call(0x4F02, 0x0101).ax(), 0x004F);
  EXPECT_EQ(vga::svga_memory()[12345], 0);
  // Bit 14 asks for a linear frame buffer.
  EXPECT_EQ(call(0x4F02, 0x4101).ax(), 0x014F) << "no linear frame buffer";
  EXPECT_EQ(call(0x4F02, 0x102).ax(), 0x014F);
  int10(0x0013);
  EXPECT_FALSE(vga::svga_active());
  EXPECT_EQ(vga::read8(kA000), 0x00);
}

TEST_F(Vesa, ScanLineLengthAndDisplayStart) {
  ASSERT_EQ(call(0x4F02, 0x101).ax(), 0x004F);
  // 1001 pixels are rounded up to 126 * 8 = 1008. BX gives bytes and CX pixels, which agree at 8
  // bits a pixel; DX is how many such lines fit in memory.
  pc::Regs r = call(0x4F06, 0x00, 1001);
  ASSERT_EQ(r.ax(), 0x004F);
  EXPECT_EQ(r.bx(), 1008) << "whole multiples of 8 bytes";
  EXPECT_EQ(r.cx(), 1008);
  EXPECT_EQ(r.dx(), vga::svga_memory_size() / 1008);
  EXPECT_EQ(call(0x4F06, 0x01).bx(), 1008);
  EXPECT_EQ(call(0x4F06, 0x00, 600).ax(), 0x024F) << "narrower than the screen";
  // 480 lines of 8000 bytes would take 3840000 bytes.
  EXPECT_EQ(call(0x4F06, 0x00, 8000).ax(), 0x024F) << "more than memory holds";
  // A power of two for the start address below, which is counted with this length and not with the
  // 640 pixels shown.
  ASSERT_EQ(call(0x4F06, 0x00, 1024).ax(), 0x004F);

  ASSERT_EQ(call(0x4F07, 0x00, 13, 7).ax(), 0x004F);
  r = call(0x4F07, 0x01);
  EXPECT_EQ(r.cx(), 13);
  EXPECT_EQ(r.dx(), 7);
  // 7 * 1024 + 13 = 7181. The CRTC counts in groups of four bytes, so its start registers hold
  // 1795 (07h and 03h). The remaining single pixel goes to the panning register, which moves in
  // half pixels here and so holds 2.
  const uint32_t start = 7 * 1024 + 13;
  EXPECT_EQ(vga::crtc(0x0C) << 8 | vga::crtc(0x0D), int(start / 4));
  EXPECT_EQ(vga::attr(0x13), (start & 3) * 2);
}

// Each granularity and window layout reaches the same bytes of linear memory, by the position
// arithmetic of the window function and by the engine's bank-step rule.
class VesaBanking : public Vesa, public testing::WithParamInterface<std::tuple<uint32_t, bool>> {};

TEST_P(VesaBanking, EveryOffsetIsReachedThroughTheWindows) {
  const auto [gran_kb, separate] = GetParam();
  vga::set_vesa_config({gran_kb, separate});
  ASSERT_EQ(call(0x4F02, 0x105).ax(), 0x004F);
  // With separate windows, A only reads and B only writes, so each store and each load must first
  // place its own window.
  const int rd = 0, wr = separate ? 1 : 0;
  const uint32_t gran = gran_kb * 1024;
  uint8_t value = 1;
  // The ends of the first 64 KB bank, an offset in the middle of a granule, the last pixel of the
  // 1024x768 picture and the last byte of memory.
  for (uint32_t offset : {0u, 0xFFFFu, 0x10000u, 0x1ABCDu, 1024u * 767 + 1023, vga::svga_memory_size() - 1}) {
    // By the window position: the granule that holds the offset.
    ASSERT_EQ(call(0x4F05, uint32_t(wr), 0, offset / gran).ax(), 0x004F);
    // With 16 KB granules, offset 1ABCDh lies in granule 6 (18000h) at 2BCDh. By the bank step
    // below it is position 4 (10000h) at ABCDh, so the same byte is reached through two window
    // positions.
    vga::write8(kA000 + offset % gran, value);
    EXPECT_EQ(vga::svga_memory()[offset], value) << std::hex << offset;
    ASSERT_EQ(call(0x4F05, uint32_t(rd), 0, offset / gran).ax(), 0x004F);
    EXPECT_EQ(vga::read8(kA000 + offset % gran), value) << std::hex << offset;
    EXPECT_EQ(call(0x4F05, 0x0100u | uint32_t(rd)).dx(), offset / gran);
    // A new value for the second way, so that it cannot pass on the byte the first one left.
    ++value;

    // By the bank step: 64 KB banks of 64 / granularity positions each.
    const uint32_t bank = (offset >> 16) * (64 / gran_kb);
    call(0x4F05, uint32_t(wr), 0, bank);
    vga::write8(kA000 + (offset & 0xFFFF), value);
    EXPECT_EQ(vga::svga_memory()[offset], value) << std::hex << offset;
    call(0x4F05, uint32_t(rd), 0, bank);
    EXPECT_EQ(vga::read8(kA000 + (offset & 0xFFFF)), value);
    ++value;
  }
  if (separate) {
    // Reading through A at one place while writing through B at another.
    call(0x4F05, 0, 0, 0);
    // Position 20000h / granularity is 2, 8 or 32 for 64, 16 or 4 KB. Window B then starts at
    // 20000h, while A stays at 0.
    call(0x4F05, 1, 0, 0x20000 / gran);
    vga::write8(kA000 + 5, 0x99);
    EXPECT_EQ(vga::svga_memory()[0x20005], 0x99);
    EXPECT_EQ(vga::read8(kA000 + 5), vga::svga_memory()[5]);
  } else {
    EXPECT_EQ(call(0x4F05, 1, 0, 0).ax(), 0x014F) << "there is no window B";
  }
  // Positions count from 0, so memory size / granularity is the first one that is out of range.
  EXPECT_EQ(call(0x4F05, uint32_t(wr), 0, vga::svga_memory_size() / gran).ax(), 0x014F) << "past the memory";
}

// Three granularities with one or two windows give six runs.
INSTANTIATE_TEST_SUITE_P(Layouts, VesaBanking,
                         testing::Combine(testing::Values(64u, 16u, 4u), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<uint32_t, bool>>& p) {
                           // Gives names such as 16kSeparate. GoogleTest accepts no spaces or
                           // dashes in them.
                           return std::to_string(std::get<0>(p.param)) + "k" +
                                  (std::get<1>(p.param) ? "Separate" : "Single");
                         });

}  // namespace
