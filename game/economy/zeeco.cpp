// What the economy models share.
#include "game/economy/zeeco.h"

#include <map>
#include <memory>

#include "engine/core/qzfile.h"
#include "game/frame/zeglobal.h"

namespace {

// Holds the shared texts in a map by id: EconomyText loads an entry on first use, and
// SetEconomyText replaces it. A reference from EconomyText ends when its id is set again or the
// texts are cleared.
std::map<int16_t, std::unique_ptr<text>>& texts() {
  static std::map<int16_t, std::unique_ptr<text>> t;
  return t;
}

}  // namespace

const text& EconomyText(int16_t id) {
  std::unique_ptr<text>& t = texts()[id];
  if (!t) {
    t = std::make_unique<text>();
    t->load(id);
  }
  return *t;
}

void SetEconomyText(int16_t id, const std::vector<std::string>& lines) {
  std::unique_ptr<text>& t = texts()[id];
  t = std::make_unique<text>();
  text_from_lines(*t, lines);
}

void ClearEconomyTexts() { texts().clear(); }

EconomyCounts& EconomyCounters() {
  static EconomyCounts counts;
  return counts;
}

uint16_t CurrentPlayer() { return GameStatus ? GameStatus->current : 0; }

Date Today() { return GameStatus ? GameStatus->date : Date(); }
Date Tomorrow() {
  Date d;
  return Today().Plus(1, d);
}

bool CountFits(std::FILE* file, uint32_t count, size_t element_size, const block_name& name) {
  const long left = stream_bytes_left(file);
  // The 8 is the two guards around each element: 20 elements of 52 bytes need 1200 bytes. A
  // negative, unknown rest counts as failure.
  if (left >= 0 && uint64_t(count) * (element_size + 8) <= uint64_t(left)) return true;
  note_load_failure(std::ftell(file), name.str() + ".count: out of range");
  return false;
}
