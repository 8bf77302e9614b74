// Animation scenes: page set-up, the rebuild of the page not shown, the flip in step with the timer
// interrupt, edge scrolling and following a point, and the end of a scene.
#include "aniscr/aniscr.h"

#include <algorithm>
#include <cstring>

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"

namespace {

// The scene's mode: mode X, 320 x 200, the page width as virtual width.
constexpr int16_t kSceneMode = 1;
constexpr int kScreenW = 320, kScreenH = 200;
// Colours 224..255 of a scene's palette come from a fresh palette: 224..239 black, 240..255 the
// fixed system colours.
constexpr int16_t kFixedFrom = 224;

int16_t sign(int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The re-centring of one axis (update steps 3 and 4): the built page's origin and the view inside
// it for a view at `view` in the shown page at `origin`.
void recentre(int16_t& view, int16_t& built_origin, int16_t origin, int16_t margin, int world, int page) {
  // The world position of the view is origin + view. The built page is placed so that this point
  // lies one margin in, leaving equal room to pan both ways.
  const int o = view - margin + origin;
  built_origin = int16_t(o);
  // Too close to the world's start to centre: the page stays at 0 and margin + o is the world
  // position itself. With margin 52, origin 0 and view 30, o is -22 and the view stays 30.
  if (o < 0) {
    int v = margin + o;
    view = int16_t(v < 0 ? 0 : v);
    built_origin = 0;
  } else if (o > world - page) {
    // At the far end the page stops at world - page and the view takes up the excess. With world
    // 640, page 424, margin 52, origin 200 and view 90, o is 238 against a limit of 216. The view
    // becomes 22 + 52 = 74, and 216 + 74 is still world position 290.
    int v = o - (world - page) + margin;
    view = int16_t(v > 2 * margin ? 2 * margin : v);
    built_origin = int16_t(world - page);
  } else {
    // In the open part of the world the view returns to the centre, so every rebuild restores a
    // full margin of panning on both sides.
    view = margin;
  }
}

// on_at for one axis: the page origin and the view for a view whose top-left is at world position p.
// A point past the last view position gives the last view position.
void place(int p, int16_t margin, int world, int screen, int16_t& origin, int16_t& view) {
  if (p < margin) {
    origin = 0;
    view = int16_t(p);
  } else if (p > world - margin - screen) {
    // With world 640, margin 52 and screen 320 the last centred position is 268. A point at 300
    // gives origin 216 and view 84; a point at 400 is cut to view 104, world position 320.
    origin = int16_t(world - 2 * margin - screen);
    view = int16_t(std::min(p - origin, 2 * int(margin)));
  } else {
    origin = int16_t(p - margin);
    view = margin;
  }
}

}  // namespace

// The page width must already be a virtual width that mode X accepts unchanged, because page
// addresses are computed from page_width itself. For 424 pixels there are 256000 / 424 = 603
// lines, so two pages of 300 lines fit with a panel of up to 3.
bool aniscr_pages_fit(uint16_t page_width, uint16_t page_height, int16_t panel) {
  if (page_width > MODEX_MAX_WIDTH) return false;
  const uint32_t vw = modex_virtual_width(page_width, kScreenW);
  if (vw != page_width) return false;
  // The virtual height set_video_mode gives mode X.
  const uint32_t virtual_height = 256000u / vw;
  return uint32_t(panel) + 2u * page_height <= virtual_height;
}

aniscr::aniscr() {
  // The hook captures this object's address, so it holds only while the scene stays where it was
  // constructed; the class is not copyable.
  make_area = [this](int16_t x, int16_t y, int16_t w, int16_t h, int16_t id, int16_t screen) {
    return add_area_node(x, y, w, h, id, screen);
  };
  pc::InterruptsOff off;
  scroll_control.scroll_y.store(view_y);
  scroll_control.scroll_x.store(view_x);
  scroll_control.dx.store(0);
  scroll_control.dy.store(0);
}

aniscr::aniscr(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h, int16_t mx,
               int16_t my)
    : aniscr() {
  aniscr_with_pages(background_id, foreground_id, world_w, world_h, mx, my);
}

// The global table pointer is cleared only if it still points here, so destroying an old scene
// does not detach a newer one.
aniscr::~aniscr() {
  kill();
  if (ani_system_objects == this) ani_system_objects = nullptr;
}

// Shared by all the creating methods. It computes the page geometry and the interrupt's scroll
// limits but sets no video mode and starts no timing. The checks come before any geometry is
// stored, while the ids, marker and texts are already reset by then.
void aniscr::setup(screenbase* bg, screenbase* fg, uint16_t world_w, uint16_t world_h, int16_t mx, int16_t my,
                   int16_t origin_x, int16_t origin_y, int16_t panel) {
  marker = nullptr;
  // The table is a member and is never missing; objects left by a screen that did not kill the
  // scene stay.
  next_id = ANI_FIRST_OBJECT_ID;
  next_area_id = ANI_FIRST_AREA_ID;
  // Text nodes point into the previous screen's buffers: none may outlive that screen.
  delete_texts();

  SET_ERROR_LOCATION();
  // An odd horizontal margin would give a page width that is not a multiple of 4, and the stride
  // of pw / 4 bytes would lose pixels: margin 51 gives 422, which is not 4 x 105.
  if (mx < 0 || my < 0 || (mx & 1)) {
    fatal_error("aniscr::create: bad margins %d %d", int(mx), int(my));
    return;
  }
  if (panel < 0 || panel >= kScreenH) {
    fatal_error("aniscr::create: bad panel %d", int(panel));
    return;
  }
  // A page is the screen area above the panel plus a margin on each side. Margins 52 and 50 with
  // panel 40 give 424 x 260.
  const int pw = 2 * mx + kScreenW, ph = 2 * my - panel + kScreenH;
  if (pw > 0xFFFF || ph > 0xFFFF || !aniscr_pages_fit(uint16_t(pw), uint16_t(ph), panel)) {
    fatal_error("aniscr::create: pages %dx%d and panel %d beyond the virtual screen", pw, ph, int(panel));
    return;
  }
  // recentre relies on world - page not being negative, since that difference is the largest page
  // origin.
  if (world_w < pw || world_h < ph) {
    fatal_error("aniscr::create: world %ux%u smaller than the page %dx%d", unsigned(world_w), unsigned(world_h), pw,
                ph);
    return;
  }
  // A null picture passes: the own-pages path calls this before its pictures exist.
  for (screenbase* s : {bg, fg})
    if (s && (s->width < world_w || s->height < world_h)) {
      fatal_error("aniscr::create: picture %ux%u smaller than the world %ux%u", unsigned(s->width),
                  unsigned(s->height), unsigned(world_w), unsigned(world_h));
      return;
    }

  margin_x = mx;
  margin_y = my;
  world_width = world_w;
  world_height = world_h;
  panel_lines = panel;
  page_origin_x[0] = page_origin_x[1] = origin_x;
  page_origin_y[0] = page_origin_y[1] = origin_y;
  view_x = view_y = 0;
  page_width = uint16_t(pw);
  page_height = uint16_t(ph);
  // Video memory holds the panel lines first, then page 0, then page 1.
  page_top[0] = panel;
  page_top[1] = int16_t(panel + ph);
  // The last two entries are the steps between the pages, indexed by 2 + the page about to be
  // shown: going to page 0 subtracts a page height, going to page 1 adds one.
  page_top[2] = int16_t(-ph);
  page_top[3] = int16_t(ph);
  zone[ZONE_TOP] = 20;
  zone[ZONE_BOTTOM] = int16_t(180 - panel);
  zone[ZONE_LEFT] = 20;
  zone[ZONE_RIGHT] = 300;
  zone[ZONE_BAND] = 10;
  {
    pc::InterruptsOff off;
    scroll_control_t& r = scroll_control;
    r.scroll_y.store(panel);
    r.scroll_x.store(0);
    // The limits are video lines, one pair per page, each spanning twice the vertical margin. Page
    // 1 starts at panel + page height, where the panel cancels out: with margin 50 and panel 40
    // that is 40 + 260 = 300, the same as 200 + 2 x 50.
    r.y_min_a.store(panel);
    r.y_max_a.store(int16_t(panel + 2 * my));
    r.y_min_b.store(int16_t(kScreenH + 2 * my));
    r.y_max_b.store(int16_t(kScreenH + 4 * my));
    r.x_max.store(int16_t(2 * mx));
    // Mode X holds four neighbouring pixels at one address, so a line takes a quarter of its width
    // in bytes.
    r.bytes_per_line.store(int16_t(pw / 4));
  }

  background = bg;
  foreground = fg;
  own_pages = 0;
  delete_overlays();
  overlay_capacity = ANI_OVERLAY_STEP;
  overlays = new ani_overlay[overlay_capacity];
}

void aniscr::create(screenbase* bg, screenbase* fg, uint16_t world_w, uint16_t world_h, int16_t mx, int16_t my,
                    int16_t origin_x, int16_t origin_y, int16_t panel) {
  debug_log("AS create ptr");
  // Lent pictures replace the scene's own.
  own_background_.reset();
  own_foreground_.reset();
  setup(bg, fg, world_w, world_h, mx, my, origin_x, origin_y, panel);
}

// Needs setup to have run, since the pictures take the world's size.
void aniscr::make_own_pages(int16_t background_id, int16_t foreground_id) {
  own_background_ = std::make_unique<picture>();
  own_foreground_ = std::make_unique<picture>();
  for (picture* p : {own_background_.get(), own_foreground_.get()}) {
    SET_ERROR_LOCATION();
    if (!p->generate(world_width, world_height, SCREEN_LINEAR)) {
      fatal_error("aniscr: page alloc");
      return;
    }
    // A picture that is not loaded is all colour 0: a blank background, a transparent foreground.
    std::memset(p->planes[0], 0, p->memory_size());
  }
  background = own_background_.get();
  foreground = own_foreground_.get();
  // Must be set before the next two calls, which load a picture only when own_pages is set.
  own_pages = 1;
  set_mode(background_id);
  load_foreground(foreground_id);
  // Comes last because set_mode switches the video mode only while scene timing is off.
  timing_on();
}

void aniscr::create_pages(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h,
                          int16_t mx, int16_t my, int16_t origin_x, int16_t origin_y, int16_t panel) {
  debug_log("AS create id");
  setup(nullptr, nullptr, world_w, world_h, mx, my, origin_x, origin_y, panel);
  make_own_pages(background_id, foreground_id);
}

void aniscr::aniscr_with_pages(int16_t background_id, int16_t foreground_id, uint16_t world_w, uint16_t world_h,
                               int16_t mx, int16_t my) {
  debug_log("AS create id");
  setup(nullptr, nullptr, world_w, world_h, mx, my, 0, 0, 0);
  // The page origins are 0, so the view starts at world position (mx, my), centred in its page.
  view_x = mx;
  view_y = my;
  {
    pc::InterruptsOff off;
    scroll_control.scroll_x.store(view_x);
    scroll_control.scroll_y.store(int16_t(view_y + page_top[0]));
  }
  set_default_floors();
  make_own_pages(background_id, foreground_id);
}

// Null is accepted, and update then skips the background copy. The scene does not take ownership
// of a picture passed here.
void aniscr::set_background(screenbase* bg) {
  SET_ERROR_LOCATION();
  if (bg && (bg->width < world_width || bg->height < world_height)) {
    fatal_error("aniscr::set_background: picture %ux%u smaller than the world", unsigned(bg->width),
                unsigned(bg->height));
    return;
  }
  background = bg;
}

void aniscr::set_foreground(screenbase* fg) {
  SET_ERROR_LOCATION();
  if (fg && (fg->width < world_width || fg->height < world_height)) {
    fatal_error("aniscr::set_foreground: picture %ux%u smaller than the world", unsigned(fg->width),
                unsigned(fg->height));
    return;
  }
  foreground = fg;
}

// setup writes its own zone, so a custom one has to be set after create.
void aniscr::set_scroll_zone(int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t band) {
  zone[ZONE_TOP] = top;
  zone[ZONE_BOTTOM] = bottom;
  zone[ZONE_LEFT] = left;
  zone[ZONE_RIGHT] = right;
  zone[ZONE_BAND] = band;
}

void aniscr::set_mode(int16_t picture_id) {
  // scroll_mode doubles as the record of whether a scene is already running; if so, the mode and
  // the video memory are left alone.
  const bool timing_off = scroll_control.scroll_mode.load() == 0;
  if (timing_off) {
    debug_log("as mode ch");
    set_video_mode(kSceneMode, page_width);
    // Each of the 200 lines is scanned twice, so the split is given in scan lines: a panel of 40
    // gives 319, leaving the last 80 scan lines for it. Below the split the VGA starts again at
    // address 0, which is why the panel occupies the first video lines.
    if (page_top[0] > 0) gfx_split_screen(399 - 2 * page_top[0]);
    gfx_clear();
  } else {
    debug_log("as no mode ch");
  }
  if (own_pages && picture_id != 0 && background) {
    background->on();
    SCR_load_pic(0, 0, picture_id, &pal);
    background->off();
    const palette fresh;
    // The picture load is handed the scene's palette, so the reserved colours are put back before
    // the upload.
    pal.copy_range(fresh, kFixedFrom, PAL_COLOURS - kFixedFrom, kFixedFrom);
  }
  pal.set();
  // Screen-fixed objects and texts then wait for two still frames again.
  layer_state = LAYER_SCROLLING;
}

// Id 0 keeps the present foreground, which is how on and on_at call it.
void aniscr::load_foreground(int16_t picture_id) {
  if (!own_pages || picture_id == 0 || !foreground) return;
  foreground->on();
  SCR_load_pic(0, 0, picture_id, &pal);
  foreground->off();
}

// Frame mode of the timer. The period is only claimed while the engine's handler owns IRQ 0: a
// period without the handler would tell the sound timer layer that the engine owns the timer.
void aniscr::timing_on() {
  pc::InterruptsOff off;
  if (int_installed.load()) int_set_period(kIntPeriodFrame);
  // Set even without the handler, because set_mode and kill use it as the scene's running state.
  scroll_control.scroll_mode.store(1);
}

// Page 0 becomes the shown page, but the scroll position stays as it was; on_at is the variant
// that sets it.
void aniscr::on() {
  debug_log("AS on");
  {
    pc::InterruptsOff off;
    scroll_control.shown_page.store(0);
    scroll_control.page_built.store(1);
  }
  set_mode(0);
  load_foreground(0);
  timing_on();
}

void aniscr::on_at(uint16_t world_x, uint16_t world_y) {
  debug_log("AS on 2");
  {
    pc::InterruptsOff off;
    scroll_control.shown_page.store(0);
    scroll_control.page_built.store(1);
  }
  place(world_x, margin_x, world_width, kScreenW, page_origin_x[0], view_x);
  // Both pages get the same origin, since the first update derives the built page's origin from
  // the shown one's.
  page_origin_x[1] = page_origin_x[0];
  place(world_y, margin_y, world_height, kScreenH, page_origin_y[0], view_y);
  page_origin_y[1] = page_origin_y[0];
  debug_log("init x %d", int(world_x));
  debug_log("xv %d xvp %d", int(view_x), int(page_origin_x[0]));
  debug_log("init y %d", int(world_y));
  debug_log("yv %d yvp %d", int(view_y), int(page_origin_y[0]));
  {
    pc::InterruptsOff off;
    // Scroll positions are video lines, so the top of page 0, the page being shown, is added to
    // the view.
    scroll_control.scroll_y.store(int16_t(view_y + page_top[0]));
    scroll_control.scroll_x.store(view_x);
  }
  set_mode(0);
  load_foreground(0);
  timing_on();
}

// The mask keeps the result a valid index into the two-entry page arrays.
int16_t aniscr::shown_page() const { return int16_t(scroll_control.shown_page.load() & 1); }
int16_t aniscr::built_page_index() const { return int16_t(scroll_control.page_built.load() & 1); }

// A copy of the current values, so update takes it only after re-centring; an earlier copy would
// hold the old view and origin.
ani_page aniscr::built_page() const {
  const int16_t b = built_page_index();
  ani_page p;
  p.origin_x = page_origin_x[b];
  p.origin_y = page_origin_y[b];
  p.top = page_top[b];
  p.width = page_width;
  p.height = page_height;
  p.view_x = view_x;
  p.view_y = view_y;
  p.foreground = foreground;
  p.marker = marker;
  return p;
}

// Builds the hidden page for the place where the view now stands. Nothing becomes visible until
// flip_page, which uses the shifts, requests and layer state left here, so the two run as a pair
// with draw_overlays between them.
void aniscr::update() {
  const int16_t shown = shown_page();
  const int16_t built = int16_t(1 - shown);
  scroll_control.page_built.store(built);

  // The x position is rounded down to a multiple of 4, so 95 counts as 92. The lost remainder
  // stays in the scroll record, and flip_page carries it over.
  view_x = int16_t(scroll_control.scroll_x.load() & ~3);
  view_y = int16_t(scroll_control.scroll_y.load() - page_top[shown]);
  const int16_t old_x = view_x, old_y = view_y;
  recentre(view_y, page_origin_y[built], page_origin_y[shown], margin_y, world_height, page_height);
  recentre(view_x, page_origin_x[built], page_origin_x[shown], margin_x, world_width, page_width);
  // The shift is how far the view moved inside the page, not in the world: a view going from 92 to
  // 52 gives -40, while the built page's origin moves 40 the other way.
  shift_x = int16_t(view_x - old_x);
  shift_y = int16_t(view_y - old_y);

  // The background in four strips with a mouse poll between them; the last page height mod 4
  // lines are not refreshed.
  if (background) {
    const int16_t q = int16_t(page_height / 4);
    for (int k = 0; k < 4; ++k) {
      // The source is in world coordinates, the destination in video lines. A page of 300 lines
      // goes in strips of 75; one of 302 leaves its last 2 lines as they were.
      background->put_rect(page_origin_x[built], int16_t(page_origin_y[built] + k * q), int16_t(page_width), q, 0,
                           int16_t(page_top[built] + k * q));
      if (k < 3) poll_mouse();
    }
  }

  const ani_page page = built_page();
  update_world(page);

  // Two frames are needed because the panning stops only at the flip after the first still frame.
  // Anything placed relative to the view before that would drift with the picture.
  if (request_x != 0 || request_y != 0)
    layer_state = LAYER_SCROLLING;
  else
    layer_state = layer_state != LAYER_SCROLLING ? LAYER_STILL : LAYER_FIRST_STILL;
  if (layer_state != LAYER_STILL) return;

  // Drawn last and offset by the view inside the page, so these land at fixed screen positions
  // above the world.
  update_screen(page);
  for (const ani_text_node* t = texts; t; t = t->next)
    t->fnt->print_aligned_colour(t->x + view_x, t->y + page_top[built] + view_y, uint8_t(t->colour), t->width,
                                 t->alignment, "%s", t->text);
}

void aniscr::flip_page() {
  int16_t old_x, old_y, new_x, new_y;
  {
    // The shown page and its scroll position must change together. An interrupt in between would
    // apply one page's limits to a position in the other.
    pc::InterruptsOff off;
    scroll_control_t& r = scroll_control;
    const int16_t shown = built_page_index();
    r.shown_page.store(shown);
    old_y = r.scroll_y.load();
    new_y = int16_t(old_y + page_top[2 + shown] + shift_y);
    r.scroll_y.store(new_y);
    old_x = r.scroll_x.load();
    new_x = int16_t(old_x + shift_x);
    r.scroll_x.store(new_x);
    // Requests reach the interrupt only here, so a new panning speed takes effect with the flip.
    if (layer_state == LAYER_SCROLLING) {
      r.dx.store(request_x);
      r.dy.store(request_y);
    } else {
      r.dx.store(0);
      r.dy.store(0);
    }
  }
  mouse_redraw_scrolled(new_x, new_y, old_x, old_y);
}

// Turns the mouse position into panning requests, and returns 1 while the scene scrolls or is
// still aligning, 0 once it rests. A direction is refused when the view has used up the margin on
// that side.
int16_t aniscr::edge_scroll() {
  const int mx = mouse_x(), my = mouse_y();
  const int band = zone[ZONE_BAND];
  bool scrolling = false;
  if (my > zone[ZONE_BOTTOM] && view_y < 2 * margin_y) {
    request_y = my > zone[ZONE_BOTTOM] + band ? scroll_speed : 1;
    scrolling = true;
  } else if (my < zone[ZONE_TOP] && view_y > 0) {
    request_y = my < zone[ZONE_TOP] - band ? int16_t(-scroll_speed) : -1;
    scrolling = true;
  }
  if (mx > zone[ZONE_RIGHT] && view_x < 2 * margin_x) {
    // With the right edge at 300 and a band of 10, mouse columns 301 to 310 pan one pixel per
    // retrace and those from 311 on use scroll_speed.
    request_x = mx > zone[ZONE_RIGHT] + band ? scroll_speed : 1;
    scrolling = true;
  } else if (mx < zone[ZONE_LEFT] && view_x > 0) {
    request_x = mx < zone[ZONE_LEFT] - band ? int16_t(-scroll_speed) : -1;
    scrolling = true;
  }
  if (scrolling) {
    mouse_hide();
    return 1;
  }
  request_y = 0;
  // Coming to rest off a multiple of 4 would leave the picture out of step with view_x, which
  // update rounds down. The last direction is continued; with no request left it goes left.
  if (scroll_control.scroll_x.load() & 3) {
    // Creep one pixel per retrace on to the next multiple of 4.
    request_x = request_x > 0 ? 1 : -1;
    return 1;
  }
  request_x = 0;
  // Stored at once instead of at the next flip, so that the interrupt does not step off the
  // aligned position again.
  scroll_control.dx.store(0);
  if (!mouse_shown()) mouse_show();
  return 0;
}

// Pans one pixel per retrace until the point is within 12 pixels of the reference on both axes or
// the margin is used up; a distance of 12 rests, 13 moves. Unlike edge_scroll it does not align
// the horizontal position, which is left to finish_scroll.
int16_t aniscr::follow_point(uint16_t world_x, uint16_t world_y) {
  request_x = request_y = 0;
  const int16_t shown = shown_page();
  const int16_t rx = int16_t(page_origin_x[shown] + view_x + margin_x + 160);
  const int16_t ry = int16_t(page_origin_y[shown] + view_y + 100 - scroll_control.y_min_a.load());
  const int dy = int(int16_t(world_y)) - ry, dx = int(int16_t(world_x)) - rx;
  if (dy > 12 && view_y < 2 * margin_y)
    request_y = 1;
  else if (-dy > 12 && view_y > 0)
    request_y = -1;
  if (dx > 12 && view_x < 2 * margin_x)
    request_x = 1;
  else if (-dx > 12 && view_x > 0)
    request_x = -1;
  if (request_x || request_y) {
    mouse_hide();
    return 1;
  }
  if (!mouse_shown()) mouse_show();
  return 0;
}

void aniscr::finish_scroll() {
  // With no horizontal request pending the position would never move: creep to the nearer multiple.
  if (request_x == 0 && (scroll_control.scroll_x.load() & 3))
    request_x = (scroll_control.scroll_x.load() & 3) < 2 ? -1 : 1;
  // Blocks until aligned, running complete frames itself. It depends on the timer interrupt to set
  // the flags and move the position, so it must not be called with interrupts off.
  while (scroll_control.scroll_x.load() & 3) {
    if (scroll_control.retrace_passed.load()) {
      poll_mouse();
      // Reduced to one pixel per retrace, since a step of 2 from an odd position would jump over
      // every multiple of 4.
      request_x = sign(request_x);
      scroll_control.retrace_passed.store(0);
      if (scroll_control.frame_due.load()) {
        scroll_control.frame_due.store(0);
        // The request reaches the interrupt only through this update and flip, so the creep starts
        // with the next due frame.
        update();
        draw_overlays();
        flip_page();
      }
      frame_hook();
    } else {
      pc::poll();
    }
  }
  // Only the horizontal movement is stopped; a vertical request stays in force.
  scroll_control.dx.store(0);
  request_x = 0;
}

// Holds after a flip. Between update and flip_page the view already belongs to the built page
// while the shown origin is still the old one, and their sum is wrong by the shift.
void aniscr::get_view_pos(int16_t& x, int16_t& y) const {
  const int16_t shown = shown_page();
  x = int16_t(page_origin_x[shown] + view_x);
  y = int16_t(page_origin_y[shown] + view_y);
}

void aniscr::mouse_world_pos(uint16_t& x, uint16_t& y) const {
  int16_t vx, vy;
  get_view_pos(vx, vy);
  x = uint16_t(vx + mouse_x());
  y = uint16_t(vy + mouse_y());
}

// These are the speeds the interrupt is using now, which can lag behind the requests until the
// next flip.
void aniscr::get_scroll_deltas(int16_t& dx, int16_t& dy) const {
  dx = scroll_control.dx.load();
  dy = scroll_control.dy.load();
}

// Ends the timing first, so that the interrupt is out of frame mode before the scene's data goes.
// The destructor calls this again after an explicit kill, so each step has to cope with a scene
// that is already empty.
void aniscr::kill() {
  if (int_installed.load()) {
    {
      pc::InterruptsOff off;
      int_set_period(kIntPeriodNormal);
      scroll_control.scroll_mode.store(0);
      timer_double_rate();
    }
    debug_log("AS kill,ani int off");
  } else {
    // No handler reads it, but the next scene's set_mode must see the timing off.
    scroll_control.scroll_mode.store(0);
  }
  clear();
  delete_areas();
  // Lent pictures are forgotten as well: the screen that lent them frees them after the scene.
  own_background_.reset();
  own_foreground_.reset();
  // Cleared together with the owned pictures, because these pointers may refer to the ones just
  // freed.
  background = foreground = nullptr;
  own_pages = 0;
  delete_overlays();
  free_floors();
  delete_texts();
  next_id = ANI_FIRST_OBJECT_ID;
  next_area_id = ANI_FIRST_AREA_ID;
}
