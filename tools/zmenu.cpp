// zmenu: menu lists, menu miscellanies and hotspot lists as readable text, through the engine's own
// readers and writers.
//   zmenu dump [--misc MISC] FILE
//                           the file as text on standard output: a menu list or one menu record
//                           (.QZM), a menu miscellany (.QZS with the .QZT beside it) or a hotspot
//                           list (.QZH with its .QZT). Menus are read with the styles of the menu
//                           miscellany MISC (.QZS): without one they have no frames, and the reader
//                           moves the inner corner of a menu whose outer size counts a frame.
//   zmenu build TEXT OUT    the file from such a text (a .QZT beside OUT for the texts)
//   zmenu header FILE       the header file of m_ or h_ constants, NAME.h beside FILE
// Reading a menu places it on the game's screen (mode 1, 320 x 200), as the game does. For a file in
// the writers' form whose menus fit that screen and whose image styles carry all sixteen images,
// build gives back the bytes that dump was given.
//
// The text: one directive a line, then key=value fields; '#' starts a comment line. Strings are
// quoted, with \" \\ and \xNN for any byte outside printable ASCII. Fixed-size names are given
// as their bytes without the trailing zeros. Hex blocks ("editor", "data") are pairs of digits.
//   menus                    a menu list; the menus follow
//   editor OFFSET HEX        bytes of the editor block (a menu list's or a hotspot list's)
//   menu name=.. x= y= w= h= movable= style= outer_x= outer_y= outer_w= outer_h= word_a= word_b=
//   input|boxtext|boxtextlist|boximage|textlist|imagelist|animation id= type= state= x= y= w= h=
//        name= sound= and the fields of the kind (see dump's output)
//   menumiscs / style .. / images_b / images_a / image .. / data HEX / text "..."
//   hotspots / list name=.. / hotspot .. / text "..."
// Paths are host paths. Errors go to standard error, status 1; a usage error has status 2.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzrecord.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztext.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/ui/qzmrec.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zmenu dump [--misc MISC] FILE   a menu list, menu, menu miscellany or hotspot list as text\n"
    "       zmenu build TEXT OUT            the file from such a text (a .QZT beside OUT for the texts)\n"
    "       zmenu header FILE               the header file of m_ or h_ constants, NAME.h beside FILE\n"
    "       zmenu --help\n";

const char* tool_name() { return "zmenu"; }

// ---------------------------------------------------------------- engine start

// The engine starts in a scratch directory (its log lands there), in mode 1 with no window; then
// drive C: becomes the given directory.
void start_engine() {
  pc::boot();
  pc::set_deterministic(true);   // a file tool: no interrupt thread, no host clock
  // Dump prints its text on standard output, so the engine's console output has to go elsewhere or
  // it would mix with the directives.
  console_to_stderr();
  pc::display::set_window_wanted(false);
  start_library_in_scratch(SEVERE_EXIT_LEVEL);
  // Has to precede any reading of a menu: a menu is placed on the current screen while it is read,
  // so the mode influences the coordinates that dump prints.
  graphics_init(1, 320);
}

// Serves the paths that the engine opens itself, such as the C:\NAME that header() hands to
// write_header. Files opened through open_host go by their host path and do not depend on this
// call.
void use_directory(const fs::path& dir) {
  pc::dos::set_root(dir.string());
  pc::dos::chdir("C:\\");
}

// Never returns null: the failure branch ends in fail, which does not return, so callers use the
// handle unchecked. The caller closes it.
std::FILE* open_host(const fs::path& p, const char* mode) {
  std::FILE* f = std::fopen(p.string().c_str(), mode);
  if (!f) fail("%s: %s", p.string().c_str(), std::strerror(errno));
  return f;
}

bool same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts to uint8_t matter: std::toupper is defined for unsigned char values and EOF, and a
  // plain char above 0x7F may be negative.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

// The file beside p with the extension ext in any letter case (the exact one when none exists).
fs::path beside(const fs::path& p, const std::string& ext) {
  fs::path want = p;
  want.replace_extension(ext);
  std::error_code ec;
  if (fs::exists(want, ec)) return want;
  const std::string stem = p.stem().string();
  // A bare file name has an empty parent path, which cannot be listed, hence ".". If the folder
  // cannot be opened, ec takes the error and the loop runs zero times.
  for (const auto& e : fs::directory_iterator(p.has_parent_path() ? p.parent_path() : fs::path("."), ec)) {
    if (same_letters(e.path().filename().string(), stem + ext)) return e.path();
  }
  // Also the answer when nothing matches. A reader then gets an error naming the expected file
  // from open_host, while build creates a file of this name. When build finds one in other letter
  // case, it overwrites that one instead of adding a second.
  return want;
}

// ---------------------------------------------------------------- the kind of a file

enum class kind { menus, menu_record, misc, hotspots };

