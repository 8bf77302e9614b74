// The game clock (GameStatusNode) and the save guards. Every record of a saved game is a guarded
// block: the guard 0xAAAAAAAA, the record's bytes, the guard again. The block readers read the
// record's bytes (bounded by its size) before parsing them, and a block that fails keeps the record
// as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzfile.h"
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

// One buffer for the blocks being read or written: there is one stream of records at a time.
std::vector<uint8_t>& record_buffer();

// Parses a record from its bytes, read at the file offset at; false (and r unchanged) when they are
// out of range.
template <class R>
bool ParseRecord(const uint8_t* bytes, size_t size, long at, R& r, const std::string& name) {
  R tmp = r;
  qzrec::record_reader rd(bytes, size);
  sync(rd, tmp);
  if (!rd.ok()) {
    note_load_failure(at + long(rd.error_offset()), name + "." + rd.error());
    return false;
  }
  r = tmp;
  return true;
}

// A record of plain bytes has nothing to check: it is taken as it stands.
template <size_t N>
struct RawRecord;
template <size_t N>
bool ParseRecord(const uint8_t* bytes, size_t size, long, RawRecord<N>& r, const std::string&) {
  std::memcpy(r.bytes, bytes, size < N ? size : N);
  return true;
}

// Reads exactly the record's bytes from file into r without guards; false (and r unchanged) when
// they are cut short or out of range.
template <class R>
bool ReadRecord(std::FILE* file, R& r, const std::string& name) {
  const long at = std::ftell(file);
  const size_t size = qzrec::record_size(r);
  std::vector<uint8_t>& bytes = record_buffer();
  bytes.resize(size);
  const size_t got = size ? std::fread(bytes.data(), 1, size, file) : 0;
  if (got != size) {
    note_load_failure(at + long(got), name + ": record cut short");
    return false;
  }
  return ParseRecord(bytes.data(), size, at, r, name);
}

// Checks the two guards around a block of size record bytes of which got were read from at.
bool guards_hold(const uint8_t* block, size_t size, size_t got, long at, const std::string& name);

// Guard, record, guard, read in one transfer: at most the record's size and the guards.
template <class R>
bool ReadGuardedBlock(std::FILE* file, R& r, const std::string& name) {
  const long at = std::ftell(file);
  const size_t size = qzrec::record_size(r);
  std::vector<uint8_t>& bytes = record_buffer();
  bytes.resize(size + 8);
  const size_t got = std::fread(bytes.data(), 1, size + 8, file);
  if (!guards_hold(bytes.data(), size, got, at, name)) return false;
  if (!ParseRecord(bytes.data() + 4, size, at + 4, r, name)) return false;
  if (block_hook()) block_hook()(at, size + 8, name, qzrec::record_dump(r));
  return true;
}

template <class R>
bool WriteRecord(std::FILE* file, R& r) {
  std::vector<uint8_t>& bytes = record_buffer();
  bytes.resize(qzrec::record_size(r));
  qzrec::record_writer w(bytes.data(), bytes.size());
  sync(w, r);
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Guard, record, guard, written in one transfer.
template <class R>
bool WriteGuardedBlock(std::FILE* file, R& r) {
  if (!file) return false;
  std::vector<uint8_t>& bytes = record_buffer();
  const size_t size = qzrec::record_size(r);
  bytes.resize(size + 8);
  put_le32(bytes.data(), kSaveGuard);
  qzrec::record_writer w(bytes.data() + 4, size);
  sync(w, r);
  put_le32(bytes.data() + 4 + size, kSaveGuard);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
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
