// libFuzzer target over the text readers: the input as a text file read by text, strings and array,
// and as the one entry of a main library read line by line with text::get_relative. At exit level 0
// a damaged file makes the readers return 0; the few errors that stay fatal end in the exit hook,
// which throws back here. What was read must write and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztext.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;
using fuzz::stream_of;

void fuzz_text(const uint8_t* data, size_t size) {
  std::FILE* f = stream_of(data, size);
  text t;
  const int32_t n = t.read(f);
  std::fclose(f);
  check(n == t.count());
  for (int16_t i = 1; i <= t.count(); i++) check(std::strlen(t.get(i)) < size);
}

void fuzz_strings(const uint8_t* data, size_t size) {
  std::FILE* f = stream_of(data, size);
  strings s;
  const int32_t ok = s.read(f);
  std::fclose(f);
  if (!ok) return;
  for (int16_t i = 1; i <= s.count(); i++) {
    const string* str = s.get(i);
    check(str->get() ? std::strlen(str->get()) == size_t(str->length()) : str->length() == 0);
  }
  // Written as version 98 and read back: the same strings.
  std::FILE* out = std::tmpfile();
  check(out && s.write(out) == 1);
  std::rewind(out);
  strings back;
  check(back.read(out) == 1);
  std::fclose(out);
  check(back.count() == s.count());
  for (int16_t i = 1; i <= s.count(); i++) {
    const char* a = s.get(i)->get();
    const char* b = back.get(i)->get();
    check((!a && !b) || (a && b && std::strcmp(a, b) == 0));
  }
}

void fuzz_array(const uint8_t* data, size_t size) {
  std::FILE* f = stream_of(data, size);
  array a(40);
  const int32_t ok = a.read(f);
  std::fclose(f);
  if (!ok) return;
  a.sort();
  for (int16_t i = 2; i <= a.count(); i++) {
    const char* p = a.get(int16_t(i - 1));
    const char* q = a.get(i);
    check(!q[0] || (p[0] && std::strcmp(p, q) <= 0));
  }
}

// The input as entry 1 of the main library; every line of it through get_relative.
void fuzz_relative(const uint8_t* data, size_t size) {
  main_resource.close();   // so that open reads the new directory
  std::string lib(reinterpret_cast<const char*>(data), size);
  qzres_entry e;
  std::memcpy(e.name, "FUZZ.QZT", 9);
  e.id = 1;
  e.offset = 0;
  e.size = int32_t(size);
  uint8_t raw[qzres_entry::kSize];
  e.to_bytes(raw);
  lib += "QZR1.0";
  lib.append("\0\0\1\0", 4);
  lib.append(reinterpret_cast<const char*>(raw), sizeof raw);
  uint8_t off[4];
  put_le32(off, uint32_t(size));
  lib.append(reinterpret_cast<const char*>(off), 4);
  std::FILE* f = pc::dos::fopen("C:\\FUZZ.QZR", "wb");
  check(f && std::fwrite(lib.data(), 1, lib.size(), f) == lib.size());
  std::fclose(f);
  check(main_resource.open("C:\\FUZZ") == 1);

  // The line count as the reader sees it; fatal errors for unknown lines end in the hook.
  int16_t count = 0;
  {
    std::FILE* s = stream_of(data, size);
    FileHeader h;
    FileHeader::read(s, h);
    uint8_t head[7];
    if (std::fread(head, 1, 7, s) == 7) count = int16_t(get_le16(head + 5));
    std::fclose(s);
  }
  char buf[64];
  for (int16_t n = 1; n <= count && n <= 64; n++) {
    try {
      std::memset(buf, 'x', sizeof buf);
      text::get_relative(1, n, sizeof buf, buf);
      check(std::memchr(buf, 0, sizeof buf) != nullptr);
    } catch (const fatal_exit&) {
      // A relative text that is not version 98 or whose line cannot be read ends the program at
      // every level.
      fuzz::allow_fatal({"Wrong text version", "Couldn't read relative text"});
    }
  }
  main_resource.close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  fuzz::drive_in_temp("zemo-fuzz-qztext");
  vexil_lib.exit_level = 0;
  vexil_lib.debug_mode = DEBUG_OFF;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (void (*step)(const uint8_t*, size_t) : {fuzz_text, fuzz_strings, fuzz_array, fuzz_relative}) {
    try {
      step(data, size);
    } catch (const fatal_exit&) {
      fuzz::allow_fatal({});
    }
    // A fatal error switches the log on: keep it off.
    vexil_lib.debug_mode = DEBUG_OFF;
  }
  return 0;
}