// Tells the kind from at most the first 256 bytes, never from the extension. It steps over an
// optional file header, then an optional 4-byte version marker, and decides by the byte that
// follows. An unreadable or empty file leaves b empty and ends in the first fail.
kind sniff(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> b(256);
  in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  b.resize(size_t(in.gcount()));
  size_t at = 0;
  if (b.size() >= FileHeader::kSize && get_le16(b.data()) == FILE_HEADER_MAGIC) at = FileHeader::kSize;
  bool marker = false;
  // The comma keeps both effects under the one condition: at moves past the marker and its
  // presence is remembered. With a marker, the tests for a menu miscellany and for a single menu
  // record below are switched off.
  if (at + 4 <= b.size() && get_le16(b.data() + at) == VERSION_MARKER_MAGIC) at += 4, marker = true;
  if (at >= b.size()) fail("%s: not a menu, menu miscellany or hotspot file", p.string().c_str());
  const uint8_t c = b[at];
  if (c == HOTSPOT_TAG || c == HOTSPOT_TAG_EDITOR) return kind::hotspots;
  if (c == MENUS_TAG) {
    // A menu record may start with an 'X' pair too: after it comes its ObjectHeader or version byte.
    if (!marker && at + 3 < b.size()) {
      // The two bytes after the pair decide. The enclosing test at + 3 < b.size() covers both
      // bytes that get_le16 reads here.
      const uint8_t d = b[at + 2];
      if (get_le16(b.data() + at + 2) == OBJECT_HEADER_MAGIC || d == MENU_VERSION || d == MENU_VERSION_OLD ||
          d == MENU_VERSION_SOUND) {
        // A second byte from MENU_EDITOR_FIRST to MENU_EDITOR_TYPE keeps the file a menu list,
        // even though the bytes after the pair look like the start of a record.
        if (b[at + 1] < MENU_EDITOR_FIRST || b[at + 1] > MENU_EDITOR_TYPE) return kind::menu_record;
      }
    }
    return kind::menus;
  }
  if (c == MENUMISCS_TAG && !marker) return kind::misc;
  if (!marker && (get_le16(b.data() + at) == OBJECT_HEADER_MAGIC || c == MENU_VERSION || c == MENU_VERSION_OLD ||
                  c == MENU_VERSION_SOUND))
    return kind::menu_record;
  fail("%s: not a menu, menu miscellany or hotspot file", p.string().c_str());
}

// ---------------------------------------------------------------- writing text

std::string quote(const void* data, size_t n) {
  // Inverse of the quoted branch of token(): whatever is escaped here must be decoded there. Quote
  // and backslash get a backslash, and bytes outside 0x20 to 0x7E become \xNN, so a line break
  // inside a string cannot split the directive line.
  const auto* p = static_cast<const uint8_t*>(data);
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == '"' || c == '\\') {
      s += '\\';
      s += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      s += char(c);
    } else {
      // Five bytes hold the backslash, the x, two digits and the closing zero. The width is fixed
      // at two digits because token() takes exactly two: byte 0x0A followed by the letter B is
      // written \x0AB and reads back as those two bytes.
      char h[5];
      std::snprintf(h, sizeof h, "\\x%02X", c);
      s += h;
    }
  }
  return s + "\"";
}
// A null pointer gives "" because its length is taken as 0 and the loop never touches it.
std::string quote(const char* s) { return quote(s, s ? std::strlen(s) : 0); }
// A fixed-size name field: its bytes up to the last non-zero one.
std::string quote_field(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0 && p[size - 1] == 0) --size;
  // Zeros between other bytes stay and show as \x00: the bytes 41 00 42 00 00 become "A\x00B". A
  // field of zeros alone gives "".
  return quote(p, size);
}

std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

class out_text {
 public:
  // The attribute lets the compiler check the arguments against the format. The numbers are 2 and
  // 3 because the implicit this counts as argument 1.
  __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    text_ += text;
    text_ += '\n';
  }
  void raw(const std::string& s) { text_ += s + "\n"; }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// Lines of 32 bytes, those wholly zero left out.
void dump_editor(out_text& o, const uint8_t* block, size_t n) {
  // Each line carries its own offset, so rows can be left out without moving the others. A 70-byte
  // block gives rows at 0, 32 and 64, the last with 6 bytes.
  for (size_t at = 0; at < n; at += 32) {
    const size_t len = std::min<size_t>(32, n - at);
    bool zero = true;
    for (size_t i = 0; i < len; ++i) zero = zero && block[at + i] == 0;
    if (!zero) o.line("editor %zu %s", at, hex(block + at, len).c_str());
  }
}

// An item as its kind's directive and the words of its record's text form.
template <class Item>
void dump_item(out_text& o, const char* kind, Item& i) {
  // build_item runs the same sync_text with a record_parser, so one description of the fields
  // serves both directions and a field added there shows up in dump and build alike. The format
  // below has no blank after the kind, so the separator must come from the dumper's text.
  qzrec::record_dumper d(true);
  sync_text(d, i);
  o.line("  %s%s", kind, d.str().c_str());
}

