// The builder: sources to entries, entries into libraries and files of the tree.
#include "tools/demo/build.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/qzres.h"
#include "engine/core/qztext.h"
#include "engine/ui/qzflcsnd.h"
#include "platform/pc.h"
#include "tools/demo/art/art.h"
#include "tools/demo/cp437.h"
#include "tools/demo/fmbank.h"
#include "sound/guspatw.h"
#include "sound/sfbankw.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

// An empty file still counts as read: streaming its buffer marks s as failed, but out becomes
// empty and the result is true. False means the file could not be opened.
bool slurp(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The builders use a false result here to notice that an outside tool left no file behind. A file
// of no bytes passes.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out) {
  std::string s;
  if (!slurp(path, s)) return false;
  out = bytes_of(s);
  return true;
}

// Makes one shell word of s. Nothing is special between single quotes except the quote itself, so
// each one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line; its output goes to a log in the stage directory, shown when it fails.
bool run(const std::string& command, const BuildContext& c, const std::string& what, std::string& err) {
  // Every command writes the same log, so it holds the output of the latest one only. That is why
  // the text is read into err right here on failure.
  const std::string log = c.stage_dir + "/command.log";
  const int rc = std::system((command + " >" + quoted(log) + " 2>&1").c_str());
  if (rc != 0) {
    std::string text;
    slurp(log, text);
    err = what + ": command failed: " + command + (text.empty() ? "" : "\n" + text);
    return false;
  }
  return true;
}

// Text of a source in code page 437 with DOS line ends.
bool dos_text(const std::string& path, const std::string& shown, std::string& out, std::string& err) {
  std::string raw;
  if (!slurp(path, raw)) {
    err = shown + ": cannot be read";
    return false;
  }
  out.clear();
  std::stringstream lines(raw);
  std::string line, conv;
  for (int n = 1; std::getline(lines, line); ++n) {
    // Dropping a carriage return first lets sources with either kind of line end give the same
    // bytes. The last line gets its line end even when the source has none: "a\nb" becomes
    // "a\r\nb\r\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!to_cp437(line, conv, shown + ":" + std::to_string(n), err)) return false;
    out += conv + "\r\n";
  }
  return true;
}

std::string src_path(const ManifestEntry& e, const BuildContext& c) { return c.data_dir + "/" + e.source; }

// The fallback stands in only for a missing key. A value that is no number comes out of atoi as 0.
int int_req(const ManifestEntry& e, const char* key, int fallback) {
  const auto it = e.req.find(key);
  return it == e.req.end() ? fallback : std::atoi(it->second.c_str());
}

// The second id of an entry that makes two library entries (menu extras and hotspots: their texts).
bool texts_id(const ManifestEntry& e, int& id, std::string& err) {
  // The fallback 0 lies outside the range tested next, so a missing key is refused along with a
  // bad one. The upper limit fits the int16_t that build_tree passes to the library.
  id = int_req(e, "texts", 0);
  if (id < 1 || id > 32767) {
    err = e.library + " " + e.id + ": needs texts=ID for the texts written beside it";
    return false;
  }
  return true;
}

