// zverify: checks a built game tree entry by entry through the game's and the engine's own loaders
// against the requirements of the manifest.
//   zverify GAME [MANIFEST]
// Ends "ok: E entries in L libraries, F files", or names library, id and rule of the first entry that
// fails (status 1). The manifest defaults to the source tree's data/MANIFEST.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/demo/art/art.h"
#include "tools/demo/manifest.h"
#include "tools/demo/verify.h"
#include "tools/tool_common.h"

#ifndef ZEMO_DATA_DIR
#define ZEMO_DATA_DIR "data"
#endif

namespace fs = std::filesystem;

namespace {

const char* tool_name() { return "zverify"; }

// The entry being checked when a loader ends the program with a fatal error.
std::string checking;
bool finished = false;

void report_fatal() {
  if (!finished && !checking.empty()) std::printf("%s: load: the engine's loader failed\n", checking.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: zverify GAME [MANIFEST]\n", stderr);
    return 2;
  }
  const std::string manifest = argc == 3 ? argv[2] : std::string(ZEMO_DATA_DIR) + "/MANIFEST";
  std::error_code ec;
  const std::string game = fs::absolute(argv[1], ec).string();
  if (!fs::is_directory(game, ec)) fail("%s: no such directory", argv[1]);
  demo::Manifest m;
  std::string err;
  if (!demo::read_manifest(manifest, m, err)) fail("%s", err.c_str());

  pc::boot();
  pc::set_deterministic(true);
  console_to_stderr();
  pc::display::set_window_wanted(false);
  start_library_in_scratch(0);
  // Menus are placed on the game's screen as the start-up places them.
  graphics_init(1, 320);
  std::atexit(report_fatal);
  const std::string data_dir = fs::absolute(fs::path(manifest).parent_path()).string();

  std::set<std::string> libraries;
  int entries = 0, files = 0;
  for (const demo::ManifestEntry& e : m.entries) {
    checking = e.library + " " + e.id;
    pc::dos::set_root(game);
    pc::dos::chdir("C:\\");
    bool ok;
    if (demo::is_art_kind(e.kind)) {
      main_resource.close();
      const demo::ArtEntry a{e.library, e.id, e.kind, e.source, e.loader, e.req, data_dir, e.line};
      ok = demo::verify_art_entry(a, game, err);
      pc::dos::set_root(game);
    } else {
      ok = demo::verify_data_entry(e, game, err, &m);
    }
    if (ok && e.req.count("office")) ok = demo::verify_office_hotspots(e, err);
    if (!ok) {
      finished = true;
      std::printf("%s\n", err.c_str());
      return 1;
    }
    if (e.is_file()) {
      ++files;
    } else {
      ++entries;
      libraries.insert(e.library);
    }
  }
  main_resource.close();
  restore_text_mode();
  finished = true;
  std::printf("ok: %d entries in %zu libraries, %d files\n", entries, libraries.size(), files);
  return 0;
}
