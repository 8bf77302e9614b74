// The ranking screen (figures carrying blocks onto four bars of wealth) and the comparison screen
// (two gauges of the player's popularity with an arrow for its change), both in the game's scene.
#include "game/media/zerankscr.h"

#include <cstdio>
#include <string>

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zepapscr.h"

namespace {

// Builds and runs two animated screens in the shared Scene. Each builder saves the display
// position, draws the office picture, loads its resources into Res, adds the objects and starts
// the scene; screen_loop then runs it until a right click and close_screen undoes it all. The
// ranking is scripted completely in advance, with objects naming each other by identifier, while
// the comparison moves its gauges frame by frame through Gauges. Only one of the screens can be
// open at a time, as they share Res, OfficePicture and the saved position.
constexpr int16_t kColumnX[4] = {74, 148, 225, 306};
constexpr int16_t kRowY[8] = {241, 228, 215, 202, 189, 176, 163, 150};
constexpr int16_t kBlockX[4] = {78, 152, 229, 309};
constexpr int16_t kBlockY[8] = {240, 227, 214, 201, 188, 175, 162, 149};
constexpr int16_t kPedestalX[4] = {79, 153, 230, 310};
constexpr uint8_t kTextColour = 247;
constexpr int16_t kElectionText = 511;

// What a screen loaded, freed when it closes.
struct ScreenRes {
  anires carrier, pedestal, block, walker, hit, weight, arrow_up, arrow_down;
  images figures, gauge1, gauge2;
  void clear() {
    for (anires* a : {&carrier, &pedestal, &block, &walker, &hit, &weight, &arrow_up, &arrow_down}) a->clear();
    figures.clear();
    gauge1.clear();
    gauge2.clear();
  }
};
ScreenRes Res;
char ElectionLine[160];
uint16_t SavedOriginX = 0, SavedOriginY = 0;
int16_t SavedScrollX = 0, SavedScrollY = 0;
int16_t BlockId[4][8] = {};
ComparisonGauges Gauges;
int16_t GaugeObject[2] = {};

// The caller owns the returned handle and must close it.
std::FILE* seek_ani1(int16_t id) {
  std::FILE* f = ResAni1.seek_id(id);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  return f;
}
void load(anires& a, int16_t id) { LoadAni1(a, id); }
void load(images& l, int16_t id) {
  std::FILE* f = seek_ani1(id);
  l.read(f);
  std::fclose(f);
}

// An object's script by a format of its fields.
template <class... A>
std::string script(const char* format, A... a) {
  // A longer script would be cut without notice. The longest one here, the carrier's, takes 67
  // characters while its numbers keep their padded widths, so check the size when adding fields.
  char b[96];
  std::snprintf(b, sizeof b, format, a...);
  return b;
}

// The office page as a linear w x h surface with the picture at (x, y), its colours into the page.
void office_page(uint16_t w, uint16_t h, int16_t id, int16_t x, int16_t y) {
  OfficePicture.generate(w, h, SCREEN_LINEAR);
  // The picture is drawn into whichever surface is on, so the loading must stay between on() and
  // off(). The colours wait in OfficePicture.pal until the builder copies them into Scene.pal.
  OfficePicture.on();
  std::FILE* f = ResPics.seek_id(id);
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Seek returned invalid filehandle");
  }
  SCR_load_pic_stream(x, y, f, &OfficePicture.pal);
  std::fclose(f);
  OfficePicture.off();
}

void save_display() {
  SavedOriginX = draw_state.origin_x;
  SavedOriginY = draw_state.origin_y;
  SavedScrollX = scroll_control.scroll_x.load();
  SavedScrollY = scroll_control.scroll_y.load();
}

void election_text() {
  // Without a game status or events the line shows 0 days.
  uint16_t days = 0;
  if (GameStatus && Events) days = GameStatus->date.DaysUntil(Events->GetElectionDate());
  const char* t = GeneralTexts.get(kElectionText);
  std::snprintf(ElectionLine, sizeof ElectionLine, "%s %s", t ? t : "", OutFormatTage1(days));
  Scene.add_text(ElectionLine, &Font[1], 0, 10, kTextColour, 320, -2);
}

int16_t viewer() { return GameStatus ? int16_t(GameStatus->current) : 0; }

// Frames until a right click, handed to each_frame.
template <class F>
void screen_loop(F each_frame) {
  // A click can arrive in a tick that has no frame, so it is remembered here and the loop ends
  // after the next drawn frame. The bit test accepts the right button even when the left is down
  // too.
  bool stop = false;
  for (;;) {
    const SceneTick t = SceneStep(Scene);
    if (t.buttons & POLL_RIGHT) stop = true;
    if (t.frame) {
      each_frame();
      if (stop) break;
    }
  }
}

