// The UltraSound driver: the GF1 chip by port I/O (ports, latches, reset, interrupt service with
// its critical section, timers, voice allocation), the card memory pool and uploads, the digital
// sample voices, the patches and ULTRAMID.INI, and the MIDI synthesiser on the patches' waves.
// Every operation that touches the chip runs between GusCriticalEnter and GusCriticalLeave.
#pragma once

#include <cstdint>

#include "platform/irq.h"

// Error codes of the layer.
enum : int32_t {
  GUS_OK = 0,
  GUS_BAD_BASE = 1,
  GUS_BAD_IRQ = 2,
  GUS_BAD_DMA = 3,
  GUS_NOT_OPEN = 5,
  GUS_NO_CARD_MEMORY = 6,
  GUS_SLOT_TAKEN = 8,
  GUS_DMA_TIMEOUT = 9,
  GUS_NO_CARD = 10,
  GUS_BAD_TIMER = 13,
  GUS_PATCH_CORRUPT = 14,
  GUS_PATCH_VERSION = 15,
  GUS_PATCH_OPEN = 16,
};

inline constexpr int kGusVoices = 32;
inline constexpr int kGusDigitalBlocks = 8;
inline constexpr uint32_t kGusBlockBytes = 1024;

// Interrupt causes with handler slots.
enum GusCause : int32_t { GUS_CAUSE_DMA = 0, GUS_CAUSE_WAVE = 1, GUS_CAUSE_RAMP = 2 };
using GusHandler = int32_t (*)(int32_t arg);
using GusStealCallback = void (*)(int32_t voice);

// The parsed ultra_snd settings.
struct GusSettings {
  int16_t voices = 28;
  int16_t base = 0x220;
  uint8_t gf1_irq = 0;
  uint8_t midi_irq = 0;
  uint8_t record_dma = 0;
  uint8_t playback_dma = 0;
};

struct GusVoiceSlot {
  uint32_t serial = 0;
  uint32_t priority = 0;
  GusStealCallback steal = nullptr;
};

// A DMA channel as the uploads program it.
struct GusDmaChannel {
  uint8_t channel = 0;
  uint8_t mask_on = 0, mask_off = 0, mode_write = 0, mode_read = 0;
  uint16_t page_port = 0, address_port = 0, count_port = 0, mask_port = 0, mode_port = 0, flipflop_port = 0;
};

struct GusState {
  // Ports, from the base.
  uint16_t base = 0x220;
  uint16_t mix_port = 0, irq_status_port = 0, timer_control_port = 0, timer_data_port = 0, echo_port = 0,
           latch_port = 0, reg_control_port = 0, voice_select_port = 0, reg_select_port = 0, data_low_port = 0,
           data_high_port = 0, dram_port = 0;
  uint16_t critical_depth = 0;
  uint16_t flags = 0;   // bit 0 open, bit 1 interrupt pending, bit 2 DMA check forced
  uint8_t gf1_irq = 0, midi_irq = 0;
  uint8_t vector = 0;
  pc::irq::Handler saved_vector = nullptr;
  pc::irq::Handler saved_1f = nullptr;
  int32_t open_count = 0;
  GusSettings settings;
  uint8_t irq_latch = 0, dma_latch = 0;
  uint8_t playback_dma = 0, record_dma = 0;
  GusDmaChannel dma[2];   // 0 playback, 1 record
  uint8_t mix_control = 3;
  uint16_t active_voices = 14;
  GusHandler dma_handlers[2] = {};
  GusHandler wave_handlers[2] = {};
  GusHandler ramp_handlers[2] = {};
  GusHandler timer_handlers[2] = {};
  uint8_t timer_control = 0, timer_start_bits = 0;
  GusVoiceSlot slots[kGusVoices];
  uint32_t alloc_mask = 0;
  uint32_t serial_counter = 0;
  // Card memory.
  uint16_t bank_mask = 0;
  // DMA transfer state.
  uint32_t dma_host = 0;   // linear address (conventional memory)
  uint32_t dma_left = 0, dma_chunk = 0, dma_done = 0;
  uint8_t dma_control = 0;
  uint32_t dma_dram = 0;   // card address of the next chunk, in the register's form
  uint16_t dma_direction = 0;
  int32_t dma_busy = 0;
  // Options (ultra_mid) and patch loading.
  uint8_t to_8bit = 1;
  uint8_t synth_volume_option = 127;
  uint8_t load_on_demand = 1;
  uint8_t line_in = 0;
  char patch_dir[80] = {};
  char list_name[13] = "ULTRAMID.INI";
  char midi_path[100] = {};
  uint32_t waves_loaded = 0;
  // Digital voices.
  uint8_t stereo_toggle = 0;
  uint8_t voice_in_flight = 0;
  uint8_t tracking = 0;
  uint8_t track_divisor = 3;
  uint8_t started = 0;
  uint8_t ranges_locked = 0;
};
extern GusState gus_state;

