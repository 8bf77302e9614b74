// A booted machine for the benchmarks that run the engine's library: deterministic, without a window,
// a C: drive of its own in a temporary folder (removed at the end of the program) and the library's
// log quiet; with screens, the graphics and the mouse are set up too.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace bench {

struct library_machine {
  std::filesystem::path dir;

  // name: the folder's prefix; folder: one made below the drive's root, or none.
  library_machine(const char* name, bool screens, const char* folder = nullptr)
      : dir(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(std::random_device{}()))) {
    pc::boot();
    pc::set_deterministic(true);
    pc::display::set_window_wanted(false);
    std::filesystem::create_directories(folder ? dir / folder : dir);
    pc::dos::set_root(dir.string());
    pc::dos::chdir("C:\\");
    vexil_lib_init(SEVERE_EXIT_LEVEL, nullptr, nullptr);
    vexil_lib.debug_mode = DEBUG_OFF;
    if (screens) {
      graphics_init(0, 0);
      mouse_init();
    }
  }
  ~library_machine() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace bench
