// Entry points of the cards whose drivers are not part of this build (AWE32, MPU-401, MultiSound,
// WSS codec, SoundScape, RAP-10): each answers as when its card is not plugged in. The UltraSound's
// start and shutdown are its driver's (sound/gus.h).
#pragma once

#include <cstdint>

// 0 when the EMU8000 base is accepted; AweDetect 0 when a chip answers.
int32_t AweSetBase(uint16_t port);
int32_t AweDetect();
void AweChannelsInit();
void AweNrpnInit();
void AweShutdown();
// 1 when the UART answered.
int32_t MpuUartInit();
void MpuUartReset();
void MpuMidiEvent(const uint8_t* message, int32_t length);
int32_t GusStart();
void GusShutdown();
int32_t MontereyInit();
void MontereyShutdown();
void MontereyMidiOut(const uint8_t* message, int32_t length);
int32_t WssCardConfigure(uint16_t port, uint8_t dma, uint8_t irq);
// The digital starts of the cards above; 0 on failure.
int32_t WssStart();
int32_t SoundScapeStart();
int32_t Rap10Start();
int32_t MontereyDigitalStart();
