// The vector table, the 8259 pair and the delivery of hardware interrupts.
#include "platform/irq.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

namespace pc::irq {
namespace {

std::array<std::atomic<Handler>, 256> g_vectors{};
std::array<std::atomic<uint64_t>, 16> g_delivered{};

// Host handlers as far pointers for DOS 25h/35h: token = index + 1.
std::mutex g_tokens_mu;
std::vector<Handler> g_tokens;

// ---------------------------------------------------------------- 8259
struct Pic {
  uint8_t imr = 0xFF, irr = 0, isr = 0;
  uint8_t base = 0;
  int init_step = 0;      // 0: operating; 2, 3, 4: the initialisation word expected next
  bool single = false;    // ICW1 bit 1: no cascade, no ICW3
  bool need_icw4 = false; // ICW1 bit 0
  bool read_isr = false;  // OCW3: port 20h/A0h reads the in-service register
};
std::mutex g_pic_mu;
Pic g_pic[2];

// Priority within a chip: level 0 highest. 8 when none.
int highest(uint8_t bits) {
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) return i;
  return 8;
}

// The level a chip would signal now: the highest unmasked request above everything in service.
int candidate(const Pic& p, uint8_t extra_requests) {
  int r = highest(uint8_t((p.irr | extra_requests) & ~p.imr));
  return r < highest(p.isr) ? r : -1;
}

int slave_candidate() { return candidate(g_pic[1], 0); }
int master_candidate() { return candidate(g_pic[0], slave_candidate() >= 0 ? 0x04 : 0); }

// The interrupt acknowledge cycle: marks the level in service and gives its vector and IRQ.
int acknowledge(int& irq) {
  std::lock_guard lk(g_pic_mu);
  int slave = slave_candidate();
  int level = master_candidate();
  if (level < 0) return -1;
  Pic& m = g_pic[0];
  m.isr |= uint8_t(1u << level);
  if (level == 2 && slave >= 0) {
    Pic& s = g_pic[1];
    s.isr |= uint8_t(1u << slave);
    s.irr &= uint8_t(~(1u << slave));
    irq = 8 + slave;
    return s.base + slave;
  }
  m.irr &= uint8_t(~(1u << level));
  irq = level;
  return m.base + level;
}

void pic_write(int chip, bool odd, uint8_t v) {
  {
    std::lock_guard lk(g_pic_mu);
    Pic& p = g_pic[chip];
    if (!odd) {
      if (v & 0x10) {   // ICW1: start of initialisation
        p.single = v & 0x02;
        p.need_icw4 = v & 0x01;
        p.init_step = 2;
        p.imr = 0;
        p.isr = 0;
        p.read_isr = false;
      } else if (v & 0x08) {   // OCW3
        if (v & 0x02) p.read_isr = v & 0x01;
      } else {                 // OCW2
        switch (v >> 5) {
          case 1:   // non-specific end of interrupt
          case 5:   // the same with rotation (no rotation modelled)
            if (int l = highest(p.isr); l < 8) p.isr &= uint8_t(~(1u << l));
            break;
          case 3:   // specific end of interrupt
          case 7:
            p.isr &= uint8_t(~(1u << (v & 7)));
            break;
          default:
            break;
        }
      }
    } else if (p.init_step == 2) {
      p.base = v & 0xF8;
      p.init_step = p.single ? (p.need_icw4 ? 4 : 0) : 3;
    } else if (p.init_step == 3) {
      p.init_step = p.need_icw4 ? 4 : 0;
    } else if (p.init_step == 4) {
      p.init_step = 0;
    } else {
      p.imr = v;
    }
  }
  detail::wake_interrupt_thread();
}

uint8_t pic_read(int chip, bool odd) {
  std::lock_guard lk(g_pic_mu);
  const Pic& p = g_pic[chip];
  if (odd) return p.imr;
  return p.read_isr ? p.isr : p.irr;
}

void eoi_master() { outp(0x20, 0x20); }
void eoi_slave() {
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}
void do_nothing() {}

}  // namespace

void set_vector(uint8_t n, Handler h) { g_vectors[n].store(h); }
Handler get_vector(uint8_t n) { return g_vectors[n].load(); }

void chain(Handler h) {
  if (!h) return;
  bool was = interrupts_enabled();
  h();
  // iret restores the flags the call pushed
  if (was && !interrupts_enabled()) detail::cpu_release();
  if (!was && interrupts_enabled()) detail::cpu_acquire();
}

