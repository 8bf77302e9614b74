// QZP bodies and pictures into every kind of surface at exit level 0: a damaged file returns 0, never
// writes outside a surface.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace {
struct ended {};
bool started = false;
void start() {
  pc::boot();
  pc::reset_exit_handlers();
  vexil_lib_reset();
  video_mode_reset();
  // A fatal "Depack too long" ends the program: here it ends the input.
  pc::set_exit_hook([](int) { throw ended{}; });
  pc::set_deterministic(true);
  pc::display::set_window_wanted(false);
  pc::set_console_sink([](std::string_view) {});
  vexil_lib_init(0, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;
  std::snprintf(vexil_lib.log_name, sizeof vexil_lib.log_name, "C:\\");
  graphics_init(1, 320);
  started = true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started) start();
  if (size < 1) return 0;
  const int target = data[0] % 6;
  ++data, --size;
  std::FILE* f = std::tmpfile();
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  static const int16_t modes[] = {1, 0, 12};
  screenbase s;
  palette pal;
  try {
  switch (target) {
    case 0: case 1: case 2:
      set_video_mode(modes[target], 0);
      SCR_load_pic_stream(int16_t(size ? data[0] & 15 : 0), 3, f, &pal);
      break;
    case 3: case 4:
      s.generate(67, 41, target == 3 ? SCREEN_LINEAR : SCREEN_PLANAR);
      s.on();
      SCR_load_pic_stream(4, 2, f, &pal);
      s.off();
      break;
    case 5:
      set_video_mode(1, 320);
      s.generate(320, 200, SCREEN_PACKED);
      if (s.load_pic(0, 0, f)) s.draw(0, 0);
      break;
  }
  } catch (const ended&) {
    // A block that unpacks past its rows ends the program at every level.
    fuzz::allow_fatal({"Depack too long"});
    started = false;
  }
  std::fclose(f);
  return 0;
}