void dump_menu(out_text& o, menu& m) {
  qzrec::record_dumper layout(true);
  sync_layout(layout, m);
  o.line("menu name=%s%s", quote_field(m.header.name, ObjectHeader::kNameSize).c_str(), layout.str().c_str());
  // Items come out grouped by kind, in list order within each kind. build appends each one to the
  // list of its kind, so the order inside a list survives the round trip.
  for (inputmitem* i : m.inputs) dump_item(o, "input", *i);
  for (boxtextmitem* i : m.boxtexts) dump_item(o, "boxtext", *i);
  for (boxtextlistmitem* i : m.boxtextlists) dump_item(o, "boxtextlist", *i);
  for (boximagemitem* i : m.boximages) dump_item(o, "boximage", *i);
  for (textlistmitem* i : m.textlists) dump_item(o, "textlist", *i);
  for (imagelistmitem* i : m.imagelists) dump_item(o, "imagelist", *i);
  // The list holds plain mitem pointers. The cast is unchecked and relies on each element being an
  // animitem_base, as the cast in build_item does.
  for (mitem* a : m.animations) dump_item(o, "animation", static_cast<animitem_base&>(*a));
}

void dump_image(out_text& o, const image& img, const char* indent) {
  o.line("%simage name=%s w=%u h=%u mode=%u extra=%u", indent,
         quote_field(img.header.name, ObjectHeader::kNameSize).c_str(), img.width, img.height, img.mode, img.extra);
  if (!img.data || !img.size) return;
  // A raw image gets one pixel row per line, other modes get 32 bytes per line. The width test
  // avoids a step of 0, which would keep the loop from advancing. A raw image of 40 x 3 gives
  // three lines of 80 digits. The split is for the eye: build_image joins the data lines again.
  const size_t step = img.mode == IMG_RAW && img.width > 0 ? img.width : 32;
  for (size_t at = 0; at < img.size; at += step)
    o.line("%s  data %s", indent, hex(img.data + at, std::min<size_t>(step, img.size - at)).c_str());
}

void dump_texts(out_text& o, const strings& s) {
  // Texts are numbered from 1, unlike the image and hotspot lists, which are walked from 0.
  for (int16_t i = 1; i <= s.count(); ++i) {
    // A missing text is still written, as "". build numbers texts by their order, so a skipped
    // line would shift the number of each text after it.
    const char* t = s.get(i)->get();
    o.line("text %s", quote(t ? t : "").c_str());
  }
}

// A file that keeps its texts in the .QZT file beside it (menu miscellany, hotspot lists).
template <class T>
void read_with_texts(const fs::path& p, T& into, const char* what) {
  std::FILE* f = open_host(p, "rb");
  std::FILE* g = open_host(beside(p, ".QZT"), "rb");
  // The result is kept until both files are closed, since fail does not return.
  const int32_t ok = into.read(f, g);
  std::fclose(f);
  std::fclose(g);
  if (!ok) fail("%s: damaged %s", p.string().c_str(), what);
}

void read_misc(const fs::path& p, menumiscs& misc) {
  // Checking the kind first gives a plain message for a wrong file instead of handing its bytes to
  // the miscellany reader.
  if (sniff(p) != kind::misc) fail("%s: not a menu miscellany", p.string().c_str());
  read_with_texts(p, misc, "menu miscellany");
}

