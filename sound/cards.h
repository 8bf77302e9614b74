// Entry points of the card drivers the configuration and start-up call.
#pragma once

#include <cstdint>

// 0 when the EMU8000 base is accepted; AweDetect 0 when a chip answers.
int32_t AweSetBase(uint16_t port);
int32_t AweDetect();
void AweChannelsInit();
void AweNrpnInit();
void AweShutdown();
// MPU-401: 1 when the UART answered; a command acknowledged; a byte written; all bytes written.
int32_t MpuUartInit();
int32_t MpuUartReset(uint8_t command);
int32_t MpuWrite(uint8_t value);
int32_t MpuMidiEvent(const uint8_t* message, int32_t length);
int32_t GusStart();
void GusShutdown();
int32_t MontereyInit();
void MontereyShutdown();
void MontereyMidiOut(const uint8_t* message, int32_t length);
// Configures the card through the Windows virtual device and takes its port, DMA and IRQ: 1, or 0
// (the values stay as they were).
int32_t WssCardConfigure(uint16_t& port, uint8_t& dma, uint8_t& irq);
// The digital starts of the cards above; 0 on failure.
int32_t WssStart();
int32_t SoundScapeStart();
// Restores the SoundScape's gate array for other programs.
void SoundScapeStop();
// The SoundScape synthesiser's volume, 0 to 127: 0, or -1 when the host port timed out.
int32_t SoundScapeMidiVolume(int32_t volume);
uint8_t SoundScapeGateRead(uint8_t index);
void SoundScapeGateWrite(uint8_t index, uint8_t value);
int32_t SoundScapeHostSend(uint8_t value);
int32_t SoundScapeHostReceive(uint8_t* value);
int32_t Rap10Start();
void Rap10Stop();

// The RAP-10's transfer.
struct rap10_state_t {
  uint16_t rate = 22050;
  uint16_t control = 0;     // written to the MPU port + 6
  uint8_t mode = 0;         // written to the MPU port + 5
  uint8_t size_code = 0;    // 0 for 1024 bytes a plane up to 6 for 65536
  uint32_t buffer1 = 0, buffer2 = 0;
  uint32_t words = 0;       // per channel
  uint8_t running = 0;
};
extern rap10_state_t rap10_state;
// The Roland checksum of address and data bytes.
uint8_t RolandChecksum(const uint8_t* bytes, int32_t n);
void Rap10MixerSet(int32_t source, int32_t value);
void Rap10DmaProgram(uint8_t channel, uint32_t address, uint32_t words, uint8_t mode);
void Rap10WaveStart(int32_t channels, uint8_t x);
void Rap10WaveStop(int32_t channels, uint8_t x);
void Rap10WaveVolume(uint8_t x);
void Rap10MidiVolume(uint8_t x);
void Rap10LineVolume(uint8_t x);
// Read-modify-write of a bit field of an AudioTrix codec register; its mixer.
void AudioTrixCodecWrite(uint8_t reg, uint8_t value, uint8_t mask);
void AudioTrixMixerSet(int32_t source, int32_t volume);
int32_t MontereyDigitalStart();
