// libFuzzer target over the game configuration reader: any text reads without fault, and what it
// keeps fits its buffers, each directory ending in a backslash or in its library's name.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "game/frame/zeconfig.h"
#include "game/frame/zeglobal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = fuzz::stream_of(data, size);
  const config_status s = read_configuration(f);
  std::fclose(f);
  if (s != config_status::ok) return 0;
  fuzz::check(std::strcmp(Language, "GERMAN") == 0);
  const char* dirs[] = {HARDDISKPATH, ANI5PATH,   MAPRESPATH, AKTPATH,   MIDIPATH,
                        CUTWAVPATH,   SPEECHPATH, SAMPLEPATH, CDROMPATH};
  for (const char* d : dirs) {
    const size_t n = strnlen(d, 128);
    fuzz::check(n > 0 && n < 128 && d[n - 1] == '\\');
  }
  const char* libraries[] = {MAINPATH, PICPATH, ANI1PATH, ANI2PATH, ANI3PATH, ANI4PATH};
  for (const char* l : libraries) {
    const size_t n = strnlen(l, 128);
    fuzz::check(n >= 13 && n < 128 && std::strncmp(l + n - 12, "res\\zemo", 8) == 0);
  }
  return 0;
}
