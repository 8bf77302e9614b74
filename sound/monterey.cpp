/*
 * Drives a DSP sound card through a few host ports and a 32 KB window of shared memory, for MIDI,
 * digital sound and volumes. MontereyInit has to succeed first: it resets the card, lays out the
 * window, loads the DSP and hooks the interrupt. MIDI words then pass through a queue in the
 * window, and a port command tells the DSP when an empty queue gets data. Digital sound loops over
 * three buffers in the same window; card messages, handled at interrupt time, queue the next
 * buffer and move the offset that the play position is worked out from. The parts share
 * monterey_state, which is locked in memory for the interrupt.
 */
#include "sound/monterey.h"

#include <cstring>

#include "engine/core/qzdpmi.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/sbdsp.h"
#include "sound/sndcfg.h"

monterey_state_t monterey_state;

namespace {

// The card is told the position in these tables plus one, so their order matters. A segment or IRQ
// that is not listed makes MontereyInit fail.
constexpr uint16_t kSegments[7] = {0xB000, 0xC800, 0xD000, 0xD400, 0xD800, 0xE000, 0xE800};
constexpr uint8_t kIrqs[7] = {5, 7, 9, 10, 11, 12, 15};
// Port waits are limited by the number of reads, not by time, so a dead card can't hang the
// caller.
constexpr int kPortWait = 20001;
constexpr uint32_t kWindowBytes = 0x8000;

// Host ports, from the base.
constexpr uint16_t kControl = 0, kDspPort = 1, kHostStatus = 2, kDataHigh = 5, kDataMid = 6, kDataLow = 7;
constexpr uint16_t kSegmentPort = 8, kVectorPort = 9, kBootReset = 10, kCardReset = 11, kBankPort = 12;
constexpr uint16_t kWaitStates = 13, kBitModePort = 14;

// Bank 0: queue headers (data start as a DSP address, last index, head, tail) and the control block.
struct QueueHeader {
  // at is the header's byte offset in the window, while start is a DSP word address. The header's
  // four words are start, last index, head at +4 and tail at +6.
  uint32_t at;
  uint16_t start, last;
};
// The queues lie end to end: 0x7600 plus 24 words is 0x7618, 24 more is 0x7630, and 512 more is
// 0x7830. Changing one length moves the ones after it.
constexpr QueueHeader kPlay{0x7F00, 0x7600, 23}, kRecord{0x7F08, 0x7618, 23}, kMidiOut{0x7F10, 0x7630, 511},
    kMidiIn{0x7F18, 0x7830, 255}, kMessages{0x7F20, 0x7930, 31};
constexpr uint32_t kControlBlock = 0x7F40;
// This is the play queue's own data: DSP address 0x7600 is window offset 0x6C00. Its 24 words hold
// three descriptors of eight words each, which is why the play tail moves in steps of 8.
constexpr uint32_t kFirstDescriptor = 0x6C00;

// The DSP's two program images are the card maker's firmware; these are placeholders of our own of
// the sizes the card takes: 512 boot words (three bytes each, after their count) and a 7184-byte
// image (followed by its length).
constexpr uint16_t kBootWords = 512;
constexpr uint16_t kImageBytes = 7184;
uint8_t boot_byte(uint32_t i) { return uint8_t((i * 151u + 7u) >> 1); }
uint8_t image_byte(uint32_t i) { return uint8_t(i * 29u + 3u); }

// The warm-up message (an 0xFF ends it in its table).
constexpr uint8_t kWarmUp[] = {0xC1, 0x01, 0xB1, 0x07, 0x7F, 0xB1, 0x0B, 0x7F, 0x91, 0x40, 0x00, 0x81, 0x40, 0x00, 0xFF};

// The interrupt entry's private stack.
alignas(16) uint8_t g_stack[1024];

uint16_t port(uint16_t off) { return uint16_t(monterey_state.base + off); }
uint8_t* window(uint32_t off, uint32_t n = 2) { return pc::low(monterey_state.window + off, n); }
uint16_t word(uint32_t off) {
  uint16_t v;
  std::memcpy(&v, window(off), 2);
  return v;
}
void set_word(uint32_t off, uint16_t v) { std::memcpy(window(off), &v, 2); }
// The DSP sees the window from 0x4000 in 16-bit words, the PC in bytes from 0: 0x7630 becomes
// 0x6C60.
uint32_t window_of(uint16_t dsp_address) { return uint32_t(dsp_address - 0x4000) * 2; }

// A wait of m milliseconds in BIOS ticks, as the driver counts it.
void wait_ms(int32_t m) {
  // Integer steps make this coarse: 10 ms comes to 0 * 4 + 5 = 5 ticks, and 610 ms to 11 * 4 + 5 =
  // 49.
  const int32_t ticks = (m * 182 / 10000) * 4 + 5;
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  while (ticks_elapsed(start) < ticks) pc::poll();
}

// Bit 7 of the port has to clear before the DSP can take a command. False means that it never did
// and nothing was sent.
bool dsp_command(uint8_t v) {
  for (int i = 0; i < kPortWait; ++i)
    if (!(pc::inp(port(kDspPort)) & 0x80)) {
      pc::outp(port(kDspPort), v);
      return true;
    }
  return false;
}

bool host_ready() {
  for (int i = 0; i < kPortWait; ++i)
    if (pc::inp(port(kHostStatus)) & 0x02) return true;
  return false;
}

bool data_word(uint8_t high, uint8_t mid, uint8_t low) {
  if (!host_ready()) return false;
  pc::outp(port(kDataHigh), high);
  pc::outp(port(kDataMid), mid);
  pc::outp(port(kDataLow), low);
  return true;
}

// The last value written is kept in the state, so callers can change single bits without reading
// the port.
void control(uint8_t v) {
  monterey_state.control = v;
  pc::outp(port(kControl), v);
}

// Bit 0x02 of the control port is raised only around the write of the code, and the other bits are
// kept.
bool vector_byte(uint8_t code) {
  if (!host_ready()) return false;
  control(uint8_t(monterey_state.control | 0x02));
  pc::outp(port(kVectorPort), code);
  control(uint8_t(monterey_state.control & ~0x02));
  return true;
}

uint16_t next_index(const QueueHeader& q, uint16_t i, uint16_t step) {
  const uint16_t n = uint16_t(i + step);
  // Past the last index the queue starts again at 0: the play queue, with last 23 and step 8, goes
  // 0, 8, 16, 0.
  return n > word(q.at + 2) ? 0 : n;
}

// One word into the MIDI-out queue; the DSP is told when the queue was empty. A queue that stays
// full for a second drops the word rather than hang the sender.
void midi_put(uint16_t w) {
  const uint16_t tail = word(kMidiOut.at + 6);
  const uint16_t next = next_index(kMidiOut, tail, 1);
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  // The queue is full when the next tail would meet the head. One entry therefore stays unused, so
  // 512 entries hold 511 words and equal indices always mean empty.
  while (next == word(kMidiOut.at + 4)) {
    if (ticks_elapsed(start) > 18) return;
    pc::poll();
  }
  const bool was_empty = tail == word(kMidiOut.at + 4);
  // The word has to be in place before the tail moves, since the new tail is what shows it to the
  // DSP.
  set_word(window_of(kMidiOut.start) + tail * 2u, w);
  set_word(kMidiOut.at + 6, next);
  if (was_empty) dsp_command(0x9A);
}

void shared_memory_setup() {
  const monterey_state_t& s = monterey_state;
  pc::outp(port(kSegmentPort), s.segment_code);
  for (uint8_t bank : {uint8_t(0), uint8_t(1)}) {
    pc::outp(port(kBankPort), bank);
    std::memset(window(0, kWindowBytes), 0, kWindowBytes);
  }
  // Back to bank 0 after both are cleared, because the queue headers and the control block are
  // there.
  pc::outp(port(kBankPort), 0);
  for (const QueueHeader& q : {kPlay, kRecord, kMidiOut, kMidiIn, kMessages}) {
    set_word(q.at, q.start);
    set_word(q.at + 2, q.last);
    // Head and tail both 0 make each queue start empty.
    set_word(q.at + 4, 0);
    set_word(q.at + 6, 0);
  }
  set_word(kControlBlock + 0, 0);
  set_word(kControlBlock + 2, 0);
  set_word(kControlBlock + 4, 0x7FFF);
  set_word(kControlBlock + 6, 0x7FFF);
  std::memset(window(kControlBlock + 42, 12), 0, 12);
  std::memset(window(kControlBlock + 54, 6), 0, 6);
  set_word(kControlBlock + 70, 44100);
}

void descriptor_setup(uint16_t i) {
  // Buffer i starts at byte i * kMontereyBuffer of the window, halved here because the DSP counts
  // words. The second word is the buffer's length in bytes, which message() sets again for each
  // reuse.
  const uint16_t d[8] = {uint16_t(0x4000 + i * (kMontereyBuffer / 2)), uint16_t(kMontereyBuffer), 1,
                         uint16_t(sound_config.out_16bit ? 16 : 8), 2, 22050, i, uint16_t(i + 1)};
  for (int k = 0; k < 8; ++k) set_word(kFirstDescriptor + i * 16u + k * 2u, d[k]);
}

// The interrupt-time regions, in the order they are locked.
struct Region {
  uintptr_t address;
  uint32_t size;
};
int regions(Region* out) {
  out[0] = {reinterpret_cast<uintptr_t>(&monterey_state), uint32_t(sizeof monterey_state)};
  out[1] = {reinterpret_cast<uintptr_t>(g_stack), uint32_t(sizeof g_stack)};
  out[2] = {reinterpret_cast<uintptr_t>(&sound_hw_state), uint32_t(sizeof sound_hw_state)};
  return 3;
}

void unlock_all() {
  Region r[3];
  const int n = regions(r);
  // Only the first locks regions are released, so this also undoes a lock_all that stopped
  // halfway. It relies on regions() giving the same order each time.
  for (int i = 0; i < n && i < monterey_state.locks; ++i) dpmi_unlock_region(r[i].address, r[i].size);
  monterey_state.locks = 0;
}

bool lock_all() {
  Region r[3];
  const int n = regions(r);
  monterey_state.locks = 0;
  for (int i = 0; i < n; ++i) {
    if (!dpmi_lock_region(r[i].address, r[i].size)) {
      unlock_all();
      return false;
    }
    ++monterey_state.locks;
  }
  return true;
}

void vector_install() {
  monterey_state_t& s = monterey_state;
  // On AT machines the IRQ 2 line arrives as IRQ 9, on the second controller.
  const uint8_t irq = s.irq == 2 ? 9 : s.irq;
  // IRQs 0 to 7 use vectors from 8 and IRQs 8 to 15 from 0x70: IRQ 5 gives 0x0D and IRQ 10 gives
  // 0x72.
  s.vector = irq < 8 ? uint8_t(irq + 8) : uint8_t(irq + 0x68);
  s.saved_vector = pc::irq::get_vector(s.vector);
  pc::irq::set_vector(s.vector, monterey_irq_isr);
  if (s.vector > 0x2E) {
    // The real-mode stub (int 1Fh; iret) in conventional memory, made once.
    if (!s.stub_selector) {
      uint16_t segment = 0, selector = 0;
      if (pc::dpmi::alloc_dos(1, segment, selector)) {
        static constexpr uint8_t kStub[3] = {0xCD, 0x1F, 0xCF};
        std::memcpy(pc::low(uint32_t(segment) * 16, 3), kStub, 3);
        s.stub_segment = segment;
        s.stub_selector = selector;
      }
    }
    s.saved_1f = pc::irq::get_vector(0x1F);
    pc::irq::set_vector(0x1F, monterey_irq_isr);
  }
  pc::InterruptsOff off;
  const uint16_t mask_port = irq > 7 ? 0xA1 : 0x21;
  s.saved_mask = pc::inp(mask_port);
  pc::outp(mask_port, uint8_t(s.saved_mask & ~(1u << (irq & 7))));
}

void vector_remove() {
  monterey_state_t& s = monterey_state;
  if (!s.vector) return;
  const uint8_t irq = s.irq == 2 ? 9 : s.irq;
  {
    pc::InterruptsOff off;
    const uint16_t mask_port = irq > 7 ? 0xA1 : 0x21;
    const uint8_t bit = uint8_t(1u << (irq & 7));
    // Puts back only this IRQ's bit of the saved mask, since other bits may have been changed by
    // others in the meantime.
    pc::outp(mask_port, uint8_t((pc::inp(mask_port) & ~bit) | (s.saved_mask & bit)));
  }
  pc::irq::set_vector(s.vector, s.saved_vector);
  if (s.vector > 0x2E) pc::irq::set_vector(0x1F, s.saved_1f);
  s.vector = 0;
  s.saved_vector = s.saved_1f = nullptr;
}

void message(uint16_t w) {
  // Only words with a zero high byte report a buffer; others are ignored.
  if (w & 0xFF00) return;
  monterey_state_t& s = monterey_state;
  // Refills the length of the current descriptor and queues it by moving the play tail, then steps
  // to the next: 0x6C00, 0x6C10, 0x6C20 and round again. descriptor and buffer have to move
  // together.
  set_word(s.descriptor + 2, uint16_t(kMontereyBuffer));
  set_word(kPlay.at + 6, next_index(kPlay, word(kPlay.at + 6), 8));
  s.descriptor = s.descriptor >= kFirstDescriptor + 32 ? kFirstDescriptor : s.descriptor + 16;
  s.buffer = s.buffer >= 2 * kMontereyBuffer ? 0 : s.buffer + kMontereyBuffer;
  switch (w & 0xFF) {
    // The number names a buffer and the offset becomes the start of the one after it, so message 2
    // goes back to 0.
    case 0: s.ring_offset = kMontereyBuffer; break;
    case 1: s.ring_offset = 2 * kMontereyBuffer; break;
    case 2: s.ring_offset = 0; break;
    default: break;
  }
}

void service() {
  const monterey_state_t& s = monterey_state;
  pc::inp(port(kDataLow));
  // An IRQ of the second controller needs an end-of-interrupt there as well as on the first.
  if (s.irq > 7 || s.irq == 2) pc::outp(0xA0, 0x20);
  pc::outp(0x20, 0x20);
  uint16_t head = word(kMessages.at + 4);
  // The tail is read again on each turn, so messages that arrive meanwhile are handled too. The
  // head is stored after each one, which gives its entry back to the card.
  while (head != word(kMessages.at + 6)) {
    message(word(window_of(word(kMessages.at)) + head * 2u));
    head = next_index(kMessages, head, 1);
    set_word(kMessages.at + 4, head);
  }
}

}  // namespace

