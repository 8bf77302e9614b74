// libFuzzer target over the film readers and decoders. The first byte chooses the exit level (bit
// 0), the reader (bits 1-2: flc loaded, flc streamed, celbase, palcel) and the surface (bit 3: a
// linear surface, or the mode X screen with a background for the CEL classes); the next two bytes
// are the signed position the frames are drawn at; the rest is the film. A fatal error ends in the
// exit hook, which throws back here. Every frame the film has is drawn; whatever is drawn stays
// inside the surface, whose guard bytes are checked.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/qzstdfnc.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzscrn.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;

constexpr int kW = 320, kH = 200;
constexpr size_t kGuard = 64;
constexpr int kMaxDraws = 512;

// A linear surface with guard bytes behind it.
std::vector<uint8_t> block;
screenbase background;

void outpw(uint16_t port, uint16_t v) { pc::outpw(port, v); }
void crtc(uint8_t index, uint8_t v) {
  pc::outp(0x3D4, index);
  pc::outp(0x3D5, v);
}

// The real screen as unchained 320 x 200 (mode X).
void mode_x() {
  pc::Regs r;
  r.eax = 0x13;
  pc::int86(0x10, r);
  outpw(0x3C4, 0x0604);
  crtc(0x14, 0x00);
  crtc(0x17, 0xE3);
  crtc(0x13, kW / 8);
  draw_state = draw_state_t{};
  draw_state.graphics_on = 1;
  draw_target::mode_x(kW, kH, kW, kH).make_current();
}

void linear_surface() {
  draw_state = draw_state_t{};
  uint8_t* const planes[4] = {block.data(), nullptr, nullptr, nullptr};
  draw_target::host(MODEL_LINEAR, planes, kW, kH, kW, uint32_t(kW * kH)).make_current();
}

template <class Film>
void draw_all(Film& film, int16_t x, int16_t y) {
  const int32_t n = std::min<int32_t>(film.frame_count(), kMaxDraws);
  for (int32_t i = 0; i < n; ++i) film.draw(x, y, int16_t(i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  vexil_lib.debug_mode = DEBUG_OFF;
  vexil_lib.log_name[0] = '\0';
  block.assign(size_t(kW) * kH + kGuard, 0);
  std::memset(block.data() + size_t(kW) * kH, 0xA5, kGuard);
  background.generate(kW, kH, SCREEN_LINEAR);
  for (size_t i = 0; i < background.memory_size(); ++i) background.planes[0][i] = uint8_t(i * 7);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const int16_t x = int8_t(data[1]), y = int8_t(data[2]);
  data += 3;
  size -= 3;
  vexil_lib.exit_level = int16_t(flags & 1);
  const bool modex = flags & 8;
  if (modex) {
    mode_x();
  } else {
    linear_surface();
  }
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) std::abort();
  bool owned = false;   // the streamed flc closes the stream itself
  try {
    switch ((flags >> 1) & 3) {
      case 0: {
        flc film;
        if (film.load(f)) {
          for (int32_t i = 0; i < std::min<int32_t>(film.frame_count(), kMaxDraws); ++i)
            film.draw(x, y, int16_t(i), FlcNoPalette());
          // Loaded frames may be drawn in any order.
          if (film.frame_count() > 1) film.draw(x, y, 0, 1);
        }
        break;
      }
      case 1: {
        owned = true;
        flc film;
        if (film.open(f)) {
          for (int32_t i = 0; i < std::min<int32_t>(film.frame_count(), kMaxDraws); ++i)
            film.draw(x, y, int16_t(i), FlcNoPalette());
        }
        break;
      }
      case 2: {
        celbase cel;
        if (cel.load(f)) {
          if (modex) cel.assign_background(&background);
          draw_all(cel, x, y);
        }
        break;
      }
      default: {
        palcel cel;
        if (cel.load(f)) {
          if (modex) cel.assign_background(&background);
          draw_all(cel, x, y);
        }
        break;
      }
    }
  } catch (const fatal_exit&) {
    fuzz::allow_fatal({});
  }
  if (!owned) std::fclose(f);
  for (size_t i = size_t(kW) * kH; i < block.size(); ++i) check(block[i] == 0xA5);
  vexil_lib.exit_level = 1;
  return 0;
}
