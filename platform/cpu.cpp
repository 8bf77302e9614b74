// The CPU's interrupt flag. One lock stands for the processor: code that disabled interrupts and
// interrupt handlers never run at the same time. As on the real CPU, cli and sti do not nest.
// The flag belongs to the thread of execution: the main program, or the interrupt thread while it
// runs a handler in realtime mode. A thread that executed cli holds the lock until its sti.
#include <chrono>
#include <mutex>

#include "platform/irq.h"
#include "platform/pc.h"

namespace pc {
namespace {
std::recursive_timed_mutex g_cpu;
thread_local bool t_held = false;   // this thread executed cli and has not executed sti since
}  // namespace

namespace irq::detail {
void cpu_acquire() {
  if (!t_held) {
    g_cpu.lock();
    t_held = true;
  }
}

bool cpu_try_acquire_for_ms(int ms) {
  if (t_held) return true;
  if (!g_cpu.try_lock_for(std::chrono::milliseconds(ms))) return false;
  t_held = true;
  return true;
}

void cpu_release() {
  if (!t_held) return;
  t_held = false;
  g_cpu.unlock();
}
}  // namespace irq::detail

void cli() { irq::detail::cpu_acquire(); }

void sti() {
  if (!t_held) return;
  irq::detail::cpu_release();
  // Requests that came in while interrupts were disabled are taken now.
  if (deterministic())
    irq::deliver_pending();
  else
    irq::detail::wake_interrupt_thread();
}

bool interrupts_enabled() { return !t_held; }

}  // namespace pc
