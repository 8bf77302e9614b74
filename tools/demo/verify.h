// The verifier's rules for the data kinds: every entry of a built tree loaded through the engine's
// own loaders and checked against its manifest requirements.
#pragma once

#include <string>
#include <vector>

#include "tools/demo/manifest.h"

namespace demo {

// The printf conversions of a format line, in order, each as its length modifier and conversion
// ("s", "u", "lu", "hu", "f"; "%%" is none). A '*' width or precision counts as a conversion "*".
std::vector<std::string> printf_conversions(const std::string& line);

// Checks one entry of a data kind in the tree at game_dir (drive C: is set to it); false with err
// "LIBRARY ID: RULE: detail".
// The manifest (when given) supplies the counts other entries require of a text ("over=KEY").
// The office's hotspots (objects of their anires entries' size, plain areas) do not overlap; err
// "LIBRARY ID: office: detail" for the entry that asks for it.
bool verify_office_hotspots(const ManifestEntry& e, std::string& err);
bool verify_data_entry(const ManifestEntry& e, const std::string& game_dir, std::string& err,
                       const Manifest* manifest = nullptr);

}  // namespace demo
