/*
 * Checks the entries of a built tree by loading them with the engine's own readers and testing the
 * result against the requirements of their manifest lines. verify_data_entry picks the check from
 * the entry's kind; the check stops at the first broken rule and leaves one message in err.
 * Library checks share main_resource, so open_library must have switched it to the right library
 * before an entry is looked up. verify_office_hotspots stands apart: it tests a table of the
 * game's code against the sizes of its pictures.
 */
#include "tools/demo/verify.h"

#include "aniscr/aniobj.h"
#include "game/frame/zeoffice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "engine/core/qzres.h"
#include "engine/core/qztext.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzfnt.h"
#include "game/media/zenews.h"
#include "platform/pc.h"
#include "sound/wavfile.h"
#include "tools/demo/cp437.h"
#include "tools/demo/fmbank.h"
#include "sound/gus.h"
#include "sound/awebank.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

// Holds references to the caller's entry and message, so it must not outlive them. fail always
// returns false, which lets a rule report and leave in one return statement.
struct Check {
  const ManifestEntry& e;
  std::string& err;
  bool fail(const std::string& rule, const std::string& detail) {
    err = e.library + " " + e.id + ": " + rule + ": " + detail;
    return false;
  }
};

std::string num(long v) { return std::to_string(v); }

// Declared ahead because verify_file calls it and its definition stands further down.
bool midi_length(const std::string& f, double& seconds, bool& notes_end);

bool open_library(const std::string& library) {
  const std::string dos = "C:\\" + library_dos_path(library);
  std::string rel = library_dos_path(library);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  // The file is looked for first, so a missing library gives false without an attempt to open it.
  // The opened library replaces the one main_resource held for the checks before.
  if (!pc::dos::exists(dos)) return false;
  return main_resource.open(dos.c_str()) == 1;
}

// A requirement "key=N" or "key>=N" (key ">"), "key<=N" (key "<").
struct Bound {
  // While this is false holds() accepts any value, so a requirement that the manifest leaves out
  // passes without a special case in the callers.
  bool present = false;
  long value = 0;
  char op = '=';
  bool holds(long v) const { return !present || (op == '=' ? v == value : op == '>' ? v >= value : v <= value); }
  std::string said() const { return std::string(op == '=' ? "" : op == '>' ? "at least " : "at most ") + num(value); }
};
Bound bound(const ManifestEntry& e, const std::string& key) {
  Bound b;
  // The manifest keeps the comparison in the key, so the three spellings are tried in turn.
  // "lines>=17" is stored as "lines>" with "17" and gives op '>' and value 17. One comparison
  // takes effect for a key: the last one found replaces those before it.
  for (const char* suffix : {"", ">", "<"}) {
    const auto it = e.req.find(key + suffix);
    if (it == e.req.end()) continue;
    b.present = true;
    b.op = *suffix ? *suffix : '=';
    b.value = std::atol(it->second.c_str());
  }
  return b;
}

// Empty parts between two separators are kept, but a separator at the end adds no empty part, and
// an empty string gives no parts at all.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string w; std::getline(in, w, sep);) out.push_back(w);
  return out;
}

// "83-87" or "83" to ids.
std::vector<int> ids_of(const std::string& s) {
  // "83-87,90" gives 83, 84, 85, 86, 87 and 90. A range whose end lies below its start adds
  // nothing.
  std::vector<int> out;
  for (const std::string& part : split(s, ',')) {
    const size_t dash = part.find('-');
    const int a = std::atoi(part.c_str()), b = dash == std::string::npos ? a : std::atoi(part.c_str() + dash + 1);
    for (int i = a; i <= b; ++i) out.push_back(i);
  }
  return out;
}

// The lines of a text entry of the open main library; false when it does not read.
bool read_text(int16_t id, std::vector<std::string>& lines) {
  if (main_resource.find_id(id) < 0) return false;
  std::FILE* f = main_resource.seek_id(id);
  strings s;
  int32_t r;
  {
    // The inner block ends the scope object before the file it was given is closed.
    library_entry_scope scope(f, id);
    r = s.read(f);
  }
  std::fclose(f);
  if (r != 1) return false;
  lines.clear();
  // The strings are numbered from 1 while lines starts at 0, so line N of the text is lines[N -
  // 1]. A null string becomes an empty line, since std::string cannot be built from a null
  // pointer.
  for (int16_t n = 1; n <= s.count(); ++n) lines.push_back(s.get(n)->get() ? s.get(n)->get() : "");
  return true;
}

std::string shown(const std::string& cp437) { return from_cp437(cp437); }

// ---------------------------------------------------------------- the tables read with scan formats

bool scan_stocks(Check& c, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    char name[256];
    unsigned short lo, hi, course;
    unsigned long total;
    // The name runs up to the 0x15 byte, so it may hold blanks; %*c then swallows that byte.
    // Suppressed fields do not count in the result, which leaves five: the name and four numbers.
    if (std::sscanf(lines[i].c_str(), "%255[^\x15] %*c %hu %hu %hu %lu", name, &lo, &hi, &course, &total) != 5)
      return c.fail("scan", "line " + num(long(i + 1)) + " does not read as a stock");
    for (unsigned v : {unsigned(lo), unsigned(hi), unsigned(course)})
      if (v < 100 || v > 1700) return c.fail("stock-course", "line " + num(long(i + 1)) + ": a course outside 100-1700");
    if (total > 1000000) return c.fail("stock-total", "line " + num(long(i + 1)) + ": more than 1,000,000 shares");
  }
  return true;
}