// "{gangN.FIELD}" in a text: field FIELD (name, tv, figure, company, owner) of organisation N of
// gangs.txt, in code page 437.
bool put_gangs(std::string& line, const BuildContext& c, const std::string& where, std::string& err) {
  // The order follows the columns of gangs.txt after the number: name i here is column i + 1 of
  // the row that read_gang returns.
  static const char* const kFields[] = {"name", "tv", "figure", "company", "owner"};
  for (size_t at = line.find("{gang"); at != std::string::npos; at = line.find("{gang", at)) {
    const size_t end = line.find('}', at);
    // The 5 skips "{gang". For "{gang2.tv}" the key is "2.tv", atoi stops at the dot and gives 2,
    // and "tv" is field 1, so gang[2] is put in. Without a closing brace the key is empty, which
    // ends in the error below.
    const std::string key = line.substr(at + 5, end == std::string::npos ? 0 : end - at - 5);
    const size_t dot = key.find('.');
    const int n = std::atoi(key.c_str());
    int field = -1;
    for (int i = 0; i < 5 && dot != std::string::npos; ++i)
      if (key.substr(dot + 1) == kFields[i]) field = i;
    std::vector<std::string> gang;
    if (field >= 0 && n >= 1 && n <= 4 && !read_gang(c.data_dir, n, gang, err)) return false;
    // The size test catches a row with too few columns, which read_gang accepts as long as its
    // number matches.
    if (field < 0 || n < 1 || n > 4 || size_t(field + 1) >= gang.size()) {
      err = where + ": {gang" + key + "}: no such organisation field";
      return false;
    }
    std::string conv;
    // Only the field is converted here, because read_text_source has already turned the rest of
    // the line into code page 437.
    if (!to_cp437(gang[size_t(field + 1)], conv, "gangs.txt", err)) return false;
    line.replace(at, end - at + 1, conv);
    // The search goes on behind the inserted text, so a brace inside a field is not taken for
    // another placeholder.
    at += conv.size();
  }
  return true;
}

