// The built game tree as the art checks read it: library files found without regard to case, entries
// by id or by name, and (for tools and tests) a library written from entries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// A host path below root whose components match rel ("RES\\ZEMOPICS.QZR", '\\' or '/') in any case;
// empty when there is none.
std::string find_in_tree(const std::string& root, const std::string& rel);
// The library file of a manifest library name: RES\NAME.QZR, else NAME.QZR at the root.
std::string library_file(const std::string& game_dir, const std::string& library);
// The bytes of an entry: a library's entry by decimal id or by name, or for library "file" the file
// at that path. false with the reason in err.
bool read_tree_entry(const std::string& game_dir, const std::string& library, const std::string& id,
                     std::vector<uint8_t>& bytes, std::string& err);
// The ids and names of a library's live entries.
struct TreeEntry {
  int16_t id;
  std::string name;
};
std::vector<TreeEntry> library_entries(const std::string& path);
// A library of these entries (id, 8.3 name, bytes) in the library format, for tools and tests.
bool write_library(const std::string& path, const std::vector<std::pair<int16_t, std::pair<std::string, std::vector<uint8_t>>>>& entries);

}  // namespace demo
