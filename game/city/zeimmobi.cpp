// The real-estate department.
#include "game/city/zeimmobi.h"

void ImmobilienScreen() {}
void zeimmobi_InitGlobalData() {}
void zeimmobi_ExitGlobalData() {}
