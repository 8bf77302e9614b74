// The front company's production and the laundering screen.
#pragma once

void ProduktionScreen();
void WaschScreen();
