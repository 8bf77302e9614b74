// The economy's text tables for a game built without the game's libraries: an empty stock and
// labour table, the vehicle types, weapons, goods and the donation lines.
#pragma once

#include <string>
#include <vector>

#include "game/economy/zeeco.h"
#include "game/economy/zelager.h"

namespace bench {

inline void economy_texts() {
  SetEconomyText(3, {});
  SetEconomyText(5, {"# name - surname - group - skill - learning"});
  SetEconomyText(6, {"D1"});
  SetEconomyText(7, {"E1"});
  std::vector<std::string> vehicles;
  for (int t = 0; t < 18; ++t)
    vehicles.push_back("Typ" + std::to_string(t) + " 0 1000 " + std::to_string(5000 + 1000 * t) + " 100 50 4 500");
  SetEconomyText(11, vehicles);
  std::vector<std::string> weapons;
  for (int w = 0; w < 11; ++w) weapons.push_back("Waffe" + std::to_string(w) + "\x15 Stueck - Stuecke - 1000 - 40 - 3 - 2");
  SetEconomyText(492, weapons);
  SetEconomyText(12, {"O1", "O2", "O3", "O4"});
  SetEconomyText(448, std::vector<std::string>(kStolenKinds, "Ware\x15 a b 100 2.0 0"));
  SetEconomyText(508, std::vector<std::string>(7, "Anrufer"));
  SetEconomyText(509, std::vector<std::string>(60, "Anlass"));
}

}  // namespace bench
