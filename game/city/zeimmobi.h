// The real-estate department.
#pragma once

void ImmobilienScreen();
void zeimmobi_InitGlobalData();
void zeimmobi_ExitGlobalData();