void close_screen() {
  // The scene goes first because its objects were built from the picture and resources freed
  // below. The saved origin and scroll are put back last, after the video mode has been set.
  Scene.kill();
  mouse_hide();
  FadeOut();
  set_video_mode(1, 320);
  mouse_show();
  mouse_pop();
  OfficePicture.free();
  Res.clear();
  set_display_origin(SavedOriginX, SavedOriginY);
  scroll_control.scroll_x.store(SavedScrollX);
  scroll_control.scroll_y.store(SavedScrollY);
}

}  // namespace

// Takes the bars by value: shown is used as a running counter and moves to target while the
// scripts are written, before anything has been animated.
void RankingScreenBuild(RankingBars bars) {
  save_display();
  office_page(440, 272, 66, 60, 72);
  mouse_hide();
  mouse_push();
  FadeOut();
  gfx_fill_rect(0, 0, draw_state.virtual_width, draw_state.virtual_height, 240);
  Scene.create(&OfficePicture, nullptr, 440, 272, 60, 36, 60, 72, 0);
  Scene.pal.copy(OfficePicture.pal);

  load(Res.carrier, 96);
  const int16_t carrier_offsets[8][2] = {{-3, 0}, {0, 0}, {0, -3}, {0, 2}, {0, 2}, {3, 0}, {0, 0}, {0, -3}};
  for (int16_t n = 0; n < 8; ++n) Res.carrier.set_step_offsets(n, carrier_offsets[n][0], carrier_offsets[n][1]);
  load(Res.pedestal, 98);
  load(Res.block, 100);
  load(Res.walker, 102);
  const int16_t walker_offsets[3][2] = {{3, 0}, {0, 0}, {0, -3}};
  for (int16_t n = 0; n < 3; ++n) Res.walker.set_step_offsets(n, walker_offsets[n][0], walker_offsets[n][1]);
  load(Res.hit, 106);
  load(Res.weight, 104);
  Res.weight.set_step_offsets(0, 0, 6);
  load(Res.figures, 107);

  election_text();
  for (int s = 0; s < 4; ++s) Scene.add_anires_object_at(Res.pedestal, uint16_t(kPedestalX[s]), 270, 1, 1);
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 8; ++r) {
      // All 32 blocks are made up front, since the carrier and hit scripts refer to them by
      // identifier. Position and row come from the tables: column 0, row 0 gives S078240.
      const std::string text = script("S%03d%03d H O000 H K0 H", kBlockX[s], kBlockY[r]);
      BlockId[s][r] = Scene.add_anires_object(Res.block, text.c_str(), 1, 1);
      Scene.step_script(BlockId[s][r]);
    }
  for (int s = 0; s < 4; ++s) {
    // An organisation without a player falls back on its own number as its colour. A colour beyond
    // the loaded figures adds no figure.
    const uint16_t colour = Player[s] ? Player[s]->colour : uint16_t(s);
    if (colour < uint16_t(Res.figures.count()))
      Scene.add_image_object(*Res.figures.get(int16_t(colour)), uint16_t(kColumnX[s] + 10), 265);
  }
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 8; ++r) {
      // Row 0 is the lowest, so shown 3 leaves the blocks at y 240, 227 and 214 standing and hides
      // the five above.
      if (r < bars.shown[s]) Scene.step_script(BlockId[s][r]);
      else Scene.hide_object(BlockId[s][r]);
    }

  // Each moved block gets a start 20 later than the one before it. The counter runs on into the
  // removal loop, so the walkers are timed after all the carriers.
  int wait = 0;
  for (bool more = true; more;) {
    more = false;
    // One block per column and round, so the columns grow in turn. If column 0 goes from 2 to 4
    // and column 1 from 3 to 4, the order is column 0 row 2 at wait 0, column 1 row 3 at 20,
    // column 0 row 3 at 40.
    for (int s = 0; s < 4; ++s) {
      if (bars.shown[s] >= bars.target[s]) continue;
      const int r = bars.shown[s];
      const int x = kColumnX[s];
      const std::string text = script("S380144 W%03d D%03d144 M000 D%03d%03d M004 O001 P%04d D%03d072 M002 K0 H", wait,
                                      x, x, kRowY[r] + 1, int(BlockId[s][r]), x);
      const int16_t id = Scene.add_anires_object(Res.carrier, text.c_str(), 1, 1);
      Scene.step_script(id);
      wait += 20;
      ++bars.shown[s];
      more = true;
    }
  }
  for (bool more = true; more;) {
    more = false;
    for (int s = 0; s < 4; ++s) {
      if (bars.target[s] >= bars.shown[s]) continue;
      // Blocks come off from the top: going from 5 to 3 takes row 4 first and then row 3.
      const int top = bars.shown[s] - 1;
      const int x = kColumnX[s];
      const int y = kRowY[top];
      // The chain is written back to front. The weight's script needs hit_id and the walker's
      // needs fall_id, so each object must exist before the one that starts it.
      const std::string hit = script("S%03d%03d H O000 P%04d K0 H", x - 12, y + 7, int(BlockId[s][top]));
      const int16_t hit_id = Scene.add_anires_object(Res.hit, hit.c_str(), 1, 1);
      const std::string fall = script("S%03d140 H D%03d%03d M000 P%04d K0 H", x + 13, x + 13, y, int(hit_id));
      const int16_t fall_id = Scene.add_anires_object(Res.weight, fall.c_str(), 1, 1);
      // Both wait hidden at their places until the one before them starts them.
      for (int16_t id : {hit_id, fall_id}) {
        Scene.step_script(id);
        Scene.hide_object(id);
      }
      const std::string walk = script("S000134 W%03d D%03d072 M000 O001 P%04d D380072 M002 K0 H", wait, x, int(fall_id));
      const int16_t walk_id = Scene.add_anires_object(Res.walker, walk.c_str(), 1, 1);
      Scene.step_script(walk_id);
      wait += 20;
      --bars.shown[s];
      more = true;
    }
  }
  mouse_show();
  Scene.on();
}

