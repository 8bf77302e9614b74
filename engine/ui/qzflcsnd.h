// Films with sound and the menu click sounds: play_flc_with_sound streams a film with an
// accompanying WAV sample kept in step by the sound clock; set_menu_sounds reads the list of click
// sounds (soundfiles, "ICONS.SRF") and installs the click-sound hook the menu items call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline constexpr int SOUNDFILES_MAX = 255;      // names in a list
inline constexpr int SOUNDFILE_NAME_MAX = 12;   // characters of a name

// A list of sound-file names. The text form: a decimal count, then that many names, separated by
// white space.
class soundfiles {
 public:
  soundfiles() = default;
  ~soundfiles() = default;

  // Frees every name; count 0.
  void clear();
  // Appends a name; nothing when the list holds 255 names. A name longer than 12 characters is
  // fatal "Soundfile name too lang (MAX 12)".
  void add(const char* name);
  // Removes name n; fatal "Killing illegal soundfile" when there is none.
  void kill(int16_t n);
  // Clears the list and reads the text form. A count above 255, a name longer than 12 characters
  // or a list that ends early is a damaged file (class 3, fail_named("soundfiles")): 0 with the
  // list empty below the severe exit level. 1 when read.
  int32_t read(std::FILE* stream);
  // The count and each name on lines of their own ending in CR LF. 1, or 0 when a write failed.
  int32_t write(std::FILE* stream) const;
  // The list of entry id in the main resource library; a failure is a coded error of class 8.
  int32_t load(int16_t id);

  int16_t count() const { return int16_t(names_.size()); }
  // Name n (0..count - 1), null for any other n.
  const char* name(int16_t n) const;

 private:
  struct entry {
    char text[SOUNDFILE_NAME_MAX + 1];
  };
  std::vector<entry> names_;
};

// The click-sound hook: called by the menu items with their sound number (0 to 255) when pressed,
// when one is installed and click sounds are enabled. None at start.
using click_sound_hook_t = void (*)(int32_t);
extern click_sound_hook_t menu_click_sound_hook;

// The engine's list of click sounds, read by set_menu_sounds.
extern soundfiles menu_sounds;

// Reads the click-sound list from the stream, closes the stream, installs menu_click_sound as the
// click-sound hook and keeps the sound directory index.
void set_menu_sounds(std::FILE* stream, int32_t dir);
// sample_reap, then, for 1 <= n <= the number of names, name n - 1 cut at its first '.' played
// once from the kept directory.
void menu_click_sound(int32_t n);

// Plays the whole film of the open stream once at (x, y), with NAME.WAV from the sound directory
// when a name is given and that file exists (the film then runs at 10 frames a second by the sound
// clock), else at the film's own speed; stops after the frame during which a button was pressed.
// The stream belongs to the player from the call on and is closed. Fatal "Couldn't open flc file"
// when the film's header cannot be read.
void play_flc_with_sound(int16_t x, int16_t y, std::FILE* stream, const char* name, int32_t dir);
