// The machine's one clock, counted in PIT input clocks.
// Deterministic mode: the clock moves only at poll points and by advance/run_until, on the calling
// thread, and due interrupts are delivered there. Realtime mode: the clock follows the host's
// monotonic clock and an interrupt thread runs the devices' events and delivers the interrupts,
// sleeping until the next event.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bus.h"
#include "platform/irq.h"

namespace pc {
namespace {

using Steady = std::chrono::steady_clock;
constexpr uint32_t kDefaultPollCost = 64;   // about 54 microseconds of virtual time per poll point

std::atomic<uint64_t> g_now{0};              // deterministic: the clock; realtime: events done up to here
std::atomic<bool> g_deterministic{true};
std::recursive_mutex g_devices_mu;           // a device's event may poll, so recursive
std::vector<bus::ClockDevice> g_devices;

// Realtime: virtual time g_virtual_base stood at host time g_host_base.
std::atomic<uint64_t> g_virtual_base{0};
std::atomic<int64_t> g_host_base_ns{0};

int64_t host_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

uint64_t realtime_now() {
  int64_t ns = std::max<int64_t>(0, host_ns() - g_host_base_ns.load());
  uint64_t s = uint64_t(ns) / 1000000000u, rest = uint64_t(ns) % 1000000000u;
  return g_virtual_base.load() + s * kPitHz + rest * kPitHz / 1000000000u;
}

// The host time at which virtual time t comes, in realtime mode.
Steady::time_point host_time_of(uint64_t t) {
  uint64_t base = g_virtual_base.load();
  uint64_t d = t > base ? t - base : 0;
  int64_t ns = int64_t(d / kPitHz) * 1000000000 + int64_t(d % kPitHz * 1000000000u / kPitHz);
  return Steady::time_point(std::chrono::nanoseconds(g_host_base_ns.load() + ns));
}

uint64_t next_device_event() {
  std::lock_guard lk(g_devices_mu);
  uint64_t next = UINT64_MAX;
  for (auto& d : g_devices) next = std::min(next, d.next_event());
  return next;
}

// Runs the devices' events up to t, delivering the interrupts they raise as they fall due.
void process_until(uint64_t t) {
  while (g_now.load() < t) {
    uint64_t next = std::min(t, std::max(next_device_event(), g_now.load()));
    g_now.store(next);
    {
      std::lock_guard lk(g_devices_mu);
      for (auto& d : g_devices)
        if (d.next_event() <= next) d.at(next);
    }
    irq::deliver_pending();
  }
}

// ---------------------------------------------------------------- the interrupt thread
struct InterruptThread {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool woken = false;
};
InterruptThread g_rt;
thread_local bool t_is_interrupt_thread = false;
bool g_atexit_registered = false;

void interrupt_thread_main() {
  t_is_interrupt_thread = true;
  std::unique_lock lk(g_rt.mu);
  while (!g_rt.stop) {
    g_rt.woken = false;
    lk.unlock();
    process_until(realtime_now());
    uint64_t next = next_device_event();
    lk.lock();
    if (g_rt.stop || g_rt.woken) continue;
    // Wake at the next event; at least every 50 ms, so a missed wake-up costs little.
    auto deadline = Steady::now() + std::chrono::milliseconds(50);
    if (next != UINT64_MAX) deadline = std::min(deadline, host_time_of(next));
    g_rt.cv.wait_until(lk, deadline, [] { return g_rt.stop || g_rt.woken; });
  }
}

void stop_interrupt_thread() {
  {
    std::lock_guard lk(g_rt.mu);
    if (!g_rt.thread.joinable()) return;
    g_rt.stop = true;
  }
  g_rt.cv.notify_all();
  if (t_is_interrupt_thread)
    g_rt.thread.detach();   // the run ends from inside a handler
  else
    g_rt.thread.join();
  g_rt.stop = false;
}

void start_interrupt_thread() {
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    std::atexit(stop_interrupt_thread);   // before the statics the handlers use are destroyed
  }
  g_rt.thread = std::thread(interrupt_thread_main);
}

}  // namespace

uint64_t now() { return g_deterministic.load() ? g_now.load() : realtime_now(); }

bool deterministic() { return g_deterministic.load(); }

bool irq::detail::on_interrupt_thread() { return t_is_interrupt_thread; }
bool irq::detail::interrupt_thread_stopping() {
  std::lock_guard lk(g_rt.mu);
  return g_rt.stop;
}

void set_deterministic(bool on) {
  if (on == g_deterministic.load()) return;
  if (on) {
    uint64_t t = realtime_now();
    g_deterministic.store(true);
    stop_interrupt_thread();
    g_now.store(std::max(g_now.load(), t));
  } else {
    g_virtual_base.store(g_now.load());
    g_host_base_ns.store(host_ns());
    g_deterministic.store(false);
    start_interrupt_thread();
  }
}

void run_until(uint64_t t) {
  if (g_deterministic.load()) {
    process_until(t);
    return;
  }
  // Realtime: an idle wait until the host clock gets there.
  while (!g_deterministic.load() && realtime_now() < t)
    std::this_thread::sleep_until(std::min(host_time_of(t), Steady::now() + std::chrono::milliseconds(10)));
}

void advance(uint64_t clocks) { run_until(now() + clocks); }

void poll(uint32_t cost) {
  if (g_deterministic.load()) {
    advance(cost ? cost : kDefaultPollCost);
    return;
  }
  // Realtime: an access to a slow card port takes its time on the host too, as on the bus, so that
  // a driver's status polls still outlast a chip's timer. Faster ports and plain poll points cost no
  // host time (drawing through the VGA ports stays fast).
  if (cost >= 2) {
    const uint64_t until = realtime_now() + cost;
    while (realtime_now() < until) {
    }
  }
}

void irq::detail::wake_interrupt_thread() {
  if (g_deterministic.load()) return;
  {
    std::lock_guard lk(g_rt.mu);
    g_rt.woken = true;
  }
  g_rt.cv.notify_all();
}

namespace bus {
int add_clock_device(ClockDevice d) {
  std::lock_guard lk(g_devices_mu);
  g_devices.push_back(std::move(d));
  int id = int(g_devices.size()) - 1;
  irq::detail::wake_interrupt_thread();
  return id;
}
}  // namespace bus

}  // namespace pc
