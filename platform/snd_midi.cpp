// The MIDI bytes the cards send out: gathered into whole messages for the MIDI tap and for the
// standard MIDI file of ZEMO_MIDI (format 0, 500 ticks a quarter at 120 beats a minute: a tick is a
// millisecond of virtual time).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

// The data bytes that follow a channel status byte.
int data_bytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0: case 0xD0: return 1;
    default: return 2;
  }
}

struct Parser {
  uint8_t running = 0;        // channel status in force (0: none)
  std::vector<uint8_t> msg;   // the message being gathered
  bool in_sysex = false;
  bool skipping = false;      // system common data bytes: not recorded
};
Parser g_parser;

bool g_tap_on = false;
std::vector<MidiEvent> g_tap;

struct Smf {
  std::FILE* f = nullptr;
  uint64_t start = 0;         // virtual time of tick 0
  uint64_t last_tick = 0;
  uint32_t track_bytes = 0;
};
Smf g_smf;

void put_be(std::FILE* f, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

void track_bytes(const uint8_t* p, size_t n) {
  std::fwrite(p, 1, n, g_smf.f);
  g_smf.track_bytes += uint32_t(n);
}

void track_vlq(uint64_t v) {
  if (v > 0x0FFFFFFF) v = 0x0FFFFFFF;
  uint8_t b[4];
  int n = 0;
  b[n++] = uint8_t(v & 0x7F);
  while (v >>= 7) b[n++] = uint8_t(0x80 | (v & 0x7F));
  for (int i = n - 1; i >= 0; --i) track_bytes(&b[i], 1);
}

void smf_event(const MidiEvent& e) {
  if (!g_smf.f) return;
  const uint64_t tick = (e.time - g_smf.start) * 1000 / kPitHz;
  track_vlq(tick - g_smf.last_tick);
  g_smf.last_tick = tick;
  if (e.bytes[0] == 0xF0) {   // F0, the length, the rest with its F7
    track_bytes(e.bytes.data(), 1);
    track_vlq(e.bytes.size() - 1);
    track_bytes(e.bytes.data() + 1, e.bytes.size() - 1);
  } else {
    track_bytes(e.bytes.data(), e.bytes.size());
  }
}

void emit(uint64_t t) {
  MidiEvent e{t, g_parser.msg};
  if (g_tap_on) g_tap.push_back(e);
  smf_event(e);
}

void close_at_exit() { close_midi(); }

void midi_init() {
  if (const char* f = std::getenv("ZEMO_MIDI"); f && *f) open_midi(f);
  pc::atexit(close_at_exit);
  std::atexit(close_at_exit);
}
const bus::BootStep g_midi_step{"midi", 16, &midi_init};

}  // namespace

void midi_out(uint8_t b, uint64_t t) {
  HwLock lk(hw_mutex());
  Parser& p = g_parser;
  if (b >= 0xF8) return;   // real-time bytes go between the others
  if (b & 0x80) {
    if (p.in_sysex) {
      p.in_sysex = false;
      p.msg.push_back(0xF7);
      emit(t);   // an F7 ends it; any other status byte ends it too
      if (b == 0xF7) {
        p.msg.clear();
        return;
      }
    }
    p.msg.clear();
    p.skipping = false;
    if (b == 0xF0) {
      p.in_sysex = true;
      p.running = 0;
      p.msg.push_back(b);
    } else if (b >= 0xF1) {   // system common: not part of the file, and ends running status
      p.running = 0;
      p.skipping = true;
    } else {
      p.running = b;
      p.msg.push_back(b);
    }
    return;
  }
  if (p.in_sysex) {
    p.msg.push_back(b);
    return;
  }
  if (p.skipping || !p.running) return;
  if (p.msg.empty()) p.msg.push_back(p.running);
  p.msg.push_back(b);
  if (int(p.msg.size()) == 1 + data_bytes(p.running)) {
    emit(t);
    p.msg.clear();
  }
}

void set_midi_tap(bool on) {
  HwLock lk(hw_mutex());
  g_tap_on = on;
  g_tap.clear();
}

std::vector<MidiEvent> midi_tap() {
  HwLock lk(hw_mutex());
  return g_tap;
}

void open_midi(const std::string& host_path) {
  close_midi();
  if (host_path.empty()) return;
  HwLock lk(hw_mutex());
  g_smf.f = std::fopen(host_path.c_str(), "wb");
  if (!g_smf.f) bus::fatal("cannot write the MIDI file %s", host_path.c_str());
  g_smf.start = pc::now();
  g_smf.last_tick = 0;
  g_smf.track_bytes = 0;
  std::fwrite("MThd", 1, 4, g_smf.f);
  put_be(g_smf.f, 6, 4);
  put_be(g_smf.f, 0, 2);     // format 0
  put_be(g_smf.f, 1, 2);     // one track
  put_be(g_smf.f, 500, 2);   // ticks a quarter
  std::fwrite("MTrk", 1, 4, g_smf.f);
  put_be(g_smf.f, 0, 4);     // the length, written at the end
  static const uint8_t kTempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};   // 500,000 us a quarter
  track_bytes(kTempo, sizeof kTempo);
}

void close_midi() {
  HwLock lk(hw_mutex());
  if (!g_smf.f) return;
  static const uint8_t kEnd[] = {0xFF, 0x2F, 0x00};
  track_vlq(0);
  track_bytes(kEnd, sizeof kEnd);
  std::fseek(g_smf.f, 18, SEEK_SET);
  put_be(g_smf.f, g_smf.track_bytes, 4);
  std::fclose(g_smf.f);
  g_smf.f = nullptr;
}

}  // namespace pc::sound
