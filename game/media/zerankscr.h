// The ranking and the comparison screens of the private office.
#pragma once

#include "game/frame/zerating.h"

// The current player's look at the four organisations' wealth, until a right click.
void RankingScreen();
// The current player's look at their popularity, until a right click.
void ComparisonScreen();

// The parts of the screens: the scene built for the bars or the gauges and started.
void RankingScreenBuild(RankingBars bars);
void ComparisonScreenBuild(const ComparisonGauges& g);
// The gauges as the comparison screen shows them.
const ComparisonGauges& ComparisonShown();
