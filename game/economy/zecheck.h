// The economy's invariants over the game in memory: the names of the checks that fail, none when all
// hold. Tools and tests run it after every day change or model operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// labourers: the number read from the labour table (-1: not checked), which the market and all
// employees together always hold.
std::vector<std::string> CheckEconomyInvariants(int32_t labourers = -1);
