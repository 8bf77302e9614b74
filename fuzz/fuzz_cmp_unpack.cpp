// libFuzzer target: CMP_unpack, and load_compress with CMP_unpack_memory, over arbitrary blocks.
// The first four bytes choose the mode and the exit level, the row skip and the destination's size;
// the rest is the stream. A fatal error ends in the exit hook, which throws back here; the stream
// decoder and the in-memory decoder must agree byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzstdfnc.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace {

using fuzz::fatal_exit;

struct result {
  int32_t status = -1;   // -1: fatal
  std::unique_ptr<uint8_t[]> out;
};

template <class F>
result run(size_t capacity, F decode) {
  result r;
  r.out.reset(new uint8_t[capacity ? capacity : 1]);
  std::memset(r.out.get(), 0xA5, capacity);
  try {
    r.status = decode(r.out.get());
  } catch (const fatal_exit&) {
    // A block that unpacks past its rows ends the program at every level.
    fuzz::allow_fatal({"Depack too long"});
    r.status = -1;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  // No log file: fatal errors write their lines nowhere.
  vexil_lib.log_name[0] = '\0';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int16_t mode = int16_t(data[0] & 1);
  vexil_lib.exit_level = int16_t((data[0] >> 1) & 1);
  const int32_t row_skip = int32_t(data[1] % 8) - 1;   // -1 .. 6
  const size_t capacity = size_t(data[2]) | size_t(data[3] & 0x3F) << 8;
  data += 4;
  size -= 4;

  const result a = run(capacity, [&](uint8_t* out) {
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) std::abort();
    struct closer {
      std::FILE* f;
      ~closer() { std::fclose(f); }
    } c{f};
    return CMP_unpack(mode, f, out, row_skip, capacity);
  });
  const result b = run(capacity, [&](uint8_t* out) {
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) std::abort();
    std::unique_ptr<cmp_block> blk(load_compress(mode, f, nullptr));
    std::fclose(f);
    if (!blk) return int32_t(0);
    uint8_t ring[CMP_RING];
    return CMP_unpack_memory(mode, blk.get(), out, row_skip, ring, capacity);
  });
  if (a.status != b.status) std::abort();
  if (a.status == 1 && std::memcmp(a.out.get(), b.out.get(), capacity) != 0) std::abort();
  return 0;
}
