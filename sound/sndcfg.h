// Sound configuration and driver start-up: the values read from rqsound.cfg, the device flags that
// every driver operation branches on, and the start and shutdown of the whole driver set.
#pragma once

#include <cstdint>
#include <cstdio>

// Directory and path buffers of the drivers.
inline constexpr int kPathBytes = 260;

struct sound_config_t {
  uint16_t sb_port = 0x220;       // Sound Blaster base port
  uint8_t sb_irq = 7;             // interrupt of the digital card
  uint8_t sb_dma = 1;             // 8-bit DMA channel
  uint8_t sb_dma16 = 0;           // high (16-bit) DMA channel
  uint8_t sb_type = 0;            // Sound Blaster model number
  uint16_t awe_port = 0x620;      // EMU8000 base
  uint8_t awe_count = 0;          // AWE synthesiser in use
  uint8_t awe_set = 0;            // the "awe" key was given
  uint16_t mpu_port = 0x330;      // MPU-401 port; also the RAP-10 and SoundScape base
  uint16_t mpu_in_port = 0x330;   // MIDI input port; nothing uses it
  uint8_t mpu_in_irq = 2;         // MIDI input interrupt
  uint8_t mpu_synth = 0;          // channel reservation on MIDI channels 1 to 8 only
  uint16_t wss_port = 0x530;      // WSS codec base
  uint16_t opl_port = 0x388;      // OPL FM chip port
  uint8_t sb_emulation = 0;       // the card runs in Sound Blaster emulation
  int32_t old_irqs = 0;           // interrupt option of the SoundScape driver
  int16_t tune = 0;               // correction added to the card's rate setting
  uint32_t fm_speed = 128;        // FM timing scale in 1/256
  uint32_t ram_segment = 0xD000;  // MultiSound shared-memory segment
  uint8_t bit_mode = 16;          // MultiSound option
  uint8_t extra_wait_states = 0;  // MultiSound option
  uint8_t no_vds = 0;             // never use Virtual DMA Services
  uint8_t want_16bit = 0;         // 16-bit output where the wave device allows it
  char ultra_dir[80] = {};        // UltraSound directory
  char ultra_snd[80] = {};        // UltraSound settings string
  char ultra_mid[19] = {};        // UltraSound driver options (at most 18 characters)
  uint8_t os2_box = 0;            // running in an OS/2 DOS box
  uint8_t sb_variant = 0;         // rate-setting variant: 0 Sound Blaster, 1 SoundMan, 2 ISP16
  uint8_t out_stereo = 0;         // 0 mono output, 1 stereo, 2 stereo on an SB16
  uint8_t out_16bit = 0;          // 16-bit output samples
  uint16_t dma_auto_init = 0;     // auto-initialising DMA transfers
  uint32_t mixer_source_mask = 0; // bit 0 master, 1 wave, 2 FM/MIDI, 3 CD, 4 line
  uint16_t sb16_keep_treble = 0;  // leave the SB16 treble registers alone at detection
};
extern sound_config_t sound_config;

// Device flags, each 0 or 1; all cleared before the devices are chosen.
struct sound_devices_t {
  uint8_t midi_fm = 0;
  uint8_t midi_opl3 = 0;
  uint8_t midi_mpu = 0;
  uint8_t use_gravis = 0;
  uint8_t use_monterey = 0;
  uint8_t midi_none = 0;
  uint8_t card_audiotrix = 0;
  uint8_t midi_volume_on_cc7 = 0;
  uint8_t wave_dma = 0;
  uint8_t wave_pas = 0;
  uint8_t wave_wss = 0;
  uint8_t wave_soundman = 0;
  uint8_t wave_soundscape = 0;
  uint8_t wave_rap10 = 0;
  uint8_t wave_ess16 = 0;
  uint8_t wave_none = 0;
  uint8_t midi_external = 0;  // the synthesiser is not the FM engine
  uint8_t sound_ready = 0;    // start-up completed
};
extern sound_devices_t sound_devices;

// Reads the configuration file (by its plain name, in the DOS current directory) and starts the
// drivers with the directory part of path (up to its last backslash). 1 when sound is ready.
int32_t SoundConfigRead(const char* file_name, const char* path);
// The reading alone: the lines of f into sound_config and the device flags; 1 when both devices are
// known. os2_box and sb16_keep_treble are kept as they are.
int32_t SoundConfigParse(std::FILE* f);
// Start-up of the MIDI synthesiser; 1 when every configured one came up.
int32_t SynthInit(const char* directory);
// Writes "RESET\n" to the Pro Audio Spectrum driver's device when it opens.
void PasDriverReset();
// Character classes of the reader.
int32_t cfg_is_digit(int32_t c);
int32_t cfg_is_lower(int32_t c);
int32_t cfg_is_space(int32_t c);
int32_t cfg_hex_value(int32_t c);
// Start-up of the configured hardware; 1 on success.
int32_t SoundInit(const char* directory);
// Stops and releases the MIDI and digital side; path as for SoundConfigRead.
void SoundShutdown(const char* path);
// Quiets and releases the synthesiser hardware.
void SoundHardwareShutdown(const char* directory);
// Releases the instrument list, the FM banks, the stack lock and the DMA memory.
void DigitalShutdown();
