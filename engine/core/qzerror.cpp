// Errors, exit levels and the debug log.
#include "engine/core/qzerror.h"

#include <cstdarg>
#include <cstring>

#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

error_state_t error_state;

namespace {

constexpr const char* kClassText[10] = {
    "FILE COULD NOT BE OPENED.", "MEMORY COULD NOT BE ALLOCATED.", "DISK READ/WRITE ERROR.",
    "WRONG FILE FORMAT.",        "WRONG VERSION.",                 "PACK ERROR.",
    "STANDARD ERROR.",           "VGA ERROR",                      "RESOURCE FILE ERROR",
    "DBASE FILE ERROR",
};

// Formats into buf (always terminated); no format gives an empty text.
void format_text(char* buf, size_t size, const char* format, va_list ap) {
  buf[0] = '\0';
  if (format) std::vsnprintf(buf, size, format, ap);
}

// Bounded formatting; a longer text is cut (the limits are the messages' lengths).
__attribute__((format(printf, 3, 4))) void format_into(char* buf, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, size, format, ap);
  va_end(ap);
}

// The exit handlers are running: ours, or one registered after it that runs before it.
bool exit_running() { return vexil_lib.exiting != 0 || pc::exiting(); }

void write_log_line(const char* text) {
  char line[720];
  format_into(line, sizeof line, "(H: %s F:%13s L: %05d) ", heap_status(),
                error_state.file ? error_state.file : "", int(error_state.line));
  if (vexil_lib.debug_mode == DEBUG_OPEN && vexil_lib.log_stream) {
    std::fputs(line, vexil_lib.log_stream);
    std::fputs(text, vexil_lib.log_stream);
    std::fputs("\r\n", vexil_lib.log_stream);
    return;
  }
  // Lines written through the kept-open stream go to the file before this one.
  if (vexil_lib.log_stream) std::fflush(vexil_lib.log_stream);
  std::FILE* f = pc::dos::fopen(vexil_lib.log_name, "ab");
  if (!f) return;
  std::fputs(line, f);
  std::fputs(text, f);
  std::fputs("\r\n", f);
  std::fclose(f);
}

// Shows the deferred text now where the exit handler will not, and ends the program unless the exit
// handlers are running already; then it returns.
void finish_fatal(int status) {
  const bool running = exit_running();
  if (!vexil_lib.initialised || running) {
    pc::console_write(error_state.deferred);
    // Printed now: the exit handler must not print it a second time.
    if (running) error_state.deferred[0] = '\0';
  }
  if (!running) pc::exit(status);
}

}  // namespace

const char* error_class_text(int16_t cls) {
  return cls >= 0 && cls < 10 ? kClassText[cls] : "?";
}

void set_error_location(int32_t line, const char* file) {
  error_state.line = line;
  error_state.file = file;
}

void set_error_class(int16_t cls) { error_state.error_class = cls; }

void set_resource_context(uint8_t kind, const char* text, int16_t id, const qzres* library) {
  error_state.res_kind = kind;
  format_into(error_state.res_context, sizeof error_state.res_context, "%s", text ? text : "");
  error_state.res_id = id;
  error_state.res_library = library;
}

void set_file_context(const char* name, const char* ext) {
  char context[128];
  std::snprintf(context, sizeof context, "%s.%s", name ? name : "", ext);
  set_resource_context(RESCTX_PLAIN, context, 0, nullptr);
}

const char* heap_status() {
  // The host heap cannot be walked; a damaged heap is caught by the run time itself.
  return "OK";
}

void debug_log(const char* format, ...) {
  if (vexil_lib.debug_mode == DEBUG_OFF) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  format_text(text, sizeof text, format, ap);
  va_end(ap);
  write_log_line(text);
}

void debug_log_empty() {
  if (vexil_lib.debug_mode != DEBUG_OFF) write_log_line("");
}