// The lines are checked one by one and counted by group; the size of the groups can be judged only
// after the last line.
bool scan_labourers(Check& c, const std::vector<std::string>& lines) {
  std::map<int, int> per_group;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '#') continue;
    char first[64], last[256];
    unsigned short group, prof, learn;
    if (std::sscanf(lines[i].c_str(), "%12s %*c %255s %*c %hu %*c %hu %*c %hu", first, last, &group, &prof, &learn) != 5)
      return c.fail("scan", "line " + num(long(i + 1)) + " does not read as a labourer");
    // The first name is measured in the line itself, because %12s stores at most 12 characters and
    // would hide how long it really is.
    const std::string f = lines[i].substr(0, lines[i].find(' '));
    if (f.size() >= 12 || std::strlen(last) >= 12)
      return c.fail("name-length", "line " + num(long(i + 1)) + ": a name of 12 characters or more");
    if (group > 10) return c.fail("labour-group", "line " + num(long(i + 1)) + ": group " + num(group));
    if (prof > 49) return c.fail("labour-professionality", "line " + num(long(i + 1)) + ": " + num(prof));
    ++per_group[group];
  }
  // Indexing the map creates a zero for a group that never occurred, so an absent group fails just
  // like a small one. Eleven groups of 8 mean at least 88 labourers.
  for (int g = 0; g <= 10; ++g)
    if (per_group[g] < 8) return c.fail("labour-groups", "group " + num(g) + " has " + num(per_group[g]) + " labourers");
  return true;
}

bool scan_vehicles(Check& c, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    char name[256];
    unsigned short feature, weight, speed, cost, seats, payload;
    unsigned long price;
    // The name is read as one word. A blank inside it would put text where the first number is
    // expected, and the count would fall short of 8.
    if (std::sscanf(lines[i].c_str(), "%255s %hu %hu %lu %hu %hu %hu %hu", name, &feature, &weight, &price, &speed, &cost,
                    &seats, &payload) != 8)
      return c.fail("scan", "line " + num(long(i + 1)) + " does not read as a vehicle");
    if (std::strlen(name) >= 20) return c.fail("name-length", "line " + num(long(i + 1)) + ": a name of 20 characters or more");
    if (speed == 0) return c.fail("vehicle-speed", "line " + num(long(i + 1)) + ": speed 0");
  }
  return true;
}

// The scan set that reads a name up to 0x15 also keeps the blanks in front of that byte; they are
// cut here so that they do not count towards the length.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool scan_goods(Check& c, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + num(long(i + 1));
    char name[256], one[256], many[256];
    unsigned long price;
    float weight;
    unsigned types;
    int used = 0;
    const char* l = lines[i].c_str();
    // %n stores how many characters were read and does not count as a field, so six is the full
    // result. used then marks where the list of house types begins.
    if (std::sscanf(l, "%255[^\x15] %*c %255s %255s %lu %f %u %n", name, one, many, &price, &weight, &types, &used) < 6)
      return c.fail("scan", where + " does not read as stolen goods");
    if (trimmed(name).size() >= 30) return c.fail("name-length", where + ": a name of 30 characters or more");
    if (std::strlen(one) >= 15 || std::strlen(many) >= 15) return c.fail("unit-length", where + ": a unit of 15 characters or more");
    if (price == 0) return c.fail("goods-price", where + ": price 0");
    // Written as a negation so that a weight that is not a number, which compares false with
    // everything, is refused as well.
    if (!(weight > 0)) return c.fail("goods-weight", where + ": weight 0");
    const char* rest = l + used;
    // types says how many numbers follow. With "2 5 17" the loop reads 5 and then 17, moving rest
    // on by the characters each one took; numbers beyond the given count are not looked at.
    for (unsigned k = 0; k < types; ++k) {
      unsigned t = 0;
      int n = 0;
      if (std::sscanf(rest, "%u %n", &t, &n) < 1) return c.fail("goods-types", where + ": fewer house types than given");
      if (t < 1 || t > 46) return c.fail("goods-house-type", where + ": house type " + num(t));
      rest += n;
    }
  }
  return true;
}

bool scan_weapons(Check& c, const std::vector<std::string>& lines) {
  int with_demand = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + num(long(i + 1));
    char name[256], one[256], many[256];
    unsigned long price;
    unsigned short demand, factor, room;
    // The name ends at 0x15, and each %*c between the later fields takes the one separator
    // character there. Seven fields are stored: three texts and four numbers.
    if (std::sscanf(lines[i].c_str(), "%255[^\x15] %*c %255s %*c %255s %*c %lu %*c %hu %*c %hu %*c %hu", name, one, many,
                    &price, &demand, &factor, &room) != 7)
      return c.fail("scan", where + " does not read as a weapon");
    if (std::strlen(one) >= 10 || std::strlen(many) >= 10) return c.fail("unit-length", where + ": a unit of 10 characters or more");
    if (demand > 0) ++with_demand;
  }
  // Judged after the loop, as any of the lines may bring the demand.
  if (with_demand < 4) return c.fail("weapon-demand", num(with_demand) + " weapons with demand, at least 4 needed");
  return true;
}

// The id of an entry by number or by name in the open library, or -1.
int entry_id(const ManifestEntry& e) {
  // A numbered entry is confirmed by looking it up. For a named one find_name gives a position in
  // the library, and the id the library gave it is read from there.
  if (e.number() > 0) return main_resource.find_id(int16_t(e.number())) < 0 ? -1 : e.number();
  const int i = main_resource.find_name(e.id.c_str());
  return i < 0 ? -1 : main_resource.entry(i).id;
}

// The news templates as the news module indexes them: "K" lines of Kennungen 1-60, each variant's
// "%" lines within the article buffers; the Kennungen the generators use have variants (43 exactly 12).
// The placeholder set a Kennung's generator fills; -1 for none (K43 prints its text as it stands).
int news_set(int k) {
  // A set's index is normally the Kennung less one. Kennungen that share a generator take the
  // index of the first of them: K30 to K32 use 29, K41 and K42 use 40, and K26 to K29 use the 7 of
  // K8.
  if (k <= 3) return k - 1;
  if ((k >= 8 && k <= 23) || (k >= 26 && k <= 29)) return 7;
  if (k >= 30 && k <= 32) return 29;
  if (k == 33) return 32;
  if (k == 34) return 33;
  if (k == 35 || k == 36) return 34;
  if (k == 37 || k == 38) return 36;
  if (k == 41 || k == 42) return 40;
  if (k == 43) return -1;
  return k - 1;   // 39, 40, 44 to 46, 49 to 51
}

