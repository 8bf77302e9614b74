// Library start-up, the engine configuration file VEXILLIB.CFG, memory figures, console and
// keyboard helpers.
#pragma once

#include <cstdint>
#include <cstdio>

// Library state, one instance. The error layer (qzerror) reads and writes it too.
struct vexil_lib_state_t {
  uint8_t initialised = 0;
  int16_t exiting = 0;                 // set by the library's exit handler
  int16_t exit_level = 1;              // 1 (SEVERE_EXIT_LEVEL): failed loads are fatal
  char start_dir[128] = {};            // "C:\..." at vexil_lib_init
  char start_dir_copy[128] = {};       // the copy the resource library reads
  char config_dir[128] = {};           // where VEXILLIB.CFG is read; empty: the current directory
  char log_name[128] = "OUT";
  int16_t debug_mode = 1;              // DEBUG_OFF, DEBUG_ON, DEBUG_OPEN
  std::FILE* log_stream = nullptr;     // kept open while DEBUG is OPEN
  int16_t crtcdiv = 8;                 // virtual line width divisor; 0: VESA logical line length
  uint16_t vgaram = 0;                 // video memory in KB, only logged
  void (*exit_hook)() = nullptr;       // called first by the exit handler
};
extern vexil_lib_state_t vexil_lib;

enum : int16_t { DEBUG_OFF = 0, DEBUG_ON = 1, DEBUG_OPEN = 2 };

// Starts the library once per run: start directory, exit handler, exit level, the log with its
// header, the main resource library (name without extension), 40 file handles, VEXILLIB.CFG.
void vexil_lib_init(int16_t exit_level, const char* main_library, const char* swap_path);
// Tests: forget the run, back to the state at program start (closes the kept-open log).
void vexil_lib_reset();
// One line of VEXILLIB.CFG (modified in place: cut and upper-cased); errors are fatal.
void read_config_line(char* line);

// Reserves heap from the DPMI host: kb KB, or the largest free block less 100000 bytes for 0.
int16_t garbage_collection(int16_t kb);

// The host heap has no free list to walk: the heap figures model the heap as one free block of the
// size the DPMI host reports as its largest free block (function 0500h), so they are stable.
uint32_t heap_free_bytes();
int32_t heap_memory();          // largest free heap block less its 4-byte header; 0 when none
int32_t xms_memory();           // free pages of the DPMI host times 4096
int32_t xms_memory_report();    // the same, after printing the memory report
int32_t largest_free_block();   // DPMI 0500h, bytes
// Queries DPMI 0500h, prints the report when print is non-zero; returns the count of free pages.
uint32_t memory_report(int16_t print);

// Formatted text (at most 1023 characters) on the console.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void delay_ms(uint32_t n);
// The code of a waiting key (an extended key gives its scan code), 0 when none waits.
// Alt-X ends the program with "User abort".
int poll_key();
void flush_keyboard();

// Copies src up to its first blank or control character (a byte above 127 counts as one), at most n
// characters when n is above 0 (dst holds n + 1), and terminates dst. Returns dst.
char* copy_word(char* dst, const char* src, int16_t n);
// Changes to the directory and, for a path with a drive ("D:..."), selects that drive. 1 or 0.
int change_directory(const char* path);
