// libFuzzer target over the instrument list reader: any list reads, maps only loaded instruments and
// releases everything it took.
#include <cstdint>
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "sound/fmsynth.h"
#include "sound/instlist.h"
#include "sound/sndcfg.h"

// One-time setup leaves a small wave on the temporary drive for lists to name; each input then
// becomes the list file, is read, has its maps checked and is unloaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    fuzz::start_machine();
    fuzz::drive_in_temp("zemo-fuzz-instlist");
    std::ofstream w(pc::dos::host_path("C:\\A.WAV"), std::ios::binary);
    // The RIFF size 44 is 4 for WAVE, 24 for the fmt chunk and 16 for data.
    const uint8_t wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 8, 0,
                           0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.write(reinterpret_cast<const char*>(wav), sizeof wav);
    started = true;
  }
  sound_devices.midi_fm = 1;
  // The input's length picks the flag, so odd sizes set it.
  sound_devices.midi_opl3 = size & 1;
  {
    // The inner scope closes the stream, flushing the list before it is read.
    std::ofstream f(pc::dos::host_path("C:\\L.TXT"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const int32_t r = InstrumentListRead("C:\\L.TXT", "C:\\x.x");
  fuzz::check(r == 1 || r == 2);
  fuzz::check(instruments.count <= uint32_t(kInstruments));
  for (int p = 0; p < 128; ++p) {
    // Map entries are one-based: 0 means unmapped, 1 means data[0].
    for (uint8_t m : {instruments.program_map[p], instruments.drum_map[p]})
      fuzz::check(m == 0 || (m <= instruments.count && instruments.data[m - 1]));
  }
  // The null read must leave no range locked, or locks would pile up across inputs.
  InstrumentListRead(nullptr, nullptr);
  fuzz::check(pc::dpmi::locked_ranges().empty());
  return 0;
}
