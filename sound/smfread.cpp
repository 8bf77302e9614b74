// The Standard MIDI File reader.
#include "sound/smfread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "sound/sequencr.h"
#include "sound/sndmem.h"

namespace {

// The merge steps from one tick to the next time at which a track still has an event, and at each
// stop goes over the due tracks in three passes so that events of one tick come out in a fixed
// order. SmfConvertBytes builds a Track per MTrk chunk, and walk decodes its events and hands the
// chosen ones to a shared Merge, which rewrites delta times and running status for the combined
// stream. Passes 1 and 2 leave the track state alone; pass 3 must come last because it moves the
// tracks on.
struct Track {
  // Points into the caller's file bytes, which must outlive the merge.
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t offset = 0;      // saved read offset; length once the track has ended
  uint32_t next_time = 0;
  uint8_t type = 0x90;      // running status
  uint8_t channel = 0;
};

int data_bytes(uint8_t type) {
  switch (type) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
    case 0xC0: case 0xD0: return 1;
    default: return 0;
  }
}

// The output cursor. Writes never pass end; a write that does not fit sets overflow, which
// SmfConvertBytes checks before it returns a result.
struct Merge {
  uint8_t* out;
  uint8_t* end;
  uint32_t now = 0;
  uint32_t last_time = 0;
  // 0xFF matches no channel status (0x80 to 0xEF), so the next channel event has to write its
  // status byte.
  uint8_t last_status = 0xFF;
  bool overflow = false;

  void byte(uint8_t b) {
    if (out < end) *out++ = b;
    else overflow = true;
  }
  void bytes(const uint8_t* p, uint32_t n) {
    if (uint32_t(end - out) < n) {
      overflow = true;
      // Moving out to the end makes later writes fail too, so no smaller event can slip in behind
      // a lost one.
      out = end;
      return;
    }
    std::memcpy(out, p, n);
    out += n;
  }
  void varlen(uint32_t v) {
    uint8_t* next = EventWriteVarLen(out, end, v);
    if (!next) {
      overflow = true;
      out = end;
    } else {
      out = next;
    }
  }
  void delta() {
    // Deltas count from the last event written, not the last one read: with events at 96 and 120
    // and a skipped one at 100, the second delta is 24.
    varlen(now - last_time);
    last_time = now;
  }
  void channel_event(uint8_t type, uint8_t channel, const uint8_t* data, int n) {
    delta();
    const uint8_t status = uint8_t(type | channel);
    if (status != last_status) {
      byte(status);
      last_status = status;
    }
    for (int i = 0; i < n; ++i) byte(data[i] & 0x7F);
  }
};

// Walks the track's events at the merge's current time in one pass; pass 3 keeps the new state.
void walk(Track& t, Merge& m, int pass) {
  // Work on copies: passes 1 and 2 must leave the track where it was so that the next pass sees
  // the same events.
  uint32_t pos = t.offset, time = t.next_time;
  uint8_t type = t.type, channel = t.channel;
  const uint8_t* d = t.data;
  const uint8_t* end = d + t.length;
  bool ended = false;
  while (pos < t.length && time <= m.now) {
    const uint8_t b = d[pos];
    if (b == 0xFF) {
      if (pos + 2 > t.length) { ended = true; break; }
      const uint8_t meta = d[pos + 1];
      int32_t n = 0;
      const uint32_t len = SmfReadVarLen(d + pos + 2, end, n);
      // A length that is unfinished or runs past the chunk ends this track, while the others play
      // on. The sum is taken in 64 bits so that it cannot wrap.
      if (n == 0 || uint64_t(pos) + 2 + uint32_t(n) + len > t.length) { ended = true; break; }
      if (pass == 1 && meta == 0x51) {
        m.delta();
        m.bytes(d + pos, 2 + uint32_t(n) + len);
        // The status is forgotten here, so the next channel event writes its own even if it equals
        // the one before.
        m.last_status = 0xFF;
      }
      pos += 2 + uint32_t(n) + len;
      if (meta == 0x2F) { ended = true; break; }
    } else if (b == 0xF0 || b == 0xF7) {
      int32_t n = 0;
      const uint32_t len = SmfReadVarLen(d + pos + 1, end, n);
      if (n == 0 || uint64_t(pos) + 1 + uint32_t(n) + len > t.length) { ended = true; break; }
      if (pass == 1) {
        m.delta();
        m.bytes(d + pos, 1 + uint32_t(n) + len);
        m.last_status = 0xFF;
      }
      pos += 1 + uint32_t(n) + len;
    } else if (b > 0xF0) {
      // System common and real-time messages are stepped over with their data.
      pos += 1 + (b == 0xF2 ? 2 : b == 0xF3 ? 1 : 0);
      if (pos > t.length) { ended = true; break; }
    } else {
      if (b & 0x80) {
        type = b & 0xF0;
        channel = b & 0x0F;
        ++pos;
      }
      const int n = data_bytes(type);
      if (pos + uint32_t(n) > t.length) { ended = true; break; }
      const uint8_t* data = d + pos;
      // A note-on with velocity 0 is a release and goes out in pass 1, ahead of the tick's new
      // notes, so a key released and struck again in one tick keeps sounding.
      const bool note_on = type == 0x90 && (data[1] & 0x7F) != 0;
      if (pass == 1 && !note_on) {
        m.channel_event(type, channel, data, n);
        if (type == 0xC0 && smf_used_instruments) smf_used_instruments[data[0] & 0x7F] = 1;
      } else if (pass == 2 && note_on && channel != 9) {
        m.channel_event(type, channel, data, n);
      } else if (pass == 3 && note_on && channel == 9) {
        m.channel_event(type, channel, data, n);
        const uint8_t key = data[0] & 0x7F;
        if (smf_used_drums) smf_used_drums[key] = 1;
        // Drum keys are marked at 128 to 255, above the program numbers 0 to 127.
        if (smf_used_instruments) smf_used_instruments[128 + key] = 1;
      }
      pos += uint32_t(n);
    }
    int32_t n = 0;
    const uint32_t delta = pos < t.length ? SmfReadVarLen(d + pos, end, n) : 0;
    // No readable delta means the data is used up, even without an end-of-track event.
    if (n == 0) { ended = true; break; }
    pos += uint32_t(n);
    time += delta;
  }
  if (pass == 3) {
    t.offset = ended ? t.length : pos;
    t.next_time = time;
    t.type = type;
    t.channel = channel;
  }
}

}  // namespace

