// Errors, exit levels and the debug log.
#pragma once

#include <cstdint>
#include <cstdio>

// Error classes: an index into the class table ("FILE COULD NOT BE OPENED." ...).
enum : int16_t {
  ERR_OPEN = 0,
  ERR_MEMORY = 1,
  ERR_READWRITE = 2,
  ERR_FORMAT = 3,
  ERR_VERSION = 4,
  ERR_PACK = 5,
  ERR_STANDARD = 6,
  ERR_VGA = 7,
  ERR_RESOURCE = 8,
  ERR_DBASE = 9,
};

inline constexpr int16_t SEVERE_EXIT_LEVEL = 1;

class qzres;

// Resource context kinds for the class-4 report.
enum : uint8_t { RESCTX_PLAIN = 0, RESCTX_ID = 1, RESCTX_NAME = 2, RESCTX_OFFSET = 3 };

struct error_state_t {
  int32_t line = 0;
  const char* file = "---";
  int16_t error_class = 0;
  int32_t read_position = 0;
  uint8_t res_kind = 0;
  char res_context[128] = {};
  int16_t res_id = 0;
  const qzres* res_library = nullptr;
  char deferred[512] = {};
};
extern error_state_t error_state;

void set_error_location(int32_t line, const char* file);
void set_error_class(int16_t cls);
// The resource context that a class-4 failure report names.
void set_resource_context(uint8_t kind, const char* text, int16_t id, const qzres* library);
// The plain resource context of a file loaded by name: "NAME.EXT".
void set_file_context(const char* name, const char* ext);

void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_log_empty();
// Fatal: these end the program (exit status 1) unless the exit handler is running already.
void coded_error(int16_t cls, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t fail_on_error();
int32_t fail_named(const char* name);
void exit_with_message(int16_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::FILE* open_file(const char* name, const char* mode);
std::FILE* open_file_ext(const char* base, const char* ext, const char* mode);
const char* heap_status();
// Text of an error class, "FILE COULD NOT BE OPENED." for 0.
const char* error_class_text(int16_t cls);

// Records the caller's location: every fallible step is preceded by it.
#define SET_ERROR_LOCATION() set_error_location(__LINE__, __FILE_NAME__)
