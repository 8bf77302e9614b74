// The keyboard BIOS: the type-ahead queue in the BIOS data area (head 0040:001A, tail 0040:001C,
// the buffer from 0040:0080's start to its end), the shift flags at 0040:0017 and interrupt 16h.
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/bus.h"
#include "platform/input_script.h"
#include "platform/pc.h"

namespace pc::keyboard {
namespace {

constexpr uint32_t kBda = 0x400;
constexpr uint32_t kHead = 0x41A, kTail = 0x41C, kStart = 0x480, kEnd = 0x482, kShift = 0x417, kShift2 = 0x418;
constexpr uint64_t kWaitStepMs = 1;

std::recursive_mutex g_mu;
// Keys beyond the BIOS buffer's 15: they move in as the program takes keys out, so fast scripted
// typing loses nothing.
std::deque<uint16_t> g_overflow;

// The buffer bounds as the BIOS data area gives them, sane even if a program wrote nonsense there.
void bounds(uint16_t& start, uint16_t& end) {
  start = peek16(kStart);
  end = peek16(kEnd);
  if (start < 0x1E || end > 0xFE || end < start + 4 || (end - start) % 2) start = 0x1E, end = 0x3E;
}

bool buffer_push(uint16_t key) {
  uint16_t start, end;
  bounds(start, end);
  uint16_t tail = peek16(kTail);
  if (tail < start || tail >= end) tail = start;
  uint16_t next = uint16_t(tail + 2 >= end ? start : tail + 2);
  if (next == peek16(kHead)) return false;
  poke16(kBda + tail, key);
  poke16(kTail, next);
  return true;
}

bool buffer_peek(uint16_t& key) {
  uint16_t head = peek16(kHead);
  if (head == peek16(kTail)) return false;
  uint16_t start, end;
  bounds(start, end);
  if (head < start || head >= end) {   // a broken head: empty the buffer
    poke16(kHead, start);
    poke16(kTail, start);
    return false;
  }
  key = peek16(kBda + head);
  return true;
}

bool buffer_pop(uint16_t& key) {
  if (!buffer_peek(key)) return false;
  uint16_t start, end;
  bounds(start, end);
  uint16_t head = uint16_t(peek16(kHead) + 2);
  poke16(kHead, head >= end ? start : head);
  while (!g_overflow.empty() && buffer_push(g_overflow.front())) g_overflow.pop_front();
  return true;
}

void set_ax(Regs& r, uint16_t v) { r.eax = (r.eax & ~0xFFFFu) | v; }

// Functions 00h and 10h: wait for a key and take it. The wait is a poll point: the clock runs on so
// scripted keys arrive; the idle check ends a run that can get no more input.
void wait_key(Regs& r) {
  for (;;) {
    bus::pump_input();
    input::idle_check();
    {
      std::lock_guard lk(g_mu);
      uint16_t key;
      if (buffer_pop(key)) {
        set_ax(r, key);
        return;
      }
    }
    if (deterministic())
      advance(ms_to_clocks(kWaitStepMs));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
  }
}

void peek_key(Regs& r) {
  bus::pump_input();
  input::idle_check();
  std::lock_guard lk(g_mu);
  uint16_t key;
  if (buffer_peek(key)) {
    set_ax(r, key);
    r.zflag = false;
  } else {
    set_ax(r, 0);
    r.zflag = true;
  }
}

void service(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      wait_key(r);
      return;
    case 0x01:
    case 0x11:
      peek_key(r);
      return;
    case 0x02:
      bus::pump_input();
      input::idle_check();
      r.set_al(peek8(kShift));
      return;
    case 0x12:
      bus::pump_input();
      input::idle_check();
      set_ax(r, uint16_t(peek8(kShift2) << 8 | peek8(kShift)));
      return;
    default:
      r.cflag = true;
  }
}

}  // namespace

void push(uint8_t scan, uint8_t ascii) {
  input::note_activity();
  std::lock_guard lk(g_mu);
  uint16_t key = uint16_t(scan << 8 | ascii);
  if (!g_overflow.empty() || !buffer_push(key)) g_overflow.push_back(key);
}

void set_shift_flags(uint8_t flags) {
  std::lock_guard lk(g_mu);
  poke8(kShift, flags);
}

void clear() {
  std::lock_guard lk(g_mu);
  g_overflow.clear();
  uint16_t start, end;
  bounds(start, end);
  poke16(kHead, start);
  poke16(kTail, start);
}

}  // namespace pc::keyboard

namespace pc::bus::core {
void keyboard_init() {
  keyboard::clear();
  bus::set_service(0x16, keyboard::service);
}
}  // namespace pc::bus::core
