// Reading the built tree's libraries and files.
#include "tools/demo/art/tree.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

// The cast to uint8_t keeps bytes above 127 from reaching std::toupper as negative values, which
// it does not accept.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

// Opening at the end makes tellg give the file's size, so the buffer is sized once and filled by
// one read. An empty file succeeds with no bytes.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out.resize(size_t(size));
  in.seekg(0);
  return bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

// size bytes of the stream from at; false when they are not all there.
bool read_range(std::ifstream& in, uint64_t at, size_t size, std::vector<uint8_t>& out) {
  out.resize(size);
  in.seekg(std::streamoff(at));
  return bool(in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size)));
}

struct Directory {
  std::vector<qzres_entry> entries;
};

// The directory of a library of size bytes: tail (its last 4 bytes) gives the directory's place, dir
// holds the bytes from there up to the tail.
bool parse_directory(uint64_t size, uint32_t at, const std::vector<uint8_t>& dir, Directory& d) {
  if (size < 4 + qzres::kDirHeadSize) return false;
  // The place is widened to 64 bits before the head size is added, so one near 4 GB cannot wrap
  // round and pass. The length of dir is tested before memcmp and the count read from it.
  if (uint64_t(at) + qzres::kDirHeadSize > size - 4 || dir.size() < qzres::kDirHeadSize ||
      std::memcmp(dir.data(), "QZR1.0", 6) != 0)
    return false;
  // The count is taken as a signed 16-bit number, so 32768 and above come out negative and are
  // refused on the next line.
  const int count = int16_t(get_le16(dir.data() + 8));
  if (count < 0 || qzres::kDirHeadSize + size_t(count) * qzres_entry::kSize > dir.size()) return false;
  for (int i = 0; i < count; ++i) {
    qzres_entry e;
    if (!qzres_entry::from_bytes(dir.data() + qzres::kDirHeadSize + size_t(i) * qzres_entry::kSize, e)) return false;
    // An entry's data must end at or before the directory: with the directory at 100, offset 90
    // with size 10 passes and size 11 fails. One bad entry refuses the whole library.
    if (e.offset < 0 || e.size < 0 || size_t(e.offset) + size_t(e.size) > at) return false;
    d.entries.push_back(e);
  }
  return true;
}

bool read_directory(const std::vector<uint8_t>& lib, Directory& d) {
  if (lib.size() < 4 + qzres::kDirHeadSize) return false;
  const uint32_t at = get_le32(lib.data() + lib.size() - 4);
  // This has to come before the copy below, whose start could otherwise lie beyond its end.
  if (size_t(at) + qzres::kDirHeadSize > lib.size() - 4) return false;
  const std::vector<uint8_t> dir(lib.begin() + at, lib.end() - 4);
  return parse_directory(lib.size(), at, dir, d);
}

// A library's directory read from its tail, without reading the entries' data.
bool read_directory(std::ifstream& in, Directory& d) {
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < std::streamoff(4 + qzres::kDirHeadSize)) return false;
  const uint64_t size = uint64_t(end);
  std::vector<uint8_t> tail;
  if (!read_range(in, size - 4, 4, tail)) return false;
  const uint32_t at = get_le32(tail.data());
  if (uint64_t(at) + qzres::kDirHeadSize > size - 4) return false;
  std::vector<uint8_t> dir;
  // The check above keeps at below size - 4, so this length cannot wrap below zero.
  if (!read_range(in, at, size_t(size - 4 - at), dir)) return false;
  return parse_directory(size, at, dir, d);
}

// Lookup and listing both pass over entries that fail this test.
bool live(const qzres_entry& e) { return e.id >= 0 && (e.state == QZR_STORED || e.state == QZR_EXTERN); }

}  // namespace

// Splits rel at either separator and drops empty parts, so a leading or doubled separator changes
// nothing, then goes down one directory for each part. An empty rel gives root itself.
std::string find_in_tree(const std::string& root, const std::string& rel) {
  fs::path at = root;
  std::string part;
  std::vector<std::string> parts;
  for (char c : rel) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  std::error_code ec;
  for (const std::string& p : parts) {
    bool found = false;
    // A place that cannot be listed sets ec and yields no names, so the search ends as not found.
    // Where two names differ only in case, the first one listed is taken.
    for (const auto& d : fs::directory_iterator(at, ec))
      if (upper(d.path().filename().string()) == upper(p)) {
        at = d.path();
        found = true;
        break;
      }
    if (!found) return {};
  }
  return at.string();
}

