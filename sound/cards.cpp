// The cards without a driver in this build: none of them answers (the UltraSound has its own).
#include "sound/cards.h"

int32_t AweSetBase(uint16_t) { return 1; }
int32_t AweDetect() { return 1; }
void AweChannelsInit() {}
void AweNrpnInit() {}
void AweShutdown() {}
int32_t MpuUartInit() { return 0; }
void MpuUartReset() {}
void MpuMidiEvent(const uint8_t*, int32_t) {}
int32_t WssCardConfigure(uint16_t, uint8_t, uint8_t) { return 0; }
int32_t WssStart() { return 0; }
int32_t SoundScapeStart() { return 0; }
int32_t Rap10Start() { return 0; }