std::string dump(const fs::path& p, const char* misc_path) {
  out_text o;
  const kind k = sniff(p);
  use_directory(fs::absolute(p).parent_path());
  // Declared at function level so that it outlives the menus that are read with a pointer to it
  // further down. It stays empty without --misc.
  menumiscs styles;
  menumiscs* misc = nullptr;
  // The miscellany matters just for menus. For the other two kinds the option is accepted and its
  // file is not opened.
  if (misc_path && (k == kind::menus || k == kind::menu_record)) {
    read_misc(misc_path, styles);
    misc = &styles;
  }
  if (k == kind::menus || k == kind::menu_record) {
    std::FILE* f = open_host(p, "rb");
    if (k == kind::menus) {
      menus list;
      bool read_ok = list.load_stream(f, nullptr, nullptr, nullptr, misc) == list.count();
      std::fclose(f);
      if (!read_ok) fail("%s: damaged menu list", p.string().c_str());
      o.line("# menu list: %d menus", list.count());
      o.line("menus");
      // The editor block is a global that belongs to the list loaded last, not a member of the
      // list, so it has to be dumped before another list is read.
      dump_editor(o, menu_editor_block, MENU_EDITOR_BLOCK);
      for (int16_t i = 0; i < list.count(); ++i) dump_menu(o, *list.get(i));
    } else {
      menu m;
      // A single record's read takes no styles argument, so they are set for the loader
      // beforehand. For a whole list they go in as the last argument of load_stream.
      menu_loader_set(nullptr, nullptr, nullptr, misc, nullptr, nullptr, nullptr);
      const int32_t ok = m.read(f);
      std::fclose(f);
      if (!ok) fail("%s: damaged menu record", p.string().c_str());
      o.line("# one menu record");
      dump_menu(o, m);
    }
  } else if (k == kind::misc) {
    const fs::path t = beside(p, ".QZT");
    menumiscs misc;
    read_with_texts(p, misc, "menu miscellany");
    o.line("# menu miscellany, texts from %s", t.filename().string().c_str());
    o.line("menumiscs");
    for (const boxstyle& s : misc.styles) {
      qzrec::record_dumper d(true);
      // sync takes a non-const reference because build runs the same function with a parser, which
      // fills the fields in.
      sync(d, const_cast<boxstyle&>(s));
      o.line("style%s", d.str().c_str());
      // Slots without a picture are not printed, and build fills slots from 0 upward without gaps.
      // Images in slots 0 and 2 would therefore come back in slots 0 and 1, while a style with its
      // sixteen images filled keeps each one in place.
      if (s.mode == BOXSTYLE_IMAGES)
        for (const image* i : s.frames)
          if (i && i->data && i->mode != IMG_EMPTY) dump_image(o, *i, "  ");
    }
    // Printed even for an empty list. In build this line ends the last style; without it, images
    // that follow would be taken as that style's frames.
    o.line("images_b");
    for (int16_t i = 0; i < misc.images_b.count(); ++i) dump_image(o, *misc.images_b.get(i), "  ");
    o.line("images_a");
    for (int16_t i = 0; i < misc.images_a.count(); ++i) dump_image(o, *misc.images_a.get(i), "  ");
    dump_texts(o, misc.texts);
  } else {
    const fs::path t = beside(p, ".QZT");
    menuhotspots set;
    read_with_texts(p, set, "hotspot list");
    o.line("# hotspot lists, texts from %s", t.filename().string().c_str());
    o.line("hotspots");
    dump_editor(o, set.editor, HOTSPOT_EDITOR);
    for (int16_t i = 0; i < set.count(); ++i) {
      const menuhotspot_list& l = *set.list(i);
      o.line("list name=%s", quote_field(l.header.name, ObjectHeader::kNameSize).c_str());
      for (int16_t k = 0; k < l.count(); ++k) {
        qzrec::record_dumper d(true);
        sync_text(d, *l.at(k));
        o.line("  hotspot%s", d.str().c_str());
      }
    }
    dump_texts(o, set.texts);
  }
  return o.str();
}

// ---------------------------------------------------------------- reading text

struct text_line {
  // Counted from 1 over the whole source, with blank and comment lines included, so that it
  // matches what an editor shows.
  int number = 0;
  std::string word;
  std::vector<std::string> args;                  // bare words and strings, decoded
  std::vector<std::pair<std::string, std::string>> fields;   // values decoded
  // Runs parallel to fields. field() and parse_fields() set the marks, and done() rejects the line
  // if a mark is missing.
  std::vector<bool> used;
};

[[noreturn]] __attribute__((format(printf, 2, 3))) void fail_at(const text_line& l, const char* format, ...) {
  char text[400];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fail("line %d: %s", l.number, text);
}

// One token at s[i]: a quoted string (decoded) or a run of non-blank characters.
bool token(const std::string& s, size_t& i, std::string& out, bool& quoted, std::string& error) {
  // The caller must pass an i inside s, since s[i] is read unchecked. On success i stands just
  // past the token, behind the closing quote of a string.
  out.clear();
  quoted = false;
  // A bare run also stops at a quote. That is how name="A B" is split: this call returns name=
  // with i on the quote, and parse() fetches the string with a second call.
  if (s[i] != '"') {
    while (i < s.size() && !std::isspace(uint8_t(s[i])) && s[i] != '"') out += s[i++];
    return true;
  }
  quoted = true;
  ++i;
  while (i < s.size() && s[i] != '"') {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    // A backslash as the last character leaves the loop with i at the end, which is then reported
    // as an unterminated string.
    if (++i >= s.size()) break;
    // Both digits must be there, so \x4" is an unknown escape. For \xE9 the substring E9 becomes
    // the single byte 0xE9 and i moves on by 3, past the x and its digits.
    if (s[i] == 'x' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2]))) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (s[i] == '"' || s[i] == '\\') {
      out += s[i++];
    } else {
      error = "unknown escape";
      return false;
    }
  }
  if (i >= s.size()) {
    error = "unterminated string";
    return false;
  }
  ++i;
  return true;
}

