// The virtual PC the engine runs on: one clock, the CPU's interrupt flag, the run time's exit,
// the console, conventional memory, ports, software interrupts, DPMI and DOS services.
// Engine and game code see the machine only through this header and the others in platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// ---------------------------------------------------------------- clock
// Virtual time counts PIT input clocks. Deterministic mode (tests, headless) advances it only at poll
// points; realtime mode follows the host's monotonic clock.
inline constexpr uint32_t kPitHz = 1193182;

uint64_t now();                    // PIT clocks since power-on
void poll(uint32_t cost = 0);      // a poll point: deterministic mode advances by cost (0: the default cost)
void advance(uint64_t clocks);     // deterministic: run the clock forward, delivering due interrupts
void run_until(uint64_t t);        // deterministic: advance to t (no-op when t is past)
bool deterministic();
void set_deterministic(bool on);   // chosen once at start from ZEMO_HEADLESS; tests may switch
inline uint64_t ms_to_clocks(uint64_t ms) { return ms * kPitHz / 1000; }
inline uint64_t clocks_to_ms(uint64_t c) { return c * 1000 / kPitHz; }

// ---------------------------------------------------------------- CPU
// The processor lock: cli takes it, sti releases it; interrupt handlers run holding it.
void cli();
void sti();
bool interrupts_enabled();
struct InterruptsOff {
  bool was;
  InterruptsOff() : was(interrupts_enabled()) { cli(); }
  ~InterruptsOff() { if (was) sti(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// ---------------------------------------------------------------- run-time exit
using ExitHandler = void (*)();
void atexit(ExitHandler h);        // run in reverse order of registration by pc::exit
[[noreturn]] void exit(int status);
bool exiting();                    // true while the exit handlers run
// Tests: called with the status after the handlers ran, instead of ending the process; it must not return
// (throw or longjmp). nullptr restores the default.
void set_exit_hook(std::function<void(int)> hook);
void reset_exit_handlers();        // tests: forget registered handlers

// ---------------------------------------------------------------- console
void console_write(std::string_view text);
void set_console_sink(std::function<void(std::string_view)> sink);   // tests; nullptr: standard output

// ---------------------------------------------------------------- conventional memory
inline constexpr uint32_t kLowMemSize = 0x100000;
inline constexpr uint32_t kBiosTickCount = 0x46C;   // 0040:006C, 32-bit
// A pointer into the 1 MiB arena; the range must lie below 1 MiB (fatal to the platform otherwise).
// The VGA window 0xA0000..0xBFFFF is not in the arena: use the video accessors.
uint8_t* low(uint32_t linear, uint32_t size = 1);
uint8_t peek8(uint32_t linear);
uint16_t peek16(uint32_t linear);
uint32_t peek32(uint32_t linear);
void poke8(uint32_t linear, uint8_t v);
void poke16(uint32_t linear, uint16_t v);
void poke32(uint32_t linear, uint32_t v);

// ---------------------------------------------------------------- ports
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);   // low byte to port, high byte to port + 1

// ---------------------------------------------------------------- software interrupts
// Register set for a protected-mode software interrupt (int386 style). Pointers into conventional
// memory travel as segment:offset or linear addresses, as under DOS.
struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0;
  uint16_t ds = 0, es = 0;
  bool cflag = false;
  bool zflag = false;   // int 16h function 01h: set when no key waits
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint8_t al() const { return uint8_t(eax); }
  void set_ah(uint8_t v) { eax = (eax & ~0xFF00u) | (uint32_t(v) << 8); }
  void set_al(uint8_t v) { eax = (eax & ~0xFFu) | v; }
  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
};
// Interrupts 10h, 16h, 1Ah, 21h (the functions the engine uses), 2Fh and 33h.
void int86(uint8_t n, Regs& r);

// The DPMI real-mode register block of function 0300h, 50 bytes on disk and in memory.
struct RealModeRegs {
  uint32_t edi = 0, esi = 0, ebp = 0, reserved = 0, ebx = 0, edx = 0, ecx = 0, eax = 0;
  uint16_t flags = 0, es = 0, ds = 0, fs = 0, gs = 0, ip = 0, cs = 0, sp = 0, ss = 0;
  static constexpr size_t kSize = 50;
  void to_bytes(uint8_t out[kSize]) const;
  static RealModeRegs from_bytes(const uint8_t in[kSize]);
  bool carry() const { return flags & 1; }
};

namespace dpmi {
bool seg_to_desc(uint16_t segment, uint16_t& selector);                                        // 0002h
bool alloc_dos(uint16_t paragraphs, uint16_t& segment, uint16_t& selector, uint16_t* largest = nullptr);  // 0100h
bool free_dos(uint16_t selector);                                                              // 0101h
bool simulate_real_int(uint8_t n, RealModeRegs& regs);                                         // 0300h
bool free_mem_info(uint32_t out[12]);                                                          // 0500h (48 bytes)
// 0600h/0601h. Addresses are host addresses: the program's flat address space is the host's.
bool lock(uintptr_t address, uint32_t size);
bool unlock(uintptr_t address, uint32_t size);

// Test support: the ledger of locked ranges and failure injection.
struct Range { uintptr_t address; uint32_t size; };
std::vector<Range> locked_ranges();
enum class Fn { SegToDesc, AllocDos, FreeDos, SimulateRealInt, FreeMemInfo, Lock, Unlock };
// The call number `nth` (1 = the next one) of fn fails; 0 clears.
void fail_call(Fn fn, int nth);
void reset();   // frees DOS blocks, clears the ledger and the failure injection
}  // namespace dpmi

// ---------------------------------------------------------------- DOS
namespace dos {
// The game's root directory on the host, which drive C: maps to (ZEMO_ROOT or the host's current directory).
void set_root(const std::string& host_dir);
std::string root();
// The current directory in DOS form, "C:\" or "C:\RES".
std::string getcwd();
bool chdir(std::string_view dos_path);
bool mkdir(std::string_view dos_path);              // true also when it exists
int select_drive(int drive);                        // 1 = A:, 3 = C:; returns the number of drives
// A DOS path to a host path: backslashes, drive letters, each component matched without regard to case.
// A component that does not exist keeps the name as written.
std::string host_path(std::string_view dos_path);
std::FILE* fopen(std::string_view dos_path, const char* mode);
// A character device a resident driver installs: its name (extension ignored) opens through fopen from
// any directory, bytes written go to `write`, reads see end of file. A null `write` removes it.
void set_device(std::string_view name, std::function<void(std::string_view bytes)> write);
int rename(std::string_view from, std::string_view to);   // 0 on success (replaces an existing target)
int remove(std::string_view dos_path);
bool exists(std::string_view dos_path);              // a normal file
long file_length(std::string_view dos_path);         // -1 when missing
// find-first over a pattern with DOS wildcards in its last component: the matching names (8.3, upper case
// as on disk when the host name is already so, otherwise as written), normal files only.
std::vector<std::string> find(std::string_view dos_pattern);
int set_max_handles(int n);                          // the number of handles now allowed
std::string getenv(std::string_view name);           // empty when unset
void setenv(std::string_view name, std::string_view value);

// DOS handles (open, read, seek, close), for the readers that work on handles.
int open(std::string_view dos_path, bool write);     // -1 on failure
long read(int handle, void* buf, long n);
long write(int handle, const void* buf, long n);
long seek(int handle, long offset, int whence);      // SEEK_SET/CUR/END; new position or -1
int close(int handle);

struct Date { uint16_t year; uint8_t month, day, weekday; };   // weekday 0 = Sunday
struct Time { uint8_t hour, minute, second, hundredths; };
Date get_date();                                     // 2Ah
Time get_time();                                     // 2Ch
bool set_time(const Time& t);                        // 2Dh
// What function 30h reports (6.22 by default; an OS/2 DOS box answers 20.x).
void set_version(uint8_t major, uint8_t minor);
// Tests and headless runs: the wall-clock time that virtual time 0 stands for.
void set_clock_origin(const Date& d, const Time& t);

uint32_t indos_flag_address();                       // 34h: linear address of the InDOS byte
// The command interpreter ($SHELL, else /bin/sh) in the terminal, with PROMPT set in its environment:
// the status of the user's last command, or -1 when it could not start or was killed.
int run_shell(const std::string& prompt);
}  // namespace dos

// ---------------------------------------------------------------- keyboard BIOS queue
namespace keyboard {
// A key as BIOS interrupt 16h gives it: scan code in the high byte, character in the low byte.
void push(uint8_t scan, uint8_t ascii);
void set_shift_flags(uint8_t flags);                 // 0040:0017 (bit 2 Ctrl, bit 3 Alt)
void clear();
}  // namespace keyboard

// ---------------------------------------------------------------- start-up
// Reads the ZEMO_* settings once; called by every entry point before the engine starts (idempotent).
void boot();

}  // namespace pc
