// The stock market and the portfolios.
#include "game/economy/zeboerse.h"

#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"

namespace {

void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
}

// The index node of a new market: named "DAX", low 0, high 1000, course 500, no shares.
void make_dax(StockRecord& r) {
  std::memset(r.bytes, 0, sizeof r.bytes);
  std::memcpy(r.bytes, "DAX", 3);
  put_le16(r.bytes + 42, 1000);
  put_le16(r.bytes + 164, 500);
}

std::unique_ptr<StockRecord> new_dax() {
  std::unique_ptr<StockRecord> r(new (std::nothrow) StockRecord);
  if (!r) fatal("Error allocting memory for dax-data");
  return r;
}

}  // namespace

StockMarketNode::~StockMarketNode() { initialised = false; }

void StockMarketNode::LoadInitialValues() {
  if (initialised) fatal("Impossible to LoadInitialValues for an initialised StockMarket");
  dax = new_dax();
  make_dax(*dax);
  initialised = true;
  for (int i = 0; i < 60; ++i) NextDay();
}

bool StockMarketNode::LoadGameState(std::FILE* file) {
  if (initialised) fatal("Impossible to load Stockmarket-data due to initialised stockmarket");
  if (!file) fatal("Illegal file-handle loading stockmarket");
  if (!ReadGuardedBlock(file, header, "stock_market")) return false;
  auto node = new_dax();
  if (!ReadGuardedBlock(file, *node, "stock_market.dax")) return false;
  dax = std::move(node);
  initialised = true;
  return true;
}

bool StockMarketNode::SaveGameState(std::FILE* file) {
  if (!initialised) fatal("Error saving an unitialised Stockmarket");
  if (!file) fatal("Illegal file-handle saving stockmarket");
  return WriteGuardedBlock(file, header) && WriteGuardedBlock(file, *dax);
}

void StockMarketNode::NextDay() {
  if (!initialised) fatal("Stockmarket not initialised");
}

void StockMarketNode::SetTendency(int16_t) {
  if (!initialised) fatal("Stockmarket not initialised");
}

void PortfolioNode::Init() { initialised = true; }

bool PortfolioNode::LoadGameState(std::FILE* file, int index) {
  if (!file) fatal("Illegal filehandle loading portfolio");
  if (!ReadGuardedBlock(file, header, block_name("portfolio", index))) return false;
  initialised = true;
  return true;
}

bool PortfolioNode::SaveGameState(std::FILE* file) {
  if (!file) fatal("Illegal filehandle saving portfolio");
  if (!initialised) fatal("Error saving uninitialised portfolio");
  return WriteGuardedBlock(file, header);
}

void BoerseScreen() {}
void zeboerse_InitGlobalData() {}
void zeboerse_ExitGlobalData() {}