std::vector<text_line> parse(const std::string& source) {
  std::vector<text_line> lines;
  std::istringstream in(source);
  std::string s;
  int number = 0;
  while (std::getline(in, s)) {
    ++number;
    // The source is read in binary mode, so lines ending in CR LF still carry the CR here.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(uint8_t(s[i]))) ++i;
    // '#' starts a comment just as the first non-blank character. Further along a line it is an
    // ordinary character of a token.
    if (i >= s.size() || s[i] == '#') continue;
    text_line l;
    l.number = number;
    std::string error;
    bool first = true;
    while (i < s.size()) {
      std::string t;
      bool quoted = false;
      if (!token(s, i, t, quoted, error)) fail("line %d: %s", number, error.c_str());
      // An equals sign inside a quoted string does not make a field, so text "a=b" stays one
      // argument.
      const size_t eq = quoted ? std::string::npos : t.find('=');
      if (first) {
        if (quoted || eq != std::string::npos) fail("line %d: a directive must come first", number);
        l.word = t;
        first = false;
      } else if (eq != std::string::npos) {
        std::string value = t.substr(eq + 1);
        // The quote must follow the equals sign directly. In name="OK" x=5 the token name= has an
        // empty value and s[i] is the quote, so OK becomes the value. With a blank between, the
        // value stays empty and the string becomes a separate argument.
        if (value.empty() && i < s.size() && s[i] == '"') {
          if (!token(s, i, value, quoted, error)) fail("line %d: %s", number, error.c_str());
        }
        l.fields.emplace_back(t.substr(0, eq), value);
      } else {
        l.args.push_back(t);
      }
      while (i < s.size() && std::isspace(uint8_t(s[i]))) ++i;
    }
    // Sized once the fields are complete, because field() and done() index it with positions in
    // fields.
    l.used.assign(l.fields.size(), false);
    lines.push_back(std::move(l));
  }
  return lines;
}

// Field access: every field must be known to the directive.
const std::string* field(text_line& l, const char* key) {
  // Returns the first match and marks that one alone. A key given twice therefore leaves its
  // second copy unmarked, and done() reports it.
  for (size_t k = 0; k < l.fields.size(); ++k)
    if (l.fields[k].first == key) {
      l.used[k] = true;
      return &l.fields[k].second;
    }
  return nullptr;
}

long to_long(const text_line& l, const char* key, const std::string& v, long lo, long hi) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it on success, so a leftover value would make
  // a good number fail.
  errno = 0;
  const long n = std::strtol(v.c_str(), &end, 10);
  // Rejects overflow, an empty value, trailing characters and a number outside lo to hi, in one
  // message. For example 12a stops at the a, so *end is not zero.
  if (errno || end == v.c_str() || *end || n < lo || n > hi) fail_at(l, "%s=%s: not a number from %ld to %ld", key, v.c_str(), lo, hi);
  return n;
}

template <typename T>
void num(text_line& l, const char* key, T& out) {
  const std::string* v = field(l, key);
  if (!v) return;   // keeps the constructor's value
  // The limits come from the type of the target, so the conversion cannot cut anything off: for a
  // uint8_t the value 255 passes and 256 is an error.
  out = T(to_long(l, key, *v, long(std::numeric_limits<T>::min()), long(std::numeric_limits<T>::max())));
}

void done(const text_line& l) {
  // Has to run after everything that reads fields from the line, since a field not yet asked for
  // counts as unknown.
  for (size_t k = 0; k < l.fields.size(); ++k)
    if (!l.used[k]) fail_at(l, "%s: unknown field for %s", l.fields[k].first.c_str(), l.word.c_str());
}

// The name field of an ObjectHeader: up to kNameSize characters, without a closing zero.
void header_name(text_line& l, ObjectHeader& h) {
  if (const std::string* v = field(l, "name")) {
    if (v->size() > ObjectHeader::kNameSize) fail_at(l, "name: at most %zu characters", ObjectHeader::kNameSize);
    // The whole field is cleared first, so a shorter name leaves no rest of an old one and
    // quote_field later trims exactly the padding. Without a name field the header stays as it
    // was.
    std::memset(h.name, 0, ObjectHeader::kNameSize);
    std::memcpy(h.name, v->data(), v->size());
  }
}

std::vector<uint8_t> from_hex(const text_line& l, const std::string& s) {
  // The even length is established first, which is what makes s[i + 1] valid in the loop. An empty
  // string gives an empty vector.
  if (s.size() % 2) fail_at(l, "odd number of hex digits");
  std::vector<uint8_t> b;
  for (size_t i = 0; i < s.size(); i += 2) {
    if (!std::isxdigit(uint8_t(s[i])) || !std::isxdigit(uint8_t(s[i + 1]))) fail_at(l, "not a hex digit");
    b.push_back(uint8_t(std::strtol(s.substr(i, 2).c_str(), nullptr, 16)));
  }
  return b;
}

void read_editor(const text_line& l, uint8_t* block, size_t n) {
  if (l.args.size() != 2) fail_at(l, "editor OFFSET HEX");
  char* end = nullptr;
  const unsigned long at = std::strtoul(l.args[0].c_str(), &end, 10);
  const std::vector<uint8_t> b = from_hex(l, l.args[1]);
  // The order of the tests matters: once at > n is excluded, n - at cannot wrap around. In a block
  // of 64 bytes, 4 bytes at offset 60 fit and 5 do not.
  if (*end || at > n || b.size() > n - at) fail_at(l, "the editor block holds %zu bytes", n);
  std::memcpy(block + at, b.data(), b.size());
}