void monterey_irq_isr() {
  monterey_state_t& s = monterey_state;
  if (++s.nesting == 1) service();   // the outermost entry, on the private stack
  --s.nesting;
}

// Returns 1 at once when already running. The settings are checked and memory locked before a port
// is touched; later failures go through fail, which releases the locks.
int32_t MontereyInit() {
  monterey_state_t& s = monterey_state;
  if (s.initialised) return 1;
  const sound_config_t& c = sound_config;
  s.segment_code = s.irq_code = 0;
  for (int i = 0; i < 7; ++i) {
    if (kSegments[i] == c.ram_segment) s.segment_code = uint8_t(i + 1);
    if (kIrqs[i] == c.sb_irq) s.irq_code = uint8_t(i + 1);
  }
  if (!s.segment_code || !s.irq_code) return 0;
  if (!lock_all()) return 0;
  s.base = c.wss_port;
  s.irq = c.sb_irq;
  s.window = uint32_t(c.ram_segment) * 16;
  const auto fail = [] {
    unlock_all();
    return 0;
  };
  pc::outp(port(kWaitStates), c.extra_wait_states >= 1 ? 1 : 0);
  pc::outp(port(kBitModePort), c.bit_mode <= 8 ? 1 : 0);
  pc::outp(port(kCardReset), 1);
  wait_ms(10);
  pc::outp(port(kCardReset), 0);
  wait_ms(610);
  shared_memory_setup();

  pc::outp(port(kBootReset), 1);
  pc::outp(port(kBootReset), 0);
  bool booting = false;
  // The DSP shows 0x12 on its port once it is ready for the boot words, which are then sent three
  // bytes at a time.
  for (int i = 0; i < kPortWait && !booting; ++i) booting = pc::inp(port(kDspPort)) == 0x12;
  if (!booting) return fail();
  for (uint32_t w = 0; w < kBootWords; ++w)
    if (!data_word(boot_byte(3 * w), boot_byte(3 * w + 1), boot_byte(3 * w + 2))) return fail();
  pc::outp(port(kBankPort), 0);
  pc::outp(port(kSegmentPort), s.segment_code);
  uint8_t* image = window(0, kImageBytes);
  // The first byte written is 3, not 0, so the wait below can't end before that byte has been
  // changed.
  for (uint32_t i = 0; i < kImageBytes; ++i) image[i] = image_byte(i);
  // The DSP's ready sign; a DSP that does not start within a second fails the start.
  const int32_t start = int32_t(pc::peek32(pc::kBiosTickCount));
  while (*window(0, 1) != 0) {
    if (ticks_elapsed(start) > 18) return fail();
    pc::poll();
  }

  if (!vector_byte(s.irq_code)) return fail();
  vector_install();
  control(uint8_t(s.control | 0x01));
  s.midi_mode = uint16_t(0xF4 | (s.midi_mode & 1));
  // Command words carry 0xFE or 0xFF in the high byte. Plain MIDI bytes go out with a zero high
  // byte, so the two can share the queue.
  midi_put(0xFE00);
  midi_put(uint16_t(0xFF00 | s.midi_mode));
  // 1800 rounds of 14 bytes are 25200 words, far more than the queue holds, so midi_put has to
  // wait for the DSP to take them. The notes in the message have velocity 0.
  for (int n = 0; n < 1800; ++n) {
    size_t len = 0;
    while (kWarmUp[len] != 0xFF) ++len;
    MontereyMidiOut(kWarmUp, int32_t(len));
  }
  s.initialised = 1;
  return 1;
}