bool scan_news(Check& c, const std::vector<std::string>& lines) {
  std::map<int, int> variants;
  // The sets must be filled before the loop below puts its long test values in them. Both work on
  // the shared ZeitungsSets, so the test values are still there when this function returns.
  FillZeitungsPlatzhalter();
  // The longest values the generators give: names of 39 characters.
  for (ZeitungsPlatzhalterSet& set : ZeitungsSets)
    for (uint16_t i = 0; i < set.count; ++i) std::snprintf(set.entry[i].value, sizeof set.entry[i].value, "%s", std::string(39, 'W').c_str());
  // Headlines in font 20, subheadlines in font 18 (each checked where the library has it).
  font title_fonts[2];
  bool has_font[2] = {};
  for (int t = 0; t < 2; ++t) {
    // A font that the library lacks switches off the width test for its title; the length tests
    // still run.
    has_font[t] = main_resource.find_id(int16_t(t == 0 ? 20 : 18)) >= 0;
    if (has_font[t]) title_fonts[t].load(int16_t(t == 0 ? 20 : 18));
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    // Empty lines, comments and article lines need no Kennung. The '%' lines are read together
    // with the K line above them, so here their length alone is tested.
    if (l.empty() || l[0] == '#' || l[0] == '%') {
      if (l.size() > 2047) return c.fail("news-length", "line " + num(long(n + 1)) + " past 2047 characters");
      continue;
    }
    unsigned k = 0;
    if (std::sscanf(l.c_str(), "K%u", &k) != 1 || k < 1 || k > 60)
      return c.fail("news-kennung", "line " + num(long(n + 1)) + " is no Kennung from K1 to K60");
    ++variants[int(k)];
    const int set = news_set(int(k));
    const std::string where = "K" + num(long(k)) + " at line " + num(long(n + 1));
    std::string variant;
    // A variant is the run of '%' lines directly below its K line, at most three of them, joined
    // into one string. The first line of another sort ends it.
    for (size_t m = n + 1; m < lines.size() && m <= n + 3 && !lines[m].empty() && lines[m][0] == '%'; ++m) variant += lines[m];
    // Only the names of the Kennung's set follow a marker.
    for (size_t p = variant.find('\x15'); p != std::string::npos; p = variant.find('\x15', p + 1)) {
      bool known = false;
      // With set -1 known stays false, so a marker in a K43 variant is refused. The names are
      // compared from the marker on and at their own length, so other text may follow a
      // placeholder directly.
      if (set >= 0)
        for (uint16_t i = 0; i < ZeitungsSets[set].count && !known; ++i)
          known = variant.compare(p, std::strlen(ZeitungsSets[set].entry[i].name), ZeitungsSets[set].entry[i].name) == 0;
      if (!known) return c.fail("news-placeholder", where + ": \"" + shown(variant.substr(p + 1, 12)) + "\" is no placeholder of its set");
    }
    // Without a set there is nothing to replace, so the part limits below are not applied to K43.
    if (set < 0) continue;
    // The parts with the longest values within the article's fields; titles within the page's width.
    const std::string text = ZeitungsTextReplace(variant.c_str(), int16_t(set));
    // In the order of the marks: 59 characters for %1, 99 for %2 and 1249 for %3.
    const size_t limits[3] = {59, 99, 1249};
    for (int part = 0; part < 3; ++part) {
      const std::string mark = "%" + num(part + 1);
      const size_t at = text.find(mark);
      if (at == std::string::npos) continue;
      size_t end = text.size();
      // A part ends at the nearest mark of another part, or at the end of the text, so the parts
      // may stand in any order. In "%1AB%2C" part 1 starts at 0, the other mark is at 4, and the
      // value is the 4 - 0 - 2 = 2 characters "AB".
      for (int q = 0; q < 3; ++q) {
        const size_t other = text.find("%" + num(q + 1), at + 2);
        if (q != part && other != std::string::npos && other < end) end = other;
      }
      const std::string value = text.substr(at + 2, end - at - 2);
      if (value.size() > limits[part])
        return c.fail("news-length", where + ": part " + num(part + 1) + " can reach " + num(long(value.size())) +
                                         " characters, at most " + num(long(limits[part])));
      // The first two parts are the titles, and part doubles as the index of the font: headline in
      // font 20, subheadline in font 18. The third part has no width limit.
      if (part < 2 && has_font[part]) {
        const int w = title_fonts[part].text_width(value.c_str());
        if (w > 308) return c.fail("news-width", where + ": part " + num(part + 1) + " is " + num(w) + " pixels wide, at most 308");
      }
    }
  }
  for (int k = 1; k <= 51; ++k) {
    // K4 to K7, K24, K25, K47 and K48 may be without a variant; the other Kennungen up to K51 need
    // at least one. Those above K51 may occur but are not required.
    const bool used = k <= 3 || (k >= 8 && k <= 23) || (k >= 26 && k <= 46) || k >= 49;
    if (used && !variants[k]) return c.fail("news-variants", "K" + num(k) + " has no variant");
  }
  if (variants[43] != 12) return c.fail("news-variants", "K43 has " + num(variants[43]) + " variants, 12 needed");
  // The random location type of the crimes is drawn from the lines not starting with "-".
  std::vector<std::string> types;
  // This rule reaches into another entry of the same library. When text 409 does not read, it is
  // skipped here.
  if (read_text(409, types)) {
    bool any = false;
    for (size_t t = 0; t < types.size() && t < 40; ++t) any |= !types[t].empty() && types[t][0] != '-';
    if (!any) return c.fail("news-types", "text 409 has no location type among its first 40 lines");
  }
  return true;
}