// Sets a record's fields from the line's words, through the record's text form.
template <class R, class Sync>
void parse_fields(text_line& l, R& r, Sync&& sync_fields) {
  qzrec::record_parser p(l.fields);
  sync_fields(p, r);
  if (!p.ok()) fail_at(l, "%s", p.error().c_str());
  // The parser keeps its own marks. Copying them over lets done() judge the line as a whole,
  // including fields that other code read, such as the name that header_name takes from a menu
  // line.
  for (size_t k = 0; k < l.fields.size(); ++k)
    if (p.used(k)) l.used[k] = true;
}

template <class Item>
void build_item(text_line& l, Item& i) {
  parse_fields(l, i, [](qzrec::record_parser& p, Item& r) { sync_text(p, r); });
}

// Shares its name with the template above, but a menu argument selects this overload, which picks
// the list by the directive. The calls inside pass an item and so go to the template.
void build_item(text_line& l, menu& m) {
  const std::string& w = l.word;
  if (w == "input") {
    // Each branch appends one item and then fills in the last element of that kind's list, so it
    // depends on the new item being placed at the end.
    m.add_input(1);
    build_item(l, *m.inputs.back());
  } else if (w == "boxtext") {
    m.add_boxtext(1);
    build_item(l, *m.boxtexts.back());
  } else if (w == "boxtextlist") {
    m.add_boxtextlist(1);
    build_item(l, *m.boxtextlists.back());
  } else if (w == "boximage") {
    m.add_boximage(1);
    build_item(l, *m.boximages.back());
  } else if (w == "textlist") {
    m.add_textlist(1);
    build_item(l, *m.textlists.back());
  } else if (w == "imagelist") {
    m.add_imagelist(1);
    build_item(l, *m.imagelists.back());
  } else if (w == "animation") {
    m.add_animation(1);
    build_item(l, static_cast<animitem_base&>(*m.animations.back()));
  } else {
    fail_at(l, "%s: not an item of a menu", w.c_str());
  }
  done(l);
}

void build_menu_header(text_line& l, menu& m) {
  // The name is read separately because sync_layout does not supply it; dump_menu likewise prints
  // it apart from the layout fields.
  header_name(l, m.header);
  parse_fields(l, m, [](qzrec::record_parser& p, menu& r) { sync_layout(p, r); });
  done(l);
}

bool is_item(const std::string& w) {
  // These words must match the branches of build_item. A word missing here is refused by build as
  // not part of a menu list, and one missing there ends in that function's own error.
  return w == "input" || w == "boxtext" || w == "boxtextlist" || w == "boximage" || w == "textlist" ||
         w == "imagelist" || w == "animation";
}

// An image line and the data lines after it (from index k on); k ends on the last line used.
void build_image(std::vector<text_line>& lines, size_t& k, image& img) {
  text_line& l = lines[k];
  header_name(l, img.header);
  num(l, "w", img.width);
  num(l, "h", img.height);
  // Held in a local until the data have been checked against it. Without a mode field the image
  // counts as empty, and any data line after it is then an error.
  uint8_t mode = IMG_EMPTY;
  num(l, "mode", mode);
  num(l, "extra", img.extra);
  done(l);
  std::vector<uint8_t> data;
  // Looks one line ahead so that k rests on the last data line; the ++k of the caller's loop then
  // moves to the next directive.
  while (k + 1 < lines.size() && lines[k + 1].word == "data") {
    ++k;
    if (lines[k].args.size() != 1 || !lines[k].fields.empty()) fail_at(lines[k], "data HEX");
    const std::vector<uint8_t> b = from_hex(lines[k], lines[k].args[0]);
    data.insert(data.end(), b.begin(), b.end());
  }
  const uint32_t n = uint32_t(data.size());
  bool ok = false;
  // The data must suit the mode: none for an empty image, exactly width times height bytes for a
  // raw one (40 x 3 needs 120), and for the other two a pass through the engine's validity check.
  // An unknown mode leaves ok false.
  switch (mode) {
    case IMG_EMPTY: ok = n == 0; break;
    case IMG_RAW: ok = n == uint32_t(img.width) * img.height; break;
    case IMG_PLANAR: ok = img_planar_valid(data.data(), n, img.width, img.height); break;
    case IMG_SPRITE: ok = img_sprite_valid(data.data(), n, img.width, img.height); break;
    default: break;
  }
  if (!ok) fail_at(l, "the data do not make an image of mode %u and %u x %u", mode, img.width, img.height);
  img.clear();
  if (n) {
    // The image needs a heap block of its own, since the vector with the collected bytes is gone
    // when this function returns.
    img.data = new uint8_t[n];
    std::memcpy(img.data, data.data(), n);
  }
  img.size = n;
  img.mode = mode;
}

