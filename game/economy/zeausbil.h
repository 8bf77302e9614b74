// Training.
#pragma once

void AusbildungScreen();
void zeausbil_InitGlobalData();
void zeausbil_ExitGlobalData();
