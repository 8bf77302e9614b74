// The input script: parsing, and playing it on the virtual clock.
#include "platform/input_script.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace pc::input {
namespace {

constexpr uint64_t kClickMs = 100;      // a click's press to its release
// Compared with the idle time in idle_check, whose message states the limit as 60 s in words; the
// two have to change together.
constexpr uint64_t kIdleLimitMs = 60000;
// In passive mode a right press follows 200 ms without activity, and its release comes at the
// first idle check at least 100 ms later. Both count as activity, so one press and the next lie at
// least 300 ms apart.
constexpr uint64_t kPassiveAnswerMs = 200;
constexpr uint64_t kPassiveReleaseMs = 100;

// Shift-flag bits at 0040:0017.
constexpr uint8_t kShiftBit = 0x02, kCtrlBit = 0x04, kAltBit = 0x08;

// ---------------------------------------------------------------- key names
struct Named {
  const char* name;
  uint8_t scan, ascii;
  uint8_t shift_scan, ctrl_scan, alt_scan;   // 0: that modifier is not allowed
  // Read only when the scan code for the same modifier is nonzero. Alt has no such field because
  // key_code gives ASCII 0 for it.
  uint8_t shift_ascii, ctrl_ascii;
};

// US layout scan codes, as the BIOS gives them through function 00h.
const Named kNamed[] = {
    {"escape", 0x01, 0x1B, 0x01, 0x01, 0, 0x1B, 0x1B},
    {"enter", 0x1C, 0x0D, 0x1C, 0x1C, 0, 0x0D, 0x0A},
    {"space", 0x39, 0x20, 0x39, 0x39, 0, 0x20, 0x20},
    {"tab", 0x0F, 0x09, 0x0F, 0, 0, 0x00, 0},
    {"backspace", 0x0E, 0x08, 0x0E, 0x0E, 0, 0x08, 0x7F},
    {"up", 0x48, 0, 0x48, 0, 0, 0, 0},
    {"down", 0x50, 0, 0x50, 0, 0, 0, 0},
    {"left", 0x4B, 0, 0x4B, 0x73, 0, 0, 0},
    {"right", 0x4D, 0, 0x4D, 0x74, 0, 0, 0},
    {"home", 0x47, 0, 0x47, 0x77, 0, 0, 0},
    {"end", 0x4F, 0, 0x4F, 0x75, 0, 0, 0},
    {"pgup", 0x49, 0, 0x49, 0x84, 0, 0, 0},
    {"pgdn", 0x51, 0, 0x51, 0x76, 0, 0, 0},
    {"insert", 0x52, 0, 0x52, 0, 0, 0, 0},
    {"delete", 0x53, 0, 0x53, 0, 0, 0, 0},
};

// Indexed by letter, a = 0 to z = 25, in keyboard scan codes; 'c' is index 2 and gives 2Eh.
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code of the key that types a code page 437 character (German layout positions for the
// umlauts and sharp s), 0 when none.
uint8_t scan_of_char(uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  // The digit row runs on from 02h, so '5' gives 06h. '0' sits after '9' on the keyboard and
  // therefore has its own case, 0Bh.
  if (c >= '1' && c <= '9') return uint8_t(0x02 + (c - '1'));
  switch (c) {
    case '0': return 0x0B;
    case ' ': return 0x39;
    case '-': return 0x0C;
    case '.': return 0x34;
    case ',': return 0x33;
    case 0x84: case 0x8E: return 0x28;   // ä Ä
    case 0x94: case 0x99: return 0x27;   // ö Ö
    case 0x81: case 0x9A: return 0x1A;   // ü Ü
    case 0xE1: return 0x0C;              // ß
    // Characters without an entry, such as '!', are still typed: parse_line queues them with their
    // ASCII code and scan code 0.
    default: return 0;
  }
}

// Only `a` is folded to lower case, so `b` has to be lower case already, as the name tables and
// prefixes here are.
bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// ---------------------------------------------------------------- code page 437
// Unicode code points of 80h..FFh.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ---------------------------------------------------------------- the line parser
struct Cursor {
  std::string_view s;
  size_t i = 0;
  void skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
  }
  bool end() {
    skip();
    return i >= s.size();
  }
  // Gives an empty view at the end of the line, which the callers treat as a missing word. The
  // view points into the script text and owns nothing.
  std::string_view word() {
    skip();
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') ++i;
    return s.substr(b, i - b);
  }
};

// Accepts plain decimal digits only: the whole word has to be consumed, so "12x", "0x10" and "-1"
// fail. `v` may already hold a value above `max` when the result is false, so callers use it only
// on success.
bool number(std::string_view w, uint64_t& v, uint64_t max) {
  if (w.empty()) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  return ec == std::errc() && p == w.data() + w.size() && v <= max;
}

// With `modifiers` false only the mouse buttons match. That test compares enum values, so Left and
// Right must not come after Middle, and Ctrl, Alt and Shift must. `b` is left alone when nothing
// matches.
bool button_of(std::string_view w, Button& b, bool modifiers) {
  static const std::pair<const char*, Button> kButtons[] = {
      {"left", Button::Left}, {"right", Button::Right}, {"middle", Button::Middle},
      {"ctrl", Button::Ctrl}, {"alt", Button::Alt},     {"shift", Button::Shift}};
  for (auto& [name, button] : kButtons)
    if (lower_equal(w, name) && (modifiers || button <= Button::Middle)) {
      b = button;
      return true;
    }
  return false;
}

// A quoted text from the cursor: "..." with \" and \\; the rest of the line must be empty.
bool quoted(Cursor& c, std::string& out, std::string& why) {
  c.skip();
  if (c.i >= c.s.size() || c.s[c.i] != '"') {
    why = "text needs a quoted string";
    return false;
  }
  for (++c.i; c.i < c.s.size(); ++c.i) {
    char ch = c.s[c.i];
    if (ch == '"') {
      // The cursor stops just past the closing quote, and parse_line's final check then rejects
      // anything left on the line.
      ++c.i;
      return true;
    }
    if (ch == '\\' && c.i + 1 < c.s.size() && (c.s[c.i + 1] == '"' || c.s[c.i + 1] == '\\')) ch = c.s[++c.i];
    out += ch;
  }
  why = "unterminated string";
  return false;
}

// The line without its comment (a '#' outside a quoted string).
std::string_view strip_comment(std::string_view line) {
  bool in_quote = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skips the escaped character, so that \" inside a text does not end the quoted part and
    // expose a later '#' as a comment.
    if (in_quote && line[i] == '\\' && i + 1 < line.size()) {
      ++i;
    } else if (line[i] == '"') {
      in_quote = !in_quote;
    } else if (line[i] == '#' && !in_quote) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Parses one line of the form "at T verb ..." and appends its events to `out`. A line may fail
// after its events were appended, for instance on a surplus word, so the caller has to drop the
// list on failure, as parse does.
bool parse_line(std::string_view line, int number_of_line, std::vector<Event>& out, std::string& why) {
  Cursor c{strip_comment(line)};
  if (c.end()) return true;
  if (c.word() != "at") {
    why = "expected \"at T\"";
    return false;
  }
  uint64_t ms;
  std::string_view tw = c.word();
  if (!number(tw, ms, UINT64_MAX / kPitHz / 2)) {   // ms_to_clocks must not overflow
    why = "bad time \"" + std::string(tw) + "\"";
    return false;
  }
  Event e;
  e.ms = ms;
  e.line = number_of_line;
  const std::string_view verb = c.word();
  // Reads both words before checking either and writes to the event only if both lie in 0..65535.
  auto coords = [&](Event& ev) {
    uint64_t x, y;
    std::string_view xw = c.word(), yw = c.word();
    if (!number(xw, x, 65535) || !number(yw, y, 65535)) {
      why = "bad position";
      return false;
    }
    ev.x = int(x);
    ev.y = int(y);
    return true;
  };
  if (verb == "mouse") {
    e.kind = Event::Kind::Mouse;
    if (!coords(e)) return false;
    out.push_back(e);
  } else if (verb == "press" || verb == "release") {
    e.kind = verb == "press" ? Event::Kind::Press : Event::Kind::Release;
    std::string_view b = c.word();
    if (!button_of(b, e.button, true)) {
      why = "unknown button \"" + std::string(b) + "\"";
      return false;
    }
    out.push_back(e);
  } else if (verb == "click") {
    std::string_view b = c.word();
    // A click takes left or right only. button_of would let the middle button through, hence the
    // extra test.
    if (!button_of(b, e.button, false) || e.button == Button::Middle) {
      why = "unknown button \"" + std::string(b) + "\"";
      return false;
    }
    // A click becomes three events: "at 500 click left 10 20" gives a move to 10,20 at 500, a
    // press at 500 and a release at 600. Only the move carries the position; deliver uses the last
    // mouse position for the other two, so the move has to come before the press.
    Event move = e;
    move.kind = Event::Kind::Mouse;
    if (!coords(move)) return false;
    Event press = e, release = e;
    press.kind = Event::Kind::Press;
    release.kind = Event::Kind::Release;
    release.ms = e.ms + kClickMs;
    out.push_back(move);
    out.push_back(press);
    out.push_back(release);
  } else if (verb == "key") {
    std::string_view name = c.word();
    e.kind = Event::Kind::Key;
    if (!key_code(name, e.scan, e.ascii)) {
      why = "unknown key \"" + std::string(name) + "\"";
      return false;
    }
    out.push_back(e);
  } else if (verb == "text") {
    std::string utf8, cp;
    if (!quoted(c, utf8, why)) return false;
    if (!utf8_to_cp437(utf8, cp)) {
      why = "text has a character that code page 437 lacks";
      return false;
    }
    // All characters share the line's time, and their order survives only because parse sorts
    // stably. An empty text adds no events.
    for (char ch : cp) {
      e.kind = Event::Kind::Key;
      e.ascii = uint8_t(ch);
      e.scan = scan_of_char(e.ascii);
      out.push_back(e);
    }
  } else if (verb == "quit") {
    e.kind = Event::Kind::Quit;
    out.push_back(e);
  } else {
    why = verb.empty() ? "missing event" : "unknown event \"" + std::string(verb) + "\"";
    return false;
  }
  if (!c.end()) {
    why = "unexpected \"" + std::string(c.word()) + "\"";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- playing
std::recursive_mutex g_mu;
std::vector<Event> g_events;    // the script, by time
size_t g_next = 0;              // the first event not yet delivered
bool g_device_added = false;
// Filled by deliver and by the passive clicks of idle_check, emptied by take_mouse_event; play
// discards what is left from the script before.
std::deque<MouseEvent> g_mouse;
// Position of the last Mouse event, which presses and releases report as theirs. play does not
// reset it.
int g_mouse_x = 0, g_mouse_y = 0;
uint64_t g_last_activity = 0;   // virtual time of the last input
bool g_watchdog = false;        // armed by boot for headless runs and scripted runs
bool g_passive = false;         // right clicks answer the waits once the script has played out
bool g_passive_held = false;    // the passive right button is down until g_passive_release
uint64_t g_passive_release = 0;
// Atomic because quit sets it without taking g_mu; idle_check reads and clears it in one step.
std::atomic<bool> g_quit_requested{false};

// Returns 0 for the mouse buttons, which is how deliver tells them from the modifiers.
uint8_t modifier_bit(Button b) {
  return b == Button::Ctrl ? kCtrlBit : b == Button::Alt ? kAltBit : b == Button::Shift ? kShiftBit : 0;
}

// Delivers one event; returns false for quit, which the caller carries out after unlocking.
bool deliver(const Event& e) {
  switch (e.kind) {
    case Event::Kind::Key:
      keyboard::push(e.scan, e.ascii);
      break;
    case Event::Kind::Mouse:
      g_mouse_x = e.x;
      g_mouse_y = e.y;
      g_mouse.push_back(MouseEvent{e.kind, e.button, e.x, e.y});
      break;
    case Event::Kind::Press:
    case Event::Kind::Release:
      if (uint8_t bit = modifier_bit(e.button)) {
        // Changes one bit of the flag byte and keeps the others: with 20h set, pressing Ctrl gives
        // 24h and releasing it gives 20h again. Modifiers reach the program through these flags
        // alone and add no mouse event.
        uint8_t flags = peek8(0x417);
        keyboard::set_shift_flags(e.kind == Event::Kind::Press ? uint8_t(flags | bit) : uint8_t(flags & ~bit));
      } else {
        g_mouse.push_back(MouseEvent{e.kind, e.button, g_mouse_x, g_mouse_y});
      }
      break;
    case Event::Kind::Quit:
      return false;
  }
  return true;
}

// Tells the clock when `at` is next needed; UINT64_MAX means that nothing is left to deliver.
uint64_t next_event() {
  std::lock_guard lk(g_mu);
  return g_next < g_events.size() ? ms_to_clocks(g_events[g_next].ms) : UINT64_MAX;
}

void quit() {
  // The window's close button ends the run from the main program; on the interrupt thread or inside
  // a handler (whose exit would wait for interrupts that cannot come) the request waits for the main
  // program's next input poll.
  if (irq::detail::on_interrupt_thread() || irq::detail::in_interrupt_handler()) {
    g_quit_requested = true;
    return;
  }
  pc::exit(0);
}

// Delivers everything due up to `t`, so one call may carry out several events. Quit stops the
// loop, and is acted on only once g_mu is released.
void at(uint64_t t) {
  bool quitting = false;
  {
    std::lock_guard lk(g_mu);
    while (g_next < g_events.size() && ms_to_clocks(g_events[g_next].ms) <= t) {
      // The index moves on before delivery, so a quit event that has to wait for the main program
      // is not delivered a second time.
      const Event& e = g_events[g_next++];
      g_last_activity = t;
      if (!deliver(e)) {
        quitting = true;
        break;
      }
    }
  }
  if (quitting) quit();
}

std::string read_file(const char* path, bool& ok) {
  std::ifstream f(path, std::ios::binary);
  ok = bool(f);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

// Returns false on malformed or truncated UTF-8 and on characters the table lacks; `out` then
// holds what was converted so far.
bool utf8_to_cp437(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    uint32_t cp;
    size_t len;
    // The lead byte gives the length and the top bits, and each continuation byte adds six more.
    // For "ä", C3h A4h gives 3 << 6 | 24h = E4h, which is entry 4 of the table and so becomes 84h.
    if (b < 0x80) cp = b, len = 1;
    else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, len = 2;
    else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, len = 3;
    else if ((b & 0xF8) == 0xF0) cp = b & 0x07, len = 4;
    else return false;
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const uint8_t cb = uint8_t(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cb & 0x3F);
    }
    i += len;
    if (cp >= 0x20 && cp < 0x7F) {
      out += char(cp);
      continue;
    }
    const char16_t* hit = std::find(std::begin(kCp437High), std::end(kCp437High), char16_t(cp));
    // The range test guards the narrowing in the search above: 100E4h would be cut to E4h and
    // found as "ä". Values below 80h that get this far are control characters and are refused.
    if (cp > 0xFFFF || cp < 0x80 || hit == std::end(kCp437High)) return false;
    out += char(0x80 + (hit - std::begin(kCp437High)));
  }
  return true;
}

std::string cp437_to_utf8(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const uint8_t b = uint8_t(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    const char16_t cp = kCp437High[b - 0x80];
    // The table starts above 7Fh, so two or three bytes are enough: E1h is U+00DF and gives C3h
    // 9Fh, DBh is U+2588 and gives E2h 96h 88h.
    if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
    } else {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
    }
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

// Turns a name such as "ctrl-left" into the scan and ASCII pair that the BIOS would return.
// Prefixes are stripped first, then single characters, function keys and the named table are tried
// in turn. The outputs are written only on success.
bool key_code(std::string_view name, uint8_t& scan, uint8_t& ascii) {
  bool alt = false, ctrl = false, shift = false;
  for (;;) {
    // The length tests demand something after the prefix, so a bare "alt-" is not stripped and
    // ends up as an unknown key.
    if (name.size() > 4 && lower_equal(name.substr(0, 4), "alt-")) alt = true, name.remove_prefix(4);
    else if (name.size() > 5 && lower_equal(name.substr(0, 5), "ctrl-")) ctrl = true, name.remove_prefix(5);
    else if (name.size() > 6 && lower_equal(name.substr(0, 6), "shift-")) shift = true, name.remove_prefix(6);
    else break;
  }
  // Different modifiers cannot be combined: "ctrl-alt-x" is refused.
  if (int(alt) + int(ctrl) + int(shift) > 1) return false;
  if (name.size() == 1) {
    const char ch = name[0];
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      const int k = std::tolower(static_cast<unsigned char>(ch)) - 'a';
      scan = kLetterScan[k];
      // Ctrl gives the control code, so "ctrl-c" has k = 2 and ASCII 3. An upper-case letter
      // counts as shifted, which makes "A" and "shift-a" the same key.
      ascii = alt ? 0 : ctrl ? uint8_t(k + 1) : uint8_t((shift || std::isupper(static_cast<unsigned char>(ch)) ? 'A' : 'a') + k);
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(ch)) && !ctrl && !shift) {
      const int k = ch == '0' ? 9 : ch - '1';   // keys 1..9, 0 in a row
      // '3' has k = 2 and gives 04h, or 7Ah with Alt; '0' has k = 9 and gives 0Bh, or 81h with
      // Alt.
      scan = alt ? uint8_t(0x78 + k) : uint8_t(0x02 + k);
      ascii = alt ? 0 : uint8_t(ch);
      return true;
    }
    return false;
  }
  if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F')) {
    uint64_t n;
    if (number(name.substr(1), n, 10) && n >= 1) {
      // Each modifier has its own run of ten codes for F1 to F10: "ctrl-f3" gives 5Eh + 2 = 60h.
      const uint8_t base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
      scan = uint8_t(base + n - 1);
      ascii = 0;
      return true;
    }
    if (name.size() <= 3 && std::isdigit(static_cast<unsigned char>(name[1]))) return false;
  }
  for (const Named& k : kNamed) {
    if (!lower_equal(name, k.name)) continue;
    if (alt) {
      // A zero scan code marks a combination that is refused. Every entry has 0 for Alt at
      // present, so Alt works with letters, digits and function keys only.
      if (!k.alt_scan) return false;
      scan = k.alt_scan, ascii = 0;
    } else if (ctrl) {
      if (!k.ctrl_scan) return false;
      scan = k.ctrl_scan, ascii = k.ctrl_ascii;
    } else if (shift) {
      if (!k.shift_scan) return false;
      scan = k.shift_scan, ascii = k.shift_ascii;
    } else {
      scan = k.scan, ascii = k.ascii;
    }
    return true;
  }
  return false;
}

// All or nothing: on the first bad line `events` is emptied and `error` names the line. Blank and
// comment lines count, so the number matches the script file.
bool parse(std::string_view script, std::vector<Event>& events, std::string& error) {
  events.clear();
  int line_no = 0;
  size_t i = 0;
  while (i < script.size()) {
    size_t j = script.find('\n', i);
    if (j == std::string_view::npos) j = script.size();
    ++line_no;
    std::string why;
    if (!parse_line(script.substr(i, j - i), line_no, events, why)) {
      error = "line " + std::to_string(line_no) + ": " + why;
      events.clear();
      return false;
    }
    i = j + 1;
  }
  // Lines may stand in any order, and a click's release can fall after events of later lines. The
  // sort has to be stable: equal times keep script order, which holds a click's move before its
  // press and the characters of a text in sequence.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
  return true;
}

// Replaces the script being played. Event times are compared with the virtual clock itself, not
// counted from this call, so events whose time has passed are delivered at the clock's next call.
void play(std::vector<Event> events) {
  {
    std::lock_guard lk(g_mu);
    g_events = std::move(events);
    g_next = 0;
    g_mouse.clear();
    g_last_activity = now();
    g_quit_requested = false;
    // The clock device is added once only. Its callbacks read the globals, so a later script needs
    // no new registration, and a second one would have the clock call them twice.
    if (g_device_added) return;
    g_device_added = true;
  }
  bus::add_clock_device(bus::ClockDevice{next_event, at});
}

// True once all events are delivered, and at once for an empty script; mouse events may still be
// waiting in the queue.
bool finished() {
  std::lock_guard lk(g_mu);
  return g_next >= g_events.size();
}

bool take_mouse_event(MouseEvent& e) {
  std::lock_guard lk(g_mu);
  if (g_mouse.empty()) return false;
  e = g_mouse.front();
  g_mouse.pop_front();
  return true;
}

bool mouse_event_waiting() {
  std::lock_guard lk(g_mu);
  return !g_mouse.empty();
}

void note_activity() {
  std::lock_guard lk(g_mu);
  g_last_activity = now();
}

void set_passive(bool on) {
  std::lock_guard lk(g_mu);
  g_passive = on;
  g_passive_held = false;
}

// Meant to be called while the program waits for input. It carries out a postponed quit, then,
// once the script has played out, either answers with right clicks or ends a run that has waited
// too long.
void idle_check() {
  if (g_quit_requested.exchange(false)) pc::exit(0);
  uint64_t idle;
  {
    std::lock_guard lk(g_mu);
    if (g_next < g_events.size()) return;
    const uint64_t t = now();
    // The difference is unsigned, so an activity time later than `t` has to count as 0 rather than
    // wrap to a huge idle time.
    idle = t > g_last_activity ? t - g_last_activity : 0;
    if (g_passive) {
      // Each call makes at most one change, so a press and its release are never queued together.
      // A press at 1000 ms is released at 1100 ms at the earliest, and the next press then waits
      // until 1300 ms.
      if (g_passive_held && t >= g_passive_release) {
        g_mouse.push_back(MouseEvent{Event::Kind::Release, Button::Right, g_mouse_x, g_mouse_y});
        g_passive_held = false;
        g_last_activity = t;
      } else if (!g_passive_held && idle >= ms_to_clocks(kPassiveAnswerMs)) {
        g_mouse.push_back(MouseEvent{Event::Kind::Press, Button::Right, g_mouse_x, g_mouse_y});
        g_passive_held = true;
        g_passive_release = t + ms_to_clocks(kPassiveReleaseMs);
        g_last_activity = t;
      }
      // Passive mode leaves before the watchdog test, so a run that answers itself is not ended
      // for being idle.
      return;
    }
    if (!g_watchdog) return;
  }
  // Tested after the block so that pc::exit is called without holding g_mu; `idle` was worked out
  // under the lock.
  if (idle >= ms_to_clocks(kIdleLimitMs)) {
    std::fputs("platform: no more input: the program waited 60 s for input after the input script ended\n",
               stderr);
    pc::exit(1);
  }
}

}  // namespace pc::input

namespace pc::bus::core {
// An unset or empty ZEMO_INPUT means no script, whereas a script that cannot be read or parsed is
// fatal.
void input_script_init() {
  const char* path = std::getenv("ZEMO_INPUT");
  const bool scripted = path && *path;
  std::vector<input::Event> events;
  if (scripted) {
    bool ok;
    const std::string text = input::read_file(path, ok);
    if (!ok) fatal("cannot read the input script %s", path);
    std::string error;
    if (!input::parse(text, events, error)) fatal("input script %s: %s", path, error.c_str());
  }
  {
    std::lock_guard lk(input::g_mu);
    // A run with a window and no script stays unarmed, since its user may take any length of time
    // to answer.
    input::g_watchdog = scripted || headless();
  }
  // Called even without a script: it adds the clock device and starts the idle time from now.
  input::play(std::move(events));
}
}  // namespace pc::bus::core
