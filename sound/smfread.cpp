// The Standard MIDI File reader.
#include "sound/smfread.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "sound/sequencr.h"
#include "sound/sndmem.h"

namespace {

struct Track {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t offset = 0;      // saved read offset; length once the track has ended
  uint32_t next_time = 0;
  uint8_t type = 0x90;      // running status
  uint8_t channel = 0;
};

// Data bytes of a channel event by the high nibble of its status.
constexpr uint8_t kDataBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};
inline int data_bytes(uint8_t type) { return kDataBytes[type >> 4]; }

struct Merge {
  uint8_t* out;
  uint8_t* end;
  uint32_t now = 0;
  uint32_t last_time = 0;
  uint8_t last_status = 0xFF;
  bool overflow = false;

  void byte(uint8_t b) {
    if (out < end) *out++ = b;
    else overflow = true;
  }
  void bytes(const uint8_t* p, uint32_t n) {
    if (uint32_t(end - out) < n) {
      overflow = true;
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
    varlen(now - last_time);
    last_time = now;
  }
  void channel_event(uint8_t type, uint8_t channel, const uint8_t* data, int n) {
    const uint32_t dt = now - last_time;
    const uint8_t status = uint8_t(type | channel);
    uint8_t* o = out;
    if (dt < 0x80 && end - o >= 4) {
      // The common case: a one-byte delta and room for the whole event. The bytes go through a
      // local pointer: stores of bytes may alias every member.
      const uint8_t d0 = uint8_t(data[0] & 0x7F), d1 = uint8_t(data[n > 1 ? 1 : 0] & 0x7F);
      const bool with_status = status != last_status;
      last_time = now;
      last_status = status;
      *o++ = uint8_t(dt);
      if (with_status) *o++ = status;
      *o++ = d0;
      if (n > 1) *o++ = d1;
      out = o;
      return;
    }
    delta();
    if (status != last_status) {
      byte(status);
      last_status = status;
    }
    for (int i = 0; i < n; ++i) byte(data[i] & 0x7F);
  }
};

// Note-ons held back until every track's other events of the tick are written; the buffer grows
// when a tick holds many.
struct NoteOn {
  uint8_t channel, key, velocity;
};
struct NoteOns {
  std::vector<NoteOn> items = std::vector<NoteOn>(256);
  size_t count = 0;
  void push(const NoteOn& e) {
    if (count == items.size()) items.resize(2 * count);
    items[count++] = e;
  }
};

// Walks the track's events at the merge's current time: tempo, system-exclusive and the channel
// events other than note-ons are written at once, the note-ons go to the melodic and drum lists.
// Reads stay inside the track: an event or a length that runs past its end ends the track.
void walk(Track& t, Merge& m, NoteOns& melodic, NoteOns& drums) {
  uint32_t pos = t.offset, time = t.next_time;
  uint8_t type = t.type, channel = t.channel;
  const uint8_t* d = t.data;
  const uint32_t length = t.length, now = m.now;
  const uint8_t* end = d + length;
  bool ended = false;
  while (pos < length && time <= now) {
    const uint8_t b = d[pos];
    if (b == 0xFF) {
      if (pos + 2 > length) { ended = true; break; }
      const uint8_t meta = d[pos + 1];
      int32_t n = 0;
      const uint32_t len = SmfReadVarLen(d + pos + 2, end, n);
      if (n == 0 || uint64_t(pos) + 2 + uint32_t(n) + len > length) { ended = true; break; }
      if (meta == 0x51) {
        m.delta();
        m.bytes(d + pos, 2 + uint32_t(n) + len);
        m.last_status = 0xFF;
      }
      pos += 2 + uint32_t(n) + len;
      if (meta == 0x2F) { ended = true; break; }
    } else if (b == 0xF0 || b == 0xF7) {
      int32_t n = 0;
      const uint32_t len = SmfReadVarLen(d + pos + 1, end, n);
      if (n == 0 || uint64_t(pos) + 1 + uint32_t(n) + len > length) { ended = true; break; }
      m.delta();
      m.bytes(d + pos, 1 + uint32_t(n) + len);
      m.last_status = 0xFF;
      pos += 1 + uint32_t(n) + len;
    } else if (b > 0xF0) {
      // System common and real-time messages are stepped over with their data.
      pos += 1 + (b == 0xF2 ? 2 : b == 0xF3 ? 1 : 0);
      if (pos > length) { ended = true; break; }
    } else {
      if (b & 0x80) {
        type = b & 0xF0;
        channel = b & 0x0F;
        ++pos;
      }
      const int n = data_bytes(type);
      if (pos + uint32_t(n) > length) { ended = true; break; }
      const uint8_t* data = d + pos;
      if (type == 0x90 && (data[1] & 0x7F) != 0) {
        (channel == 9 ? drums : melodic).push(NoteOn{channel, data[0], data[1]});
      } else {
        m.channel_event(type, channel, data, n);
        if (type == 0xC0 && smf_used_instruments) smf_used_instruments[data[0] & 0x7F] = 1;
      }
      pos += uint32_t(n);
    }
    if (pos < length && d[pos] < 0x80) {
      time += d[pos++];
      continue;
    }
    int32_t n = 0;
    const uint32_t delta = pos < length ? SmfReadVarLen(d + pos, end, n) : 0;
    if (n == 0) { ended = true; break; }
    pos += uint32_t(n);
    time += delta;
  }
  t.offset = ended ? length : pos;
  t.next_time = time;
  t.type = type;
  t.channel = channel;
}

// The held-back note-ons of the tick: the melodic ones, then the drums.
inline void finish_tick(Merge& m, NoteOns& melodic, NoteOns& drums) {
  if (!melodic.count && !drums.count) return;
  for (size_t k = 0; k < melodic.count; ++k) {
    const NoteOn& e = melodic.items[k];
    const uint8_t data[2] = {e.key, e.velocity};
    m.channel_event(0x90, e.channel, data, 2);
  }
  for (size_t k = 0; k < drums.count; ++k) {
    const NoteOn& e = drums.items[k];
    const uint8_t data[2] = {e.key, e.velocity};
    m.channel_event(0x90, e.channel, data, 2);
    const uint8_t key = e.key & 0x7F;
    if (smf_used_drums) smf_used_drums[key] = 1;
    if (smf_used_instruments) smf_used_instruments[128 + key] = 1;
  }
  melodic.count = drums.count = 0;
}

// Up to 64 tracks: the due tracks of the next 256 ticks as bit masks by tick, the later ones aside.
void merge_calendar(std::vector<Track>& list, Merge& m, NoteOns& melodic, NoteOns& drums) {
  constexpr uint32_t kSlots = 256;
  uint64_t slots[kSlots] = {};
  std::vector<size_t> far, keep;
  uint32_t far_min = UINT32_MAX;
  size_t near = 0;
  auto place = [&](size_t i) __attribute__((always_inline)) {
    const Track& t = list[i];
    if (t.next_time - m.now < kSlots) {
      slots[t.next_time % kSlots] |= uint64_t(1) << i;
      ++near;
    } else {
      keep.push_back(i);
      far_min = std::min(far_min, t.next_time);
    }
  };
  m.now = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].offset < list[i].length) place(i);
  far.swap(keep);
  while (!m.overflow) {
    if (!near) {
      if (far.empty()) return;
      m.now = far_min;
    } else {
      // The next tick with a due track, but not past a track set aside.
      uint32_t now = m.now;
      while (!slots[now % kSlots] && now != far_min) ++now;
      m.now = now;
    }
    if (m.now == far_min) {
      far_min = UINT32_MAX;
      keep.clear();
      for (size_t i : far) place(i);
      far.swap(keep);
    }
    uint64_t due = slots[m.now % kSlots];
    slots[m.now % kSlots] = 0;
    keep.clear();
    while (due) {
      const size_t i = size_t(__builtin_ctzll(due));
      due &= due - 1;
      --near;
      walk(list[i], m, melodic, drums);
      if (list[i].offset < list[i].length) place(i);
    }
    if (!keep.empty()) far.insert(far.end(), keep.begin(), keep.end());
    finish_tick(m, melodic, drums);
    if (near || !far.empty()) ++m.now;
  }
}

