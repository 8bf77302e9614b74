// Library start-up, the engine configuration file, memory figures, console and keyboard helpers.
#include "engine/core/qzstdfnc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "platform/pc.h"

// Starts the engine library once per run and supplies the small memory, console and keyboard
// helpers around it. Start-up, configuration and exit share the one state object below.
// vexil_lib_init registers the exit handler, settles the directories the log name and main library
// path are built from, then passes VEXILLIB.CFG line by line to read_config_line, which stores its
// settings in that state. The memory figures all derive from a single DPMI query, free_mem_info,
// made afresh for each call.
vexil_lib_state_t vexil_lib;

namespace {

constexpr int kLibHandles = 40;
// A longer line reaches read_config_line in pieces of at most 512 characters, each parsed as a
// line of its own.
constexpr int kConfigLineMax = 512;

// Cuts src to size - 1 characters and terminates it; a null src gives an empty string.
void copy_text(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

void do_nothing() {}

// A word ends at a blank, a control character or a byte above 127.
bool word_end(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The terminating zero counts as a word end too, so a key standing last on its line is still
  // found.
  return u <= ' ' || u >= 127;
}

void upper_case(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

// The first occurrence of key in line that a word end follows; nullptr when there is none.
const char* find_key(const char* line, const char* key) {
  const size_t n = std::strlen(key);
  // Goes on past a longer word that merely starts with the key. The character before the key is
  // not checked, and "=" is no word end, so the key needs a blank after it.
  for (const char* p = std::strstr(line, key); p; p = std::strstr(p + 1, key))
    if (word_end(p[n])) return p;
  return nullptr;
}

// Skips the word at p (up to the next blank) and the blanks after it: the start of the next word,
// or nullptr at the end of the line.
const char* next_word(const char* p) {
  while (*p && *p != ' ') ++p;
  while (*p == ' ') ++p;
  return *p ? p : nullptr;
}

// A decimal integer as the run time reads it: leading white space, a sign, digits up to the first
// non-digit. Overflow wraps instead of being undefined.
int32_t read_int(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + uint32_t(*p - '0');
  // Negating in unsigned arithmetic keeps the wrap defined: "-8" collects 8, and 0 - 8 converts
  // back to -8.
  return int32_t(negative ? 0u - v : v);
}

// The value after the key's "=", fatal when the "=" or the value is missing.
const char* key_value(const char* key_pos, const char* key, const char* missing_value) {
  const char* eq = std::strchr(key_pos + std::strlen(key), '=');
  if (!eq) {
    SET_ERROR_LOCATION();
    fatal_error("%s has no '='", key);
    return nullptr;
  }
  // Starting on the "=" skips it as a word, so a blank must follow: "= ON" yields "ON", while
  // "=ON" counts as a missing value.
  const char* value = next_word(eq);
  if (!value) {
    SET_ERROR_LOCATION();
    fatal_error("%s", missing_value);
  }
  return value;
}

// vexil_lib_reset clears the state without removing this handler, so the hook, stream and start
// directory are each tested before use.
void lib_exit_handler() {
  vexil_lib.exiting = 1;
  if (vexil_lib.exit_hook) vexil_lib.exit_hook();
  if (error_state.deferred[0]) console_printf("%s", error_state.deferred);
  // The run time closes every other stream when the process ends; the library owns only this one.
  if (vexil_lib.log_stream) {
    std::fclose(vexil_lib.log_stream);
    // vexil_lib_reset closes whatever stream is set here, so a closed one must not stay behind.
    vexil_lib.log_stream = nullptr;
  }
  if (vexil_lib.start_dir[0]) change_directory(vexil_lib.start_dir);
  CMP_free_buffer();
  debug_log("HEAP End memory: %ld", long(heap_memory()));
  debug_log("XMS  End memory: %ld", long(xms_memory()));
}

void write_log_header() {
  const pc::dos::Date d = pc::dos::get_date();
  const pc::dos::Time t = pc::dos::get_time();
  // Mode "wb" begins the log anew for each run; DEBUG = OPEN later appends to it.
  std::FILE* f = open_file(vexil_lib.log_name, "wb");
  if (!f) return;
  const char* rule = "-------------------------------------------------------------------------------";
  std::fprintf(f, "%s\r\n", rule);
  std::fprintf(f, "%26s%s\r\n", "", "OUTFILE for VEXILLIB QZWAT");
  std::fprintf(f, "%19sDATE: %02u.%02u.%u%11sTIME: %02u:%02u:%02u\r\n", "", unsigned(d.day), unsigned(d.month),
               unsigned(d.year), "", unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
  std::fprintf(f, "%26sHEAP Start memory: %ld\r\n", "", long(heap_memory()));
  std::fprintf(f, "%26sXMS  Start memory: %ld\r\n", "", long(xms_memory()));
  std::fprintf(f, "%s\r\n", rule);
  std::fclose(f);
}

void read_config_file() {
  std::FILE* f = pc::dos::fopen(build_path(vexil_lib.config_dir, "VEXILLIB.CFG"), "rb");
  // Without the file the defaults of vexil_lib_state_t stay in force, such as a crtcdiv of 8.
  if (!f) return;
  debug_log("ACCESSING VEXILLIB.CFG");
  char line[kConfigLineMax + 1];
  while (std::fgets(line, sizeof line, f)) read_config_line(line);
  std::fclose(f);
}

// DPMI 0500h; all zero when the host does not answer.
void free_mem_info(uint32_t info[12]) {
  // Callers pass uninitialised arrays, so a failed query must clear them; the figures then come
  // out as 0.
  if (!pc::dpmi::free_mem_info(info)) std::memset(info, 0, 12 * sizeof info[0]);
}

}  // namespace

void vexil_lib_init(int16_t exit_level, const char* main_library, const char* swap_path) {
  if (vexil_lib.initialised) return;
  pc::atexit(lib_exit_handler);
  vexil_lib.exit_hook = do_nothing;
  vexil_lib.initialised = 1;
  vexil_lib.exit_level = exit_level;

  copy_text(vexil_lib.start_dir, sizeof vexil_lib.start_dir, pc::dos::getcwd().c_str());
  copy_text(vexil_lib.start_dir_copy, sizeof vexil_lib.start_dir_copy, vexil_lib.start_dir);

  if (swap_path && *swap_path) {
    console_printf("Using swappath %s\r\n", swap_path);
    copy_text(vexil_lib.log_name, sizeof vexil_lib.log_name, build_path(swap_path, "out"));
    copy_text(vexil_lib.config_dir, sizeof vexil_lib.config_dir, swap_path);
    // The directory has to exist before write_log_header creates the log in it. The result is
    // ignored, as it may exist already.
    pc::dos::mkdir(swap_path);
  } else {
    copy_text(vexil_lib.log_name, sizeof vexil_lib.log_name, build_path(vexil_lib.start_dir, "out"));
  }

  if (main_library && *main_library) {
    const char* name = std::strchr(main_library, '\\') ? main_library : build_path(vexil_lib.start_dir, main_library);
    main_resource.open(name);
  }

  if (pc::dos::set_max_handles(kLibHandles) != kLibHandles) {
    SET_ERROR_LOCATION();
    fatal_error("Please increase FILES in your CONFIG.SYS to 40");
  }

  // The header must come before the configuration: it truncates the log, which DEBUG = OPEN may
  // then open for appending and keep open.
  write_log_header();
  read_config_file();
  console_printf("\r\n");
}

void vexil_lib_reset() {
  if (vexil_lib.log_stream) std::fclose(vexil_lib.log_stream);
  // Restores every member's default, including initialised, so vexil_lib_init can run again.
  // main_resource is not touched.
  vexil_lib = vexil_lib_state_t{};
}

void read_config_line(char* line) {
  // The file is read in binary, so cutting at the carriage return also drops the line feed, which
  // the exact DEBUG comparisons rely on.
  line[std::strcspn(line, "\r")] = '\0';
  // Text from "[" on is ignored; a line that starts with it becomes empty and is accepted.
  line[std::strcspn(line, "[")] = '\0';
  upper_case(line);

  if (const char* k = find_key(line, "DEBUG")) {
    debug_log("ENTRY: %s", line);
    const char* value = key_value(k, "DEBUG", "DEBUG = is not followed by a mode(OFF, ON, OPEN)");
    if (!value) return;
    if (std::strcmp(value, "ON") == 0) {
      vexil_lib.debug_mode = DEBUG_ON;
    } else if (std::strcmp(value, "OFF") == 0) {
      vexil_lib.debug_mode = DEBUG_OFF;
    } else if (std::strcmp(value, "OPEN") == 0) {
      vexil_lib.debug_mode = DEBUG_OPEN;
      // A repeated OPEN keeps the stream already open.
      if (!vexil_lib.log_stream) vexil_lib.log_stream = pc::dos::fopen(vexil_lib.log_name, "ab");
    } else {
      SET_ERROR_LOCATION();
      fatal_error("DEBUG parameter %s could not be interpreted", value);
    }
  } else if (const char* k = find_key(line, "CRTCDIV")) {
    debug_log("ENTRY: %s", line);
    const char* value = key_value(k, "CRTCDIV", "CRTCDIV missing value");
    if (!value) return;
    // Narrowed to 16 bits before the test: 40000 becomes -25536 and is rejected as negative.
    const int16_t v = int16_t(read_int(value));
    if (v < 0) {
      SET_ERROR_LOCATION();
      fatal_error("CRTCDIV < 0");
      return;
    }
    vexil_lib.crtcdiv = v;
  } else if (const char* k = find_key(line, "VGARAM")) {
    debug_log("ENTRY: %s", line);
    const char* value = key_value(k, "VGARAM", "VGARAM missing value");
    if (!value) return;
    // Only the low 16 bits count, so 65536 becomes 0 and is rejected.
    const uint16_t v = uint16_t(read_int(value));
    if (v == 0) {
      SET_ERROR_LOCATION();
      fatal_error("VGARAM <= 0");
      return;
    }
    vexil_lib.vgaram = v;
  } else {
    // Two words or more without a key: an entry that is not understood.
    const char* p = line;
    while (*p == ' ') ++p;
    // A single word passes silently, so "DEBUG=ON" without blanks ends here and changes nothing.
    if (*p && next_word(p)) {
      SET_ERROR_LOCATION();
      fatal_error("%s could not be interpreted!", line);
    }
  }
}

// Only tests that the memory can be had: the block is freed at once and nothing stays reserved.
int16_t garbage_collection(int16_t kb) {
  error_state.error_class = ERR_MEMORY;
  const int64_t largest = largest_free_block();
  // Computed in 64 bits so that a small heap gives a negative size and fails: 60000 - 100000 is
  // -40000. The extra byte in the malloc keeps a size of 0 from depending on what malloc(0)
  // returns.
  const int64_t size = kb != 0 ? int64_t(kb) * 1024 : largest - 100000;
  // More than the host's largest block cannot be had; the request is tried on the host heap too.
  void* block = size >= 0 && size <= largest ? std::malloc(size_t(size) + 1) : nullptr;
  if (!block) {
    SET_ERROR_LOCATION();
    return int16_t(fail_named("garbage_collection"));
  }
  std::free(block);
  return 1;
}

uint32_t heap_free_bytes() {
  const int32_t largest = largest_free_block();
  // A report of 2 GB or more turns negative as int32_t and counts as 0 here.
  return largest > 0 ? uint32_t(largest) : 0;
}

int32_t heap_memory() {
  const int32_t largest = largest_free_block();
  return largest > 4 ? largest - 4 : 0;
}

int32_t xms_memory() {
  uint32_t info[12];
  free_mem_info(info);
  // Entry 4 is the free page count: 1000 pages give 4096000 bytes.
  return int32_t(info[4] * 4096u);
}

int32_t xms_memory_report() {
  memory_report(1);
  return xms_memory();
}

int32_t largest_free_block() {
  uint32_t info[12];
  free_mem_info(info);
  return int32_t(info[0]);
}

uint32_t memory_report(int16_t print) {
  // The order must match the first nine values of the DPMI block, since the index selects both
  // label and value.
  static constexpr const char* kLabels[9] = {
      "Largest available block (in bytes): ",
      "Maximum unlocked page allocation: ",
      "Pages that can be allocated and locked: ",
      "Total linear address space including allocated pages: ",
      "Number of free pages available: ",
      "Number of physical pages not in use: ",
      "Total physical pages managed by host: ",
      "Free linear address space (pages): ",
      "Size of paging/file partition (pages): ",
  };
  uint32_t info[12];
  free_mem_info(info);
  if (print) {
    console_printf("____________MEM___________\r\n");
    for (int i = 0; i < 9; ++i) console_printf("%s%lu\r\n", kLabels[i], static_cast<unsigned long>(info[i]));
  }
  return info[4];
}

void console_printf(const char* format, ...) {
  char text[1024];
  // A null format thus writes an empty string instead of uninitialised text.
  text[0] = '\0';
  va_list ap;
  va_start(ap, format);
  if (format) std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  pc::console_write(text);
}

void delay_ms(uint32_t n) {
  // The end is fixed once, so time spent inside poll does not lengthen the delay. A remainder
  // beyond 32 bits is polled in several rounds.
  const uint64_t end = pc::now() + pc::ms_to_clocks(n);
  for (uint64_t t = pc::now(); t < end; t = pc::now()) {
    // Deterministic mode runs the clock straight to the end; realtime mode waits for the host.
    const uint64_t left = end - t;
    pc::poll(uint32_t(left < 0xFFFFFFFFu ? left : 0xFFFFFFFFu));
    if (!pc::deterministic()) std::this_thread::yield();
  }
}

int poll_key() {
  pc::Regs r;
  r.set_ah(0x01);
  pc::int86(0x16, r);
  // Function 01h only looks at the waiting key; function 00h below removes it, and is called only
  // when one waits because it would otherwise block.
  if (r.zflag) return 0;
  r = pc::Regs{};
  r.set_ah(0x00);
  pc::int86(0x16, r);
  // Both kinds of code share one range: F1 returns its scan code 59, the same value as ";".
  if (r.al() != 0) return r.al();
  const int scan = r.ah();
  if (scan == 45) exit_with_message(0, "User abort");
  return scan;
}

// Discards keys until none waits. Alt-X is dropped like the others and does not end the program
// here.
void flush_keyboard() {
  for (;;) {
    pc::Regs r;
    r.set_ah(0x01);
    pc::int86(0x16, r);
    if (r.zflag) return;
    r = pc::Regs{};
    r.set_ah(0x00);
    pc::int86(0x16, r);
  }
}

char* copy_word(char* dst, const char* src, int16_t n) {
  int i = 0;
  // With n = 3, "ABCDE" gives "ABC"; with n at 0 or below, dst must hold the whole word and its
  // terminator.
  while (src[i] && !word_end(src[i]) && (n <= 0 || i < n)) {
    dst[i] = src[i];
    ++i;
  }
  dst[i] = '\0';
  return dst;
}

int change_directory(const char* path) {
  if (!path || !pc::dos::chdir(path)) return 0;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  // DOS keeps a current directory per drive, so chdir alone does not switch drives. Drives count
  // from 1: "C" is 67 - 64 = 3.
  if (letter >= 'A' && letter <= 'Z' && path[1] == ':') pc::dos::select_drive(letter - 64);
  return 1;
}
