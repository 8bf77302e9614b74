// artmake: the art entries of a manifest on their own, for working on the art.
//   artmake build DATA GAME        builds every art entry of DATA/MANIFEST into the libraries of GAME
//   artmake verify DATA GAME       checks every art entry of GAME
//   artmake sheet DATA GAME OUT    contact sheets of GAME in OUT
// Library entries go to GAME/RES/NAME.QZR (mapres to GAME/MAPRES.QZR), files to their path.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/demo/art/art.h"
#include "tools/demo/art/paint.h"
#include "tools/demo/art/tree.h"

namespace fs = std::filesystem;

namespace {

// Reads the manifest into art entries, then builds, verifies or draws sheets of them as the
// command says. Building collects library entries in memory and writes each library once at the
// end, while plain files are written at once. A failing entry is reported and counted but does not
// stop the run, and the count decides the exit code.
std::vector<demo::ArtEntry> read_manifest(const std::string& data) {
  std::vector<demo::ArtEntry> out;
  std::ifstream in(data + "/MANIFEST");
  std::string l;
  for (int n = 1; std::getline(in, l); ++n) {
    const auto w = demo::split_words(l);
    // Skipped lines still advance n, so manifest_line stays the true line number.
    if (w.size() < 5 || !demo::is_art_kind(w[2])) continue;
    demo::ArtEntry e{w[0], w[1], w[2], w[3], w[4], {}, fs::absolute(data).string(), n};
    for (size_t k = 5; k < w.size(); ++k) {
      // Cut at the first '=', so "images>=8" becomes key "images>" with value "8", the form the
      // bound lookup expects.
      const size_t eq = w[k].find('=');
      if (eq != std::string::npos) e.req[w[k].substr(0, eq)] = w[k].substr(eq + 1);
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: artmake build|verify DATA GAME | artmake sheet DATA GAME OUT\n", stderr);
    return 2;
  }
  const std::string cmd = argv[1], data = argv[2], game = argv[3];
  const auto entries = read_manifest(data);
  const auto start = std::chrono::steady_clock::now();
  int bad = 0;
  if (cmd == "build") {
    std::map<std::string, std::vector<std::pair<int16_t, std::pair<std::string, std::vector<uint8_t>>>>> libs;
    // Entries named by a word instead of a number get ids from here upwards. The counter runs on
    // across libraries.
    int16_t named = 30000;
    for (const auto& e : entries) {
      std::vector<uint8_t> bytes;
      std::string ext, err;
      if (!demo::build_art_entry(e, bytes, ext, err)) {
        std::fprintf(stderr, "artmake: %s\n", err.c_str());
        ++bad;
        // The rest is still built, so a library can be written without its failed entries; the
        // exit code is then 1.
        continue;
      }
      if (e.library == "file") {
        std::string rel = e.id;
        // Ids of plain files may use backslashes, which become host separators here.
        for (char& c : rel)
          if (c == '\\') c = '/';
        const fs::path p = fs::path(game) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        continue;
      }
      // An id made only of digits is the entry's number, and its name is made up from it: a
      // palette with id 260 becomes "R260.QZC". Any other id is itself the name.
      const bool by_id = std::all_of(e.id.begin(), e.id.end(), [](char c) { return std::isdigit(uint8_t(c)) != 0; });
      const int16_t id = by_id ? int16_t(std::atoi(e.id.c_str())) : named++;
      const std::string name = by_id ? "R" + e.id + "." + ext : e.id;
      libs[e.library].push_back({id, {name, bytes}});
    }
    for (const auto& [lib, list] : libs) {
      std::string up = lib;
      for (char& c : up) c = char(std::toupper(uint8_t(c)));
      // Besides mapres, actt also has its own place, AKT/ACTT.QZR.
      const fs::path p = lib == "mapres" ? fs::path(game) / (up + ".QZR")
                         : lib == "actt" ? fs::path(game) / "AKT" / (up + ".QZR")
                                         : fs::path(game) / "RES" / (up + ".QZR");
      fs::create_directories(p.parent_path());
      if (!demo::write_library(p.string(), list)) ++bad;
    }
  } else if (cmd == "verify") {
    for (const auto& e : entries) {
      std::string err;
      if (!demo::verify_art_entry(e, game, err)) {
        std::printf("%s\n", err.c_str());
        ++bad;
      }
    }
    if (!bad) std::printf("ok: %zu art entries\n", entries.size());
  } else if (cmd == "sheet" && argc == 5) {
    bad = demo::write_contact_sheets(game, data + "/MANIFEST", argv[4]);
  } else {
    std::fputs("artmake: unknown command\n", stderr);
    return 2;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "artmake %s: %.1f s\n", cmd.c_str(), s);
  // 1 means that some entry, library or sheet failed; 2 is kept for wrong usage.
  return bad ? 1 : 0;
}
