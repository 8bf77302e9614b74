// The SoundScape: its gate array and host port beside the MPU-401, brought up with the digital
// output and its WSS codec, and the synthesiser's volume through the host port.
#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"
#include "sound/wss.h"

namespace {

// Filled by SoundScapeStart and read back by SoundScapeStop, so a stop restores the gate array
// according to the type found at the start.
struct soundscape_state_t {
  uint8_t type = 0;         // gate array 0, 1 or 2
  uint8_t saved_gate6 = 0;  // bit 7 of gate register 6 (type 0)
  uint8_t wave_irq_code = 0;
  uint8_t handshake = 0;    // the byte the start's host message answered
};
soundscape_state_t g_scape;

constexpr int32_t kHostTicks = 18;

uint16_t mpu() { return sound_config.mpu_port; }

// With old_irqs set, the codes of IRQ 5 and 7 trade places: IRQ 5 gives 1 normally and 2 with it.
// Lines other than 9, 5 and 7 share code 3.
uint8_t irq_code(uint8_t irq) {
  const bool old = sound_config.old_irqs != 0;
  switch (irq) {
    case 9: return 0;
    case 5: return old ? 2 : 1;
    case 7: return old ? 1 : 2;
    default: return 3;
  }
}

void wait_ticks(int32_t ticks) {
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  while (ticks_elapsed(start) < ticks) pc::poll();
}

// Waits for a status bit of the host port, at most 18 BIOS ticks.
bool host_wait(uint8_t bit) {
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  while (!(pc::inp(uint16_t(mpu() + 2)) & bit)) {
    if (ticks_elapsed(start) >= kHostTicks) return false;
    pc::poll();
  }
  return true;
}

}  // namespace

uint8_t SoundScapeGateRead(uint8_t index) {
  pc::outp(uint16_t(mpu() + 4), index);
  return pc::inp(uint16_t(mpu() + 5));
}

void SoundScapeGateWrite(uint8_t index, uint8_t value) {
  pc::outp(uint16_t(mpu() + 4), index);
  pc::outp(uint16_t(mpu() + 5), value);
}

// The result is 0 or, after a timeout, -1, so callers chain sends with || and stop at the first
// failure.
int32_t SoundScapeHostSend(uint8_t value) {
  if (!host_wait(0x02)) return -1;
  pc::outp(uint16_t(mpu() + 3), value);
  return 0;
}

int32_t SoundScapeHostReceive(uint8_t* value) {
  if (!host_wait(0x01)) return -1;
  *value = pc::inp(uint16_t(mpu() + 3));
  return 0;
}

int32_t SoundScapeStart() {
  soundscape_state_t& s = g_scape;
  const sound_config_t& c = sound_config;
  pc::outp(uint16_t(mpu() + 4), 0xF5);
  const uint8_t v = pc::inp(uint16_t(mpu() + 4));
  // The reply must keep the low nibble 5 without a high nibble of F, as in the 0xF5 just written.
  // For example 0x05 means type 0, 0x75 type 1 and 0x85 type 2.
  if ((v & 0x0F) != 5 || (v & 0xF0) == 0xF0) return 0;
  s.type = (v >> 4) == 0 ? 0 : (v & 0x80) ? 2 : 1;
  if (s.type == 0) s.saved_gate6 = uint8_t(SoundScapeGateRead(6) & 0x80);
  s.wave_irq_code = irq_code(c.sb_irq);
  // No format WssSetRate can build equals 0xFF, so its next call reprograms the codec.
  wss_state.format = 0xFF;
  pc::outp(uint16_t(mpu() + 2), 0);
  if (SoundScapeHostSend(0x89) || SoundScapeHostSend(0x04) || SoundScapeHostReceive(&s.handshake)) return 0;
  if (c.sb_emulation) pc::inp(0x22E);
  if (WssRegRead(9) & 1) {
    WssRegWrite(9, 0);
    wait_ticks(6);
  }
  if (s.type != 2) {
    SoundScapeGateWrite(3, 0x20);
    const uint8_t m = irq_code(c.mpu_in_irq);
    // The MPU code fills both two-bit fields: 1 gives 0xF5, 2 gives 0xFA.
    SoundScapeGateWrite(4, uint8_t(0xF0 | (m * 4) | m));
    if (s.type == 1) SoundScapeGateWrite(9, uint8_t((SoundScapeGateRead(9) & 0xCF) | 0x10));
    SoundScapeGateWrite(5, 0x50);
    // DMA sits in the high nibble and the wave IRQ code from bit 1: DMA 1 with code 1 gives 0x9B.
    SoundScapeGateWrite(6, uint8_t((c.sb_dma * 16) | 0x89 | (s.wave_irq_code * 2)));
    pc::outp(uint16_t(c.wss_port + 4), 0x49);
    pc::outp(uint16_t(c.wss_port + 5), 0x0C);
    wait_ticks(6);
    pc::outp(uint16_t(c.wss_port + 4), 0);
    wait_ticks(6);
  }
  WssRegWrite(6, 0);
  WssRegWrite(7, 0);
  pc::outp(uint16_t(c.wss_port + 6), 0);
  WssRegWrite(10, uint8_t(WssRegRead(10) | 2));
  return 1;
}

void SoundScapeStop() {
  const soundscape_state_t& s = g_scape;
  const sound_config_t& c = sound_config;
  WssRegWrite(10, uint8_t(WssRegRead(10) & 0xFD));
  if (WssRegRead(9) & 1) {
    WssRegWrite(9, 0);
    wait_ticks(6);
  }
  // The start wrote no gate registers for type 2, so there is nothing to put back.
  if (s.type == 2) return;
  if (s.type == 0) SoundScapeGateWrite(6, s.saved_gate6);
  else SoundScapeGateWrite(6, uint8_t(SoundScapeGateRead(6) & 0x7F));
  if (c.sb_emulation) SoundScapeGateWrite(4, uint8_t((SoundScapeGateRead(4) & 0xF3) | (s.wave_irq_code * 4)));
  SoundScapeGateWrite(3, uint8_t((c.sb_dma * 16) | 0x80));
}

// Only the low seven bits of the volume go out, so 130 is sent as 2. The reply byte must arrive
// for success, but its value is ignored.
int32_t SoundScapeMidiVolume(int32_t volume) {
  uint8_t reply = 0;
  if (SoundScapeHostSend(0x88) || SoundScapeHostSend(0x04) || SoundScapeHostSend(uint8_t(volume & 0x7F)) ||
      SoundScapeHostReceive(&reply))
    return -1;
  return 0;
}
