/*
 * Reads the manifest into a list of entries and refuses it at the first line that breaks a rule.
 * Each line is stripped of its comment, split into words, brought to a common spelling, checked
 * field by field and then compared with the entries before it. The accepted entries keep the order
 * of the lines. The helpers beside it turn library names and DOS paths into the paths the other
 * tools open.
 */
#include "tools/demo/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/demo/art/art.h"

namespace demo {

namespace {

// The name is split at its first dot, so a second dot lands in ext and is refused there. "README"
// passes with an empty extension; ".CFG" fails for its empty base.
bool is_83(const std::string& n) {
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot), ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  return std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; });
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Only a string made wholly of digits counts as a number; whatever else stands there is taken as a
// name.
int ManifestEntry::number() const {
  if (is_file() || id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit)) return -1;
  return std::atoi(id.c_str());
}

const std::vector<std::string>& library_names() {
  static const std::vector<std::string> names = {"zemomain", "zemopics", "zemoanis", "zemoani2",
                                                 "zemoani3", "zemoani4", "mapres", "actt"};
  return names;
}

// Two libraries have places of their own; the others follow one pattern, so "zemopics" gives
// RES\ZEMOPICS.QZR.
std::string library_dos_path(const std::string& library) {
  if (library == "mapres") return "MAPRES.QZR";
  if (library == "actt") return "AKT\\ACTT.QZR";
  return "RES\\" + upper(library) + ".QZR";
}

bool is_data_kind(const std::string& kind) {
  static const std::set<std::string> kinds = {"text", "menus", "misc", "hotspots", "cfg",
                                              "wav", "song", "instlist", "fmbank", "srf", "guspatch",
                                              "soundfont", "rooms"};
  return kinds.count(kind) != 0;
}

// Returns at the first broken rule. The place of the entry is tested first, then its kind, then
// its source.
std::string check_entry(const ManifestEntry& e) {
  if (e.is_file()) {
    const std::string& p = e.id;
    if (p.empty() || p[0] == '\\' || p[0] == '/') return "file path " + p + ": not below the game root";
    if (p.size() >= 2 && p[1] == ':') return "file path " + p + ": a drive";
    if (p.find('/') != std::string::npos) return "file path " + p + ": DOS paths take backslashes";
    std::stringstream parts(p);
    std::string part;
    // Each directory and the file itself must be an 8.3 name. Two backslashes in a row give an
    // empty part, which is_83 refuses.
    while (std::getline(parts, part, '\\')) {
      if (part == ".." || part == ".") return "file path " + p + ": \"" + part + "\" in it";
      if (!is_83(part)) return "file path " + p + ": " + part + " is not an 8.3 name";
    }
  } else {
    if (std::find(library_names().begin(), library_names().end(), e.library) == library_names().end())
      return "unknown library " + e.library;
    if (e.number() < 0) {
      if (!is_83(e.id)) return "id " + e.id + ": neither a number nor an 8.3 name";
    } else if (e.number() < 1 || e.number() > 32767 || e.id.size() > 5) {
      // 32767 has five digits, so a longer string is refused whatever value atoi made of it.
      return "id " + e.id + ": not from 1 to 32767";
    }
  }
  if (!is_data_kind(e.kind) && !is_art_kind(e.kind)) return "unknown kind " + e.kind;
  // A source of "-" stands for none and skips the path rules. For the others ".." is refused
  // wherever it occurs, even inside a file name.
  if (e.source != "-") {
    if (e.source.empty() || e.source[0] == '/' || e.source.find("..") != std::string::npos ||
        e.source.find(':') != std::string::npos)
      return "source " + e.source + ": not a path below data/";
  }
  return "";
}

bool read_manifest(const std::string& path, Manifest& m, std::string& err) {
  m.path = path;
  // Emptied first so that m can be used again. After a failure m holds the entries read before the
  // bad line.
  m.entries.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = path + ": cannot be read";
    return false;
  }
  std::set<std::pair<std::string, std::string>> seen;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    // The cut is made at the first '#' anywhere in the line, so no field or requirement value can
    // contain one.
    if (hash != std::string::npos) line.resize(hash);
    std::stringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    const std::string where = path + ":" + std::to_string(n) + ": ";
    if (w.size() < 5) {
      err = where + "an entry needs library, id, kind, source and loader";
      return false;
    }
    ManifestEntry e;
    e.library = w[0], e.id = w[1], e.kind = w[2], e.source = w[3], e.loader = w[4];
    e.line = n;
    // Names in a library are kept in capitals, so two spellings of one name meet as duplicates
    // below. File paths keep their case in the entry.
    if (!e.is_file() && e.number() < 0) e.id = upper(e.id);
    for (size_t i = 5; i < w.size(); ++i) {
      size_t eq = w[i].find_first_of("=<>");
      if (eq == std::string::npos || eq == 0) {
        err = where + "requirement " + w[i] + ": not KEY=VALUE";
        return false;
      }
      // "frames>=17" keeps its comparison in the key: "frames>" = "17".
      std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      // "frames>17" and "frames>=17" both end as key "frames>" with value "17", so the two
      // spellings mean the same to a reader of req.
      if (w[i][eq] != '=') {
        key += w[i][eq];
        if (!value.empty() && value[0] == '=') value.erase(0, 1);
      }
      // The comparison is part of the key, so "frames>=10" and "frames<=20" can stand on one line
      // while a second "frames>=" is refused.
      if (e.req.count(key)) {
        err = where + "requirement " + key + " given twice";
        return false;
      }
      e.req[key] = value;
    }
    const std::string bad = check_entry(e);
    if (!bad.empty()) {
      err = where + bad;
      return false;
    }
    // File paths are compared in capitals, so two that differ in case alone count as the same
    // file.
    const std::string key_id = e.is_file() ? upper(e.id) : e.id;
    if (!seen.insert({e.library, key_id}).second) {
      err = where + e.library + " " + e.id + " listed twice";
      return false;
    }
    m.entries.push_back(std::move(e));
  }
  return true;
}

std::string host_below(const std::string& root, const std::string& dos_path) {
  std::string p = dos_path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return root + "/" + p;
}

}  // namespace demo
