// The BIOS's handler of interrupt 08h (IRQ 0): the time-of-day tick count at 0040:006C.
#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc::irq {
namespace {

// As the BIOS does at power-on: the tick count starts at the time of day of the real-time clock.
void set_ticks_from_clock() {
  Regs r;
  r.eax = 0x0000;
  int86(0x1A, r);
  if (!r.cflag) poke32(kBiosTickCount, uint32_t(r.cx()) << 16 | r.dx());
}
const bus::BootStep kBootStep{"bios-timer", 10, &set_ticks_from_clock};

}  // namespace

void bios_timer_isr() {
  uint32_t ticks = peek32(kBiosTickCount) + 1;
  if (ticks >= kTicksPerDay) {   // midnight: the count starts again and DOS advances the date
    ticks = 0;
    poke8(kBiosMidnightFlag, 1);
  }
  poke32(kBiosTickCount, ticks);
  software_int(0x1C);
  outp(0x20, 0x20);
}

}  // namespace pc::irq