void MontereyShutdown() {
  monterey_state_t& s = monterey_state;
  if (!s.base) return;
  control(uint8_t(s.control & ~0x01));
  if (vector_byte(0)) vector_remove();
  unlock_all();
  if (s.stub_selector) pc::dpmi::free_dos(s.stub_selector);
  s.stub_selector = s.stub_segment = 0;
  s.initialised = 0;
}

void MontereyMidiOut(const uint8_t* message, int32_t length) {
  if (!monterey_state.window) return;
  for (int32_t i = 0; i < length; ++i) midi_put(message[i]);   // an F7's end-of-exclusive hook does nothing
}

int32_t MontereyDigitalStart() {
  monterey_state_t& s = monterey_state;
  if (!s.initialised && !MontereyInit()) return 0;
  for (uint16_t i = 0; i < 3; ++i) {
    descriptor_setup(i);
    std::memset(window(i * kMontereyBuffer, kMontereyBuffer), 0x80, kMontereyBuffer);
  }
  s.descriptor = kFirstDescriptor;
  s.buffer = 0;
  s.ring_offset = 0;
  // Two of the three descriptors are queued at the start. Queuing the third would bring the tail
  // round to the head, which means empty.
  set_word(kPlay.at + 6, 16);
  // The ring is the card's window itself, so what is mixed into it needs no further copy.
  sound_ring.linear = s.window;
  sound_ring.size = kMontereyRing;
  sound_hw_state_t& hw = sound_hw_state;
  hw.ring_length = kMontereyRing;
  hw.ring_transfer_linear = s.window;
  hw.ring_stereo = 1;
  hw.refill_pos = 0;
  // Silence is 0 for signed 16-bit samples and 0x80 in each byte for unsigned 8-bit ones.
  hw.silence_pattern = sound_config.out_16bit ? 0 : 0x80808080u;
  hw.refill_enabled = 1;
  hw.digital_active = 1;
  // The start command comes after the descriptors, the tail and the ring state are set, since the
  // DSP reads the queue from then on.
  dsp_command(0x92);
  sound_int1c_install();
  return 1;
}

