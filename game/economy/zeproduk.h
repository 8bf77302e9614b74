// The front company's product and the amount declared for laundering. The figures live in the
// player record; the month end books them.
#pragma once

#include <cstdint>

// The current player chooses product 0 to 3 (half an hour). More than 5 days after the last choice
// a new income is rolled: trunc((random(1,500,000) + 500,000) x factor), the profit a tenth of it.
// True when the income was rolled.
bool ChooseProduct(uint16_t product);

// Laundering steps on a working amount, declared by DeclareLaundering when the screen is left.
// Minus and plus 100 are refused (false, general text 261) inside 7 days of the month end; plus only
// while the result stays below the black money.
bool LaunderingMinus(uint32_t& amount);
bool LaunderingPlus(uint32_t& amount);
// A typed amount, lowered to the black money; never refused.
uint32_t LaunderingTyped(uint32_t typed);
void DeclareLaundering(uint32_t amount);

void ProduktionScreen();
void WaschScreen();