// Any number of tracks: a min-heap of time << 16 | track, ties in file order.
void merge_heap(std::vector<Track>& list, Merge& m, NoteOns& melodic, NoteOns& drums) {
  std::vector<uint64_t> heap;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].offset < list[i].length) heap.push_back(uint64_t(list[i].next_time) << 16 | i);
  std::make_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
  // The top replaced by key, or removed, and sifted down into place.
  auto replace_top = [&heap](uint64_t key, bool remove) {
    if (remove) {
      key = heap.back();
      heap.pop_back();
      if (heap.empty()) return;
    }
    const size_t n = heap.size();
    size_t i = 0;
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && heap[c + 1] < heap[c]) ++c;
      if (heap[c] >= key) break;
      heap[i] = heap[c];
      i = c;
    }
    heap[i] = key;
  };
  while (!heap.empty() && !m.overflow) {
    m.now = uint32_t(heap.front() >> 16);
    while (!heap.empty() && uint32_t(heap.front() >> 16) == m.now) {
      const size_t i = size_t(heap.front() & 0xFFFF);
      Track& t = list[i];
      walk(t, m, melodic, drums);
      replace_top(uint64_t(t.next_time) << 16 | i, t.offset >= t.length);
    }
    finish_tick(m, melodic, drums);
  }
}

}  // namespace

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
  value &= 0x0FFFFFFF;
  uint8_t groups[4];
  int n = 0;
  do {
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
    t.offset = n ? uint32_t(n) : len;
    list.push_back(t);
    at += 8 + len;
  }
  if (size > 0x40000000) return nullptr;
  const uint32_t capacity = uint32_t(2 * size);
  uint8_t* buffer = static_cast<uint8_t*>(SoundAlloc(capacity));
  if (!buffer) return nullptr;
  Merge m{buffer, buffer + capacity};
  NoteOns melodic, drums;
  if (list.size() <= 64) merge_calendar(list, m, melodic, drums);
  else merge_heap(list, m, melodic, drums);
  static const uint8_t kEnd[4] = {0x00, 0xFF, 0x2F, 0x00};
  m.bytes(kEnd, 4);
  if (m.overflow) {
    SoundFree(buffer);
    return nullptr;
  }
  const uint32_t used = uint32_t(m.out - buffer);
  uint8_t* shrunk = static_cast<uint8_t*>(SoundRealloc(buffer, used));
  if (!shrunk) {
    SoundFree(buffer);
    return nullptr;
  }
  division = div;
  length = int32_t(used);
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
  if (bytes.size() > 0x4000000) return nullptr;
  return SmfConvertBytes(bytes.data(), bytes.size(), division, length, length_ticks);
}
