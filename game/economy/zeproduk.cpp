// Production.
#include "game/economy/zeproduk.h"

void ProduktionScreen() {}
void WaschScreen() {}
