// Films with sound, the click-sound list and the menu click sounds.
#include "engine/ui/qzflcsnd.h"

#include <cctype>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzflc.h"
#include "platform/pc.h"
#include "sound/acmus.h"

// Plays click sounds by number and films in time with a sound. set_menu_sounds fills menu_sounds,
// installs the hook and keeps the directory, which menu_click_sound then uses for each name it
// plays. play_flc_with_sound takes its frame times from the sound clock when the film has a WAV
// file, and from the film itself otherwise.
click_sound_hook_t menu_click_sound_hook = nullptr;
soundfiles menu_sounds;

namespace {

int32_t menu_sound_dir = 0;

// The next white-space-separated word into out (at most max characters and the terminating zero).
// 1 when read, 0 at the end of the stream, -1 when the word is longer.
int read_word(std::FILE* f, char* out, int max) {
  int c;
  do {
    c = std::fgetc(f);
  } while (c != EOF && std::isspace(c));
  if (c == EOF) return 0;
  int n = 0;
  for (; c != EOF && !std::isspace(c); c = std::fgetc(f)) {
    // The test comes before the store, so out needs max + 1 bytes: with max 12, a thirteenth
    // character returns -1 and leaves out without its terminating zero.
    if (n == max) return -1;
    out[n++] = char(c);
  }
  out[n] = '\0';
  return 1;
}

// The sound clock stands still when no timer interrupt drives it: a frame then waits this long
// (machine time) at most, so the film cannot hang.
constexpr uint64_t kClockStall = pc::kPitHz / 2;

// Refills the stream until the sound clock reaches `until` (hundredths of a second).
void wait_sound_time(wave_stream& ws, uint32_t until) {
  uint32_t last = sound_time();
  uint64_t since = pc::now();
  for (;;) {
    const uint32_t t = sound_time();
    // The signed difference keeps the order right when the clock wraps: t = 0xFFFFFFFE and until =
    // 5 give -7, so the wait goes on.
    if (int32_t(t - until) >= 0) return;
    if (t != last) {
      last = t;
      // Each change of the clock restarts the stall time, so a long wait on a running clock is not
      // cut short.
      since = pc::now();
    } else if (pc::now() - since > kClockStall) {
      return;
    }
    wave_stream_refill(ws);
  }
}

int32_t damaged(soundfiles& list) {
  list.clear();
  SET_ERROR_LOCATION();
  set_error_class(ERR_FORMAT);
  return fail_named("soundfiles");
}

}  // namespace

// ---------------------------------------------------------------- soundfiles

void soundfiles::clear() {
  names_.clear();
  names_.shrink_to_fit();
}

void soundfiles::add(const char* name) {
  if (names_.size() >= size_t(SOUNDFILES_MAX)) return;
  const char* s = name ? name : "";
  if (std::strlen(s) > size_t(SOUNDFILE_NAME_MAX)) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "Soundfile name too lang (MAX 12)");
    return;
  }
  entry e{};
  std::memcpy(e.text, s, std::strlen(s) + 1);
  names_.push_back(e);
}

void soundfiles::kill(int16_t n) {
  if (n < 0 || n >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "Killing illegal soundfile");
    return;
  }
  names_.erase(names_.begin() + n);
}

int32_t soundfiles::read(std::FILE* f) {
  clear();
  char word[16];
  if (read_word(f, word, 11) != 1) return damaged(*this);
  char* end = nullptr;
  const long n = std::strtol(word, &end, 10);
  // Refuses a word without digits, one with trailing characters such as "12a", and a count out of
  // range, before any memory is reserved for it.
  if (end == word || *end || n < 0 || n > SOUNDFILES_MAX) return damaged(*this);
  names_.reserve(size_t(n));
  for (long i = 0; i < n; ++i) {
    entry e{};
    if (read_word(f, e.text, SOUNDFILE_NAME_MAX) != 1) return damaged(*this);
    names_.push_back(e);
  }
  return 1;
}

int32_t soundfiles::write(std::FILE* f) const {
  if (std::fprintf(f, "%d\r\n", int(count())) < 0) return 0;
  for (const entry& e : names_)
    if (std::fprintf(f, "%s\r\n", e.text) < 0) return 0;
  return 1;
}

int32_t soundfiles::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "soundfiles", [this](std::FILE* f) { return read(f); });
}

const char* soundfiles::name(int16_t n) const { return n >= 0 && n < count() ? names_[size_t(n)].text : nullptr; }

// ---------------------------------------------------------------- click sounds

void set_menu_sounds(std::FILE* stream, int32_t dir) {
  // Without a stream the present list stays, and just the hook and the directory are set.
  if (stream) {
    menu_sounds.read(stream);
    std::fclose(stream);
  }
  menu_click_sound_hook = menu_click_sound;
  menu_sound_dir = dir;
}

void menu_click_sound(int32_t n) {
  sample_reap();
  if (n < 1 || n > menu_sounds.count()) return;
  char name[SOUNDFILE_NAME_MAX + 1];
  std::strcpy(name, menu_sounds.name(int16_t(n - 1)));
  // The name is cut in a local copy, so the list keeps its extension: "CLICK.WAV" is played as
  // "CLICK".
  if (char* dot = std::strchr(name, '.')) *dot = '\0';
  sample_play(name, menu_sound_dir);
}

// ---------------------------------------------------------------- films with sound

void play_flc_with_sound(int16_t x, int16_t y, std::FILE* stream, const char* name, int32_t dir) {
  flc film;
  if (!film.open(stream)) {
    SET_ERROR_LOCATION();
    fatal_error("%s", "Couldn't open flc file");
    return;
  }
  const int32_t frames = film.frame_count();
  char wav[96] = {};
  // The extension serves the existence test alone; wave_stream_open gets the bare name.
  if (name) std::snprintf(wav, sizeof wav, "%s.WAV", name);
  if (name && sound_file_exists(wav, dir)) {
    wave_stream ws;
    wave_stream_open(name, ws, dir);
    wave_stream_start(ws, 1);
    const uint32_t t0 = sound_time();
    for (int32_t n = 0; n < frames;) {
      film.draw(x, y, int16_t(n), 1);
      if (poll_input() > 0) break;
      ++n;
      // Each deadline counts from t0, not from the previous frame, so delays do not add up: the
      // third frame is held until t0 + 30, and after a slow draw the wait returns at once until
      // the film has caught up.
      wait_sound_time(ws, t0 + 10 * uint32_t(n));
    }
    // A button press leaves the loop by break, so this shutdown runs for a stopped film as well as
    // for a finished one.
    wave_stream_stop(ws);
    sample_stop_all();
    wave_stream_close(ws);
    return;
  }
  for (int32_t n = 0; n < frames; ++n) {
    film.draw(x, y, int16_t(n), 1);
    if (poll_input() > 0) break;
    film.wait_frame();
  }
}