void MontereyDigitalStop() {
  sound_hw_state.digital_active = 0;
  dsp_command(0x93);
  sound_int1c_remove();
}

int32_t MontereyPlayPosition() {
  if (!monterey_state.window) return 0;
  // The control block's first word counts down what is left of the current buffer. A full count at
  // offset 0 gives position 0, and a position that reaches the ring's end wraps to its start.
  int32_t p = int32_t(kMontereyBuffer) - int32_t(word(kControlBlock)) + int32_t(monterey_state.ring_offset);
  if (p >= int32_t(kMontereyRing)) p -= int32_t(kMontereyRing);
  return p;
}

void MontereyMixerSet(int32_t source, int32_t level) {
  if (!monterey_state.window) return;
  const uint8_t v = uint8_t(level);
  switch (source) {
    case 1:
      // The wave level goes in the high byte of both words: 127 gives 0x7F00.
      set_word(kControlBlock + 4, uint16_t(v << 8));
      set_word(kControlBlock + 6, uint16_t(v << 8));
      return;
    case 2: {
      // The FM level travels as a system exclusive message through the MIDI queue, with the level
      // in the byte before the closing F7.
      const uint8_t sysex[9] = {0xF0, 0x00, 0x00, 0x65, 0x20, 0x00, 0x09, v, 0xF7};
      pc::InterruptsOff off;
      MontereyMidiOut(sysex, 9);
      return;
    }
    case 3:
    case 4:
      *window(kControlBlock + (source == 3 ? 58 : 56), 1) = v;
      *window(kControlBlock + (source == 3 ? 59 : 57), 1) = v;
      // The new levels are already in the control block; the data word says which source changed,
      // 3 for CD and 2 for line, and the command follows it.
      data_word(0, 0, source == 3 ? 3 : 2);
      dsp_command(0x9C);
      return;
    default: return;
  }
}