void coded_error(int16_t cls, const char* format, ...) {
  vexil_lib.debug_mode = DEBUG_ON;
  char text[512];
  va_list ap;
  va_start(ap, format);
  format_text(text, sizeof text, format, ap);
  va_end(ap);
  error_state.error_class = cls;
  format_into(error_state.deferred, sizeof error_state.deferred, "\r\nERROR (%2d:%s)\r\n%s\r\n", int(cls),
                error_class_text(cls), text);
  SET_ERROR_LOCATION();
  debug_log("%s", text);
  finish_fatal(1);
}

void fatal_error(const char* format, ...) {
  vexil_lib.debug_mode = DEBUG_ON;
  char text[512];
  va_list ap;
  va_start(ap, format);
  format_text(text, sizeof text, format, ap);
  va_end(ap);
  const char* file = error_state.file ? error_state.file : "";
  if (error_state.error_class == ERR_VERSION)
    format_into(error_state.deferred, sizeof error_state.deferred,
                  "\r\nERROR: %s\r\n(File: %s Line: %ld)\r\n(Pos: %ld)\r\n", text, file, long(error_state.line),
                  long(error_state.read_position));
  else
    format_into(error_state.deferred, sizeof error_state.deferred, "\r\nERROR: %s\r\n(File: %s Line: %ld)\r\n",
                  text, file, long(error_state.line));
  SET_ERROR_LOCATION();
  debug_log("%s", error_state.deferred);
  finish_fatal(1);
}

int32_t fail_on_error() {
  if (vexil_lib.exit_level != SEVERE_EXIT_LEVEL) return 0;
  debug_log("Exiting because of SEVERE_EXIT_LEVEL (File %s Line %ld)", error_state.file ? error_state.file : "",
            long(error_state.line));
  SET_ERROR_LOCATION();
  const int16_t cls = error_state.error_class;
  if (cls != ERR_VERSION) {
    coded_error(cls, "%s", "");
    return 0;
  }
  const char* library = error_state.res_library ? qzres_file_name(*error_state.res_library) : "";
  switch (error_state.res_kind) {
    case RESCTX_PLAIN:
      coded_error(ERR_VERSION, "%s", error_state.res_context);
      break;
    case RESCTX_ID:
      coded_error(ERR_VERSION, "ID: %d\r\nFile: %s\r\nRes: %s", int(error_state.res_id), error_state.res_context,
                  library);
      break;
    default:
      coded_error(ERR_VERSION, "File: %s\r\nRes: %s", error_state.res_context, library);
      break;
  }
  return 0;
}

int32_t fail_named(const char* name) {
  if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) coded_error(error_state.error_class, "%s", name ? name : "");
  return 0;
}

void exit_with_message(int16_t code, const char* format, ...) {
  char text[200];
  va_list ap;
  va_start(ap, format);
  format_text(text, sizeof text, format, ap);
  va_end(ap);
  if (text[0])
    format_into(error_state.deferred, sizeof error_state.deferred, "\r\n%s\r\n", text);
  else
    error_state.deferred[0] = '\0';
  const bool running = exit_running();
  if (!vexil_lib.initialised || running) {
    pc::console_write(error_state.deferred);
    if (running) error_state.deferred[0] = '\0';
  }
  // Already on the way out: the message is shown, the exit in progress ends the program.
  if (!running) pc::exit(code);
}

std::FILE* open_file(const char* name, const char* mode) {
  std::FILE* f = pc::dos::fopen(name ? name : "", mode);
  if (!f && vexil_lib.exit_level == SEVERE_EXIT_LEVEL) coded_error(ERR_OPEN, "%s", name ? name : "");
  return f;
}

std::FILE* open_file_ext(const char* base, const char* ext, const char* mode) {
  error_state.error_class = ERR_OPEN;
  char name[260];
  format_into(name, sizeof name, "%s.%s", base ? base : "", ext ? ext : "");
  return open_file(name, mode);
}
