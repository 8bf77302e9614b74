// libFuzzer target over the UltraSound's texts: the patch list ULTRAMID.INI in both modes and every
// memory class, the ultra_mid options and the ultra_snd settings. Maps point only into the table,
// names and option words stay terminated within their buffers.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/fuzz_common.h"
#include "sound/gus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-gusini");
    started = true;
  }
  if (!size) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::ofstream f(pc::dos::host_path("C:\\ULTRAMID.INI"), std::ios::binary);
    f << text;
  }
  gus_state = GusState{};
  gus_state.load_on_demand = mode & 1;
  const int32_t r = GusPatchNamesRead("ULTRAMID.INI", (mode >> 1) & 3, "C:\\U");
  fuzz::check(r == 0 || r == -1);
  if (r == 0) {
    fuzz::check(gus_patches.count >= 1 && gus_patches.count <= kGusMaxPatches);
    for (uint8_t m : gus_patches.program_map) fuzz::check(m == 0xFF || m < gus_patches.count);
    for (int i = 0; i < gus_patches.count; ++i) fuzz::check(std::strlen(gus_patches.table[i].name) <= 8);
  }
  GusPatchesRelease();

  const std::string cut = text.substr(0, text.find('\0'));
  GusOptionsParse(cut.c_str());
  fuzz::check(std::strlen(gus_state.patch_dir) < sizeof gus_state.patch_dir);
  fuzz::check(std::strlen(gus_state.list_name) < sizeof gus_state.list_name);
  GusSettings s;
  if (GusSettingsParse(cut.c_str(), s) == 0) fuzz::check(s.base != 0 && s.gf1_irq != 0 && s.playback_dma != 0);
  return 0;
}