void RankingScreen() {
  if (!Rating) return;
  const RankingBars bars = ComputeRanking(*Rating, viewer());
  RankingScreenBuild(bars);
  screen_loop([] {});
  mouse_wait_release();
  close_screen();
}

void ComparisonScreenBuild(const ComparisonGauges& g) {
  save_display();
  office_page(320, 200, 65, 0, 0);
  mouse_hide();
  mouse_push();
  FadeOut();
  Scene.create(&OfficePicture, nullptr, 320, 200, 0, 0, 0, 0, 0);
  Scene.pal.copy(OfficePicture.pal);
  load(Res.gauge1, 112);
  load(Res.gauge2, 128);
  load(Res.arrow_up, 147);
  load(Res.arrow_down, 149);
  // Kept beyond this call because the frame loop in ComparisonScreen advances this copy and
  // ComparisonShown returns it.
  Gauges = g;
  GaugeObject[0] = Scene.add_imagelist_object(Res.gauge1, 45, 138);
  GaugeObject[1] = Scene.add_imagelist_object(Res.gauge2, 139, 156);
  // Sets the starting position before the first frame; without it the gauges would not match shown
  // until the first step.
  for (int i = 0; i < 2; ++i)
    if (aniobject* o = Scene.get_object(GaugeObject[i])) o->sequence = Gauges.shown[i];
  election_text();
  const int16_t up = Scene.add_anires_object(Res.arrow_up, "S045125 E000 H", 1, 1);
  Scene.to_back(up);
  Scene.step_script(up);
  const int16_t down = Scene.add_anires_object(Res.arrow_down, "S225125 E000 H", 1, 1);
  Scene.to_back(down);
  Scene.step_script(down);
  // The first gauge alone picks the arrow: shown 3 and target 5 keeps the up arrow, the reverse
  // keeps the down arrow, and equal values hide both.
  if (Gauges.shown[0] < Gauges.target[0]) {
    Scene.hide_object(down);
  } else if (Gauges.shown[0] > Gauges.target[0]) {
    Scene.hide_object(up);
  } else {
    Scene.hide_object(up);
    Scene.hide_object(down);
  }
  Gauges.frames = 0;
  mouse_show();
  Scene.on();
}

void ComparisonScreen() {
  if (!Rating) return;
  ComparisonScreenBuild(ComputeComparison(*Rating, viewer()));
  screen_loop([] {
    // The objects are touched only when the step reports a change, and a gauge that the scene does
    // not return is skipped.
    if (ComparisonBarsStep(Gauges))
      for (int i = 0; i < 2; ++i)
        if (aniobject* o = Scene.get_object(GaugeObject[i])) o->sequence = Gauges.shown[i];
  });
  close_screen();
}

// This refers to the live state, so its values change while the comparison screen runs.
const ComparisonGauges& ComparisonShown() { return Gauges; }
