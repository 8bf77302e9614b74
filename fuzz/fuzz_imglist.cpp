// libFuzzer target over the image-list reader. The first byte chooses the exit level (a fatal
// error ends in the exit hook, which throws back here); the rest is the list file. An accepted
// list is skipped to the same position, its images are sound for their storage, and it writes and
// reads back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/qzstdfnc.h"
#include "engine/video/qzimg.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;

bool sound(const image& img) {
  const uint64_t pixels = uint64_t(img.width) * img.height;
  switch (img.mode) {
    case IMG_EMPTY:
      return img.size == 0;
    case IMG_RAW:
      return img.data && img.size == pixels;
    case IMG_PLANAR:
      return img_planar_valid(img.data, img.size, img.width, img.height);
    case IMG_SPRITE:
      return img_sprite_valid(img.data, img.size, img.width, img.height);
    default:
      return false;
  }
}

std::vector<uint8_t> written(images& list) {
  char* buf = nullptr;
  size_t n = 0;
  std::FILE* f = open_memstream(&buf, &n);
  if (!f) std::abort();
  check(list.write(f) == 1);
  std::fclose(f);
  std::vector<uint8_t> out(buf, buf + n);
  std::free(buf);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  vexil_lib.debug_mode = DEBUG_OFF;
  vexil_lib.log_name[0] = '\0';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  vexil_lib.exit_level = int16_t(data[0] & 1);
  data++;
  size--;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) std::abort();
  try {
    images list;
    if (list.read(f) == 1) {
      const long end = std::ftell(f);
      for (int16_t i = 0; i < list.count(); i++) check(sound(*list.get(i)));
      std::rewind(f);
      images skipped;
      check(skipped.skip(f) == 1 && std::ftell(f) == end);
      const std::vector<uint8_t> once = written(list);
      std::FILE* g = fmemopen(const_cast<uint8_t*>(once.data()), once.size(), "rb");
      if (!g) std::abort();
      images back;
      check(back.read(g) == 1);
      std::fclose(g);
      check(written(back) == once);
    }
  } catch (const fatal_exit&) {
    fuzz::allow_fatal({});
  }
  std::fclose(f);
  vexil_lib.exit_level = 1;
  return 0;
}