// Goes from source lines to a strings object, then through a file in the stage directory, since
// its write takes a FILE, and back into bytes. Line numbers in errors of put_gangs are those of
// the finished text, not of the source file.
bool build_text(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::vector<std::string> lines;
  if (!read_text_source(src_path(e, c), e.source, lines, err)) return false;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!put_gangs(lines[i], c, e.source + " line " + std::to_string(i + 1), err)) return false;
  strings s;
  if (!lines.empty()) s.add(int16_t(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) s.get(int16_t(i + 1))->set(lines[i].c_str());
  const std::string tmp = c.stage_dir + "/text.tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    err = tmp + ": cannot be written";
    return false;
  }
  const bool ok = s.write(f) == 1;
  std::fclose(f);
  Output o;
  o.id = e.number();
  if (!ok || !read_file_bytes(tmp, o.bytes)) {
    err = e.source + ": the text could not be written";
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

// A menu tool source: code page 437, every byte outside printable ASCII as \xNN (the tool's form).
bool build_menu_file(const ManifestEntry& e, const BuildContext& c, const char* ext, std::vector<Output>& out,
                     std::string& err) {
  std::string text;
  if (!dos_text(src_path(e, c), e.source, text, err)) return false;
  std::string escaped;
  for (unsigned char ch : text) {
    // The carriage returns that dos_text added are taken out again, so the tool gets bare line
    // feeds.
    if (ch == '\r') continue;
    if (ch == '\n' || (ch >= 0x20 && ch < 0x7F)) {
      escaped += char(ch);
    } else {
      // A byte of 0x84 turns into the four characters \x84, and a tab into \x09.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      escaped += hex;
    }
  }
  const std::string in = c.stage_dir + "/menu.txt", file = c.stage_dir + "/MENU." + ext;
  std::ofstream(in, std::ios::binary) << escaped;
  // Both results have names that other entries of the build use too. If an old one stayed, a tool
  // that wrote nothing would go unnoticed and the earlier entry's bytes would be taken for this
  // one.
  fs::remove(file);
  fs::remove(c.stage_dir + "/MENU.QZT");
  if (!run("ZEMO_HEADLESS=1 " + quoted(c.zmenu) + " build " + quoted(in) + " " + quoted(file), c, e.source, err))
    return false;
  Output o;
  o.id = e.number();
  if (!read_file_bytes(file, o.bytes)) {
    err = e.source + ": the menu tool wrote no " + ext + " file";
    return false;
  }
  out.push_back(std::move(o));
  // A QZM entry is a single output. The other two kinds add the texts as a second output with its
  // own id, and build_tree relies on that order when it names them.
  if (std::strcmp(ext, "QZM") != 0) {
    Output t;
    if (!texts_id(e, t.id, err)) return false;
    if (!read_file_bytes(c.stage_dir + "/MENU.QZT", t.bytes)) {
      err = e.source + ": the menu tool wrote no texts";
      return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

// Both branches end in a sox command that writes sound.wav in the wanted format. They differ in
// the input: spoken text from espeak-ng for a .say source, or a signal that sox makes itself. The
// result is named by the entry's id.
bool build_wav(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  const int rate = int_req(e, "rate", 22050), bits = int_req(e, "bits", 8), channels = int_req(e, "channels", 1);
  const std::string path = src_path(e, c);
  std::string recipe;
  if (!slurp(path, recipe)) {
    err = e.source + ": cannot be read";
    return false;
  }
  while (!recipe.empty() && (recipe.back() == '\n' || recipe.back() == '\r')) recipe.pop_back();
  const std::string wav = c.stage_dir + "/sound.wav", raw = c.stage_dir + "/speech.wav";
  // -R -D: the same bytes each time (a fixed seed for synth noise, no dither).
  const std::string format = " -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " +
                             std::to_string(channels) + (bits == 8 ? " -e unsigned-integer " : " -e signed-integer ");
  std::string command;
  // The length test comes first because compare throws when its start lies outside the string, as
  // it would for a path under 4 characters.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".say") == 0) {
    // Speech: the first line is espeak-ng's options (speed, pitch), the rest what is said.
    const size_t nl = recipe.find('\n');
    // The options go into the command without quotes, so the shell splits them into separate
    // words. A recipe of one line has no options, and the whole of it is spoken.
    const std::string options = nl == std::string::npos ? "" : recipe.substr(0, nl);
    const std::string said = c.stage_dir + "/said.txt";
    std::ofstream(said, std::ios::binary) << (nl == std::string::npos ? recipe : recipe.substr(nl + 1));
    if (!run("espeak-ng -v de " + options + " -w " + quoted(raw) + " -f " + quoted(said), c, e.source, err))
      return false;
    // The speech has whatever format espeak-ng writes, so sox converts it here. gain -n -1 brings
    // the loudest peak to 1 dB below full scale.
    command = "sox -R -D " + quoted(raw) + format + quoted(wav) + " gain -n -1";
  } else {
    // Effects: the recipe is sox's effect chain on a generated signal.
    std::string chain;
    // A recipe may spread over several lines. They are joined with spaces, since a line end would
    // finish the shell command early.
    for (char ch : recipe) chain += ch == '\n' || ch == '\r' ? ' ' : ch;
    command = "sox -R -D -n" + format + quoted(wav) + " " + chain;
  }
  if (!run(command, c, e.source, err)) return false;
  Output o;
  o.name = e.id;
  if (!read_file_bytes(wav, o.bytes)) {
    err = e.source + ": sox wrote nothing";
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

// The source is MIDI as comma-separated text, which csvmidi turns into a standard MIDI file. The
// entry is named by its id.
bool build_song(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  const std::string mid = c.stage_dir + "/song.mid";
  if (!run("csvmidi " + quoted(src_path(e, c)) + " " + quoted(mid), c, e.source, err)) return false;
  Output o;
  o.name = e.id;
  if (!read_file_bytes(mid, o.bytes)) {
    err = e.source + ": csvmidi wrote nothing";
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

// Names are separated by any white space, so several may share a line. The list goes through a
// stage file in the same way as in build_text.
bool build_srf(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::string text;
  if (!dos_text(src_path(e, c), e.source, text, err)) return false;
  soundfiles list;
  std::stringstream words(text);
  int n = 0;
  for (std::string w; words >> w;) {
    // A word starting with # makes the rest of its line a comment. getline may reuse w, because
    // the loop reads a new word into it next.
    if (w[0] == '#') {
      std::getline(words, w);
      continue;
    }
    if (w.size() > size_t(SOUNDFILE_NAME_MAX)) {
      err = e.source + ": " + w + ": a click-sound name has at most 12 characters";
      return false;
    }
    list.add(w.c_str());
    ++n;
  }
  const std::string tmp = c.stage_dir + "/list.srf";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  // When the file did not open, f is null and list.write is not called. The close has to precede
  // the reading below, or buffered bytes could be missing from it.
  const bool ok = f && list.write(f) == 1;
  if (f) std::fclose(f);
  Output o;
  o.name = e.id;
  if (!ok || !read_file_bytes(tmp, o.bytes)) {
    err = e.source + ": the list could not be written";
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

bool build_plain_text(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::string text;
  if (!dos_text(src_path(e, c), e.source, text, err)) return false;
  Output o;
  o.id = e.number();
  // For a library entry the name stays empty, which makes build_tree form one. For a file the id
  // is its path in the tree.
  o.name = e.is_file() ? e.id : "";
  o.bytes = bytes_of(text);
  out.push_back(std::move(o));
  return true;
}

bool build_fmbank(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  Output o;
  o.name = e.id;
  if (!write_fm_bank(src_path(e, c), e.source, o.bytes, err)) return false;
  out.push_back(std::move(o));
  return true;
}

// An UltraSound patch from its text.
bool build_guspatch(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::string text;
  if (!dos_text(src_path(e, c), e.source, text, err)) return false;
  Output o;
  o.name = e.id;
  if (!GusPatchFromText(text, o.bytes, err)) {
    // The reader's message is kept and the source name put before it.
    err = e.source + ": " + err;
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

// A SoundFont 1.0 bank from its text.
bool build_soundfont(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::string text;
  if (!dos_text(src_path(e, c), e.source, text, err)) return false;
  Output o;
  o.name = e.id;
  if (!SoundFontFromText(text, o.bytes, err)) {
    err = e.source + ": " + err;
    return false;
  }
  out.push_back(std::move(o));
  return true;
}

}  // namespace

// Looks for the row whose first column is n and leaves all its columns in fields, with the number
// at index 0. The first matching row wins. After a failed search, fields may hold the columns of
// another row.
bool read_gang(const std::string& data_dir, int n, std::vector<std::string>& fields, std::string& err) {
  std::string raw;
  if (!slurp(data_dir + "/gangs.txt", raw)) {
    err = "gangs.txt: cannot be read";
    return false;
  }
  std::stringstream in(raw);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    fields.clear();
    std::stringstream cols(line);
    // An empty column between two tabs is kept as an empty string, so the columns after it stay at
    // their index. An empty one at the end of the row is not added.
    for (std::string f; std::getline(cols, f, '\t');) fields.push_back(f);
    if (!fields.empty() && std::atoi(fields[0].c_str()) == n) return true;
  }
  err = "gangs.txt: no organisation " + std::to_string(n);
  return false;
}

// Each line goes to the index one below its number, and a line without a number follows the one
// before. "3<TAB>Hello" and then "<TAB>World" give four lines, the first two empty.
bool read_text_source(const std::string& path, const std::string& shown, std::vector<std::string>& lines,
                      std::string& err) {
  std::string raw;
  if (!slurp(path, raw)) {
    err = shown + ": cannot be read";
    return false;
  }
  lines.clear();
  std::stringstream in(raw);
  std::string line, conv;
  // Starting at 0 makes the first unnumbered line number 1, and also refuses a written 0 through
  // the order check below.
  int last = 0;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank source line is skipped and takes no number. An empty line in the text is written as
    // a lone tab. Since only the first character is tested, a text may begin with # after its tab.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = shown + ":" + std::to_string(n);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      err = where + ": a line is N<TAB>text or <TAB>text";
      return false;
    }
    int number = last + 1;
    if (tab > 0) {
      const std::string digits = line.substr(0, tab);
      // Five digits at most keep the value at 99999 or below, so atoi cannot overflow. The real
      // limit is tested further down.
      if (!std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 5) {
        err = where + ": " + digits + ": not a line number";
        return false;
      }
      number = std::atoi(digits.c_str());
      if (number <= last) {
        err = where + ": line " + digits + " does not follow line " + std::to_string(last);
        return false;
      }
    }
    if (number > 32767) {
      err = where + ": more than 32767 lines";
      return false;
    }
    if (!to_cp437(line.substr(tab + 1), conv, where, err)) return false;
    // Numbers only rise, so this grows the list and never cuts it. Skipped numbers become empty
    // strings.
    lines.resize(size_t(number));
    lines[size_t(number - 1)] = conv;
    last = number;
  }
  return true;
}

// A rooms file of the street fight from its text: "room X0 Y0 X1 Y1 H", "item X0 Y0 X1 Y1 IX IY IMAGE",
// "exit A B XA YA XB YB" lines, written as signed 16-bit counts and records, rooms, items, exits.
bool build_rooms(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  std::ifstream in(src_path(e, c));
  if (!in) {
    err = e.source + ": cannot be read";
    return false;
  }
  static const std::map<std::string, size_t> kFields = {{"room", 5}, {"item", 7}, {"exit", 6}};
  // Records are collected by kind, so room, item and exit lines may be mixed in the source. Within
  // a kind they keep their order.
  std::map<std::string, std::vector<int16_t>> records;
  std::map<std::string, int> counts;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    const auto f = kFields.find(kind);
    if (f == kFields.end()) {
      err = e.source + ":" + std::to_string(n) + ": expected room, item or exit";
      return false;
    }
    for (size_t k = 0; k < f->second; ++k) {
      // Read as a long so that a value outside 16 bits is seen and refused before the narrowing
      // below could change it.
      long v = 0;
      if (!(words >> v) || v < -32768 || v > 32767) {
        err = e.source + ":" + std::to_string(n) + ": " + kind + " takes " + std::to_string(f->second) + " numbers";
        return false;
      }
      records[kind].push_back(int16_t(v));
    }
    ++counts[kind];
  }
  Output o;
  o.id = e.number();
  // Writes the low byte first on any host. The step through uint16_t gives negative values their
  // two's complement bytes: -2 becomes FE FF.
  const auto put = [&o](int16_t v) {
    o.bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
    o.bytes.push_back(uint8_t(uint16_t(v) >> 8));
  };
  for (const char* kind : {"room", "item", "exit"}) {
    // A kind that never appears gets a count of 0 from the map and no records. One room alone
    // gives 1, its five numbers, 0 and 0, which is 16 bytes.
    put(int16_t(counts[kind]));
    for (int16_t v : records[kind]) put(v);
  }
  out.push_back(std::move(o));
  return true;
}

// Picks the builder by kind and starts from an empty out. On success there is one output, or two
// for misc and hotspots, whose second one holds the texts.
bool build_data_entry(const ManifestEntry& e, const BuildContext& c, std::vector<Output>& out, std::string& err) {
  out.clear();
  if (e.kind == "rooms") return build_rooms(e, c, out, err);
  if (e.kind == "text") return build_text(e, c, out, err);
  if (e.kind == "menus") return build_menu_file(e, c, "QZM", out, err);
  if (e.kind == "misc") return build_menu_file(e, c, "QZS", out, err);
  if (e.kind == "hotspots") return build_menu_file(e, c, "QZH", out, err);
  if (e.kind == "wav") return build_wav(e, c, out, err);
  if (e.kind == "song") return build_song(e, c, out, err);
  if (e.kind == "srf") return build_srf(e, c, out, err);
  if (e.kind == "cfg" || e.kind == "instlist") return build_plain_text(e, c, out, err);
  if (e.kind == "fmbank") return build_fmbank(e, c, out, err);
  if (e.kind == "guspatch") return build_guspatch(e, c, out, err);
  if (e.kind == "soundfont") return build_soundfont(e, c, out, err);
  err = e.library + " " + e.id + ": no builder for kind " + e.kind;
  return false;
}

namespace {

// A library entry's file name: by name as given, by id a name from the id and the extension.
std::string entry_name(int id, const std::string& given, const std::string& ext) {
  if (!given.empty()) return given;
  char n[16];
  std::snprintf(n, sizeof n, "R%05d.%s", id, ext.c_str());
  return n;
}

// Kinds missing from the table, such as guspatch and soundfont, get DAT.
std::string ext_of_kind(const std::string& kind) {
  static const std::map<std::string, std::string> exts = {{"text", "QZT"}, {"menus", "QZM"}, {"misc", "QZS"},
                                                          {"hotspots", "QZH"}, {"srf", "SRF"}, {"cfg", "CFG"},
                                                          {"wav", "WAV"}, {"song", "MID"}, {"instlist", "TXT"},
                                                          {"fmbank", "FMB"}, {"rooms", "DAT"}};
  const auto it = exts.find(kind);
  return it == exts.end() ? "DAT" : it->second;
}

// One entry waiting in memory until its library is built. The name is also that of its file in the
// stage directory.
struct LibraryFile {
  std::string name;   // 8.3
  int id;             // -1: the lowest free
  std::vector<uint8_t> bytes;
};

bool write_bytes(const fs::path& p, const std::vector<uint8_t>& b, std::string& err) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // Closing before the test matters: the last buffered bytes are written here, and a full disk may
  // show only now. A directory that could not be made shows up the same way, as a file that did
  // not open.
  f.close();
  if (!f) {
    err = p.string() + ": cannot be written";
    return false;
  }
  return true;
}

// Gives the file a fixed time in place of the moment of the build, so that it is the same in each
// run. A failure to set it is ignored.
void set_stamp(const fs::path& p) {
  std::error_code ec;
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(kEntryStamp));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys), ec);
}

}  // namespace

// Works in two passes. The first builds every manifest entry, writes plain files straight into the
// tree and collects library entries in memory. The second makes each library in the stage
// directory and moves it to its place. A failure returns at once, leaving what has been written so
// far.
bool build_tree(const std::string& data_dir, const std::string& manifest, const std::string& out_dir,
                const std::string& zmenu, std::string& err) {
  Manifest m;
  if (!read_manifest(manifest, m, err)) return false;
  std::error_code ec;
  const fs::path out = fs::absolute(out_dir, ec);
  fs::create_directories(out, ec);
  if (ec) {
    err = out_dir + ": cannot be made";
    return false;
  }
  BuildContext c;
  c.data_dir = fs::absolute(data_dir).string();
  c.zmenu = zmenu;
  // The stage lies inside the tree because the libraries are made through DOS paths, and C: is set
  // to the tree below. It also lets the finished library be moved by a rename, which does not work
  // across file systems.
  const fs::path stage = out / "STAGE.TMP";
  // A run that failed leaves its stage behind, so anything old is cleared before the new one is
  // made.
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  c.stage_dir = stage.string();
  // These are made even when the manifest puts nothing in them.
  for (const char* d : {"RES", "SAVE", "MAP", "AKT", "SOUND/MIDI", "SOUND/CUTWAV", "SOUND/SPEECH", "SOUND/SAMPLE"})
    fs::create_directories(out / d, ec);

  // Keyed by library name. Entries stay in manifest order, which is also the order in which they
  // are added.
  std::map<std::string, std::vector<LibraryFile>> libraries;
  int files = 0;
  for (const ManifestEntry& e : m.entries) {
    std::vector<Output> outs;
    if (is_art_kind(e.kind)) {
      ArtEntry a{e.library, e.id, e.kind, e.source, e.loader, e.req, c.data_dir, e.line};
      Output o;
      std::string ext;
      if (!build_art_entry(a, o.bytes, ext, err)) return false;
      o.id = e.number();
      if (e.is_file()) {
        o.name = e.id;
      } else {
        // An entry without a number keeps its id as its name. A numbered one gets a name from the
        // number and the extension the art builder returned.
        o.name = e.number() < 0 ? e.id : entry_name(e.number(), "", ext);
      }
      outs.push_back(std::move(o));
    } else {
      if (!build_data_entry(e, c, outs, err)) return false;
      // Outputs that came back without a name get one by the same rule as art, with the extension
      // of their kind. A second output then has its name replaced, since it is a text and needs
      // QZT.
      for (Output& o : outs)
        if (!e.is_file() && o.name.empty()) o.name = entry_name(o.id, e.number() < 0 ? e.id : "", ext_of_kind(e.kind));
      // The texts of menu extras and hotspots.
      if (outs.size() > 1) outs[1].name = entry_name(outs[1].id, "", "QZT");
    }
    for (Output& o : outs) {
      if (e.is_file()) {
        if (!write_bytes(host_below(out.string(), o.name), o.bytes, err)) return false;
        ++files;
      } else {
        // The name and id are copied, but the bytes are moved out, so o must not be used after
        // this.
        libraries[e.library].push_back({o.name, o.id, std::move(o.bytes)});
      }
    }
  }

  // Each library: an empty one, the entries beside it with the fixed stamp, numbered ones first so
  // that named entries and chunk members take the lowest ids the manifest leaves free.
  pc::dos::set_root(out.string());
  // Libraries are made in the order of library_names, and one without entries is passed over, so
  // no file is written for it.
  for (const std::string& lib : library_names()) {
    auto it = libraries.find(lib);
    if (it == libraries.end()) continue;
    // Each library has its own directory, because names made from ids repeat: two libraries may
    // both have an R00001.QZM.
    const fs::path dir = stage / lib;
    fs::create_directories(dir, ec);
    for (const LibraryFile& f : it->second) {
      if (!write_bytes(dir / f.name, f.bytes, err)) return false;
      // The stamp has to come after the writing, which would set the time anew.
      set_stamp(dir / f.name);
    }
    // The path has no extension. The file made from it is the LIB.QZR that is moved at the end of
    // the loop.
    const std::string dos = "C:\\STAGE.TMP\\" + lib + "\\LIB";
    if (!qzres::create(dos.c_str())) {
      err = lib + ": the library cannot be written";
      return false;
    }
    {
      // r lives in a block of its own so that it is destroyed before the library file is moved.
      qzres r;
      if (!r.open(dos.c_str())) {
        err = lib + ": the new library does not open";
        return false;
      }
      // Maps each id to the name that took it, so that the message for a repeated id can show both
      // entries.
      std::map<int, std::string> taken;
      for (const LibraryFile& f : it->second) {
        if (f.id < 0) continue;
        if (taken.count(f.id)) {
          err = lib + " " + std::to_string(f.id) + ": two entries with this id (" + taken[f.id] + ", " + f.name + ")";
          return false;
        }
        taken[f.id] = f.name;
        // Added by name alone: the file of that name was written to the library's own directory
        // above.
        r.add(f.name.c_str(), int16_t(f.id));
      }
      for (const LibraryFile& f : it->second)
        if (f.id < 0) r.add(f.name.c_str());
      // The result is tested before the move, so a library that failed to rebuild does not reach
      // its final place.
      if (!r.flush(0)) {
        err = lib + ": the library could not be rebuilt";
        return false;
      }
    }
    const fs::path final_path = host_below(out.string(), library_dos_path(lib));
    // ec is set afresh by this call, so the test below sees the rename alone and no earlier
    // ignored error.
    fs::rename(dir / "LIB.QZR", final_path, ec);
    if (ec) {
      err = final_path.string() + ": cannot be written";
      return false;
    }
  }
  fs::remove_all(stage, ec);
  (void)files;
  return true;
}

}  // namespace demo
