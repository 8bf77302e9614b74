// The MPU-401 in UART mode: reset, UART command, and MIDI bytes out through its data port.
#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/sndcfg.h"

namespace {

// Polls the MPU-401: commands and data bytes first wait, for a bounded number of status reads,
// until bit 6 clears. The functions return 1 on success and 0 on a timeout, so MpuMidiEvent can
// stop partway through a message.
constexpr int kStatusReads = 65535;
constexpr int kPauseReads = 5376;

uint16_t data_port() { return sound_config.mpu_port; }
uint16_t status_port() { return uint16_t(sound_config.mpu_port + 1); }

bool wait_writable() {
  for (int i = 0; i < kStatusReads; ++i)
    if (!(pc::inp(status_port()) & 0x40)) return true;
  return false;
}

void pause() {
  for (int i = 0; i < kPauseReads; ++i) pc::inp(status_port());
}

}  // namespace

int32_t MpuUartReset(uint8_t command) {
  if (!wait_writable()) return 0;
  pc::InterruptsOff off;
  pc::outp(status_port(), command);
  // The data port is read only once bit 7 has cleared; bytes other than 0xFE are discarded and the
  // wait goes on.
  for (int i = 0; i < kStatusReads; ++i)
    if (!(pc::inp(status_port()) & 0x80) && pc::inp(data_port()) == 0xFE) return 1;
  return 0;
}

int32_t MpuUartInit() {
  int tries = 0;
  while (!MpuUartReset(0xFF)) {
    if (++tries == 32) return 0;
    pause();
  }
  for (int i = 0; i < 32; ++i) {
    if (MpuUartReset(0x3F)) return 1;
    pause();
  }
  return 0;
}

int32_t MpuWrite(uint8_t value) {
  if (!wait_writable()) return 0;
  pc::outp(data_port(), value);
  return 1;
}

int32_t MpuMidiEvent(const uint8_t* message, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (!MpuWrite(message[i])) return 0;
  return 1;
}