// The first place that has the file wins, so a library in RES hides one of the same name at the
// root, and AKT is tried last.
std::string library_file(const std::string& game_dir, const std::string& library) {
  std::string p = find_in_tree(game_dir, "RES\\" + library + ".QZR");
  if (p.empty()) p = find_in_tree(game_dir, library + ".QZR");
  if (p.empty()) p = find_in_tree(game_dir, "AKT\\" + library + ".QZR");
  return p;
}

bool read_tree_entry(const std::string& game_dir, const std::string& library, const std::string& id,
                     std::vector<uint8_t>& bytes, std::string& err) {
  if (library == "file") {
    const std::string p = find_in_tree(game_dir, id);
    if (p.empty() || !read_file(p, bytes)) {
      err = "no file " + id;
      return false;
    }
    return true;
  }
  // Only the directory and the one entry are read: a check reads many entries of a large library.
  const std::string path = library_file(game_dir, library);
  std::ifstream lib;
  Directory d;
  if (!path.empty()) lib.open(path, std::ios::binary);
  if (!lib.is_open()) {
    err = "no library " + library;
    return false;
  }
  if (!read_directory(lib, d)) {
    err = "library " + library + " is damaged";
    return false;
  }
  // An id made of digits alone is looked up by number, so an entry whose name is all digits is not
  // reached by that name. The test for empty is needed because all_of is true for an empty range.
  const bool by_id = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return std::isdigit(uint8_t(c)); });
  for (const qzres_entry& e : d.entries) {
    if (!live(e)) continue;
    if (by_id ? e.id == std::atoi(id.c_str()) : upper(e.name) == upper(id)) {
      if (!read_range(lib, uint64_t(e.offset), size_t(e.size), bytes)) {
        err = "library " + library + " is damaged";
        return false;
      }
      return true;
    }
  }
  err = "no entry " + id + " in " + library;
  return false;
}

// An unreadable or damaged library gives the same empty list as one without live entries.
std::vector<TreeEntry> library_entries(const std::string& path) {
  std::vector<uint8_t> lib;
  Directory d;
  std::vector<TreeEntry> out;
  if (!read_file(path, lib) || !read_directory(lib, d)) return out;
  for (const qzres_entry& e : d.entries)
    if (live(e)) out.push_back({e.id, e.name});
  return out;
}

// The file is laid out as data, head, directory records, then the 4-byte place of the head.
// Entries of 10 and 5 bytes get offsets 0 and 10, and the tail holds 15.
bool write_library(const std::string& path,
                   const std::vector<std::pair<int16_t, std::pair<std::string, std::vector<uint8_t>>>>& entries) {
  std::vector<uint8_t> data, dir;
  for (const auto& [id, ne] : entries) {
    qzres_entry e;
    // Cut to one less than the field, so that the copy below has room for the closing zero.
    const std::string name = upper(ne.first).substr(0, qzres_entry::kNameSize - 1);
    std::memcpy(e.name, name.c_str(), name.size() + 1);
    e.id = id;
    e.offset = int32_t(data.size());
    e.size = int32_t(ne.second.size());
    e.stamp = 1;
    uint8_t raw[qzres_entry::kSize];
    e.to_bytes(raw);
    dir.insert(dir.end(), raw, raw + sizeof raw);
    data.insert(data.end(), ne.second.begin(), ne.second.end());
  }
  const uint32_t at = uint32_t(data.size());
  // The count goes in low byte first, as parse_directory reads it: 300 entries give the bytes 44
  // and 1.
  const uint8_t head[] = {'Q', 'Z', 'R', '1', '.', '0', 0, 0, uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
  data.insert(data.end(), head, head + sizeof head);
  data.insert(data.end(), dir.begin(), dir.end());
  uint8_t tail[4];
  put_le32(tail, at);
  data.insert(data.end(), tail, tail + 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out);
}

}  // namespace demo
