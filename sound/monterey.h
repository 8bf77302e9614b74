// The monterey card: a DSP behind host ports at `wss_port` and a 32 KB window of shared memory at
// `ram_segment`, talked to through queues in that memory. MIDI output for the sequencer, a ring of
// three 9216-byte buffers for the digital output, four volume controls for the mixer. (MontereyInit,
// MontereyShutdown, MontereyMidiOut and MontereyDigitalStart are declared with the other cards.)
#pragma once

#include <cstdint>

inline constexpr uint32_t kMontereyBuffer = 9216;
inline constexpr uint32_t kMontereyRing = 3 * kMontereyBuffer;

void MontereyDigitalStop();
// Byte offset of the play position in the ring.
int32_t MontereyPlayPosition();
// Source as the mixer numbers them (1 wave, 2 FM/MIDI, 3 compact disc, 4 line), level 0..127.
void MontereyMixerSet(int32_t source, int32_t level);
void monterey_irq_isr();

// The driver's state, for the tests.
struct monterey_state_t {
  uint8_t initialised = 0;
  uint8_t locks = 0;               // interrupt-time regions locked, in order
  uint32_t nesting = 0;            // interrupt entries running
  uint16_t base = 0;
  uint32_t window = 0;             // linear address of the shared memory
  uint8_t segment_code = 0, irq_code = 0, irq = 0;
  uint8_t control = 0;             // what was written to the host control port
  uint32_t descriptor = 0x6C00;    // window offset of the current buffer descriptor
  uint32_t buffer = 0;             // window offset of the current buffer
  uint32_t ring_offset = 0;        // ring offset of the buffer playing
  uint16_t midi_mode = 0;
  uint16_t stub_selector = 0, stub_segment = 0;
  uint8_t vector = 0;
  void (*saved_vector)() = nullptr;
  void (*saved_1f)() = nullptr;
  uint8_t saved_mask = 0;
};
extern monterey_state_t monterey_state;
