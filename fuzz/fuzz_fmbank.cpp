// libFuzzer target over the FM bank reader: a bank loads only with its entries inside the file, and
// every lookup answers an entry inside the bank or none.
#include <cstdint>
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "sound/fmsynth.h"
#include "sound/sndcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-fmbank");
    started = true;
  }
  sound_devices.midi_fm = 1;
  sound_devices.midi_opl3 = 1;
  {
    std::ofstream f(pc::dos::host_path("C:\\B.BNK"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  if (FmBankLoad("C:\\B.BNK", 0)) {
    const fm_bank_t& b = fm_banks[0];
    for (int channel : {0, 9})
      for (int i = 0; i < 256; ++i) {
        const uint8_t* e = fm_instrument_lookup(i & 127, i, 0, channel);
        if (e) fuzz::check(e >= b.block + kFmBankHeader && e + kFmEntryBytes <= b.block + b.size);
      }
  }
  FmBanksFree();
  fuzz::check(pc::dpmi::locked_ranges().empty());
  return 0;
}