void add_text(text_line& l, strings& texts) {
  if (l.args.size() != 1 || !l.fields.empty()) fail_at(l, "text \"...\"");
  // The new text's number is its position among the text lines, so the order of these lines in the
  // source is significant.
  const int16_t n = texts.add(1);
  texts.get(n)->set(l.args[0].c_str());
}

void build(const fs::path& src, const fs::path& out) {
  std::ifstream in(src, std::ios::binary);
  if (!in) fail("%s: cannot be read", src.string().c_str());
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<text_line> lines = parse(ss.str());
  if (lines.empty()) fail("%s: no directives", src.string().c_str());
  use_directory(fs::absolute(out).parent_path());
  menu_anim_records_install();
  const std::string& top = lines[0].word;

  if (top == "menus" || top == "menu") {
    menus list;
    menu single;
    // dump leaves out rows that are wholly zero, so the block has to start from zero for the
    // editor lines to restore it.
    std::memset(menu_editor_block, 0, sizeof menu_editor_block);
    menu* current = nullptr;
    // "menus" is a line of its own and is skipped, whereas a leading "menu" line is already the
    // first record and must be processed.
    for (size_t k = top == "menus" ? 1 : 0; k < lines.size(); ++k) {
      text_line& l = lines[k];
      if (l.word == "editor" && top == "menus") {
        read_editor(l, menu_editor_block, MENU_EDITOR_BLOCK);
      } else if (l.word == "menu") {
        if (top == "menu" && current) fail_at(l, "a menu record holds one menu");
        // Fetched anew after each add, so the pointer always refers to the menu just added. The
        // items that follow go into it until the next menu line.
        current = top == "menus" ? list.get(list.add(1)) : &single;
        current->clear();
        build_menu_header(l, *current);
      } else if (is_item(l.word)) {
        if (!current) fail_at(l, "an item before its menu");
        build_item(l, *current);
      } else {
        fail_at(l, "%s: not part of a menu list", l.word.c_str());
      }
    }
    if (top == "menus" && list.count() > 255) fail("%s: at most 255 menus", src.string().c_str());
    // Opening with "wb" empties an existing file, so it waits until the whole text has been
    // accepted. An error in the text ends the program before this point.
    std::FILE* f = open_host(out, "wb");
    const int32_t ok = top == "menus" ? list.save(f) : single.write(f);
    // fclose stands first so that it runs even if writing failed. Its result counts as well,
    // because buffered bytes may not reach the disk until then.
    if (std::fclose(f) != 0 || !ok) fail("%s: cannot be written", out.string().c_str());
    return;
  }

  if (top == "menumiscs") {
    menumiscs misc;
    // The text may list fewer than MENUMISCS_STYLES styles, so the ones it does not mention are
    // put into the cleared state first.
    for (boxstyle& s : misc.styles) s.clear();
    int styles = 0;
    // At most one of list and style is non-null, and that one receives the next image. Each
    // section line sets its own and resets the other; a text line resets both, so an image after
    // it needs a new section.
    images* list = nullptr;
    boxstyle* style = nullptr;
    int frames = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
      text_line& l = lines[k];
      if (l.word == "style") {
        if (styles >= MENUMISCS_STYLES) fail_at(l, "at most %d styles", MENUMISCS_STYLES);
        style = &misc.styles[styles++];
        list = nullptr;
        frames = 0;
        parse_fields(l, *style, [](qzrec::record_parser& p, boxstyle& r) { sync(p, r); });
        done(l);
      } else if (l.word == "images_b" || l.word == "images_a") {
        list = l.word == "images_b" ? &misc.images_b : &misc.images_a;
        style = nullptr;
      } else if (l.word == "image") {
        if (list) {
          build_image(lines, k, *list->get(list->add(1)));
        } else if (style) {
          // The mode is already known here because the style line was parsed first.
          if (style->mode != BOXSTYLE_IMAGES) fail_at(l, "only a style of mode 1 has images");
          if (frames >= BOXSTYLE_IMAGES_MAX) fail_at(l, "a style has at most 16 images");
          style->frames[frames] = new image;
          // frames moves on after its value has picked the slot, so the first image lands in slot
          // 0. A style line sets it back to 0.
          build_image(lines, k, *style->frames[frames++]);
        } else {
          fail_at(l, "an image outside a style or an image list");
        }
      } else if (l.word == "text") {
        add_text(l, misc.texts);
        list = nullptr;
        style = nullptr;
      } else {
        fail_at(l, "%s: not part of a menu miscellany", l.word.c_str());
      }
    }
    std::FILE* f = open_host(out, "wb");
    const fs::path t = beside(out, ".QZT");
    std::FILE* g = open_host(t, "wb");
    const int32_t ok = misc.write(f, g);
    const bool closed = std::fclose(f) == 0 && std::fclose(g) == 0;
    if (!closed || !ok) fail("%s: cannot be written", out.string().c_str());
    return;
  }

  if (top == "hotspots") {
    menuhotspots set;
    menuhotspot_list* list = nullptr;
    for (size_t k = 1; k < lines.size(); ++k) {
      text_line& l = lines[k];
      if (l.word == "editor") {
        read_editor(l, set.editor, HOTSPOT_EDITOR);
      } else if (l.word == "list") {
        if (set.count() >= HOTSPOT_MAX_LISTS) fail_at(l, "at most %d lists", HOTSPOT_MAX_LISTS);
        set.add_lists(1);
        // Adding comes first, then the last list is fetched by index, so the pointer is renewed
        // with each list line and never kept across an add_lists call.
        list = set.list(int16_t(set.count() - 1));
        if (const std::string* v = field(l, "name")) {
          if (v->size() > ObjectHeader::kNameSize) fail_at(l, "name: at most %zu characters", ObjectHeader::kNameSize);
          std::memcpy(list->header.name, v->data(), v->size());
        }
        done(l);
      } else if (l.word == "hotspot") {
        if (!list) fail_at(l, "a hotspot before its list");
        // Indexes are int16_t: with 32767 hotspots the last index is 32766, and the count itself
        // still fits.
        if (list->count() >= 0x7FFF) fail_at(l, "too many hotspots in one list");
        list->add(1);
        menuhotspot& h = *list->at(int16_t(list->count() - 1));
        parse_fields(l, h, [](qzrec::record_parser& p, menuhotspot& r) { sync_text(p, r); });
        done(l);
      } else if (l.word == "text") {
        add_text(l, set.texts);
      } else {
        fail_at(l, "%s: not part of a hotspot list", l.word.c_str());
      }
    }
    std::FILE* f = open_host(out, "wb");
    const fs::path t = beside(out, ".QZT");
    std::FILE* g = open_host(t, "wb");
    const int32_t ok = set.write(f, g);
    const bool closed = std::fclose(f) == 0 && std::fclose(g) == 0;
    if (!closed || !ok) fail("%s: cannot be written", out.string().c_str());
    return;
  }
  // Reached when no branch above matched, since each of them returns after writing its file.
  fail_at(lines[0], "the first directive must be menus, menu, menumiscs or hotspots");
}

