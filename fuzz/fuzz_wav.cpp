// libFuzzer target over the WAV reader and the conversion: the first byte chooses the output format,
// the rest is the file. A load gives data of the size it reports, locked until it is freed.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "engine/core/qzdpmi.h"
#include "fuzz/fuzz_common.h"
#include "sound/sndcfg.h"
#include "sound/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-wav");
    started = true;
  }
  if (size < 1) return 0;
  sound_config.out_16bit = data[0] & 1;
  sound_config.out_stereo = (data[0] >> 1) & 1;
  {
    std::ofstream f(pc::dos::host_path("C:\\F.WAV"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  uint8_t* out = nullptr;
  uint32_t n = 0;
  uint16_t rate = 0;
  uint8_t channels = 0, bits = 0;
  if (WaveLoad("C:\\F.WAV", out, n, rate, channels, bits)) {
    fuzz::check(out && n > 0);
    // 16-bit data comes down to 8 bits for 8-bit output; 8-bit data stays 8-bit (the mixer takes both).
    fuzz::check(bits == 8 || (bits == 16 && sound_config.out_16bit));
    volatile uint8_t last = out[n - 1];
    (void)last;
    fuzz::check(dpmi_unlock_region(reinterpret_cast<uintptr_t>(out), n) == 1);
    std::free(out);
  }
  fuzz::check(pc::dpmi::locked_ranges().empty());
  return 0;
}