// ---------------------------------------------------------------- the hardware layer
int32_t GusStart();
int32_t GusDigitalStart();
void GusShutdown();
int32_t GusDetect(uint16_t base);
int32_t GusOpen(const GusSettings& settings);
int32_t GusClose();
void GusReset(int32_t voices);
void GusQuiet();
void GusLatchesProgram();
void GusVoicesFadeAll();
void GusCriticalEnter();
void GusCriticalLeave();
void GusCriticalReset();
void GusDeferredWork();
void gus_irq_isr();
void gus_irq_body();
int32_t GusCallbackRegister(int32_t cause, GusHandler handler);
int32_t GusCallbackClear(int32_t cause, GusHandler handler);
int32_t GusTimerCallbackSet(int32_t timer, GusHandler handler);
int32_t GusTimer2Start(GusHandler handler, uint8_t count);
void GusTimer2Stop();
int32_t GusVoiceAlloc(uint32_t priority, GusStealCallback steal);
void GusVoiceFree(int32_t voice);
void GusVoicePriorityRaise(int32_t voice, uint32_t amount);
void GusMixLineIn();
// Output rate (Hz) of the active voice count.
uint32_t GusVoiceRate();
uint32_t GusRateOfVoices(int32_t voices);

// Glue: ports, delay, interrupt-time memory, the 18.2 Hz tick.
int32_t gus_ports_rebase(uint16_t base);
void gus_port_delay();
int32_t gus_ranges_lock();
void gus_ranges_unlock();
void gus_int1c_install();
void gus_int1c_isr();

// Register access; the voice registers address the selected voice.
void gus_select(int32_t voice);
void gus_write8(uint8_t reg, uint8_t value);
void gus_write16(uint8_t reg, uint16_t value);
uint8_t gus_read8(uint8_t reg);
uint16_t gus_read16(uint8_t reg);
// Voice and volume control, each written twice around the delay.
void gus_write_twice(uint8_t reg, uint8_t value);
// Register values of a DRAM address.
inline uint16_t gus_addr_high(uint32_t a) { return uint16_t((a >> 7) & 0x1FFF); }
inline uint16_t gus_addr_low(uint32_t a) { return uint16_t(a << 9); }
void gus_write_address(uint8_t reg_high, uint32_t address);

// ---------------------------------------------------------------- card memory and uploads
uint8_t GusDramPeek(uint32_t address);
void GusDramPoke(uint32_t address, uint8_t value);
void GusDramPokeBlock(const uint8_t* data, uint32_t address, uint32_t length, uint8_t control);
int32_t GusDramDetect();
int32_t GusDramBankTest(uint32_t address);
uint32_t GusDramAlloc(uint32_t size);
void GusDramFree(uint32_t data_address);
uint32_t GusDramFreeTotal();
// Size of the block whose data starts at the address (header included).
uint32_t GusDramBlockSize(uint32_t data_address);
int32_t GusDmaChannelsSetup();
// Host data in conventional memory goes by DMA where it can; other host memory by port.
int32_t GusDmaUpload(const uint8_t* host, uint32_t length, uint32_t dram, uint8_t control, uint16_t direction);
int32_t GusDmaWait();
int32_t GusDmaIdle();
void GusDmaStop();
int32_t GusDmaNextChunk(int32_t direction);
uint32_t GusDma16Address(uint32_t address);

// ---------------------------------------------------------------- digital voices
using GusDataCallback = int32_t (*)(int32_t message, int32_t voice, const uint8_t** data, uint32_t* bytes,
                                    uint16_t* rate, uint16_t* volume, uint16_t* pan);
int32_t GusDigitalInit();
int32_t GusSampleVoicePlay(const void* data, int32_t length, int32_t volume, int32_t pitch, int32_t pan,
                           int32_t channels, int32_t bits, int32_t loop);
int32_t GusSampleVoiceStart(const uint8_t* data, int32_t length, int32_t volume, int32_t pan, int32_t channels,
                            int32_t bits, int32_t loop);
void GusSampleVoicesReap();
// The PCM slot's card voice: input bytes played (less the 1 KB lead), and its stop.
int32_t GusSampleVoicePosition(int32_t slot);
void GusSampleVoiceStop(int32_t slot);
int32_t GusDigitalVoiceStart(uint32_t priority, const uint8_t* data, uint32_t length, uint32_t card_buffer,
                             uint16_t level, uint8_t pan, uint16_t rate, uint8_t mode, uint8_t* deinterleave,
                             GusDataCallback callback);
void GusDigitalVoiceStop(int32_t voice);
void GusDigitalFill(int32_t voice);
int32_t GusDigitalRefill(int32_t voice);
void GusDigitalSetLoop(int32_t voice, int32_t refresh);
void GusDigitalRate(int32_t voice, uint16_t rate);
void GusDigitalPan(int32_t voice, uint8_t position);
void GusDigitalVolume(int32_t voice, uint16_t level);
uint16_t GusVolumeFromLevel(int32_t volume);
uint16_t GusDigitalRateValue(uint16_t rate);
int32_t GusDigitalDmaDone(int32_t direction);
int32_t GusDigitalWaveEnd(int32_t voice);
int32_t GusSampleFeed(int32_t message, int32_t voice, const uint8_t** data, uint32_t* bytes, uint16_t* rate,
                      uint16_t* volume, uint16_t* pan);