// ---------------------------------------------------------------- header files

void header(const fs::path& p) {
  const kind k = sniff(p);
  const fs::path dir = fs::absolute(p).parent_path();
  use_directory(dir);
  // Passed without an extension, on the drive that use_directory has just pointed at the file's
  // folder, so the engine writes the header there.
  const std::string name = "C:\\" + p.stem().string();
  // A copy that make_identifier changes in place. It serves the error messages and the path
  // printed at the end; write_header gets the unchanged name.
  std::string ident = p.stem().string();
  make_identifier(ident.data());
  if (k == kind::menus) {
    std::FILE* f = open_host(p, "rb");
    menus list;
    const bool ok = list.load_stream(f, nullptr, nullptr, nullptr, nullptr) == list.count();
    std::fclose(f);
    if (!ok) fail("%s: damaged menu list", p.string().c_str());
    if (!list.write_header(name.c_str())) fail("%s.h: cannot be written", ident.c_str());
  } else if (k == kind::hotspots) {
    std::FILE* f = open_host(p, "rb");
    std::FILE* g = open_host(beside(p, ".QZT"), "rb");
    menuhotspots set;
    const int32_t ok = set.read(f, g);
    std::fclose(f);
    std::fclose(g);
    if (!ok) fail("%s: damaged hotspot list", p.string().c_str());
    if (!set.write_header(name.c_str())) fail("%s.h: cannot be written", ident.c_str());
  } else {
    fail("%s: only menu lists and hotspot lists have header files", p.string().c_str());
  }
  std::printf("%s\n", (dir / (ident + ".h")).string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && is_help(argv[1])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view cmd = argv[1];
  // With the option the arguments are dump --misc MISC FILE, so the miscellany is argv[3] and the
  // film of interest, the file to dump, is argv[4]. That is why the call below passes them in
  // reverse order.
  const bool with_misc = cmd == "dump" && argc == 5 && std::string_view(argv[2]) == "--misc";
  if (!((cmd == "dump" && (argc == 3 || with_misc)) || (cmd == "build" && argc == 4) ||
        (cmd == "header" && argc == 3))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Done before the engine starts and before the text is read, so an unusable output path is
  // reported early.
  if (cmd == "build") check_output_path(argv[3]);
  start_engine();
  if (cmd == "dump") {
    const std::string text = with_misc ? dump(argv[4], argv[3]) : dump(argv[2], nullptr);
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (cmd == "build") {
    build(argv[2], argv[3]);
  } else {
    header(argv[2]);
  }
  std::fflush(stdout);
  restore_text_mode();
  return 0;
}