// Example: 81 48 gives 1 << 7 | 0x48 = 200 with count 2. A fourth byte with its top bit still set
// leaves count 0, which callers treat as the end of the track.
uint32_t SmfReadVarLen(const uint8_t* p, const uint8_t* end, int32_t& count) {
  uint32_t v = 0;
  count = 0;
  for (int i = 0; i < 4 && p + i < end; ++i) {
    v = v << 7 | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) {
      count = i + 1;
      return v;
    }
  }
  return 0;
}

uint32_t SmfReadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t SmfReadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
int32_t SmfTagMatch(const uint8_t* a, const uint8_t* b, int32_t count) { return std::memcmp(a, b, size_t(count)) == 0; }

uint8_t* EventWriteVarLen(uint8_t* out, uint8_t* end, uint32_t value) {
  // Four groups of 7 bits hold 28 bits; higher ones are dropped.
  value &= 0x0FFFFFFF;
  uint8_t groups[4];
  int n = 0;
  do {
    // Groups are collected lowest first and written back in reverse: 200 gives 0x48 and 1, written
    // as 81 48.
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value && n < 4);
  if (end - out < n) return nullptr;
  for (int i = n - 1; i >= 0; --i) *out++ = uint8_t(groups[i] | (i ? 0x80 : 0));
  return out;
}

uint8_t* SmfConvertBytes(const uint8_t* file, size_t size, int32_t& division, int32_t& length,
                         int32_t& length_ticks) {
  if (!file || size < 8 || !SmfTagMatch(file, reinterpret_cast<const uint8_t*>("MThd"), 4)) return nullptr;
  const uint32_t head = SmfReadBE32(file + 4);
  // The header may be longer than 6 bytes; the tracks start behind its stated length. This check
  // also keeps at within size, so size - at below cannot wrap.
  if (head < 6 || head > size - 8) return nullptr;
  const uint16_t tracks = SmfReadBE16(file + 10);
  const uint16_t div = SmfReadBE16(file + 12);
  std::vector<Track> list;
  size_t at = 8 + head;
  for (uint16_t i = 0; i < tracks; ++i) {
    if (size - at < 8 || !SmfTagMatch(file + at, reinterpret_cast<const uint8_t*>("MTrk"), 4)) return nullptr;
    const uint32_t len = SmfReadBE32(file + at + 4);
    if (len > size - at - 8) return nullptr;
    Track t;
    t.data = file + at + 8;
    t.length = len;
    int32_t n = 0;
    t.next_time = SmfReadVarLen(t.data, t.data + len, n);
    // A track without a readable first delta starts out as ended.
    t.offset = n ? uint32_t(n) : len;
    list.push_back(t);
    at += 8 + len;
  }
  // Keeps twice the size within 32 bits. The doubled room is for status bytes and longer deltas
  // that merging can add.
  if (size > 0x40000000) return nullptr;
  const uint32_t capacity = uint32_t(2 * size);
  uint8_t* buffer = static_cast<uint8_t*>(SoundAlloc(capacity));
  if (!buffer) return nullptr;
  Merge m{buffer, buffer + capacity};
  for (;;) {
    // The pass loop is outside the track loop: a tick's releases from all tracks must precede the
    // first note-on from any of them.
    for (int pass = 1; pass <= 3; ++pass)
      for (Track& t : list)
        if (t.offset < t.length && t.next_time <= m.now) walk(t, m, pass);
    bool any = false;
    uint32_t next = 0;
    // The earliest waiting event sets the next stop; any is needed because 0 is a valid time.
    for (const Track& t : list)
      if (t.offset < t.length && (!any || t.next_time < next)) {
        next = t.next_time;
        any = true;
      }
    if (!any || m.overflow) break;
    m.now = next;
  }
  static const uint8_t kEnd[4] = {0x00, 0xFF, 0x2F, 0x00};
  m.bytes(kEnd, 4);
  if (m.overflow) {
    SoundFree(buffer);
    return nullptr;
  }
  const uint32_t used = uint32_t(m.out - buffer);
  uint8_t* shrunk = static_cast<uint8_t*>(SoundRealloc(buffer, used));
  if (!shrunk) {
    // A failed reallocation leaves the old block allocated, so it is freed here.
    SoundFree(buffer);
    return nullptr;
  }
  division = div;
  length = int32_t(used);
  // The time of the last event written; a later end-of-track event in the file does not lengthen
  // it.
  length_ticks = int32_t(m.last_time);
  return shrunk;
}

uint8_t* SmfConvert(const char* path, int32_t& division, int32_t& length, int32_t& length_ticks) {
  if (!path || !path[0]) return nullptr;
  std::FILE* f = pc::dos::fopen(path, "rb");
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > 0x4000000) break;   // 64 MB: no song is that long
  }
  std::fclose(f);
  // Tells a read stopped at the limit from a complete one.
  if (bytes.size() > 0x4000000) return nullptr;
  return SmfConvertBytes(bytes.data(), bytes.size(), division, length, length_ticks);
}
