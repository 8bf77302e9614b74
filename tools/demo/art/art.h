// The builders of the demo data's art: pictures, palettes, images and image lists, fonts, films,
// animation resources, the city map and its resources; their verification through the engine's own
// loaders, and the contact sheets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct ArtEntry {
  std::string library, id, kind, source, loader;
  std::map<std::string, std::string> req;   // requirement words
  std::string data_dir;                     // absolute path of data/
  int manifest_line = 0;
};

bool is_art_kind(const std::string& kind);
// Builds one entry's bytes as the engine's writers give them. ext is the entry's file extension in the
// library ("QZP", "QZI", "QZF", "QZC", "QZA", "FLC", "CEL", "DMP", ...). On failure false and err
// "SOURCE:LINE: message" (or "LIBRARY ID: message").
bool build_art_entry(const ArtEntry& e, std::vector<uint8_t>& bytes, std::string& ext, std::string& err);
// Checks an entry of the built tree through the game's/engine's own loaders and its requirements;
// false with err "LIBRARY ID: RULE: detail".
bool verify_art_entry(const ArtEntry& e, const std::string& game_dir, std::string& err);
// zdemo sheet GAME OUT: contact sheets as PNG files in OUT. 0 on success.
int write_contact_sheets(const std::string& game_dir, const std::string& manifest_path, const std::string& out_dir);

}  // namespace demo
