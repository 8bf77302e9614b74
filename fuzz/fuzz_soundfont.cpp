// libFuzzer target over the AWE32's bank loading on the virtual card: any file either loads into
// slot 1 with a compiled structure whose every note stays inside its lists, or is refused with the
// partition as before; the preset data alone compiles or is refused without reading past it.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/qzdpmi.h"
#include "fuzz/fuzz_common.h"
#include "platform/sound_hw.h"
#include "sound/acmus.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/sndcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-soundfont");
    pc::sound::set_cards("awe32 A220 I5 D1 H5 E620 K512");
    std::ofstream(pc::dos::host_path("C:\\RQSOUND.CFG")) << "wave=none\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n";
    indos_flag_lock();
    fuzz::check(sound_init(nullptr) == 1 && sound_config.awe_count == 1);
    path = pc::dos::host_path("C:\\B.SF");
  }
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  AweBankListReset();
  awe_bank_request_t r;
  const int32_t loaded = SoundFontBankLoad("C:\\B.SF", r);
  if (!loaded) {
    fuzz::check(awe_banks.count == 1 && !awe_state.slots[1] && awe_slot_start[1] == awe_slot_start[64]);
  } else {
    awe_compiled_t c;
    fuzz::check(awe_banks.count == 2 && AweCompiled(1, c));
    for (uint32_t i = 0; i + 1 < c.count[AWE_PRESETS] && i < 16; ++i) {
      const uint8_t* p = c.base + c.at[AWE_PRESETS] + 4 * i;
      AweController(p[1], 0, 0);
      if (AweProgramChange(p[0], 0) == 0) {
        AweNoteEvent(100, 60, 0);
        AweNoteEvent(0, 60, 0);
      }
    }
  }
  AweBankListReset();
  // The same bytes as preset data on their own.
  std::vector<uint8_t> presets(data, data + size);
  awe_bank_request_t p;
  p.slot = 2;
  p.presets = presets.data();
  p.preset_size = uint32_t(presets.size());
  if (AweBankCompile(p) == 0) fuzz::check(p.preset_used <= p.preset_size);
  AweBankRelease(2);
  return 0;
}