// Each requirement on the manifest line switches on its own test; one that is absent tests
// nothing. The scan of a table comes last, since its result is returned as the result of the whole
// check.
bool verify_text(Check& c, const Manifest* manifest) {
  const ManifestEntry& e = c.e;
  if (!open_library(e.library)) return c.fail("library", "missing or damaged");
  std::vector<std::string> lines;
  const int id = entry_id(e);
  if (id < 0) return c.fail("missing", "no such entry");
  if (!read_text(int16_t(id), lines)) return c.fail("load", "the text does not read");
  const Bound lb = bound(e, "lines");
  if (!lb.holds(long(lines.size())))
    return c.fail("lines", num(long(lines.size())) + " lines, " + lb.said() + " needed");
  // A line more than the count another entry requires (street names for the map's runs and so on).
  const auto over = e.req.find("over");
  // Without a manifest there are no other entries to compare with, and the test is left out.
  if (over != e.req.end() && manifest) {
    for (const ManifestEntry& other : manifest->entries) {
      const auto it = other.req.find(over->second);
      if (it == other.req.end()) continue;
      // With over=K here and K=40 on another entry, this text needs 41 lines. Each entry that
      // carries the key is tested, so the largest of their values decides.
      const long need = std::atol(it->second.c_str()) + 1;
      if (long(lines.size()) < need)
        return c.fail("lines", num(long(lines.size())) + " lines, " + over->second + " of " + other.library + " " + other.id +
                                   " need " + num(need));
    }
  }
  // Lines that go into buffers of their own (names, titles) within their sizes.
  for (const auto& [key, value] : e.req) {
    if (key.rfind("chars.", 0) != 0) continue;
    const size_t most = size_t(std::atol(value.c_str()));
    // The part of the key behind "chars." is a list of line numbers: "chars.83-87" with value 20
    // limits five lines to 20 characters each.
    for (int n : ids_of(key.substr(6))) {
      if (n < 1 || size_t(n) > lines.size()) return c.fail("chars", "line " + num(n) + " missing");
      // The lines are in code page 437, one byte to a character, so size() is the number of
      // characters.
      if (lines[size_t(n - 1)].size() > most)
        return c.fail("chars", "line " + num(n) + " has " + num(long(lines[size_t(n - 1)].size())) + " characters, at most " +
                                   value);
    }
  }
  for (const auto& [key, value] : e.req) {
    if (key.rfind("fmt.", 0) != 0) continue;
    const int n = std::atoi(key.c_str() + 4);
    if (n < 1 || size_t(n) > lines.size()) return c.fail("format", "line " + num(n) + " missing");
    // An empty value or "-" asks for a line without conversions. "s,ld" asks for exactly these two
    // in this order.
    std::vector<std::string> want = value.empty() || value == "-" ? std::vector<std::string>{} : split(value, ',');
    const std::vector<std::string> got = printf_conversions(lines[size_t(n - 1)]);
    // The lists must agree in number, order and length modifiers: "d" and "ld" differ, because
    // printf would take an argument of another size than the caller passes.
    if (got != want) {
      std::string g;
      for (const std::string& x : got) g += (g.empty() ? "" : ",") + x;
      return c.fail("format", "line " + num(n) + " \"" + shown(lines[size_t(n - 1)]) + "\" has conversions \"" + g +
                                  "\", its caller passes \"" + value + "\"");
    }
  }
  // Every byte a line prints has a glyph in each font that prints it ('|' breaks lines, '%' starts a
  // format directive; the scan tables' separators are not printed).
  const auto glyphs = e.req.find("glyphs");
  if (glyphs != e.req.end()) {
    for (const std::string& w : split(glyphs->second, ',')) {
      const int16_t fid = int16_t(std::atoi(w.c_str()));
      if (main_resource.find_id(fid) < 0) return c.fail("missing", "font " + w);
      font f;
      f.load(fid);
      for (size_t n = 0; n < lines.size(); ++n)
        for (unsigned char ch : lines[n]) {
          // Control codes are skipped except 0x18 to 0x1A, the arrows up, down and right, which
          // must have glyphs like any printed character.
          if (ch == '|' || ch == 0x15 || (ch < 0x20 && !(ch >= 0x18 && ch <= 0x1A))) continue;
          // A glyph without planes has nothing to draw, which is how a font shows that it lacks
          // the character.
          if (!f.glyphs[ch].planes)
            return c.fail("glyph", "line " + num(long(n + 1)) + ": font " + w + " has no glyph for \"" +
                                       shown(std::string(1, char(ch))) + "\" (" + num(ch) + ")");
        }
    }
  }
  const auto rule = e.req.find("scan");
  if (rule != e.req.end()) {
    if (rule->second == "stocks") return scan_stocks(c, lines);
    if (rule->second == "labourers") return scan_labourers(c, lines);
    if (rule->second == "vehicles") return scan_vehicles(c, lines);
    if (rule->second == "goods") return scan_goods(c, lines);
    if (rule->second == "weapons") return scan_weapons(c, lines);
    if (rule->second == "news") return scan_news(c, lines);
    return c.fail("scan", "unknown table " + rule->second);
  }
  return true;
}

// ---------------------------------------------------------------- menus

const char* kind_name(int16_t kind) {
  // These are the words a manifest line uses behind the colon. They are indexed by the distance
  // from KIND_BOXTEXT, so their order must follow that of the KIND_ constants.
  static const char* const names[] = {"boxtext", "boxtextlist", "input", "boximage", "textlist", "imagelist", "animation"};
  return kind >= KIND_BOXTEXT && kind <= KIND_ANIMATION ? names[kind - KIND_BOXTEXT] : "?";
}

// The kind of the first item with the id, or 0.
int16_t item_kind(const menu& m, int16_t id) {
  // The item lists hold pointers of different types, so the search is a generic lambda that needs
  // nothing but an id member.
  auto has = [id](const auto& v) {
    return std::any_of(v.begin(), v.end(), [id](const auto* i) { return i->id == id; });
  };
  // The order of these tests decides when one id occurs in several lists: an input is reported
  // before a box text with the same id.
  if (has(m.inputs)) return KIND_INPUT;
  if (has(m.boxtexts)) return KIND_BOXTEXT;
  if (has(m.boxtextlists)) return KIND_BOXTEXTLIST;
  if (has(m.boximages)) return KIND_BOXIMAGE;
  if (has(m.textlists)) return KIND_TEXTLIST;
  if (has(m.imagelists)) return KIND_IMAGELIST;
  if (has(m.animations)) return KIND_ANIMATION;
  return 0;
}

