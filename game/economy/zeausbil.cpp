// Training.
#include "game/economy/zeausbil.h"

void AusbildungScreen() {}
void zeausbil_InitGlobalData() {}
void zeausbil_ExitGlobalData() {}
