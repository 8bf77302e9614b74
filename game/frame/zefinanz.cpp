// The asset snapshots of the player records.
#include "game/city/zecity.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"

void CurrentAssetValues(int p, uint32_t out[AH_COUNT]) {
  const PlayerNode* player = Player[p];
  out[AH_REAL_ESTATE] = City ? City->GetOwnerValue(int16_t(p)) : 0;
  out[AH_SHARES] = Portfolio[p] ? Portfolio[p]->GetValue() : 0;
  const uint32_t weapons = Warehouses[p] ? Warehouses[p]->GetWeaponsValue() : 0;
  out[AH_WEAPONS] = weapons;
  out[AH_GOODS] = Warehouses[p] ? Warehouses[p]->GetValue() - weapons : 0;
  out[AH_MONEY] = player ? uint32_t(player->GetGeld()) : 0;
  out[AH_BLACK_MONEY] = player ? uint32_t(player->GetSchwarzgeld()) : 0;
  out[AH_VEHICLES] = Fleet[p] ? Fleet[p]->GetValue() : 0;
}

void InitAssetHistory(int p) {
  if (p < 0 || p > 3 || !Player[p]) return;
  uint32_t v[AH_COUNT];
  CurrentAssetValues(p, v);
  for (int k = 0; k < AH_COUNT; ++k) Player[p]->assets[k][AH_CURRENT] = v[k];
}
