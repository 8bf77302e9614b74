// The run time: exit with its handlers, the console, and the start-up that reads the ZEMO_* settings.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/input_script.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc {
namespace {

std::recursive_mutex g_exit_mu;
std::vector<ExitHandler> g_handlers;
bool g_exiting = false;
std::function<void(int)> g_exit_hook;

std::mutex g_console_mu;
std::function<void(std::string_view)> g_console_sink;

struct Step {
  std::string name;
  int order;
  bus::BootFn fn;
};
// A function-local list: registrars in other files run during static initialisation, in any order.
std::vector<Step>& boot_steps() {
  static std::vector<Step> steps;
  return steps;
}
bool g_booted = false;
std::mutex g_pump_mu;
std::function<void()> g_pump;

bool env_flag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string(v) != "0";
}

}  // namespace

void atexit(ExitHandler h) {
  if (!h) return;
  std::lock_guard lk(g_exit_mu);
  g_handlers.push_back(h);
}

void exit(int status) {
  {
    std::lock_guard lk(g_exit_mu);
    g_exiting = true;
  }
  // Each handler is taken off the list before it runs, so one that calls exit again does not run twice.
  for (;;) {
    ExitHandler h;
    {
      std::lock_guard lk(g_exit_mu);
      if (g_handlers.empty()) break;
      h = g_handlers.back();
      g_handlers.pop_back();
    }
    h();
  }
  std::function<void(int)> hook;
  {
    std::lock_guard lk(g_exit_mu);
    g_exiting = false;
    hook = g_exit_hook;
  }
  std::fflush(nullptr);
  if (hook) {
    hook(status);
    std::fputs("platform: the exit hook returned\n", stderr);
    std::abort();
  }
  // From the interrupt thread the main thread still runs: end without destroying its statics.
  if (irq::detail::on_interrupt_thread()) std::_Exit(status);
  std::exit(status);
}

bool exiting() {
  std::lock_guard lk(g_exit_mu);
  return g_exiting;
}

void set_exit_hook(std::function<void(int)> hook) {
  std::lock_guard lk(g_exit_mu);
  g_exit_hook = std::move(hook);
}

void reset_exit_handlers() {
  std::lock_guard lk(g_exit_mu);
  g_handlers.clear();
}

void console_write(std::string_view text) {
  std::lock_guard lk(g_console_mu);
  if (g_console_sink) {
    g_console_sink(text);
    return;
  }
  const std::string utf8 = input::cp437_to_utf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void set_console_sink(std::function<void(std::string_view)> sink) {
  std::lock_guard lk(g_console_mu);
  g_console_sink = std::move(sink);
}

namespace bus {

void add_boot_step(const char* name, int order, BootFn fn) {
  if (!fn) return;
  for (const Step& s : boot_steps())
    if (s.fn == fn) return;   // registered twice: still one init
  boot_steps().push_back(Step{name ? name : "", order, fn});
  if (g_booted) fn();       // a late registration: the machine runs already
}

bool headless() { return env_flag("ZEMO_HEADLESS"); }

void set_input_pump(std::function<void()> pump) {
  std::lock_guard lk(g_pump_mu);
  g_pump = std::move(pump);
}

void pump_input() {
  std::function<void()> pump;
  {
    std::lock_guard lk(g_pump_mu);
    pump = g_pump;
  }
  if (pump) pump();
}

void fatal(const char* fmt, ...) {
  char msg[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "platform: %s\n", msg);
  pc::exit(1);
}

}  // namespace bus

void boot() {
  if (g_booted) return;
  g_booted = true;
  const bool headless = bus::headless();
  // Devices are set up with the clock standing still; realtime starts once everything is in place.
  set_deterministic(true);
  bus::core::memory_init();
  irq::init();
  bus::core::dos_init();
  bus::core::keyboard_init();
  std::vector<Step> steps = boot_steps();
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  for (const Step& s : steps) s.fn();
  bus::core::input_script_init();
  set_deterministic(headless);
}

}  // namespace pc
