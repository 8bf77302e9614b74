// The city's and the crimes' invariants over the game in memory: the names of the checks that fail,
// none when all hold.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> CheckCityInvariants();
