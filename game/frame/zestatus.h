// The game clock (GameStatusNode) and the save guards. Every record of a saved game is a guarded
// block: the guard 0xAAAAAAAA, the record's bytes, the guard again. The block readers read the
// record's bytes (bounded by its size) before parsing them.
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
using block_hook_t =
    std::function<void(long offset, size_t length, const std::string& name, const std::string& fields)>;
void set_block_hook(block_hook_t hook);
const block_hook_t& block_hook();

// The name of a stored block: "clock", "player[2]", "reports[0].entry[1][3]". Built into a text
// only when a block fails or is listed.
struct block_name {
  const char* base;
  int index = -1;
  const char* part = nullptr;
  int a = -1;
  int b = -1;
  block_name(const char* base_name) : base(base_name) {}
  block_name(const char* base_name, int i, const char* part_name = nullptr, int first = -1, int second = -1)
      : base(base_name), index(i), part(part_name), a(first), b(second) {}
  std::string str() const;
};

// One buffer for the blocks being read or written: there is one stream of records at a time.
std::vector<uint8_t>& record_buffer();
// At least n bytes of it (it only grows, so no bytes are cleared again).
uint8_t* record_space(size_t n);

// Parses a record from its bytes, which were read from file and end back bytes before its
// position; false when they are out of range. The record is read in place: after a failure its
// fields are partly the file's. Loads read into new objects (the options into a copy) and drop
// them all when a record fails, so the game in memory never sees a damaged record.
template <class R>
bool ParseRecord(const uint8_t* bytes, size_t size, std::FILE* file, long back, R& r, const block_name& name) {
  qzrec::record_reader rd(bytes, size);
  sync(rd, r);
  if (!rd.ok()) {
    note_load_failure(std::ftell(file) - back + long(rd.error_offset()), name.str() + "." + rd.error());
    return false;
  }
  return true;
}

// A record of plain bytes has nothing to check: it is taken as it stands.
template <size_t N>
struct RawRecord;
template <size_t N>
bool ParseRecord(const uint8_t* bytes, size_t size, std::FILE*, long, RawRecord<N>& r, const block_name&) {
  std::memcpy(r.bytes, bytes, size < N ? size : N);
  return true;
}

// Reads exactly the record's bytes from file into r without guards; false (and r unchanged) when
// they are cut short or out of range.
template <class R>
bool ReadRecord(std::FILE* file, R& r, const block_name& name) {
  const size_t size = qzrec::record_size(r);
  uint8_t* bytes = record_space(size);
  const size_t got = size ? std::fread(bytes, 1, size, file) : 0;
  if (got != size) {
    note_load_failure(std::ftell(file), name.str() + ": record cut short");
    return false;
  }
  return ParseRecord(bytes, size, file, long(size), r, name);
}

// Checks the two guards around a block of size record bytes of which got were read from at.
bool guards_hold(const uint8_t* block, size_t size, size_t got, long at, const block_name& name);
void list_block(long at, size_t length, const block_name& name, const std::string& fields);

// Guard, record, guard, read in one transfer: at most the record's size and the guards. The file
// offset is asked for only when the block fails or is listed.
template <class R>
bool ReadGuardedBlock(std::FILE* file, R& r, const block_name& name) {
  const size_t size = qzrec::record_size(r);
  uint8_t* bytes = record_space(size + 8);
  const size_t got = std::fread(bytes, 1, size + 8, file);
  const bool whole = got == size + 8 && get_le32(bytes) == kSaveGuard && get_le32(bytes + size + 4) == kSaveGuard;
  if (!whole) {
    guards_hold(bytes, size, got, std::ftell(file) - long(got), name);
    return false;
  }
  if (!ParseRecord(bytes + 4, size, file, long(size + 4), r, name)) return false;
  if (block_hook()) list_block(std::ftell(file) - long(got), size + 8, name, qzrec::record_dump(r));
  return true;
}

// A large record of plain bytes is read in place, without a copy: when it fails, its bytes are
// partly the file's (the load that reads it is abandoned with it).
template <size_t N>
bool ReadGuardedBlock(std::FILE* file, RawRecord<N>& r, const block_name& name) {
  if constexpr (N < 256) {
    return ReadGuardedBlock<RawRecord<N>>(file, r, name);
  } else {
    uint8_t first[4] = {}, second[4] = {};
    size_t got = std::fread(first, 1, 4, file);
    if (got == 4 && get_le32(first) == kSaveGuard) {
      got += std::fread(r.bytes, 1, N, file);
      if (got == N + 4) got += std::fread(second, 1, 4, file);
    }
    if (got != N + 8 || get_le32(second) != kSaveGuard) {
      // The block as far as it was read, for the reason of the failure.
      uint8_t* block = record_space(N + 8);
      std::memcpy(block, first, 4);
      std::memcpy(block + 4 + N, second, 4);
      guards_hold(block, N, got, std::ftell(file) - long(got), name);
      return false;
    }
    if (block_hook()) list_block(std::ftell(file) - long(got), N + 8, name, qzrec::record_dump(r));
    return true;
  }
}

template <class R>
bool WriteRecord(std::FILE* file, R& r) {
  const size_t size = qzrec::record_size(r);
  uint8_t* bytes = record_space(size);
  qzrec::record_writer w(bytes, size);
  sync(w, r);
  return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

// Guard, record, guard, written in one transfer.
template <class R>
bool WriteGuardedBlock(std::FILE* file, R& r) {
  if (!file) return false;
  const size_t size = qzrec::record_size(r);
  uint8_t* bytes = record_space(size + 8);
  put_le32(bytes, kSaveGuard);
  qzrec::record_writer w(bytes + 4, size);
  sync(w, r);
  put_le32(bytes + 4 + size, kSaveGuard);
  return std::fwrite(bytes, 1, size + 8, file) == size + 8;
}

// A large record of plain bytes goes out as it stands, without a copy.
template <size_t N>
bool WriteGuardedBlock(std::FILE* file, RawRecord<N>& r) {
  if (!file) return false;
  if constexpr (N < 256) {
    uint8_t* bytes = record_space(N + 8);
    put_le32(bytes, kSaveGuard);
    std::memcpy(bytes + 4, r.bytes, N);
    put_le32(bytes + 4 + N, kSaveGuard);
    return std::fwrite(bytes, 1, N + 8, file) == N + 8;
  } else {
    return WriteSaveGuard(file) && std::fwrite(r.bytes, 1, N, file) == N && WriteSaveGuard(file);
  }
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
