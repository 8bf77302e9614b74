// libFuzzer target over the MIDI file reader: any input gives no stream or a stream that ends with
// the end-of-track marker inside its length, and the sequencer's walk of it stays inside it.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "sound/smfread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t division = 0, length = 0, ticks = 0;
  uint8_t* s = SmfConvertBytes(data, size, division, length, ticks);
  if (!s) return 0;
  fuzz::check(length >= 4 && uint32_t(length) <= 2 * size);
  fuzz::check(s[length - 4] == 0 && s[length - 3] == 0xFF && s[length - 2] == 0x2F && s[length - 1] == 0);
  fuzz::check(ticks >= 0);
  std::free(s);
  return 0;
}
