// The data set's manifest: one entry a line, "LIBRARY ID-OR-NAME KIND SOURCE LOADER [KEY=VALUE ...]",
// '#' starting a comment. LIBRARY is a resource library of the game or "file" for a plain file of the
// tree (then ID-OR-NAME is its DOS path below the game root).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace demo {

struct ManifestEntry {
  std::string library, id, kind, source, loader;
  std::map<std::string, std::string> req;
  int line = 0;

  bool is_file() const { return library == "file"; }
  // The numeric id of a library entry, or -1 for an entry by name (and for files).
  int number() const;
};

struct Manifest {
  std::string path;                  // as given, for messages
  std::vector<ManifestEntry> entries;
};

// The libraries of the tree in their order, and each one's DOS path below the game root.
const std::vector<std::string>& library_names();
std::string library_dos_path(const std::string& library);

// Reads and checks a manifest: known libraries and kinds, ids from 1 to 32767 or 8.3 names, no
// entry twice, file paths without "..", drive or leading backslash. false with err "PATH:LINE: ...".
bool read_manifest(const std::string& path, Manifest& m, std::string& err);
// The checks of one line's fields, shared with read_manifest: "" or the message.
std::string check_entry(const ManifestEntry& e);

// The kinds this builder makes itself (the art kinds are the art builder's).
bool is_data_kind(const std::string& kind);

// A DOS path as a host path below root ("SOUND\MIDI\A.MID" -> root/SOUND/MIDI/A.MID).
std::string host_below(const std::string& root, const std::string& dos_path);

}  // namespace demo