// Loads the list with the fonts and extras that the manifest names, then tests the number of
// menus, the items asked for by id and finally the labels of all box texts. Missing entries are
// reported before anything is loaded from them.
bool verify_menus(Check& c) {
  const ManifestEntry& e = c.e;
  if (!open_library(e.library)) return c.fail("library", "missing or damaged");
  const int id = e.number();
  if (main_resource.find_id(int16_t(id)) < 0) return c.fail("missing", "no such entry");
  const auto misc_it = e.req.find("misc");
  const auto fonts_it = e.req.find("fonts");
  if (misc_it == e.req.end() || fonts_it == e.req.end()) return c.fail("manifest", "a menu list needs misc=ID,TEXTS and fonts=...");
  const std::vector<int> misc_ids = ids_of(misc_it->second);
  const std::vector<std::string> font_words = split(fonts_it->second, ',');
  if (misc_ids.size() != 2 && !(misc_it->second.find(',') != std::string::npos)) return c.fail("manifest", "misc=STYLES,TEXTS");
  const std::vector<std::string> mw = split(misc_it->second, ',');
  const int16_t styles_id = int16_t(std::atoi(mw[0].c_str())), texts_id = int16_t(std::atoi(mw[1].c_str()));
  for (int16_t x : {styles_id, texts_id})
    if (main_resource.find_id(x) < 0) return c.fail("missing", "menu extras entry " + num(x));
  // Owns the fonts while slot holds plain pointers to them. Because each font is allocated on its
  // own, the pointers stay valid when the vector grows.
  std::vector<std::unique_ptr<font>> fonts;
  font* slot[6] = {};
  for (size_t i = 0; i < font_words.size() && i < 6; ++i) {
    const int f = std::atoi(font_words[i].c_str());
    // A 0 in the list leaves its slot null and still takes up the position, so the fonts behind it
    // keep their places.
    if (f == 0) continue;
    if (main_resource.find_id(int16_t(f)) < 0) return c.fail("missing", "font " + num(f));
    fonts.push_back(std::make_unique<font>());
    fonts.back()->load(int16_t(f));
    slot[i] = fonts.back().get();
  }
  menumiscs misc;
  misc.load(styles_id, texts_id);
  menus list;
  // The positions in fonts= matter: the first three go in front of the extras, the other three
  // behind them. The fonts and misc are declared earlier, so they outlive the list that points to
  // them.
  list.load(int16_t(id), slot[0], slot[1], slot[2], &misc, slot[3], slot[4], slot[5]);
  const Bound mb = bound(e, "menus");
  if (!mb.holds(list.count())) return c.fail("menus", num(list.count()) + " menus, " + mb.said() + " needed");
  for (const auto& [key, value] : e.req) {
    if (key.rfind("m.", 0) != 0) continue;
    // "m.5" names menu 5. Menus are counted from 0 here, unlike the lines of a text.
    const int n = std::atoi(key.c_str() + 2);
    if (n < 0 || n >= list.count()) return c.fail("menu", "menu " + num(n) + " missing");
    const menu& m = *list.get(int16_t(n));
    for (const std::string& want : split(value, ',')) {
      const size_t colon = want.find(':');
      // "1-4:boxtext" asks for the items 1, 2, 3 and 4, each a box text. Without a colon the whole
      // word is the id or range, and an item of any kind will do.
      const std::string ids = want.substr(0, colon), kind = colon == std::string::npos ? "" : want.substr(colon + 1);
      const size_t dash = ids.find('-');
      const int a = std::atoi(ids.c_str()), b = dash == std::string::npos ? a : std::atoi(ids.c_str() + dash + 1);
      for (int item = a; item <= b; ++item) {
        const int16_t k = item_kind(m, int16_t(item));
        if (!k) return c.fail("menu-item", "menu " + num(n) + " has no item " + num(item));
        if (!kind.empty() && kind != kind_name(k))
          return c.fail("menu-item-kind", "menu " + num(n) + " item " + num(item) + " is a " + kind_name(k) + ", not a " + kind);
      }
    }
  }
  // Labels fit their items: the text of every box text in its font.
  for (int16_t n = 0; n < list.count(); ++n) {
    const menu& m = *list.get(n);
    for (const boxtextmitem* b : m.boxtexts) {
      const char* t = b->text;
      // An item without a text or a font has nothing to measure.
      if (!t || !b->fnt) continue;
      for (const unsigned char ch : std::string(t))
        if (ch >= 0x20 && ch != '|' && !b->fnt->glyphs[ch].planes)
          return c.fail("glyph", "menu " + num(n) + " item " + num(b->id) + ": its font has no glyph for \"" +
                                     shown(std::string(1, char(ch))) + "\"");
      // '|' breaks a label into lines, so each piece is measured by itself against the item's
      // width; the sum of the pieces may be larger.
      for (const std::string& part : split(t, '|')) {
        const int w = b->fnt->text_width(part.c_str());
        if (w > b->w)
          return c.fail("label-width", "menu " + num(n) + " item " + num(b->id) + " \"" + shown(part) + "\" is " + num(w) +
                                           " pixels wide, the item " + num(b->w));
      }
    }
  }
  return true;
}

// Both kinds consist of an entry and a second one with its texts, named by texts=. Both must exist
// before the loader is called; hotspots are then also counted against the lists requirement.
bool verify_pair(Check& c, bool hotspots) {
  const ManifestEntry& e = c.e;
  if (!open_library(e.library)) return c.fail("library", "missing or damaged");
  const int16_t id = int16_t(e.number()), texts = int16_t(bound(e, "texts").value);
  for (int16_t x : {id, texts})
    if (main_resource.find_id(x) < 0) return c.fail("missing", "entry " + num(x));
  if (hotspots) {
    menuhotspots set;
    set.load(id, texts);
    const Bound lb = bound(e, "lists");
    if (!lb.holds(set.count())) return c.fail("lists", num(set.count()) + " hotspot lists, " + lb.said() + " needed");
  } else {
    menumiscs misc;
    misc.load(id, texts);
  }
  return true;
}

// ---------------------------------------------------------------- files

