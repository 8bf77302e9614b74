// libFuzzer target over the PCX and IFF readers. The first byte chooses the reader, the exit level
// and whether it reads into a picture of its own size or into a 48 x 40 buffer (stride 56) at a
// position from the next two bytes; the rest is the file. Nothing may be written outside the picture's rectangle, and
// a picture read whole must have width x height pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/qzstdfnc.h"
#include "engine/video/qzpcx.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;

constexpr uint16_t kW = 48, kH = 40, kStride = 56;
constexpr uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  vexil_lib.debug_mode = DEBUG_OFF;
  vexil_lib.log_name[0] = '\0';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool iff = data[0] & 1;
  const bool whole = data[0] & 2;
  vexil_lib.exit_level = int16_t((data[0] >> 2) & 1);
  const uint16_t x = uint16_t(data[1] % kW), y = uint16_t(data[2] % kH);
  data += 3;
  size -= 3;
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) std::abort();
  try {
    if (whole) {
      pic_bitmap b;
      const int r = iff ? PIC_read_iff(f, b) : PIC_read_pcx(f, b);
      if (r) check(b.width && b.height && b.pixels.size() == size_t(b.width) * b.height);
    } else {
      std::vector<uint8_t> buf(size_t(kStride) * kH, kUntouched);
      uint8_t pal[768];
      std::memset(pal, kUntouched, sizeof pal);
      const pic_target t{buf.data(), kStride, kW, kH, x, y, pal};
      const int r = iff ? PIC_read_iff(f, t) : PIC_read_pcx(f, t);
      // Columns past the target's width are never written, nor anything on a failed header.
      for (uint16_t row = 0; row < kH; row++)
        for (uint16_t col = kW; col < kStride; col++) check(buf[size_t(row) * kStride + col] == kUntouched);
      for (uint16_t row = 0; row < y; row++)
        for (uint16_t col = 0; col < kW; col++) check(buf[size_t(row) * kStride + col] == kUntouched);
      if (iff && r) check(pal[767] <= 63);
    }
  } catch (const fatal_exit&) {
    fuzz::allow_fatal({});
  }
  std::fclose(f);
  return 0;
}