// The card memory and staging blocks of the digital voices.
struct gus_digital_blocks_t {
  uint32_t card[kGusDigitalBlocks] = {};
  uint8_t preparing[kGusDigitalBlocks] = {};
  uint16_t buffer_selector = 0;
  uint32_t buffer_linear = 0;   // 16 KB: eight staging blocks, then eight de-interleave blocks
};
extern gus_digital_blocks_t gus_blocks;
// The state of a digital voice, for the tests: 0 idle, 1 playing, 2 waiting (bits 0..1), 32 tracking.
uint16_t GusDigitalState(int32_t voice);
int16_t GusDigitalTracking(int32_t voice);
uint32_t GusFeedLeft(int32_t voice);

// ---------------------------------------------------------------- patches
inline constexpr int kGusPatchHeader = 192;
inline constexpr int kGusLayerHeader = 47;
inline constexpr int kGusWaveHeader = 96;
inline constexpr int kGusMaxLayers = 4;
inline constexpr int kGusMaxPatches = 255;

struct GusWave {
  uint32_t loop_start = 0, loop_end = 0;
  uint32_t low_frequency = 0, high_frequency = 0, root_frequency = 0;
  uint32_t dram = 0;
  uint16_t scale_frequency = 0, sample_rate = 0, scale_factor = 0;
  uint16_t start_low = 0, start_high = 0, loop_start_low = 0, loop_start_high = 0;
  uint16_t loop_end_low = 0, loop_end_high = 0, end_low = 0, end_high = 0;
  uint16_t frequency_base = 0;
  uint32_t data_size = 0;
  uint8_t fractions = 0, balance = 0;
  uint8_t envelope_rate[6] = {}, envelope_level[6] = {};
  uint8_t tremolo_sweep = 0, tremolo_rate = 0, tremolo_depth = 0;
  uint8_t vibrato_sweep = 0, vibrato_rate = 0, vibrato_depth = 0;
  uint8_t modes = 0;
};

struct GusPatch {
  int16_t layers = 0;
  GusWave* layer_wave[kGusMaxLayers] = {};
  int16_t layer_waves[kGusMaxLayers] = {};
  char name[9] = {};
  uint8_t flags = 0;   // bit 0 loaded, bit 2 not used by the current songs
  int16_t wave_count = 0;
  GusWave* waves = nullptr;
};

struct gus_patches_t {
  uint8_t program_map[256];
  GusPatch* table = nullptr;
  int32_t count = 0;
};
extern gus_patches_t gus_patches;

// The fields of one 96-byte wave header, the one description reader and builder share.
void GusWaveFromHeader(const uint8_t* header, GusWave& w);
void GusWaveRegisters(GusWave& w);
int32_t GusInit(const char* settings, const char* directory);
void GusOptionsParse(const char* options);
int32_t GusSettingsParse(const char* text, GusSettings& out);
int32_t GusPatchNamesRead(const char* list_name, int32_t memory_class, const char* directory);
int32_t GusPatchLoad(int32_t index);
int32_t GusProgramPatchLoad(int32_t program);
void GusPatchesMarkUnused();
void GusPatchesUnloadUnused();
void GusPatchesRelease();
int32_t GusPatchHeaderRead(const char* path, uint8_t* header);
int32_t GusPatchUpload(const char* path, const uint8_t* header, uint8_t* buffer, uint32_t buffer_size,
                       uint32_t buffer_linear, GusWave* waves, int32_t wave_capacity, int32_t to_8bit,
                       GusPatch* patch);
void GusPatchFree(GusPatch& patch);
// Walks a patch file as the upload does without card memory: 0 or the code.
int32_t GusPatchCheck(const char* host_path);

// ---------------------------------------------------------------- MIDI synthesiser
int32_t GusMidiInit();
void GusMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
void GusSynthVolumeSet(int32_t volume);
void GusChannelVolumeSet(int32_t channel, int32_t value);
void GusMidiChannelDefaults(int32_t channel);
void GusMidiVoiceFade(int32_t voice);
void GusMidiVoiceStop(int32_t voice);
int32_t GusMidiVoiceActive(int32_t voice);
void GusMidiPatchCleared(const GusPatch* patch);
// The frequency of a note on a wave's scale (milli-Hz) and the pitch-wheel factor.
uint32_t GusNoteFrequency(int32_t note, const GusWave& w);
uint32_t GusBendFactor(int32_t low, int32_t high, int32_t range);
uint16_t GusMidiVolume(int32_t velocity, int32_t channel_volume, int32_t synth_volume);
// Channel state for the tests.
struct GusMidiChannelView {
  uint8_t vibrato_depth;
  uint16_t bend_factor;
  int32_t bend_range;
  uint8_t volume;
  uint8_t pan;
  const GusPatch* patch;
};
GusMidiChannelView GusMidiChannelGet(int32_t channel);
int32_t GusMidiVibratoVoices();
