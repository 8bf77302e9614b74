// The game clock (GameStatusNode) and the save guards. Every record of a saved game is a guarded
// block: the guard 0xAAAAAAAA, the record's bytes, the guard again. The block readers read the
// record's bytes (bounded by its size) before parsing them, and a block that fails keeps the record
// as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzrecord.h"
#include "game/frame/zedate.h"

inline constexpr uint32_t kSaveGuard = 0xAAAAAAAAu;

bool WriteSaveGuard(std::FILE* file);
bool ReadSaveGuard(std::FILE* file);

// The first failure of a load since clear_load_failure: the file offset and why.
struct load_failure {
  long offset = -1;
  std::string reason;
};
const load_failure& last_load_failure();
void clear_load_failure();
// Keeps the first failure only.
void note_load_failure(long offset, const std::string& reason);

// Called for every block read: the offset of its first guard, its length with the guards, its name
// and its fields as " name=value" words. Tools set it to list a file.
using block_hook_t = std::function<void(long offset, size_t length, const std::string& name, const std::string& fields)>;
void set_block_hook(block_hook_t hook);
const block_hook_t& block_hook();

// Reads a guard and notes why it failed.
bool read_guard_noted(std::FILE* file, const std::string& name);

// Reads exactly the record's bytes from file into r without guards; false (and r unchanged) when
// they are cut short or out of range.
template <class R>
bool ReadRecord(std::FILE* file, R& r, const std::string& name) {
  const long at = std::ftell(file);
  const size_t size = qzrec::record_size(r);
  std::vector<uint8_t> bytes(size);
  const size_t got = size ? std::fread(bytes.data(), 1, size, file) : 0;
  if (got != size) {
    note_load_failure(at + long(got), name + ": record cut short");
    return false;
  }
  R tmp = r;
  qzrec::record_reader rd(bytes.data(), size);
  sync(rd, tmp);
  if (!rd.ok()) {
    note_load_failure(at + long(rd.error_offset()), name + "." + rd.error());
    return false;
  }
  r = tmp;
  return true;
}

template <class R>
bool ReadGuardedBlock(std::FILE* file, R& r, const std::string& name) {
  const long at = std::ftell(file);
  if (!read_guard_noted(file, name) || !ReadRecord(file, r, name) || !read_guard_noted(file, name)) return false;
  if (block_hook()) block_hook()(at, qzrec::record_size(r) + 8, name, qzrec::record_dump(r));
  return true;
}

template <class R>
bool WriteRecord(std::FILE* file, R& r) {
  const std::vector<uint8_t> bytes = qzrec::record_bytes(r);
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

template <class R>
bool WriteGuardedBlock(std::FILE* file, R& r) {
  return WriteSaveGuard(file) && WriteRecord(file, r) && WriteSaveGuard(file);
}

// A record whose layout is not known here: its bytes, kept as read and written back.
template <size_t N>
struct RawRecord {
  uint8_t bytes[N] = {};
};
template <class S, size_t N>
void sync(S& s, RawRecord<N>& r) {
  s.bytes("", r.bytes, N);
}

class GameStatusNode {
 public:
  uint16_t mode = 0;
  uint32_t seed1 = 0;
  uint32_t seed2 = 0;
  uint16_t humans = 0;
  uint16_t current = 0;
  float hour = 0;
  Date date;
  uint8_t game_over = 0;
  char date_text[40] = {};
  char time_text[41] = {};

  GameStatusNode() = default;
  void Reset();
  void AddTime(float hours);
  // The hour of the clock in the GameStatus slot is 21.0 or more; this object is not consulted.
  bool IsDayOver() const;
  bool NextPlayer();
  void NextDay();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void FormatDate();
};

template <class S>
void sync(S& s, GameStatusNode& r) {
  s.u16("mode", r.mode);
  s.check(r.mode <= 3, "mode");
  s.pad("", 2);
  s.u32("seed1", r.seed1);
  s.u32("seed2", r.seed2);
  s.u16("humans", r.humans);
  s.check(r.humans >= 1 && r.humans <= 4, "humans");
  s.u16("current", r.current);
  s.check(r.current < r.humans, "current");
  s.f32("hour", r.hour);
  sync_date(s, "date", r.date);
  s.check(IsStoredDate(r.date), "date");
  s.u8("game_over", r.game_over);
  s.check(r.game_over <= 1, "game_over");
  s.text("date_text", r.date_text, sizeof r.date_text);
  s.text("time_text", r.time_text, sizeof r.time_text);
}
