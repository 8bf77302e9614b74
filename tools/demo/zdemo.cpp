// zdemo: the demo data set.
//   zdemo build DATA OUT     the whole game tree from DATA/MANIFEST into OUT, the same bytes each time
//   zdemo sheet GAME OUT     contact sheets of a built tree as PNG files in OUT
// Paths are host paths. Errors go to standard error with status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/demo/art/art.h"
#include "tools/demo/build.h"
#include "tools/tool_common.h"

#ifndef ZMENU_PATH
#define ZMENU_PATH "zmenu"
#endif
#ifndef ZEMO_DATA_DIR
#define ZEMO_DATA_DIR "data"
#endif

namespace {

const char* tool_name() { return "zdemo"; }

const char* const kUsage =
    "usage: zdemo build DATA OUT\n"
    "       zdemo sheet GAME OUT\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view cmd = argv[1];
  if (cmd != "build" && cmd != "sheet") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  pc::boot();
  pc::set_deterministic(true);
  console_to_stderr();
  pc::display::set_window_wanted(false);
  start_library_in_scratch(0);
  const auto start = std::chrono::steady_clock::now();
  if (cmd == "build") {
    const std::string data = argv[2];
    std::string err;
    const char* zmenu = std::getenv("ZDEMO_ZMENU");
    if (!demo::build_tree(data, data + "/MANIFEST", argv[3], zmenu ? zmenu : ZMENU_PATH, err)) fail("%s", err.c_str());
  } else {
    // The manifest tells what each entry of the tree is.
    const char* data = std::getenv("ZDEMO_DATA");
    const std::string manifest = std::string(data ? data : ZEMO_DATA_DIR) + "/MANIFEST";
    if (demo::write_contact_sheets(argv[2], manifest, argv[3]) != 0) fail("the contact sheets failed");
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "zdemo %s: %.1f s\n", argv[1], s);
  return 0;
}