bool read_host(const std::string& game_dir, const std::string& dos, std::string& out) {
  // Opened in binary so that CR LF arrives unchanged; the test of a cfg file's first line depends
  // on it.
  std::ifstream in(host_below(game_dir, dos), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// zemo.cfg as the start-up reads it: sixteen records of three words, "GERMAN" first, values that fit
// their buffers (a directory with its library name within 127 characters).
bool verify_zemo_cfg(Check& c, const std::string& text) {
  std::stringstream in(text);
  static const char* const kLibs[] = {"res\\zemomain", "res\\zemopics", "res\\zemoanis", "res\\zemoani2",
                                      "res\\zemoani3", "res\\zemoani4"};
  for (int r = 1; r <= 16; ++r) {
    std::string a, b, v;
    // Words are split at any white space, so a record need not be a line of its own. r - 1 is the
    // number of records read in full.
    if (!(in >> a >> b >> v)) return c.fail("records", num(r - 1) + " records, 16 needed");
    if (r == 1) {
      if (v != "GERMAN") return c.fail("language", "\"" + v + "\", not GERMAN");
      continue;
    }
    if (a.size() >= 100 || b.size() >= 100) return c.fail("record-length", "record " + num(r) + ": a word of 100 characters or more");
    // The read above succeeded, so v is not empty and back() is valid. The backslash is added
    // first because a library name may be joined on next.
    std::string full = v.back() == '\\' ? v : v + "\\";
    // Records 3 to 8 are the directories of the six libraries in the order of kLibs: record 3 gets
    // res\zemomain, record 8 res\zemoani4. The others are measured without a name.
    if (r >= 3 && r <= 8) full += kLibs[r - 3];
    if (full.size() > 127) return c.fail("record-length", "record " + num(r) + ": " + num(long(full.size())) + " characters");
  }
  return true;
}

// The whole file is read once, which also proves that it exists; the kind then decides which rules
// apply. Kinds with an engine reader open the file again through that reader.
bool verify_file(Check& c, const std::string& game_dir) {
  const ManifestEntry& e = c.e;
  std::string text;
  if (!read_host(game_dir, e.id, text)) return c.fail("missing", "no such file");
  if (e.kind == "cfg") {
    // A records requirement marks the start-up configuration, which has its own rules; a line
    // requirement beside it would not be looked at.
    if (bound(e, "records").present) return verify_zemo_cfg(c, text);
    const auto line = e.req.find("line");
    // "\s" stands for a blank, which a manifest word cannot hold.
    std::string want;
    const std::string given = line == e.req.end() ? "" : line->second;
    for (size_t i = 0; i < given.size(); ++i) {
      const bool blank = given[i] == '\\' && i + 1 < given.size() && given[i + 1] == 's';
      want += blank ? ' ' : given[i];
      // Steps over the 's', since both characters of "\s" have become one blank. A backslash
      // before any other character is kept as it is.
      if (blank) ++i;
    }
    // Asking rfind for position 0 tests the beginning alone. The CR LF belongs to the comparison,
    // so a longer first line that merely begins like this fails.
    if (line != e.req.end() && text.rfind(want + "\r\n", 0) != 0)
      return c.fail("line", "does not start with \"" + want + "\" and CR LF");
    return true;
  }
  if (e.kind == "wav") {
    uint32_t size = 0;
    uint16_t rate = 0, format = 0, align = 0;
    uint8_t channels = 0, bits = 0;
    // The reader hands back an open file on success, which has to be closed here; the header
    // values are all that is needed from it.
    std::FILE* f = WaveHeaderRead(("C:\\" + e.id).c_str(), size, rate, channels, bits, format, align);
    if (!f) return c.fail("wav", "not a WAV file the sound layer reads");
    std::fclose(f);
    if (format != WAVE_PCM) return c.fail("wav-format", "not PCM");
    if (!bound(e, "rate").holds(rate)) return c.fail("rate", num(rate) + ", " + bound(e, "rate").said() + " needed");
    if (!bound(e, "bits").holds(bits)) return c.fail("bits", num(bits) + ", " + bound(e, "bits").said() + " needed");
    if (!bound(e, "channels").holds(channels)) return c.fail("channels", num(channels));
    const Bound bps = bound(e, "bytes_per_second");
    // 22050 Hz, mono, 8 bits gives 22050 bytes a second; the same rate in stereo with 16 bits
    // gives 88200.
    if (!bps.holds(long(rate) * channels * (bits / 8))) return c.fail("bytes-per-second", num(long(rate) * channels * (bits / 8)));
    if (size == 0) return c.fail("wav", "no samples");
    return true;
  }
  if (e.kind == "song") {
    double seconds = 0;
    bool notes_end = false;
    if (!midi_length(text, seconds, notes_end)) return c.fail("song", "not a Standard MIDI File, or a damaged one");
    // The fraction is dropped before the comparison: a song of 59.9 seconds counts as 59 and fails
    // a requirement of at least 60.
    if (!bound(e, "seconds").holds(long(seconds)))
      return c.fail("song-length", num(long(seconds)) + " seconds, " + bound(e, "seconds").said() + " needed");
    if (!notes_end) return c.fail("song-loop", "a note still sounds at the end");
    // Its instrument list beside it, naming an FM bank that is there.
    std::string list;
    // SOUND\MIDI\A.MID leads to SOUND\MIDI\A.TXT.
    const std::string base = e.id.substr(0, e.id.rfind('.'));
    // Here the list need only exist; what it names is tested when its own instlist entry is
    // verified.
    if (!read_host(game_dir, base + ".TXT", list)) return c.fail("instrument-list", base + ".TXT missing");
    return true;
  }
  if (e.kind == "instlist") {
    // Keeps the trailing backslash. For a name without a directory rfind gives npos, npos + 1 is
    // 0, and dir becomes empty.
    const std::string dir = e.id.substr(0, e.id.rfind('\\') + 1);
    bool bank = false;
    std::stringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      std::stringstream w(l);
      std::vector<std::string> words;
      for (std::string x; w >> x;) words.push_back(x);
      if (words.empty() || words[0][0] == ';') continue;
      std::string file;
      // The last word of a line is a file beside the list, and the words in front of it are its
      // options. Each file must exist, not just the FM bank.
      if (!read_host(game_dir, dir + words.back(), file)) return c.fail("instrument-file", words.back() + " missing");
      // k + 1 < size leaves out the file name, so a file that merely begins with f does not count
      // as the option.
      for (size_t k = 0; k + 1 < words.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(words[k][0])) == 'f') bank = true;
    }
    if (!bank) return c.fail("fm-bank", "the list names no FM bank (option f)");
    return true;
  }
  if (e.kind == "soundfont") {
    std::vector<uint8_t> b(text.begin(), text.end());
    // Tests its own bounds and may be asked about any position, while le32 below does not: its
    // callers have to make sure that four bytes are there.
    auto id_at = [&](size_t at, const char* id) { return at + 4 <= b.size() && std::memcmp(&b[at], id, 4) == 0; };
    auto le32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    // Must come before the other tests, which read b[32] to b[35] without a look at the size.
    if (b.size() < kAweHeadBytes) return c.fail("soundfont", "shorter than the 8192 bytes the loader reads first");
    if (!id_at(0, "RIFF") || !id_at(8, "sfbk") || !id_at(12, "LIST") || !id_at(20, "INFO") || !id_at(24, "ifil") ||
        b[32] != 1 || b[33] != 0 || b[34] != 0 || b[35] != 0)
      return c.fail("soundfont", "not a SoundFont 1.0 bank");
    // The preset data: the third list, compiled as the loader does.
    size_t at = 12;
    // Steps over two lists, each 8 bytes of head plus the length stored at at + 4: a first list of
    // length 100 moves at from 12 to 120. The loop condition keeps the length field inside the
    // buffer.
    for (int list = 0; list < 2 && at + 8 <= b.size(); ++list) at += 8 + le32(at + 4);
    // The order matters: id_at has proved that at + 8 to at + 11 exist before le32 reads the
    // length at at + 4.
    if (!id_at(at, "LIST") || !id_at(at + 8, "pdta") || at + 8 + le32(at + 4) > b.size())
      return c.fail("soundfont", "no preset data list");
    awe_bank_request_t r;
    // The list's length counts the four bytes of "pdta", so the data starts at at + 12 and ends at
    // at + 8 + length. r points into this vector, which must live until the compile is done.
    std::vector<uint8_t> presets(b.begin() + long(at + 12), b.begin() + long(at + 8 + le32(at + 4)));
    r.slot = 63;
    r.presets = presets.data();
    r.preset_size = uint32_t(presets.size());
    const int32_t code = AweBankCompile(r);
    // Released before the result is looked at, so slot 63 is given back on failure as well.
    AweBankRelease(63);
    if (code) return c.fail("soundfont", "the preset data does not compile");
    return true;
  }
  if (e.kind == "guspatch") {
    const int32_t code = GusPatchCheck(host_below(game_dir, e.id).c_str());
    if (code) return c.fail("patch", "the patch walk ends with code " + num(long(code)));
    return true;
  }
  if (e.kind == "fmbank") {
    if (text.size() < kFmBankHeader) return c.fail("fm-bank", "shorter than its header");
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    const size_t melodic = size_t(b[32] | (b[33] << 8)), drums = b[34];
    if (melodic != 128) return c.fail("fm-bank", num(long(melodic)) + " melodic entries, 128 needed");
    // The size must match exactly: 128 melodic entries and 47 drums make 40 + 175 * 24 = 4240
    // bytes.
    if (text.size() != kFmBankHeader + (melodic + drums) * kFmEntrySize) return c.fail("fm-bank", "entries and size disagree");
    if (drums == 0) return c.fail("fm-bank", "no drums");
    return true;
  }
  if (e.kind == "srf") {
    std::FILE* f = std::fopen(host_below(game_dir, e.id).c_str(), "rb");
    soundfiles list;
    // A file that does not open counts as 0, so a missing and an unreadable list end in the same
    // message.
    const int32_t ok = f ? list.read(f) : 0;
    if (f) std::fclose(f);
    if (!ok) return c.fail("srf", "the click-sound list does not read");
    const auto dir = e.req.find("dir");
    // Without a dir requirement the loop does not run, and the sounds named in the list are not
    // looked for.
    for (int16_t i = 0; dir != e.req.end() && i < list.count(); ++i) {
      std::string name = list.name(i);
      // A name without an extension stands for a WAV file; one with a dot is taken as written.
      if (name.find('.') == std::string::npos) name += ".WAV";
      std::string wav;
      if (!read_host(game_dir, dir->second + "\\" + name, wav)) return c.fail("click-sound", name + " missing");
    }
    return true;
  }
  return c.fail("kind", "no rule for " + e.kind + " as a file");
}

