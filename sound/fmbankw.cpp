// The FM bank writer.
#include "sound/fmbankw.h"

#include <array>
#include <cstring>
#include <map>
#include <sstream>

#include "sound/fmsynth.h"

namespace {

using Entry = std::array<uint8_t, kFmEntryBytes>;

// Collects hex bytes up to the line's end or a word starting with ';'. The entry is zeroed first,
// so a 13-byte one ends in zeros. The end pointer check rejects words that are not hex throughout.
bool parse_entry(std::istringstream& in, Entry& e) {
  e.fill(0);
  std::string word;
  size_t n = 0;
  while (in >> word) {
    if (word[0] == ';') break;
    if (n >= e.size() || word.size() > 2) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (*end || v > 0xFF) return false;
    e[n++] = uint8_t(v);
  }
  // A two-operator entry has 13 bytes, a four-operator one 24 with a first byte other than 0.
  return (n == 13 && e[0] == 0) || (n == 24 && e[0] != 0);
}

}  // namespace

// Statements are gathered in maps, so they may come in any order and a repeated number replaces
// the earlier entry. The bank is written only after the last line has parsed; an error leaves its
// old contents.
bool FmBankFromText(const std::string& text, std::vector<uint8_t>& bank, std::string& error) {
  std::map<int, Entry> programs, drums;
  std::string name;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string keyword;
    if (!(in >> keyword) || keyword[0] == ';') continue;
    auto fail = [&](const char* what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (keyword == "name") {
      std::getline(in >> std::ws, name);
      // 31 characters leave a zero at byte 31, ahead of the melodic count at 32.
      if (name.size() > 31) name.resize(31);
      continue;
    }
    if (keyword != "program" && keyword != "drum") return fail("unknown statement");
    int index = -1;
    if (!(in >> index) || index < 0 || index > 127) return fail("number outside 0..127");
    Entry e;
    if (!parse_entry(in, e)) return fail("an entry is 13 hex bytes (two operators) or 24 (four operators)");
    (keyword == "program" ? programs : drums)[index] = e;
  }
  Entry empty;
  empty.fill(0);
  empty[0] = 0xFF;
  // Both tables run without gaps up to their highest number. Programs 0 and 5 give 6 entries, 1 to
  // 4 empty; drums 35 and 38 give first_drum 35 and 38 - 35 + 1 = 4 entries, 36 and 37 empty.
  const int melodic = programs.empty() ? 0 : programs.rbegin()->first + 1;
  const int first_drum = drums.empty() ? 0 : drums.begin()->first;
  const int drum_count = drums.empty() ? 0 : drums.rbegin()->first - first_drum + 1;
  bank.assign(kFmBankHeader, 0);
  std::memcpy(bank.data(), name.data(), name.size());
  bank[32] = uint8_t(melodic);
  bank[33] = uint8_t(melodic >> 8);
  bank[34] = uint8_t(drum_count);
  bank[38] = uint8_t(first_drum);
  for (int p = 0; p < melodic; ++p) {
    const auto it = programs.find(p);
    const Entry& e = it == programs.end() ? empty : it->second;
    bank.insert(bank.end(), e.begin(), e.end());
  }
  for (int d = 0; d < drum_count; ++d) {
    const auto it = drums.find(first_drum + d);
    const Entry& e = it == drums.end() ? empty : it->second;
    bank.insert(bank.end(), e.begin(), e.end());
  }
  return true;
}
