// The AD1848-type codec of the WSS family (and the SoundScape's): indexed registers at base + 4 and
// + 5 with the chip's ready wait, rate and format with the mode change and autocalibration, playback
// with its transfer count, the card's IRQ/DMA register and, under Windows, the card's virtual device.
#pragma once

#include <cstdint>

struct wss_state_t {
  uint8_t index_mask = 0;      // 0x40 during a mode change
  uint8_t pin_control = 0;     // register 10's shadow
  uint8_t format = 0xFF;       // register 8's shadow; 0xFF programs the first rate
  uint8_t saved[8] = {};       // registers 0..7 kept over a mode change
  uint16_t flags = 0;          // bit 3: configured through the virtual device
  uint16_t entry_segment = 0, entry_offset = 0;
  uint16_t stub_segment = 0, stub_selector = 0;
};
extern wss_state_t wss_state;

// The format code of a rate (the low nibble of register 8).
uint8_t WssRateCode(uint32_t rate);
// false when the codec never became ready (the write is skipped).
bool WssRegWrite(uint8_t index, uint8_t value);
uint8_t WssRegRead(uint8_t index);
// Programs format and rate for current_rate when they changed.
void WssSetRate();
void WssPlaybackStart(uint16_t count);
void WssPlaybackStop();
void WssIrqAck();
void WssDriverRelease();