// A Standard MIDI File's length in seconds at its first tempo, and whether every note that starts
// also ends (a song that loops must not leave notes sounding). false when the file is damaged.
bool midi_length(const std::string& f, double& seconds, bool& notes_end) {
  // Reads n bytes with the highest first, as MIDI files store numbers. It does not check the end
  // of the data, so each caller tests the size beforehand.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(f[at + size_t(i)]);
    return v;
  };
  if (f.size() < 14 || f.compare(0, 4, "MThd") != 0) return false;
  const uint32_t tracks = be(10, 2), division = be(12, 2);
  // With the top bit set the division counts ticks per SMPTE frame, not per quarter note, and the
  // length formula below would not hold. Zero would be divided by.
  if (division == 0 || (division & 0x8000)) return false;
  // The first track is found through the header's stored length, so a header longer than the usual
  // 6 bytes is stepped over correctly.
  size_t at = 8 + be(4, 4);
  // 500000 microseconds a quarter note, 120 beats a minute, is what MIDI assumes for a file
  // without a tempo event.
  uint32_t tempo = 500000, end_tick = 0;
  bool tempo_seen = false;
  // Counts the open notes under channel * 128 + note number. It lives across the tracks, so a note
  // may start in one track and end in another.
  std::map<int, int> sounding;
  for (uint32_t t = 0; t < tracks; ++t) {
    if (at + 8 > f.size() || f.compare(at, 4, "MTrk") != 0) return false;
    const size_t end = at + 8 + be(at + 4, 4);
    if (end > f.size()) return false;
    size_t p = at + 8;
    uint32_t tick = 0;
    uint8_t status = 0;
    // Reads a variable-length number: seven bits a byte, the top bit set on all but the last. 0x81
    // 0x48 gives 1 * 128 + 72 = 200. More than four bytes, or the end of the track, makes it
    // false.
    auto varlen = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4 && p < end; ++i) {
        const uint8_t b = uint8_t(f[p++]);
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    while (p < end) {
      uint32_t delta;
      if (!varlen(delta)) return false;
      tick += delta;
      if (p >= end) return false;
      uint8_t b = uint8_t(f[p]);
      // A byte without the top bit is already data and the status before it still holds (running
      // status), so p stays on it.
      if (b & 0x80) {
        status = b;
        ++p;
      }
      if (status == 0xFF) {
        if (p >= end) return false;
        const uint8_t type = uint8_t(f[p++]);
        uint32_t len;
        if (!varlen(len) || p + len > end) return false;
        if (type == 0x51 && len == 3 && !tempo_seen) tempo = be(p, 3), tempo_seen = true;
        p += len;
        // End of track: whatever follows inside the chunk is ignored, and at = end below goes to
        // the next one.
        if (type == 0x2F) break;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len;
        if (!varlen(len) || p + len > end) return false;
        p += len;
      } else {
        // Program change (0xC) and channel pressure (0xD) carry one data byte, the other channel
        // messages two.
        const int hi = status >> 4, n = (hi == 0xC || hi == 0xD) ? 1 : 2;
        if (p + size_t(n) > end) return false;
        const int key = (status & 0x0F) * 128 + uint8_t(f[p]), vel = n == 2 ? uint8_t(f[p + 1]) : 0;
        if (hi == 0x9 && vel > 0) ++sounding[key];
        // A note-on with velocity 0 is a note-off by the MIDI standard. The test for > 0 ignores
        // an end without a start, which would otherwise push the count below zero and hide a later
        // note left open.
        if ((hi == 0x8 || (hi == 0x9 && vel == 0)) && sounding[key] > 0) --sounding[key];
        p += size_t(n);
      }
    }
    // The tracks are taken as playing side by side, so the longest one gives the length, not their
    // sum.
    end_tick = std::max(end_tick, tick);
    at = end;
  }
  // 1920 ticks at 480 a quarter note are four quarters; at 500000 microseconds each that is 2
  // seconds.
  seconds = double(end_tick) * tempo / 1e6 / division;
  notes_end = std::all_of(sounding.begin(), sounding.end(), [](const auto& s) { return s.second == 0; });
  return true;
}

}  // namespace

