// The cards without a driver in this build: none of them answers.
#include "sound/cards.h"

int32_t AweSetBase(uint16_t) { return 1; }
int32_t AweDetect() { return 1; }
void AweChannelsInit() {}
void AweNrpnInit() {}
void AweShutdown() {}
int32_t GusStart() { return 0; }
void GusShutdown() {}
