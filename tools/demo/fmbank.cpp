/*
 * Compiles the text description of an FM instrument bank into the bytes of the bank file. Timbres
 * are collected by name and copied into programs and drum keys as the lines come, so a timbre must
 * stand above the lines that use it. A bad line ends the run with its number in the message. The
 * output is touched only after the whole text has passed: first the header, then the melodic
 * entries, then the drums.
 */
#include "tools/demo/fmbank.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace demo {

namespace {

using Entry = std::array<uint8_t, kFmEntrySize>;

// The first byte of a real timbre is its kind, 0 or 1, so 0xFF there marks an entry as empty.
Entry empty_entry() {
  Entry e{};
  e[0] = 0xFF;
  return e;
}

// The whole word must be a number: *end is not zero when anything follows the digits. v keeps its
// value on failure.
bool number(const std::string& w, int lo, int hi, int& v) {
  char* end = nullptr;
  const long x = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || *end || x < lo || x > hi) return false;
  v = int(x);
  return true;
}

}  // namespace

bool write_fm_bank(const std::string& path, const std::string& shown, std::vector<uint8_t>& out, std::string& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = shown + ": cannot be read";
    return false;
  }
  std::map<std::string, Entry> timbres;
  std::array<Entry, 128> melodic;
  std::array<bool, 128> set{};
  melodic.fill(empty_entry());
  std::map<int, Entry> drums;
  std::string name;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // getline takes off the LF alone, so a source with CR LF line ends would leave a CR on the
    // last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::stringstream s(line);
    std::vector<std::string> w;
    for (std::string x; s >> x;) w.push_back(x);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = shown + ":" + std::to_string(n) + ": ";
    if (w[0] == "name") {
      name = line.substr(line.find("name") + 5);
      if (name.size() > 31) {
        err = where + "a name of at most 31 characters";
        return false;
      }
    } else if (w[0] == "timbre" && w.size() >= 4) {
      int kind = 0, note = 0;
      if (!number(w[2], 0, 1, kind) || !number(w[3], -128, 127, note)) {
        err = where + "timbre NAME KIND(0|1) NOTE bytes";
        return false;
      }
      // With the kind and the note in front, 22 register bytes fill the 24-byte entry exactly; the
      // 11 of a two-operator timbre leave bytes 13 to 23 zero.
      const size_t want = kind ? 22 : 11;
      if (w.size() != 4 + want) {
        err = where + "a " + (kind ? "four" : "two") + "-operator timbre has " + std::to_string(want) + " register bytes";
        return false;
      }
      Entry e{};
      e[0] = uint8_t(kind);
      // A negative transpose is stored as two's complement: -12 becomes 0xF4.
      e[1] = uint8_t(note);
      for (size_t i = 0; i < want; ++i) {
        char* end = nullptr;
        const long b = std::strtol(w[4 + i].c_str(), &end, 16);
        // The length test alone would let "-1" through as two characters; b < 0 refuses it.
        if (w[4 + i].size() != 2 || *end || b < 0) {
          err = where + w[4 + i] + ": not a hex byte";
          return false;
        }
        e[2 + i] = uint8_t(b);
      }
      timbres[w[1]] = e;
    } else if (w[0] == "melodic" && w.size() == 3) {
      int from = 0, to = 0;
      const size_t dash = w[1].find('-');
      const bool range = dash != std::string::npos;
      // The second number is read with from as its lower limit, so "8-5" is refused, and a single
      // "5" gives 5 for both ends.
      if (!number(range ? w[1].substr(0, dash) : w[1], 0, 127, from) ||
          !number(range ? w[1].substr(dash + 1) : w[1], from, 127, to)) {
        err = where + w[1] + ": programs FROM-TO within 0-127";
        return false;
      }
      if (!timbres.count(w[2])) {
        err = where + "no timbre " + w[2];
        return false;
      }
      // The timbre is copied, so a later timbre line of the same name does not change programs
      // already set. Where ranges overlap, the later line wins.
      for (int p = from; p <= to; ++p) melodic[size_t(p)] = timbres[w[2]], set[size_t(p)] = true;
    } else if (w[0] == "drum" && w.size() == 4) {
      int key = 0, note = 0;
      if (!number(w[1], 0, 127, key) || !number(w[3], 0, 127, note) || !timbres.count(w[2])) {
        err = where + "drum KEY TIMBRE NOTE";
        return false;
      }
      // A copy is changed, so the note applies to this key alone and the timbre can serve other
      // keys with other notes.
      Entry e = timbres[w[2]];
      e[1] = uint8_t(note);
      drums[key] = e;
    } else {
      err = where + "unknown directive " + w[0];
      return false;
    }
  }
  for (int p = 0; p < 128; ++p)
    if (!set[size_t(p)]) {
      err = shown + ": program " + std::to_string(p) + " has no timbre";
      return false;
    }
  const int first = drums.empty() ? 0 : drums.begin()->first;
  // The range is counted from the lowest to the highest key: drums on 35 and 38 give 4 entries,
  // with 36 and 37 empty.
  const int count = drums.empty() ? 0 : drums.rbegin()->first - first + 1;
  out.assign(kFmBankHeader, 0);
  // The name has at most 31 characters, so byte 31 stays zero from the assign above.
  std::memcpy(out.data(), name.data(), name.size());
  out[32] = 128;
  out[33] = 0;
  out[34] = uint8_t(count);
  out[38] = uint8_t(first);
  for (const Entry& e : melodic) out.insert(out.end(), e.begin(), e.end());
  for (int k = first; k < first + count; ++k) {
    const auto it = drums.find(k);
    const Entry e = it == drums.end() ? empty_entry() : it->second;
    out.insert(out.end(), e.begin(), e.end());
  }
  return true;
}

}  // namespace demo
