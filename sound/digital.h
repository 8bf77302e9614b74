// Digital output: the DMA ring the card plays at 22050 Hz, the card's start and stop, its interrupt,
// and the 18.2 Hz refill that silences the played part of the ring and hands it to the voice mixer.
#pragma once

#include <cstdint>

#include "platform/irq.h"

inline constexpr uint16_t kOutputRate = 22050;

// State the refill and the card interrupt share with the main program (locked).
struct sound_hw_state_t {
  uint8_t digital_active = 0;        // a transfer runs
  uint8_t refill_enabled = 0;        // the refill works and single-cycle transfers restart
  uint32_t ring_length = 0;          // bytes of the running transfer
  uint32_t ring_transfer_physical = 0;
  uint32_t ring_transfer_linear = 0; // where the refill writes silence
  uint16_t ring_stereo = 0;
  uint32_t refill_pos = 0;           // play position at the last refill; 0xFFFFFFFF after a card start
  uint32_t silence_pattern = 0;      // 0 for 16-bit output, else 0x80808080
  uint16_t current_rate = 0;
  uint8_t irq_vector = 0;
  pc::irq::Handler saved_irq_handler = nullptr;
  pc::irq::Handler saved_1f_handler = nullptr;
  uint8_t saved_pic_mask = 0;        // mask byte of the IRQ's controller before the start
  uint8_t int1c_hooked = 0;
  pc::irq::Handler saved_int1c = nullptr;
  uint32_t hook_accumulator = 0;     // PIT clocks gathered by sound_timer_hook
  uint32_t refill_nesting = 0;       // keeps the refill from running twice at once
  uint32_t voice_start_mark = 0;     // refill_pos as dma_ring_position last saw it
  // The low-level layer's part.
  uint16_t dsp_version = 0;          // major << 8 | minor
  uint8_t sbpro_mixer_0e = 0;        // SB Pro mixer register 0Eh before the start
  int16_t tune_applied = 0;
  uint16_t dma_block_address = 0;    // in words for channels 4..7
  uint8_t dma_block_page = 0;
  uint16_t dma_count = 0;            // transfer count - 1, in words for channels 4..7
  uint32_t pas_state_table = 0;
  uint16_t pas_divisor = 0;
  uint16_t stub_segment = 0;
  uint16_t stub_selector = 0;
  uint32_t vds_descriptor = 0;       // linear address of the 48-byte DMA descriptor
  uint16_t vds_selector = 0;
  uint32_t vds_largest = 0;
  uint32_t ranges_locked = 0;        // regions sound_ranges_lock holds
};
extern sound_hw_state_t sound_hw_state;

// The ring and the DOS block behind it; kept across a stop, freed by DigitalShutdown.
struct sound_ring_t {
  uint32_t linear = 0;
  uint32_t physical = 0;
  uint32_t size = 0;
  uint8_t vds = 0;
  uint16_t block_selector = 0;
  uint32_t block_linear = 0;
  uint32_t block_size = 0;
};
extern sound_ring_t sound_ring;

// DigitalStart succeeded for a ring card or the RAP-10.
extern uint8_t digital_running;

// Brings the digital output up on the configured card; 1 or 0.
int32_t DigitalStart();
// Stops the card's transfer and unhooks the interrupts; the ring stays.
void DigitalStop();
// The refill, entered from the timer paths at 18.2 Hz.
void dma_refill_tick();
// Interrupt 1Ch handler and the card's interrupt handler.
void sound_int1c_isr();
void sound_irq_isr();
void sound_int1c_install();
void sound_int1c_remove();
// The DSP version word, 0 on failure; and the stop.
uint16_t sb_digital_start();
void sb_digital_stop();
void digital_ring_start(uint32_t physical, uint32_t length, uint16_t rate, uint16_t stereo);
// Interrupt-time memory; 1, or 0 when a lock failed (nothing is left locked then).
int32_t sound_ranges_lock();
void sound_ranges_unlock();
// Frees the ring's DOS block and forgets the ring.
void DmaBufferRelease();
// The UltraSound's transfer buffer, freed with the ring.
void gus_buffer_release();
// The ring's bytes (nullptr when there is none).
uint8_t* ring_bytes();