// Lists the arguments a format line takes from its caller, without flags, width and precision:
// "%-5.2f %ld%%" gives "f" and "ld". The order is that of the arguments, so the result can be
// compared with what a caller passes.
std::vector<std::string> printf_conversions(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') continue;
    size_t j = i + 1;
    // "%%" prints a percent sign and takes no argument; both characters are stepped over so that
    // the second does not start a conversion.
    if (j < line.size() && line[j] == '%') {
      i = j;
      continue;
    }
    while (j < line.size() && std::strchr("-+ #0", line[j])) ++j;
    auto digits = [&] {
      // A '*' takes an int argument of its own, so it is listed too: "%*d" gives "*" and "d".
      if (j < line.size() && line[j] == '*') {
        out.push_back("*");
        ++j;
      }
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
    };
    digits();
    if (j < line.size() && line[j] == '.') {
      ++j;
      digits();
    }
    std::string conv;
    while (j < line.size() && std::strchr("hlLqjzt", line[j])) conv += line[j++];
    if (j < line.size()) conv += line[j];
    // Also added when the line ends before the conversion letter. Such an unfinished '%' then
    // shows up as an extra item and fails the comparison in verify_text.
    out.push_back(conv);
    i = j;
  }
  return out;
}

// Turns each hotspot of the table into a rectangle and makes sure that no two of them meet, so
// that a point belongs to at most one. The manifest entry serves only to name the source of a
// failure; the library is the same for any entry.
bool verify_office_hotspots(const ManifestEntry& e, std::string& err) {
  Check c{e, err};
  if (!open_library("zemoanis")) return c.fail("office", "zemoanis missing or damaged");
  struct box {
    const char* cue;
    int x0, y0, x1, y1;   // inclusive, as the scene tests a point against an area
  };
  std::vector<box> boxes;
  for (const OfficeHotspot& h : kOfficeHotspotTable) {
    int w = h.w, ht = h.h;
    // A hotspot with a picture entry takes its size from the largest width and height of that
    // picture's images, and the table's own w and h do not count. With entry 0 the table's size
    // stands.
    if (h.entry) {
      anires r;
      std::FILE* f = main_resource.seek_id(h.entry);
      const bool read = f && r.read(f) && r.imgs;
      if (f) std::fclose(f);
      if (!read) return c.fail("office", std::string(h.cue) + ": anires " + num(h.entry) + " does not load");
      w = r.imgs->max_width();
      ht = r.imgs->max_height();
    }
    // h.y is the bottom edge and the area reaches upwards: y 150 with a height of 40 covers 110 to
    // 150.
    boxes.push_back({h.cue, h.x, h.y - ht, h.x + w, h.y});
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const box &a = boxes[i], &b = boxes[j];
      // The edges belong to the areas, so equality counts as an overlap: one that ends at x 50 and
      // one that starts at 50 collide, a start at 51 does not. j starts at i + 1, so each pair is
      // tested once.
      if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1)
        return c.fail("office", std::string("the hotspot areas of ") + a.cue + " and " + b.cue + " overlap");
    }
  return true;
}

bool verify_data_entry(const ManifestEntry& e, const std::string& game_dir, std::string& err, const Manifest* manifest) {
  Check c{e, err};
  if (e.is_file()) return verify_file(c, game_dir);
  if (e.kind == "text") return verify_text(c, manifest);
  if (e.kind == "menus") return verify_menus(c);
  if (e.kind == "misc") return verify_pair(c, false);
  if (e.kind == "hotspots") return verify_pair(c, true);
  // Library kinds without rules of their own are tested for presence alone; their contents are not
  // loaded here.
  if (!open_library(e.library)) return c.fail("library", "missing or damaged");
  if (entry_id(e) < 0) return c.fail("missing", "no such entry");
  return true;
}

}  // namespace demo