void software_int(uint8_t n) { chain(get_vector(n)); }

uint32_t handler_token(Handler h) {
  if (!h) return 0;
  std::lock_guard lk(g_tokens_mu);
  for (size_t i = 0; i < g_tokens.size(); ++i)
    if (g_tokens[i] == h) return uint32_t(i + 1);
  g_tokens.push_back(h);
  return uint32_t(g_tokens.size());
}

Handler handler_from_token(uint32_t t) {
  std::lock_guard lk(g_tokens_mu);
  return t >= 1 && t <= g_tokens.size() ? g_tokens[t - 1] : nullptr;
}

void raise(int irq) {
  if (irq < 0 || irq > 15) return;
  if (irq == 2) irq = 9;   // the bus's IRQ 2 line reaches the slave's input 1 on an AT
  {
    std::lock_guard lk(g_pic_mu);
    if (irq < 8)
      g_pic[0].irr |= uint8_t(1u << irq);
    else
      g_pic[1].irr |= uint8_t(1u << (irq - 8));
  }
  detail::wake_interrupt_thread();
}

bool pending() {
  std::lock_guard lk(g_pic_mu);
  return master_candidate() >= 0;
}

namespace {
thread_local int g_handler_depth = 0;
}  // namespace

bool detail::in_interrupt_handler() { return g_handler_depth > 0; }

void deliver_pending() {
  if (!interrupts_enabled()) return;
  while (pending()) {
    if (detail::on_interrupt_thread()) {
      // Wait for the program's sti, but let the machine stop meanwhile.
      while (!detail::cpu_try_acquire_for_ms(10))
        if (detail::interrupt_thread_stopping()) return;
    } else {
      detail::cpu_acquire();
    }
    int irq = 0;
    int vector = acknowledge(irq);
    if (vector < 0) {
      detail::cpu_release();
      return;
    }
    g_delivered[irq].fetch_add(1);
    if (Handler h = g_vectors[uint8_t(vector)].load()) {
      ++g_handler_depth;
      h();
      --g_handler_depth;
    }
    detail::cpu_release();   // iret: the interrupted code had interrupts enabled
  }
}

uint8_t pic_mask(int chip) {
  std::lock_guard lk(g_pic_mu);
  return g_pic[chip & 1].imr;
}
uint8_t pic_requests(int chip) {
  std::lock_guard lk(g_pic_mu);
  return g_pic[chip & 1].irr;
}
uint8_t pic_in_service(int chip) {
  std::lock_guard lk(g_pic_mu);
  return g_pic[chip & 1].isr;
}

uint64_t delivered(int irq) { return irq >= 0 && irq < 16 ? g_delivered[irq].load() : 0; }

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    {
      std::lock_guard lk(g_pic_mu);
      // As the BIOS leaves them: timer, keyboard and the cascade unmasked.
      g_pic[0] = Pic{};
      g_pic[0].base = 0x08;
      g_pic[0].imr = 0xF8;
      g_pic[1] = Pic{};
      g_pic[1].base = 0x70;
      g_pic[1].imr = 0xFF;
    }
    for (int n = 0; n < 8; ++n) {
      set_vector(uint8_t(0x08 + n), eoi_master);
      set_vector(uint8_t(0x70 + n), eoi_slave);
    }
    set_vector(0x08, bios_timer_isr);
    set_vector(0x1C, do_nothing);

    bus::map_ports(0x20, 0x21, [](uint16_t p) { return pic_read(0, p & 1); },
                   [](uint16_t p, uint8_t v) { pic_write(0, p & 1, v); });
    bus::map_ports(0xA0, 0xA1, [](uint16_t p) { return pic_read(1, p & 1); },
                   [](uint16_t p, uint8_t v) { pic_write(1, p & 1, v); });

    // DOS set vector (AL, DS:EDX) and get vector (AL; ES:EBX).
    bus::set_service_fn(0x21, 0x25, [](Regs& r) {
      if (r.ds == kHandlerSelector) set_vector(r.al(), handler_from_token(r.edx));
    });
    bus::set_service_fn(0x21, 0x35, [](Regs& r) {
      r.es = kHandlerSelector;
      r.ebx = handler_token(get_vector(r.al()));
    });

    detail::pit_init();
  });
}

}  // namespace pc::irq
