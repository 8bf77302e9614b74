// Scripted input (ZEMO_INPUT): timed keyboard and mouse events, one a line, `#` starts a comment,
// T in virtual milliseconds from power-on:
//   at T mouse X Y            the mouse moves to screen position X, Y
//   at T press BUTTON         BUTTON: left, right, middle; or ctrl, alt, shift (held modifier keys)
//   at T release BUTTON
//   at T click left|right X Y a move, a press, and the release 100 ms later
//   at T key NAME             a key: letters, digits, escape, enter, space, tab, backspace, f1..f10,
//                             up, down, left, right, home, end, pgup, pgdn, insert, delete, with the
//                             modifiers alt-, ctrl-, shift- (e.g. alt-x, ctrl-c, shift-f1)
//   at T text "..."           typed characters, UTF-8 here, code page 437 to the program (\" and \\)
//   at T quit                 ends the run as the window's close button does
// Keys go to the keyboard BIOS queue when the clock reaches T; mouse events wait in a queue that the
// mouse driver takes them from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::input {

enum class Button : uint8_t { Left, Right, Middle, Ctrl, Alt, Shift };

struct Event {
  enum class Kind : uint8_t { Mouse, Press, Release, Key, Quit };
  uint64_t ms = 0;         // virtual milliseconds
  Kind kind = Kind::Key;
  Button button = Button::Left;
  int x = 0, y = 0;        // Mouse
  uint8_t scan = 0, ascii = 0;   // Key
  int line = 0;            // the script line it came from
};

// Parses a script into its events, ordered by time (events of one time keep the script's order; a
// click's release comes 100 ms after its press). On a bad line: false, with `error` naming the line
// ("line 3: unknown key \"f13\"").
bool parse(std::string_view script, std::vector<Event>& events, std::string& error);
// UTF-8 to code page 437; false for a character the code page does not have.
bool utf8_to_cp437(std::string_view utf8, std::string& out);
// Code page 437 to UTF-8 (control bytes below 20h pass as they are).
std::string cp437_to_utf8(std::string_view cp437);
// A key name with its modifiers to the BIOS scan and character codes; false when unknown.
bool key_code(std::string_view name, uint8_t& scan, uint8_t& ascii);

// Starts playing events (replacing a script that plays); the run's script is started by boot().
void play(std::vector<Event> events);
// True once every event of the script has been delivered (and when no script plays).
bool finished();

// Mouse events whose time has come, oldest first. The mouse driver takes one at a time so that a
// press and a release at the same time are both seen.
struct MouseEvent {
  Event::Kind kind;        // Mouse, Press or Release
  Button button;           // Left, Right, Middle
  int x, y;                // the position (for Press and Release: the latest position)
};
bool take_mouse_event(MouseEvent& e);
bool mouse_event_waiting();

// Called by every input poll of the BIOS and the mouse driver: ends a run whose script has ended
// (or a headless run without a script) when it waited a minute of virtual time for input, and
// carries out a `quit` that came in on the interrupt thread.
void idle_check();
// Real input (the window's) counts as activity for that minute.
void note_activity();
// A passive player for tools that play on their own: once the script has played out, every 200 ms
// of virtual time without input bring a right click (its release 100 ms later), which counts as input.
void set_passive(bool on);

}  // namespace pc::input
