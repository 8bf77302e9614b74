// Inside the virtual PC: how devices attach to the port bus, the interrupt services and the clock.
// Only platform code includes this.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc.h"

namespace pc::bus {

// Port handlers for an inclusive range of ports. `cost` is what one access takes, in PIT clocks (an ISA
// port about a microsecond; the sound cards' slower chips 2). Null handlers unmap the range.
using PortIn = std::function<uint8_t(uint16_t port)>;
using PortOut = std::function<void(uint16_t port, uint8_t value)>;
void map_ports(uint16_t first, uint16_t last, PortIn in, PortOut out, uint32_t cost = 1);

// The service behind a software interrupt (int86) and behind its real-mode form (DPMI 0300h).
using Service = std::function<void(Regs& r)>;
void set_service(uint8_t n, Service s);
// A service for one function (AH) of an interrupt, tried before the interrupt's general service.
void set_service_fn(uint8_t n, uint8_t ah, Service s);
using RealService = std::function<void(RealModeRegs& r)>;
void set_real_service(uint8_t n, RealService s);
// Runs interrupt n in real-mode form (DPMI 0300h): its real-mode service, else the int86 service with
// the registers carried across (carry and zero flags in FLAGS).
bool simulate_real(uint8_t n, RealModeRegs& r);
// The second half of simulate_real alone: the int86 service with the registers carried across (for a
// real-mode service that answers some functions itself and passes the others on).
void real_via_protected(uint8_t n, RealModeRegs& r);

// Clock listeners: called as the clock passes through [from, to); devices use it for timed events
// (the PIT schedules IRQ 0, the VGA the retrace). `next_event` returns the earliest time at which the
// device needs control again (UINT64_MAX for none), so advance() can stop there.
struct ClockDevice {
  std::function<uint64_t()> next_event;
  std::function<void(uint64_t t)> at;   // called with the clock set to t == next_event()
};
int add_clock_device(ClockDevice d);

// Start-up steps. boot() runs every registered step once, ordered by `order` and then by name, so the
// order does not depend on the link order. A device registers its init from its own file:
//   static const pc::bus::BootStep vga_step{"vga", 40, &init_vga};
// Steps of the platform core run first (order < 10); devices use 10..89. A step registered twice runs
// once; one registered after boot runs at once.
// A registrar only runs when its object file is linked: link the platform library whole.
using BootFn = void (*)();
void add_boot_step(const char* name, int order, BootFn fn);
struct BootStep {
  BootStep(const char* name, int order, BootFn fn) { add_boot_step(name, order, fn); }
};

// Memory-mapped devices (the VGA window 0xA0000..0xBFFFF): peek/poke in [first, last] go to the
// handlers; low() refuses such a range.
using MemRead = std::function<uint8_t(uint32_t linear)>;
using MemWrite = std::function<void(uint32_t linear, uint8_t value)>;
void map_memory(uint32_t first, uint32_t last, MemRead read, MemWrite write);

// A fault of the virtual PC itself (a bad address, a broken setting): the message on standard error,
// then pc::exit(1).
[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// True when the run is headless (ZEMO_HEADLESS set and not "0"): no window, no audio device.
bool headless();

// The window's event pump, run at every keyboard BIOS call and while int 16h waits for a key, so a
// program that only polls the keyboard still sees the window's input. nullptr: none.
void set_input_pump(std::function<void()> pump);
void pump_input();

// The platform core's own start-up steps, which boot() calls directly (they must run even when no
// other code refers to their files): the BIOS data area, DOS with the real-time clock, the keyboard BIOS
// and the ZEMO_INPUT script.
namespace core {
void memory_init();
void dos_init();
void keyboard_init();
void input_script_init();
}  // namespace core

}  // namespace pc::bus
