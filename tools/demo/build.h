// The data set's builder: every manifest entry made from its source and written into the game tree
// through the engine's own writers, byte for byte the same on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/manifest.h"

namespace demo {

// The stamp every library entry carries (1996-01-01 00:00 UTC): never 0, so a rebuild of a library
// never takes an entry from an external file again, and the same on every build.
inline constexpr uint32_t kEntryStamp = 820454400;

// One file an entry makes: a library entry (id, or -1 for a name the library gives the lowest free
// id) or a plain file of the tree (name is then its DOS path).
struct Output {
  int id = -1;
  std::string name;
  std::vector<uint8_t> bytes;
};

struct BuildContext {
  std::string data_dir;    // absolute
  std::string stage_dir;   // a scratch directory below the tree, for the external tools
  std::string zmenu;       // the menu tool
};

// The files of one entry of a data kind; false with err "SOURCE:LINE: ..." or "LIBRARY ID: ...".
bool build_data_entry(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err);

// The lines of a text source: "N<TAB>text" sets line N, "<TAB>text" the line after the one before;
// '#' at the start of a line is a comment, blank lines are skipped. Lines converted to code page 437.
bool read_text_source(const std::string& path, const std::string& shown, std::vector<std::string>& lines,
                      std::string& err);

// The tab-separated fields of organisation n (1-4) of gangs.txt: colour, name, TV code, figure,
// company, owner name (UTF-8).
bool read_gang(const std::string& data_dir, int n, std::vector<std::string>& fields, std::string& err);

// The whole tree below out_dir from the manifest. Writes only below out_dir; the libraries in
// manifest order. false with err.
bool build_tree(const std::string& data_dir, const std::string& manifest, const std::string& out_dir,
                const std::string& zmenu, std::string& err);

}  // namespace demo
