// Sound Blaster DSP, Pro Audio Spectrum, ESS and DMA controller primitives, conventional memory
// and Virtual DMA Services for the ring, the OPL presence test and small services.
#pragma once

#include <cstdint>

// DSP ports relative to sb_port.
inline constexpr uint16_t kDspReset = 0x06, kDspReadData = 0x0A, kDspWrite = 0x0C, kDspReadStatus = 0x0E,
                          kDspAck16 = 0x0F, kMixerIndex = 0x04, kMixerData = 0x05;

void dsp_write(uint16_t port, uint8_t value);
// false when the DSP did not become ready within 512 polls (nothing written then).
bool dsp_write_timed(uint16_t port, uint8_t value);
// Bounded at 65535 polls; 0 when nothing came.
uint8_t dsp_read();
// false (value 0) after 512 polls without data.
bool dsp_read_timed(uint8_t& value);
int32_t dsp_reset();
void dsp_detect();
void mixer_write(uint8_t index, uint8_t value);
uint8_t mixer_read(uint8_t index);

void digital_set_rate(uint16_t rate);
void dsp_set_rate(uint16_t rate);
void pas_set_rate(uint16_t rate);
void ess_set_rate();
// The time constant dsp_set_rate sends with command 40h, or -1 when it sends 41h.
int32_t dsp_time_constant(uint16_t rate);

void dma_start_block(uint32_t physical, uint32_t length, uint16_t rate);
void dsp_start_transfer();
void sbpro_set_stereo();
void pas_start_transfer();
void dma_transfer_stop();
void ess_detect();
void ess_transfer_setup();
void ess_start();
void ess_stop();
void ess_write(uint8_t reg, uint8_t value);
uint8_t ess_read(uint8_t reg);

void dma_mask();
void dma_unmask();
uint16_t dma_remaining();
// Play position in the ring, -1 when no transfer runs or the count reads FFFFh.
int32_t dma_ring_position();

uint32_t conv_block_alloc(uint32_t bytes, uint16_t& selector);
void conv_block_free(uint16_t selector);
void vds_disable_translation(uint8_t channel);
void vds_enable_translation(uint8_t channel);
void vds_descriptor_alloc();
uint32_t vds_lock(uint32_t size, uint32_t linear, uint16_t flags);
void vds_unlock();
// Ring allocation: 1 on success (sound_ring set).
int32_t DmaBufferAllocate(uint32_t size);
int32_t DmaBufferAllocateVds(uint32_t size);
int32_t DmaBufferAllocateDos(uint32_t size);
// 64 KB, or 128 KB for a ring on word channels only.
uint32_t dma_boundary();

void pas_init();
void pas_stub_setup();

// 0 when an OPL chip answers at opl_port, 1 or 2 otherwise.
int32_t fm_detect();
// BIOS ticks since an earlier tick count (midnight wrap allowed); -1 for -1.
int32_t ticks_elapsed(int32_t earlier);
uint16_t get_dos_version();
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);
