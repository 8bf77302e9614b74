// The game clock and the save guards.
#include "game/frame/zestatus.h"

#include "engine/core/qzfile.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"

namespace {

// Holds the bookkeeping behind saved records, and the game clock that is stored as one of them.
// The guarded-block templates take their bytes from record_space, explain a broken block through
// guards_hold and pass a whole one to the hook through list_block. The clock's methods rebuild the
// date and time texts whenever they change the values.
load_failure g_failure;
block_hook_t g_hook;

}  // namespace

bool WriteSaveGuard(std::FILE* file) { return file && write_le32(file, kSaveGuard); }

bool ReadSaveGuard(std::FILE* file) {
  uint32_t v = 0;
  return file && read_le32(file, v) && v == kSaveGuard;
}

const load_failure& last_load_failure() { return g_failure; }
void clear_load_failure() { g_failure = load_failure{}; }
void note_load_failure(long offset, const std::string& reason) {
  // A negative offset means that no failure has been noted yet.
  if (g_failure.offset < 0) g_failure = {offset, reason};
}

void set_block_hook(block_hook_t hook) { g_hook = std::move(hook); }
const block_hook_t& block_hook() { return g_hook; }

std::vector<uint8_t>& record_buffer() {
  static std::vector<uint8_t> buffer;
  return buffer;
}

uint8_t* record_space(size_t n) {
  std::vector<uint8_t>& b = record_buffer();
  // Growing may move the buffer, so a pointer from an earlier call must not be used after a larger
  // request.
  if (b.size() < n) b.resize(n);
  return b.data();
}

std::string block_name::str() const {
  std::string s = base;
  const auto subscript = [&s](int i) {
    if (i < 0) return;
    s += '[';
    s += std::to_string(i);
    s += ']';
  };
  subscript(index);
  // The part brings its own dot: reports, 0, .entry, 1 and 3 give reports[0].entry[1][3].
  if (part) s += part;
  subscript(a);
  subscript(b);
  return s;
}

void list_block(long at, size_t length, const block_name& name, const std::string& fields) {
  if (g_hook) g_hook(at, length, name.str(), fields);
}

bool guards_hold(const uint8_t* block, size_t size, size_t got, long at, const block_name& n) {
  const std::string name = n.str();
  // The order of the checks keeps them off bytes that were not read. For a size of 100, got 2 ends
  // in the first guard, 50 is cut short, 106 ends in the second and 108 is complete.
  if (got < 4) {
    note_load_failure(at + long(got), name + ": file ends in a guard");
    return false;
  }
  if (get_le32(block) != kSaveGuard) {
    note_load_failure(at, name + ": guard missing");
    return false;
  }
  if (got < size + 4) {
    note_load_failure(at + long(got), name + ": record cut short");
    return false;
  }
  if (got < size + 8) {
    note_load_failure(at + long(got), name + ": file ends in a guard");
    return false;
  }
  if (get_le32(block + size + 4) != kSaveGuard) {
    note_load_failure(at + long(size + 4), name + ": guard missing");
    return false;
  }
  return true;
}

void GameStatusNode::FormatDate() { date.Format(date_text, sizeof date_text); }

void GameStatusNode::Reset() {
  humans = 1;
  current = 0;
  hour = 9.0f;
  // Adding nothing rebuilds time_text from the hour just set.
  AddTime(0.0f);
  date.Set(1, 1, 1935);
  FormatDate();
  game_over = 0;
}

void GameStatusNode::AddTime(float hours) {
  hour += hours;
  OutFormatUhrzeit(time_text, hour);
}

bool GameStatusNode::IsDayOver() const { return GameStatus && double(GameStatus->hour) >= 21.0; }

bool GameStatusNode::NextPlayer() {
  hour = 9.0f;
  AddTime(0.0f);
  current = uint16_t(current + 1);
  // With 3 humans, current runs 0, 1, 2 and back to 0; that wrap returns true, and the date is
  // left to NextDay.
  if (current == humans) {
    current = 0;
    return true;
  }
  return false;
}

void GameStatusNode::NextDay() {
  date.Increment();
  FormatDate();
  hour = 9.0f;
  AddTime(0.0f);
}

bool GameStatusNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "clock"); }
bool GameStatusNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }
