// Playing the TV news: the intro, then per queued item the presenter speaking the headline and the
// news clip beside the presenter with the spoken report, on the TV set's picture.
#include "game/media/zetvplay.h"

#include <cstdio>

#include "engine/core/qzerror.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzflc.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpic.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zesound.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zetvnews.h"
#include "platform/pc.h"
#include "sound/acmus.h"

namespace {

// Saves the game's screen, plays the intro and then the queued items one by one, and puts the
// screen back. Each item runs in two phases, headline and clip, whose loops are timed by the sound
// clock: the sample's length sets the end, and frames are drawn when due. Input leaves a phase at
// once and is handed up to the queue loop, which either goes on to the next item or stops. Saving
// and restoring must stay paired, since they share the saved picture, palette and origin.
constexpr int16_t kIntroFilm = 1;
constexpr int16_t kPresenterFilm = 2;
constexpr int16_t kTvSet = 72;
constexpr int32_t kSpeechDir = 2;
constexpr int16_t kClipX = 149, kClipY = 31;

// The screen the news interrupt.
picture SavedScreen;
palette SavedPalette;
uint16_t SavedX = 0, SavedY = 0, SavedWidth = 320;

std::FILE* seek_tv(int16_t id) {
  std::FILE* f = ResAni4.seek_id(id);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  return f;
}

// Waits until frame n of a film started at t0 is due (ten a second), keeping the stream filled.
void pace(uint32_t t0, uint32_t n, wave_stream* stream) {
  // With n = 3 this waits until 30 hundredths after t0. The stream is refilled only inside this
  // wait.
  while (TvNewsFramesDue(t0, sound_time()) < n) {
    if (stream && wave_stream_playing(*stream)) wave_stream_refill(*stream);
    pc::poll();
  }
}

void TvNewsSaveScreen() {
  // Palette, picture, origin and width must be read before the fade and the mode change below,
  // which replace what is on show.
  SavedPalette.from_dac();
  SavedScreen.generate(320, 200, SCREEN_PLANAR);
  SavedScreen.on();
  SavedScreen.get_visible();
  SavedScreen.off();
  SavedY = draw_state.origin_y;
  SavedX = draw_state.origin_x;
  SavedWidth = draw_state.virtual_width;
  FadeOut();
  mouse_hide();
  default_palette.set();
  set_display_start(0, 0);
  set_video_mode(0, 320);
}

void TvNewsRestoreScreen() {
  FadeOut();
  set_video_mode(1, SavedWidth);
  set_display_origin(SavedX, SavedY);
  SavedScreen.draw(int16_t(SavedX), int16_t(SavedY));
  // The saved colours come back only after the picture is drawn, so the redraw stays hidden by the
  // fade.
  set_display_start_palette(SavedX, SavedY, SavedPalette);
  SavedScreen.free();
  mouse_show();
}

void TvNewsIntro() { play_flc_with_sound(0, 0, seek_tv(kIntroFilm), "TVNEWS\\TVINTRO", kSpeechDir); }

}  // namespace

int32_t TvNewsPlayItem(int16_t film, const char* headline, const char* report) {
  // Marked before playing, so an item cut short still counts as seen by the current player.
  if (Events && GameStatus && GameStatus->current < 4) Events->tv_seen[GameStatus->current] = 1;
  flc presenter;
  presenter.open(seek_tv(kPresenterFilm));
  std::FILE* f = ResPics.seek_id(kTvSet);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  SCR_load_pic_stream(0, int16_t(draw_state.origin_y), f, nullptr);
  std::fclose(f);
  const int32_t frames = presenter.frame_count();
  int32_t input = 0;
  if (headline) {
    wave_stream s;
    const bool sound = wave_stream_open(headline, s, kSpeechDir) != 0;
    if (sound) wave_stream_start(s, 1);
    uint32_t t0 = sound_time();
    // Without sound the length is 0 and end equals t0, so the loop leaves before drawing a frame.
    const uint32_t end = TvNewsSampleEnd(t0, sound ? s.data_length : 0, true);
    int32_t n = 0;
    for (;;) {
      input = poll_input();
      if (input) break;
      if (sound_time() >= end) break;
      presenter.draw(0, 0, int16_t(n), FlcNoPalette());
      // The presenter film loops until the sample ends. Frame number and start time restart
      // together, as pace() measures n from t0.
      if (++n >= frames) {
        n = 0;
        t0 = sound_time();
      }
      pace(t0, uint32_t(n), sound ? &s : nullptr);
    }
    if (sound) {
      wave_stream_stop(s);
      wave_stream_close(s);
    }
  }
  // Input during the headline skips the clip as well.
  if (!input) {
    flc clip;
    clip.open(seek_tv(film));
    wave_stream s;
    const bool sound = report && wave_stream_open(report, s, kSpeechDir) != 0;
    if (sound) wave_stream_start(s, 0);
    uint32_t t0 = sound_time();
    const uint32_t start = t0;
    const uint32_t end = TvNewsSampleEnd(t0, sound ? s.data_length : 0, false);
    int32_t n = 0, m = 0;
    uint32_t shown = 0;   // frames since the report began: they keep the pace after the sample's end
    // Runs until both report and film are over. With a report of 110250 bytes (5 seconds) and a
    // film of 30 frames, the presenter gets about 50 frames and the clip holds its last one after
    // 30.
    while (sound_time() < end || m < clip.frame_count()) {
      input = poll_input();
      if (input) break;
      // Counted from the phase's start and never wrapped, unlike the presenter's n, so both films
      // share one pace.
      pace(start, shown, sound ? &s : nullptr);
      if (sound_time() < end) {
        presenter.draw(0, 0, int16_t(n), FlcNoPalette());
        if (++n >= frames) {
          n = 0;
          t0 = sound_time();
        }
      }
      // Drawn after the presenter, so that the presenter's frame does not cover the clip.
      if (m < clip.frame_count()) clip.draw(kClipX, kClipY, int16_t(m++), FlcNoPalette());
      ++shown;
    }
    if (sound) {
      wave_stream_stop(s);
      wave_stream_close(s);
    }
    sample_stop_all();
  }
  return input;
}

void PlayTvNews(EreignisNode* events) {
  if (!events || events->tv_count == 0) return;
  // A button still held from before would otherwise count as input and skip the first item.
  mouse_wait_release();
  PauseMusic();
  TvNewsSaveScreen();
  TvNewsIntro();
  for (uint16_t i = 0; i < events->tv_count; ++i) {
    TvNewsClip clip;
    if (!TvNewsChooseItem(*events, i, clip)) continue;
    const int32_t r = TvNewsPlayItem(clip.film, clip.headline.empty() ? nullptr : clip.headline.c_str(),
                                     clip.report.c_str());
    // Leaves only the loop: the screen and the music are still restored below.
    if (r == POLL_RIGHT) break;
    // A click skips one item: a button still held does not cut the next one short.
    if (r) mouse_wait_release();
  }
  TvNewsRestoreScreen();
  ResumeMusic();
}
