// What the economy models share: the text resources they read (from the main library on first use,
// or given by a caller, as tests and tools do), the current player and today, and the count check of
// saved lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qztext.h"
#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

// Text resource id; loaded from the main library the first time it is asked for.
const text& EconomyText(int16_t id);
// Puts the lines in place of text resource id until ClearEconomyTexts.
void SetEconomyText(int16_t id, const std::vector<std::string>& lines);
void ClearEconomyTexts();

// How often each kind of economy event happened since the program started (for tools and tests).
struct EconomyCounts {
  uint32_t hires = 0, trainings = 0, tenders = 0, awards = 0, deliveries = 0, campaigns = 0, campaigns_reached = 0,
           bribes = 0, auto_sales = 0;
};
EconomyCounts& EconomyCounters();

// The clock's current player (0 without a clock) and date.
uint16_t CurrentPlayer();
Date Today();
Date Tomorrow();

// True when count elements of element_size bytes, each between guards, can still follow in the file;
// otherwise the load failure is noted under the block's name.
bool CountFits(std::FILE* file, uint32_t count, size_t element_size, const block_name& name);
