// Hardware interrupts of the virtual PC: the vector table, the 8259 pair, the 8254's channel 0 and
// the BIOS timer handler. Engine code uses set_vector/get_vector where DOS code used its
// set-vector and get-vector calls; devices raise IRQ lines.
#pragma once

#include <cstdint>

namespace pc::irq {

// An interrupt handler. It is entered with interrupts disabled (holding the processor lock) and
// may enable them; the interrupted code's interrupt flag is restored when it returns.
using Handler = void (*)();

// The vector table (interrupts 00h..FFh). A null entry does nothing when raised.
void set_vector(uint8_t n, Handler h);
Handler get_vector(uint8_t n);
// Calls a handler as an interrupt call does (pushf; call far): the caller's interrupt flag is
// restored afterwards. This is how a handler chains to the one it replaced.
void chain(Handler h);
// Raises software interrupt n through the vector table (int n), as chain(get_vector(n)).
void software_int(uint8_t n);

// DOS int 21h 25h/35h pass a far pointer: a host handler travels as a token in DS:EDX / ES:EBX with
// the selector kHandlerSelector. Tokens stay valid for the whole run.
inline constexpr uint16_t kHandlerSelector = 0x00F0;
uint32_t handler_token(Handler h);       // 0 for nullptr
Handler handler_from_token(uint32_t t);  // nullptr for an unknown token

// ---------------------------------------------------------------- 8259 pair
// Master on ports 20h/21h (IRQ 0..7, vectors 08h..0Fh), slave on A0h/A1h (IRQ 8..15, vectors
// 70h..77h) cascaded on IRQ 2. Edge-triggered: a raised line stays requested until acknowledged.
// A card's IRQ 2 arrives as IRQ 9, as on an AT.
void raise(int irq);
// Delivers requested interrupts while the current context may take them: interrupts enabled, the
// line unmasked and nothing of equal or higher priority in service. Called at poll points and by
// sti in deterministic mode, and by the interrupt thread in realtime mode.
void deliver_pending();
bool pending();   // an interrupt could be delivered now if interrupts were enabled
// Test access to the chips' registers (chip 0 master, 1 slave).
uint8_t pic_mask(int chip);
uint8_t pic_requests(int chip);
uint8_t pic_in_service(int chip);
// Counts of delivered interrupts, per IRQ line, since boot.
uint64_t delivered(int irq);

// ---------------------------------------------------------------- 8254 channel 0
// Its output is IRQ 0. Mode 3 (control word 36h): a square wave, an edge every divisor clocks;
// mode 4 (38h): one edge after the count, then silent until reloaded. Divisor 0 = 65536.
uint32_t pit_divisor();   // 1..65536
int pit_mode();
uint64_t pit_irq_count(); // edges raised on IRQ 0
uint64_t pit_next_edge(); // virtual time of the next edge, UINT64_MAX for none

// ---------------------------------------------------------------- BIOS
// The BIOS's INT 08h handler: counts 0040:006C (wrapping after 1800AFh to 0 with the midnight flag
// 0040:0070), raises INT 1Ch, sends end of interrupt. Installed at boot.
void bios_timer_isr();
inline constexpr uint32_t kBiosMidnightFlag = 0x470;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

// Sets up the vector table, the PIC, the PIT and the BIOS handlers; called by pc::boot (idempotent).
void init();

// Inside the platform: the processor lock without sti's delivery, and the interrupt thread.
namespace detail {
void cpu_acquire();
bool cpu_try_acquire_for_ms(int ms);   // false when the lock stayed taken
void cpu_release();
bool on_interrupt_thread();
bool in_interrupt_handler();   // a handler runs on this thread
bool interrupt_thread_stopping();
void pit_init();
void wake_interrupt_thread();   // the next event or the deliverable requests changed
}  // namespace detail

}  // namespace pc::irq
