// The cards without a driver in this build: none of them answers.
#include "sound/cards.h"

int32_t GusStart() { return 0; }
void GusShutdown() {}
