// libFuzzer target over the UltraSound patch walk: any file ends with 0 or a patch code, and the
// walk never reads past the wave array the header's count sizes.
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_common.h"
#include "sound/gus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-guspatch");
    path = pc::dos::host_path("C:\\P.PAT");
  }
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const int32_t r = GusPatchCheck(path.c_str());
  fuzz::check(r == 0 || r == GUS_PATCH_CORRUPT || r == GUS_PATCH_VERSION);
  return 0;
}
