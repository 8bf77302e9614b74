// The map view at run time.
#include "game/city/mapview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzscrn.h"
#include "game/frame/zeglobal.h"
#include "platform/pc.h"

// Runs the map view and keeps the picture files it is built from. map_generate_pics renders a
// quarter into two files; build loads them into the view's two pages, paints the markers and hands
// the pages to Scene. For an unchanged quarter and map, build keeps the scene's objects and renews
// just the pictures and marks. run_view needs a built quarter: it draws frames, moves the traffic
// and returns a code for the first click that hits something. Scene belongs to the whole program,
// and a col_ of -1 means the view is not using it.
map_view MapView;

namespace {

// One mark per quarter, numbered row * 3 + col, for picture files that no longer fit the map. It
// works beside the map's own quarter_dirty; either mark leads to a new rendering.
uint8_t g_stale[9] = {};

// The map resources as the view and the rendering read them, opened once.
qzres& map_resources() {
  static qzres res;
  if (!res.is_open()) {
    // A machine without the city's data has no library: nothing is read from it.
    const std::string name = std::string(MAPRESPATH) + "MAPRES";
    std::FILE* f = pc::dos::fopen((name + ".QZR").c_str(), "rb");
    if (f) {
      std::fclose(f);
      res.open(name.c_str());
    }
  }
  return res;
}

bool has_entry(qzres& res, int16_t id) { return res.is_open() && res.get_filesize(id) > 0; }

bool read_palette(qzres& res, palette& pal) {
  if (!has_entry(res, MAPRES_PALETTE)) return false;
  std::FILE* f = res.seek_id(MAPRES_PALETTE);
  const bool ok = f && pal.read(f);
  if (f) std::fclose(f);
  return ok;
}

bool read_image(qzres& res, int16_t id, image& img) {
  if (!has_entry(res, id)) return false;
  std::FILE* f = res.seek_id(id);
  const bool ok = f && img.read(f);
  if (f) std::fclose(f);
  return ok;
}

bool read_images(qzres& res, int16_t id, images& list) {
  if (!has_entry(res, id)) return false;
  std::FILE* f = res.seek_id(id);
  const bool ok = f && list.read(f);
  if (f) std::fclose(f);
  return ok;
}

bool read_anires(qzres& res, int16_t id, anires& a) {
  if (!has_entry(res, id)) return false;
  std::FILE* f = res.seek_id(id);
  const bool ok = f && a.read(f);
  if (f) std::fclose(f);
  return ok;
}

void picture_name(char* out, size_t n, const char* base, int col, int row, int page) {
  std::snprintf(out, n, "%s-%d%d%d", base, col, row, page);
}

// Directions 1 left, 2 right, 3 up, 4 down.
constexpr int16_t kDx[5] = {0, -1, 1, 0, 0}, kDy[5] = {0, 0, 0, -1, 1};
int16_t reverse_dir(int16_t d) { return d == 1 ? 2 : d == 2 ? 1 : d == 3 ? 4 : d == 4 ? 3 : 0; }
// A pedestrian's walking code as a direction, and the line inside the cell it walks on.
int16_t code_dir(int16_t code) { return code >= 1 && code <= 8 ? int16_t((code - 1) % 4 + 1) : 0; }

bool in_grid(int gx, int gy) { return gx >= 0 && gy >= 0 && gx < MAP_TRAFFIC_W && gy < MAP_TRAFFIC_H; }

// Where a traffic-grid cell lies in the quarter's pixels.
int16_t cell_px(int g) { return int16_t((g - 1) * MAP_CELL); }

// Clamping keeps each number at exactly three digits, the fixed width of the S command: (96, 35)
// with E000 gives S096035 E000, and an x of 1200 becomes 999.
std::string at_script(int x, int y, const char* rest) {
  char s[32];
  std::snprintf(s, sizeof s, "S%03d%03d %s", std::clamp(x, 0, 999), std::clamp(y, 0, 999), rest);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- quarter pictures

void map_pictures_stale(const uint8_t* quarters) {
  if (quarters)
    for (int q = 0; q < 9; ++q)
      if (quarters[q]) g_stale[q] = 1;
}

void map_all_pictures_stale() { std::memset(g_stale, 1, sizeof g_stale); }

// Renders both pages in memory and saves just the quarter's own region of each, without the
// margin. The marks are cleared before the work starts. As a side effect each lot of the map
// becomes selectable, so a view that hides lots has to set its markers after this call.
void map_generate_pics(map& m, int col, int row, const char* base, bool only_dirty) {
  if (col < 0 || col > 2 || row < 0 || row > 2) {
    SET_ERROR_LOCATION();
    fatal_error("Illegales Stadtviertel (map::generate_pics)");
    return;
  }
  const int q = row * 3 + col;
  if (only_dirty && !m.quarter_dirty[q]) return;
  m.quarter_dirty[q] = 0;
  g_stale[q] = 0;
  picture p1, p2;
  SET_ERROR_LOCATION();
  if (!p1.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR) || !p2.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR))
    fatal_error("map::generate_pics: no memory for the pages");
  for (ground_entry& e : m.lots) e.selectable = 1;
  qzres& res = map_resources();
  image shade;
  const bool shaded = read_image(res, MAPRES_SHADE_MASK, shade);
  map_render_quarter(m, col, row, p1, p2, shaded ? &shade : nullptr);
  palette pal;
  read_palette(res, pal);
  char name[96];
  int page = 1;
  for (picture* p : {&p1, &p2}) {
    picture_name(name, sizeof name, base, col, row, page++);
    p->on();
    const int32_t ok = SCR_save_pic_file(0, 0, MAP_QUARTER_W * MAP_CELL, MAP_QUARTER_H * MAP_CELL, name, &pal, 0);
    p->off();
    // A failed save is logged and nothing more; load_pictures looks for the files each time and
    // renders the quarter again when one is missing.
    if (!ok) debug_log("map::generate_pics: %s not written", name);
  }
}

// A quarter that is only stale has no dirty mark in the map, so the mark is set before the call;
// otherwise map_generate_pics would return without rendering.
void map_regenerate_pics(map& m, uint8_t* dirty) {
  for (int q = 0; q < 9; ++q) {
    if (!dirty[q] && !g_stale[q]) continue;
    m.quarter_dirty[q] = 1;
    map_generate_pics(m, q % 3, q / 3, kMapPictureBase, true);
    dirty[q] = 0;
  }
}

// ---------------------------------------------------------------- the view

map_view::map_view() { std::copy(std::begin(kMapLimitMax), std::end(kMapLimitMax), limits_); }

map_view::~map_view() {
  // The scene is the program's; only what the view owns goes here.
  vehicle_kinds_.clear();
  pedestrian_kinds_.clear();
  site_res_.clear();
}

// The limits by index: 0 vehicles, 1 vehicle kinds, 2 pedestrians, 3 pedestrian kinds, 4
// construction sites, 5 their image lists, 6 demolition sites, 7 their image lists. Each is held
// between 0 and its maximum. They are read while a quarter is built afresh, so a change does not
// touch the objects of a view that is already up.
void map_view::set_animation_limits(const int16_t limits[8]) {
  for (int i = 0; i < 8; ++i) limits_[i] = std::clamp<int16_t>(limits[i], 0, kMapLimitMax[i]);
}

// The two sequence sets are kept as plain pointers and must outlive their use here. The lists that
// kind_lists returns are different: kind_res takes ownership and deletes them, so each call has to
// return a new list or null.
void map_view::use_assets(anires* vehicles, anires* pedestrians, std::function<images*(int16_t)> kind_lists) {
  given_vehicles_ = vehicles;
  given_pedestrians_ = pedestrians;
  given_kinds_ = std::move(kind_lists);
}

// The view is freed first, because its scene objects were made from the resources cleared below.
// With loaded_ false the next build reads them again.
void map_view::new_map() {
  free_view();
  for (int q = 0; q < 9; ++q) pos_x_[q] = pos_y_[q] = 0;
  set_animation_limits(kMapLimitMax);
  if (loaded_) {
    shade_.clear();
    vehicle_seq_.clear();
    pedestrian_seq_.clear();
    house_anims_.clear();
    select_marks_.clear();
    square_decor_.clear();
    loaded_ = false;
  }
  qzres& res = map_resources();
  if (res.is_open()) res.close();
}

void map_view::set_buttons(const map_button (&b)[5]) {
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = b[i];
    buttons_[i].object = 0;
  }
}

// Returns false without the library, and loaded_ then stays false, so the next build tries again.
// A single entry that cannot be read does not stop the others.
bool map_view::open_res() {
  if (loaded_) return true;
  qzres& res = map_resources();
  if (!res.is_open()) return false;
  read_image(res, MAPRES_SHADE_MASK, shade_);
  read_anires(res, MAPRES_VEHICLES, vehicle_seq_);
  read_anires(res, MAPRES_PEDESTRIANS, pedestrian_seq_);
  read_anires(res, MAPRES_HOUSE_ANIMS, house_anims_);
  read_anires(res, MAPRES_SELECT_MARK, select_marks_);
  read_images(res, MAPRES_SQUARE_DECOR, square_decor_);
  read_palette(res, pal_);
  loaded_ = true;
  return true;
}

// The scene goes first, since its objects use the images and sequences released after it. Image
// lists are dropped after the resources built from them. Setting col_ to -1 makes the next build a
// fresh one, and it also keeps a second call from killing a scene the view no longer holds.
void map_view::free_view() {
  if (col_ >= 0) Scene.kill();
  vehicles_.clear();
  pedestrians_.clear();
  house_objects_.clear();
  still_objects_.clear();
  vehicle_kinds_.clear();
  vehicle_lists_.clear();
  pedestrian_kinds_.clear();
  pedestrian_lists_.clear();
  build_cache_.clear();
  demolish_cache_.clear();
  site_res_.clear();
  site_lists_.clear();
  sites_ = 0;
  for (int16_t& k : marks_) k = 0;
  for (map_button& b : buttons_) b.object = 0;
  buttons_first_ = -1;
  page1_.free();
  page2_.free();
  col_ = row_ = -1;
  map_ = nullptr;
}

void map_view::load_pictures(map& m) {
  const int q = row_ * 3 + col_;
  char name[96];
  const auto present = [&](int n) {
    picture_name(name, sizeof name, "map\\map1", col_, row_, n);
    std::FILE* f = pc::dos::fopen((std::string(name) + ".QZP").c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  };
  // A quarter whose pictures are out of date or missing is rendered first.
  if (m.quarter_dirty[q] || g_stale[q] || !present(1) || !present(2)) {
    // The dirty mark is needed even when only a file is missing, because the call below renders
    // dirty quarters only.
    m.quarter_dirty[q] = 1;
    map_generate_pics(m, col_, row_, kMapPictureBase, true);
  }
  palette unused;
  for (int n : {2, 1}) {
    picture& p = n == 1 ? page1_ : page2_;
    picture_name(name, sizeof name, "map\\map1", col_, row_, n);
    p.on();
    SCR_load_pic_file(0, 0, name, &unused);
    p.off();
  }
}

// Returns 1 when the lot has a marker and 0 when it has none. A lot without one also loses its
// selectable mark, and that is how the display mode decides what map_hit_cell can find. A marker
// that would not fit on the page is not drawn, yet its lot stays selectable.
int16_t map_view::draw_marker(map& m, int cx, int cy, int16_t id, int32_t arg, int16_t mode, int16_t colour) {
  if (id <= 0 || id >= MAP_LOTS) return 0;
  ground_entry& lot = m.lots[id];
  const int16_t icon = map_marker_icon(lot, mode, colour, arg, m.block_owners);
  image* img = icon >= 0 ? m.group_image(35, icon) : nullptr;
  if (!img) {
    lot.selectable = 0;
    return 0;
  }
  const int px = (cx - origin_x_) * MAP_CELL, py = (cy - origin_y_) * MAP_CELL;
  if (px < 0 || py < 0 || px + img->width > MAP_PAGE_W || py + img->height > MAP_PAGE_H) return 1;
  page1_.on();
  img->put(int16_t(px), int16_t(py), 1);
  page1_.off();
  // The marker stands over the traffic as well.
  const int w = std::min(16, MAP_PAGE_W - px), h = std::min(9, MAP_PAGE_H - py);
  for (int r = 0; r < h; ++r)
    std::memcpy(page2_.planes[0] + size_t(py + r) * MAP_PAGE_W + size_t(px),
                page1_.planes[0] + size_t(py + r) * MAP_PAGE_W + size_t(px), size_t(w));
  return 1;
}

void map_view::add_markers(map& m, int32_t arg, int16_t mode, int16_t colour, bool fresh) {
  for (int y = origin_y_; y < origin_y_ + MAP_QUARTER_H; ++y)
    for (int x = origin_x_; x < origin_x_ + MAP_QUARTER_W; ++x) {
      const ground_cell g = m.ground(x, y);
      if (g.image != GROUND_HEADER || !g.w) continue;
      const int16_t id = m.ground(x, y + 1).id;
      if (id <= 0 || id >= MAP_LOTS) continue;
      const ground_entry& e = m.lots[id];
      if (e.house_w) {
        // The lowest animation level (every limit 0) shows no house animations either.
        if (fresh && std::any_of(std::begin(limits_), std::end(limits_), [](int16_t l) { return l > 0; })) {
          const int16_t n = house_animation_of(e.group, e.image);
          // The table index is used only if the loaded resource has a filled sequence for it, so a
          // missing resource simply means no animation.
          if (n >= 0 && n < int16_t(house_anims_.count) && house_anims_.sequences[n] &&
              house_anims_.sequences[n]->count > 0) {
            const asq_step& first = house_anims_.sequences[n]->steps[0];
            const int h = first.img ? first.img->height : 0;
            char e_n[8];
            std::snprintf(e_n, sizeof e_n, "E%03d", int(n));
            const int16_t obj = Scene.add_anires_object(
                house_anims_,
                at_script((e.house_x - origin_x_) * MAP_CELL + kHouseAnimations[n].dx,
                          (e.house_y - origin_y_) * MAP_CELL + kHouseAnimations[n].dy + h - 1, e_n)
                    .c_str(),
                0, 0);
            Scene.step_script(obj);
            house_objects_.push_back(obj);
          }
        }
        // Houses of groups 7, 8, 9 and 23 get no marker. As draw_marker is not called for them,
        // their lots also keep the selectable mark that build has set, whatever the mode.
        if (e.group < 7 || (e.group > 9 && e.group != 23)) draw_marker(m, e.house_x, e.house_y, id, arg, mode, colour);
      } else {
        draw_marker(m, x, y + 1, id, arg, mode, colour);
      }
    }
}

// Joins the shared movement sequences with the images of one kind. The result belongs to the kinds
// vector and its images to the lists vector, both kept until free_view; the caller gets a borrowed
// pointer. A list that is missing or empty gives nullptr, and nothing is stored.
anires* map_view::kind_res(std::vector<std::unique_ptr<anires>>& kinds, std::vector<std::unique_ptr<images>>& lists,
                           const anires& seq, int16_t id) {
  std::unique_ptr<images> list;
  if (given_kinds_) {
    list.reset(given_kinds_(id));
  } else {
    list = std::make_unique<images>();
    if (!read_images(map_resources(), id, *list)) list.reset();
  }
  if (!list || list->count() == 0 || !seq.count) return nullptr;
  auto a = std::make_unique<anires>();
  if (!a->assign_images(seq, list.get())) return nullptr;
  lists.push_back(std::move(list));
  kinds.push_back(std::move(a));
  return kinds.back().get();
}

void map_view::add_sites(map& m) {
  for (int16_t id = 1; id < MAP_LOTS; ++id) {
    const ground_entry& e = m.lots[id];
    // Lots without a position are skipped first, since quarter_of would count them to quarter 0.
    if (!e.x || m.quarter_of(id) != row_ * 3 + col_) continue;
    const bool building = (e.flags & 0x40) && e.stage != 0, pulling = (e.flags & 0x20) && e.stage != 0;
    if (!building && !pulling) continue;
    const int sites = pulling ? limits_[6] : limits_[4], images_limit = pulling ? limits_[7] : limits_[5];
    std::vector<site_cache>& cache = pulling ? demolish_cache_ : build_cache_;
    // Both sorts of site share one counter but have their own limits. With limits of 3 for
    // construction and 5 for demolition, three sites of either sort stop further building sites,
    // while demolitions go on up to five. Lots with low ids are served first.
    if (sites_ >= sites) continue;
    const int w = e.house_w * MAP_CELL, h = e.house_h * MAP_CELL;
    anires* res = nullptr;
    for (const site_cache& c : cache)
      if (c.w == w && c.h == h && c.stage == e.stage) res = c.res;
    // Sites of equal size and stage share one resource. Once the limit of image lists is reached,
    // a site can still appear if its pictures are already in the cache.
    if (!res && int(cache.size()) < images_limit) {
      char name[24];
      site_list_name(name, sizeof name, w, h, e.stage, pulling);
      qzres& r = map_resources();
      char base[16];
      std::snprintf(base, sizeof base, "%.*s", int(std::strcspn(name, ".")), name);
      if (r.exists_ext(base, "QZI")) {
        auto list = std::make_unique<images>();
        std::FILE* f = r.seek_name_ext(base, "QZI");
        const bool ok = f && list->read(f);
        if (f) std::fclose(f);
        auto a = std::make_unique<anires>();
        if (ok && list->count() > 0 && a->from_images(list.get())) {
          res = a.get();
          // The cache keeps a plain pointer. It stays valid because moving the unique_ptr into
          // site_res_ does not move the object itself.
          cache.push_back({w, h, e.stage, res});
          site_lists_.push_back(std::move(list));
          site_res_.push_back(std::move(a));
        }
      }
    }
    if (!res) continue;
    const int16_t obj = Scene.add_anires_object(
        *res, at_script((e.house_x - origin_x_) * MAP_CELL, (e.house_y - origin_y_) * MAP_CELL + h - 1, "E000").c_str(),
        0, 0);
    Scene.step_script(obj);
    ++sites_;
  }
}

// An id outside the lots hides the marks. A lot in another quarter leaves both the marks and the
// stored view position as they are. Otherwise the four marks go round the house, or round the
// whole lot if there is none, and the view position is centred on it.
void map_view::place_marks(map& m, int16_t selected) {
  if (selected < 1 || selected >= MAP_LOTS) {
    for (int16_t k : marks_)
      if (k) Scene.hide_object(k);
    return;
  }
  if (m.quarter_of(selected) != row_ * 3 + col_) return;
  const ground_entry& e = m.lots[selected];
  int x0, y0, w, h;
  if (e.house_w) {
    x0 = (e.house_x - origin_x_) * MAP_CELL, y0 = (e.house_y - origin_y_) * MAP_CELL;
    w = e.house_w * MAP_CELL, h = e.house_h * MAP_CELL;
  } else {
    int lw = 0, lh = 0;
    m.find_ground(selected, lw, lh);
    x0 = (e.x - origin_x_) * MAP_CELL, y0 = (e.y - origin_y_) * MAP_CELL;
    w = lw * MAP_CELL, h = (lh + 1) * MAP_CELL;
  }
  // The mark images' sizes: the first image of each sequence.
  int mw[4] = {}, mh[4] = {};
  for (int k = 0; k < 4; ++k)
    if (k < select_marks_.count && select_marks_.sequences[k] && select_marks_.sequences[k]->count > 0 &&
        select_marks_.sequences[k]->steps[0].img) {
      mw[k] = select_marks_.sequences[k]->steps[0].img->width;
      mh[k] = select_marks_.sequences[k]->steps[0].img->height;
    }
  // Feet lines: left and right centred vertically, top and bottom horizontally, 5 pixels outside.
  const int pos[4][2] = {{x0 - 5 - mw[0], y0 + h / 2 + mh[0] / 2},
                         {x0 + w + 5, y0 + h / 2 + mh[1] / 2},
                         {x0 + w / 2 - mw[2] / 2, y0 - 5},
                         {x0 + w / 2 - mw[3] / 2, y0 + h + 5 + mh[3]}};
  static const char* const kSeq[4] = {"E000", "E001", "E002", "E003"};
  for (int k = 0; k < 4; ++k) {
    if (!marks_[k]) continue;
    Scene.set_script(marks_[k], at_script(std::max(0, pos[k][0]), std::max(0, pos[k][1]), kSeq[k]).c_str());
    if (aniobject* o = Scene.get_object(marks_[k])) o->scan_start();
    Scene.step_script(marks_[k]);
  }
  int16_t vx, vy;
  // This only stores the position; build applies it afterwards with Scene.on_at.
  map_centre_view(x0 + w / 2, y0 + h / 2, vx, vy);
  pos_x_[row_ * 3 + col_] = vx;
  pos_y_[row_ * 3 + col_] = vy;
}

// Prepares a quarter for run_view. block_array is handed to map_marker_icon as its argument, so in
// the category mode it is the category mask. The order matters: pictures before markers, which are
// painted into them, and the mark objects before place_marks, which moves them. A nonzero flag
// makes all lots selectable again after the markers have been drawn.
void map_view::build(map& m, int col, int row, int32_t block_array, int16_t mode, int16_t colour, int16_t flag,
                     int16_t selected) {
  if (col < 0 || col > 2 || row < 0 || row > 2) {
    SET_ERROR_LOCATION();
    fatal_error("Illegales Stadtviertel (map::build)");
    return;
  }
  if (mouse_shown()) mouse_hide();
  open_res();
  // The same quarter of the same map keeps its objects and traffic, so a change of mode does not
  // restart the vehicles.
  const bool fresh = col != col_ || row != row_ || &m != map_;
  if (fresh) {
    free_view();
    col_ = int16_t(col);
    row_ = int16_t(row);
    map_ = &m;
  }
  origin_x_ = int16_t(col * MAP_QUARTER_W + 1);
  origin_y_ = int16_t(row * MAP_QUARTER_H + 1);
  if (!page1_.planes[0]) page1_.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
  if (!page2_.planes[0]) page2_.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
  // Loading again on each build removes the markers painted for the previous mode. It has to come
  // before the selectable marks are set, because a lot may lose its mark only through draw_marker
  // below.
  load_pictures(m);
  for (ground_entry& e : m.lots) e.selectable = 1;
  if (fresh) {
    ani_system_objects = &Scene;
    // The complete quarter is what every frame is rebuilt from; the strips of page 2 (lot and house
    // edges, the overlay, the markers) stand over the traffic.
    Scene.create(&page1_, &page2_, MAP_QUARTER_W * MAP_CELL, MAP_QUARTER_H * MAP_CELL, 40, 40, 0, 0, 0);
  }
  Scene.pal.copy(pal_);
  add_markers(m, block_array, mode, colour, fresh);
  if (fresh) {
    add_sites(m);
    traffic_setup(m);
  }
  if (flag)
    for (ground_entry& e : m.lots) e.selectable = 1;
  if (fresh)
    for (int k = 0; k < 4; ++k)
      marks_[k] = select_marks_.count > k ? Scene.add_anires_object(select_marks_, "S100100 H", 0, 0) : 0;
  place_marks(m, selected);
  Scene.set_scroll_zone(2, 197, 2, 317, 1);
  const int q = row * 3 + col;
  if (fresh) {
    // Uses the position place_marks may just have changed, so the buttons start on the right side
    // of the switch at 141.
    const bool first = map_buttons_first(pos_y_[q]);
    for (map_button& b : buttons_) {
      if (!b.anim) continue;
      b.object = Scene.add_screen_object(*b.anim, at_script(first ? b.x1 : b.x2, first ? b.y1 : b.y2, "E000").c_str());
    }
    buttons_first_ = first ? 1 : 0;
  }
  show_buttons(1);
  // Both coordinates are rounded down to a multiple of four: 259 becomes 256.
  Scene.on_at(uint16_t(pos_x_[q] & ~3), uint16_t(pos_y_[q] & ~3));
}

void map_view::show_buttons(int16_t on) {
  for (map_button& b : buttons_) {
    if (!b.object) continue;
    if (on) {
      if (aniobject* o = Scene.get_object(b.object)) {
        o->scan_start();
        o->script_pos = 0;
      }
      Scene.step_script(b.object);
    } else {
      Scene.hide_object(b.object);
    }
  }
}

void map_view::buttons_follow() {
  int16_t vx, vy;
  Scene.get_view_pos(vx, vy);
  const int16_t first = map_buttons_first(vy) ? 1 : 0;
  // The buttons move only when the view crosses the switch line, for example from 140 to 141, and
  // not on each scroll.
  if (first == buttons_first_) return;
  buttons_first_ = first;
  for (map_button& b : buttons_)
    if (b.object) Scene.move_object_and_area(b.object, uint16_t(first ? b.x1 : b.x2), uint16_t(first ? b.y1 : b.y2));
}

int16_t map_view::hit_test(int16_t x, int16_t y) const {
  if (!map_ || col_ < 0) return 0;
  int16_t vx, vy;
  Scene.get_view_pos(vx, vy);
  const int wx = vx + x, wy = vy + y;
  // Negative positions are refused before the division, which would round -5 / 12 to cell 0.
  // Otherwise a view at 100 and a click at 20 give 120 / 12 = 10, the eleventh column of the
  // quarter.
  if (wx < 0 || wy < 0) return 0;
  return map_hit_cell(*map_, origin_x_ + wx / MAP_CELL, origin_y_ + wy / MAP_CELL);
}

// ---------------------------------------------------------------- traffic

void map_view::traffic_setup(map& m) {
  std::memset(vclass_, 0, sizeof vclass_);
  std::memset(pclass_, 0, sizeof pclass_);
  std::memset(occupied_, 0, sizeof occupied_);
  vehicles_.clear();
  pedestrians_.clear();
  step_ = 0;
  phase_ = 1;
  const auto cell = [&](int gx, int gy) { return m.street(origin_x_ + gx - 1, origin_y_ + gy - 1); };
  // Pedestrian and vehicle classes from the street layer; squares lay a walk and a lane below them.
  int squares = 0;
  for (int gy = 1; gy <= MAP_QUARTER_H; ++gy)
    for (int gx = 1; gx <= MAP_QUARTER_W; ++gx) {
      const street_cell s = cell(gx, gy);
      // Tile 6 of a square is left for the second pass, so that the walks and the lane it lays
      // over nine columns replace what the first pass found there.
      if (s.kind == STREET_SQUARE && s.tile == 6) continue;
      if (int16_t p = pedestrian_class(s)) pclass_[gx][gy] = p;
      if (s.kind == STREET_ROAD)
        if (int16_t v = vehicle_class(s)) vclass_[gx][gy] = v;
    }
  for (int gy = 1; gy <= MAP_QUARTER_H; ++gy)
    for (int gx = 1; gx <= MAP_QUARTER_W; ++gx) {
      const street_cell s = cell(gx, gy);
      if (s.kind != STREET_SQUARE || s.tile != 6) continue;
      for (int k = 0; k < 9 && gx + k < MAP_TRAFFIC_W; ++k) {
        if (gy + 3 < MAP_TRAFFIC_H) pclass_[gx + k][gy + 3] = 1;
        if (gy + 5 < MAP_TRAFFIC_H) pclass_[gx + k][gy + 5] = 2;
        if (gy + 4 < MAP_TRAFFIC_H) vclass_[gx + k][gy + 4] = 1;
      }
      if (squares < 8 && square_decor_.count() >= 5) {
        static const int kDecor[5][2] = {{0, 0}, {96, 0}, {0, 24}, {96, 24}, {48, 12}};
        for (int k = 0; k < 5; ++k) {
          image* img = square_decor_.get(int16_t(k));
          const int16_t obj =
              Scene.add_image_object(*img, uint16_t(cell_px(gx) + kDecor[k][0]), uint16_t(cell_px(gy) + kDecor[k][1] + img->height - 1));
          still_objects_.push_back(obj);
        }
        ++squares;
      }
    }
  // The borders send vehicles back in.
  for (int gx = 1; gx <= MAP_QUARTER_W; ++gx) {
    // The cells just outside the quarter get forced classes that point inwards: 94 above sends
    // down, 93 below sends up, 92 at the left sends right and 91 at the right sends left. They are
    // set only where a straight street meets the edge.
    if (vclass_[gx][1] == 2) vclass_[gx][0] = 94;
    if (vclass_[gx][MAP_QUARTER_H] == 2) vclass_[gx][MAP_QUARTER_H + 1] = 93;
  }
  for (int gy = 1; gy <= MAP_QUARTER_H; ++gy) {
    if (vclass_[1][gy] == 1) vclass_[0][gy] = 92;
    if (vclass_[MAP_QUARTER_W][gy] == 1) vclass_[MAP_QUARTER_W + 1][gy] = 91;
  }

  // Vehicle kinds drawn without repeats.
  std::vector<int16_t> pool;
  for (int16_t k = 0; k < kVehicleKinds; ++k) pool.push_back(k);
  std::vector<anires*> vkinds;
  // A drawn kind leaves the pool whether or not its images load, so no kind comes twice and the
  // loop ends even if none of them can be read.
  while (int(vkinds.size()) < limits_[1] && !pool.empty() && vehicle_seq().count) {
    const size_t i = size_t(random(int32_t(pool.size())));
    const int16_t k = pool[i];
    pool.erase(pool.begin() + long(i));
    if (anires* a = kind_res(vehicle_kinds_, vehicle_lists_, vehicle_seq(), int16_t(MAPRES_VEHICLE_KIND0 + k)))
      vkinds.push_back(a);
  }
  // A vehicle starts only where its own cell and the next three in its direction are straight road
  // of the same axis.
  const auto vertical = [&](int gx, int gy, int dy) {
    for (int k = 0; k < 4; ++k)
      if (!in_grid(gx, gy + k * dy) || vclass_[gx][gy + k * dy] != 2) return false;
    return true;
  };
  const auto horizontal = [&](int gx, int gy, int dx) {
    for (int k = 0; k < 4; ++k)
      if (!in_grid(gx + k * dx, gy) || vclass_[gx + k * dx][gy] != 1) return false;
    return true;
  };
  if (!vkinds.empty())
    for (int ay = 0; ay < MAP_TRAFFIC_H && int(vehicles_.size()) < limits_[0]; ay += 6)
      for (int ax = 0; ax < MAP_TRAFFIC_W && int(vehicles_.size()) < limits_[0]; ax += 6) {
        bool placed = false;
        for (int gy = std::max(ay + 2, 2); gy < ay + 6 && gy <= 27 && !placed; ++gy)
          for (int gx = std::max(ax + 1, 2); gx < ax + 6 && gx <= 47 && !placed; ++gx) {
            int16_t dir = 0;
            if (vertical(gx, gy, 1)) dir = 4;
            else if (vertical(gx, gy, -1)) dir = 3;
            else if (horizontal(gx, gy, 1)) dir = 2;
            else if (horizontal(gx, gy, -1)) dir = 1;
            if (!dir) continue;
            map_vehicle v;
            v.gx = int16_t(gx);
            v.gy = int16_t(gy);
            v.dir = v.prev = dir;
            // One bit per direction, direction 3 giving 4. Vehicles going opposite ways can
            // therefore share a cell, while two going the same way cannot.
            v.bit = uint8_t(1 << (dir - 1));
            occupied_[gx][gy] |= v.bit;
            anires* a = vkinds[size_t(random(int32_t(vkinds.size())))];
            v.object = Scene.add_anires_object(*a, "S000000 H", 1, 0);
            vehicles_.push_back(v);
            place_vehicle(vehicles_.back());
            placed = true;
          }
      }

  // Pedestrians: kinds likewise, at most one per 8 x 8 cells.
  pool.clear();
  for (int16_t k = 0; k < kPedestrianKinds; ++k) pool.push_back(k);
  struct kind_pick {
    anires* res;
    int16_t kind;
  };
  std::vector<kind_pick> pkinds;
  while (int(pkinds.size()) < limits_[3] && !pool.empty() && pedestrian_seq().count) {
    const size_t i = size_t(random(int32_t(pool.size())));
    const int16_t k = pool[i];
    pool.erase(pool.begin() + long(i));
    if (anires* a = kind_res(pedestrian_kinds_, pedestrian_lists_, pedestrian_seq(), int16_t(MAPRES_PEDESTRIAN_KIND0 + k)))
      pkinds.push_back({a, k});
  }
  if (!pkinds.empty())
    for (int ay = 0; ay < MAP_TRAFFIC_H && int(pedestrians_.size()) < limits_[2]; ay += 8)
      for (int ax = 0; ax < MAP_TRAFFIC_W && int(pedestrians_.size()) < limits_[2]; ax += 8) {
        const kind_pick pick = pkinds[size_t(random(int32_t(pkinds.size())))];
        const bool stands = pedestrian_stands(pick.kind);
        if (stands && random(3) != 0) continue;
        bool placed = false;
        for (int gy = std::max(ay, 1); gy < ay + 8 && gy <= MAP_QUARTER_H && !placed; ++gy)
          for (int gx = std::max(ax, 1); gx < ax + 8 && gx <= MAP_QUARTER_W && !placed; ++gx) {
            const int16_t c = pclass_[gx][gy];
            if (c < 1 || c > 4) continue;
            const bool along_x = c == 1 || c == 2;
            const int nx = along_x ? gx + 1 : gx, ny = along_x ? gy : gy + 1;
            // A walker needs a next cell of the same class to begin with; a standing pedestrian
            // does not.
            if (!stands && (!in_grid(nx, ny) || pclass_[nx][ny] != c)) continue;
            map_pedestrian p;
            p.gx = int16_t(gx);
            p.gy = int16_t(gy);
            // The straight classes 1..4 have exactly two exits, so random(2) picks one of the two
            // ways. Code 0 marks a standing pedestrian, which move_pedestrian leaves alone.
            p.code = stands ? int16_t(0) : pedestrian_exits(c)[random(2)];
            const int line = p.code > 4 ? 7 : 3;
            const int px = cell_px(gx) + (along_x ? 0 : line), py = cell_px(gy) + (along_x ? line + 4 : 8);
            p.object = Scene.add_anires_object(*pick.res, at_script(px, py, stands ? "E004" : "H").c_str(), 1, 0);
            Scene.step_script(p.object);
            pedestrians_.push_back(p);
            placed = true;
          }
      }
  for (int16_t obj : still_objects_) Scene.to_front(obj);
}

// Chooses at random among the exits of the cell, leaving out the way back. A vehicle moving left
// (1) into class 3 can go 1, 3 or 4. If nothing else remains it turns round. Forced border classes
// are answered first, as vehicle_exits has no list for them.
int16_t map_view::choose_vehicle_exit(int gx, int gy, int16_t dir) {
  const int16_t cls = vclass_[gx][gy];
  if (int16_t f = forced_direction(cls)) return f;
  const int16_t* exits = vehicle_exits(cls);
  int16_t options[4];
  int n = 0;
  for (const int16_t* e = exits; *e; ++e)
    if (*e != reverse_dir(dir)) options[n++] = *e;
  if (n == 0) return reverse_dir(dir);
  return options[random(n)];
}

int16_t map_view::choose_pedestrian_exit(int gx, int gy, int16_t code) {
  const int16_t cls = pclass_[gx][gy];
  // A cell without a walk has no exits to choose from, so the pedestrian turns round: codes pair
  // up as 1 and 2, 3 and 4, 5 and 6, 7 and 8.
  if (cls == 0) return pedestrian_reverse(code);
  int16_t options[4];
  int n = 0;
  for (const int16_t* e = pedestrian_exits(cls); *e; ++e)
    if (*e != pedestrian_reverse(code)) options[n++] = *e;
  if (n == 0) return pedestrian_reverse(code);
  return options[random(n)];
}

void map_view::place_vehicle(map_vehicle& v) {
  // Vehicles keep to the right of the road.
  const int16_t d = v.dir;
  // Opposite directions get different offsets: up 6 and down 1 across the cell, left 5 and right
  // 11 down it. The clamp below matters for border cell 0, which starts at pixel -12 and would
  // wrap round as an unsigned value.
  const int lane_x = d == 3 ? 6 : d == 4 ? 1 : 1, lane_y = d == 1 ? 5 : d == 2 ? 11 : 11;
  Scene.move_object(v.object, uint16_t(std::max(0, cell_px(v.gx) + lane_x)), uint16_t(std::max(0, cell_px(v.gy) + lane_y)));
}

void map_view::move_pedestrian(map_pedestrian& p) {
  if (!p.code || Scene.is_animating(p.object)) return;
  const int16_t d = code_dir(p.code);
  const int nx = p.gx + kDx[d], ny = p.gy + kDy[d];
  // At the edge of the quarter only the code changes; the walk back starts with the next call.
  if (!in_grid(nx, ny) || nx < 1 || ny < 1 || nx > MAP_QUARTER_W || ny > MAP_QUARTER_H) {
    p.code = pedestrian_reverse(p.code);
    return;
  }
  // The feet on the walking line, inside the cell.
  const int line = p.code > 4 ? 7 : 3;
  const bool along_x = d == 1 || d == 2;
  const int px = cell_px(p.gx) + (along_x ? 0 : line), py = cell_px(p.gy) + (along_x ? line + 4 : 8);
  Scene.move_object(p.object, uint16_t(std::max(0, px)), uint16_t(std::max(0, py)));
  char s[12];
  std::snprintf(s, sizeof s, "O%03d H", int(d - 1));
  Scene.set_script(p.object, s);
  Scene.step_script(p.object);
  // The position is set to the target cell at once, while the object is still walking there. The
  // test for a running animation at the top keeps the next step waiting until it arrives.
  p.gx = int16_t(nx);
  p.gy = int16_t(ny);
  p.code = choose_pedestrian_exit(nx, ny, p.code);
}

// Moves each vehicle whose animation has ended by one cell, then the pedestrians. A vehicle
// reserves the next cell with its direction bit before it sets off, and vehicles handled earlier
// in the list get the first choice. The light phase changes every 18 calls and runs through 1 to
// 4.
void map_view::traffic_step() {
  if (++step_ >= kTrafficSteps) {
    step_ = 0;
    phase_ = next_light_phase(phase_);
  }
  for (map_vehicle& v : vehicles_) {
    if (Scene.is_animating(v.object)) continue;
    const int16_t d = v.dir;
    const int nx = v.gx + kDx[d], ny = v.gy + kDy[d];
    // A cell without a vehicle class (a lamp or a kerb stone in the road) is not entered: the
    // vehicle turns back.
    if (!in_grid(nx, ny) || vclass_[nx][ny] == 0) {
      // v.bit stays as it was, because the cell is still reserved under the direction in which it
      // was entered.
      v.dir = reverse_dir(d);
      continue;
    }
    const uint8_t bit = uint8_t(1 << (d - 1));
    const bool border = nx == 0 || ny == 0 || nx == MAP_TRAFFIC_W - 1 || ny == MAP_TRAFFIC_H - 1;
    bool wait = (occupied_[nx][ny] & bit) != 0;
    if (!wait && !border) {
      const int ax = nx + kDx[d], ay = ny + kDy[d];
      if (in_grid(ax, ay)) {
        const int16_t c = vclass_[ax][ay];
        // Looks one cell beyond the target, so that a vehicle stops before a junction and not on
        // it. Classes 3 to 7 have three or four exits and obey the light: in phase 2 only vehicles
        // going right may move up to such a cell. A target on the border skips this test.
        if ((occupied_[ax][ay] & bit) || (c >= 3 && c <= 7 && phase_ != d)) wait = true;
      }
    }
    v.waiting = wait;
    if (wait) continue;
    // The old cell is released and the object placed while gx and gy still name that cell; the
    // script then carries the object across to the new one.
    occupied_[v.gx][v.gy] &= uint8_t(~v.bit);
    place_vehicle(v);
    char s[12];
    std::snprintf(s, sizeof s, "O%03d H", int(vehicle_sequence(v.prev, d)));
    Scene.set_script(v.object, s);
    Scene.step_script(v.object);
    v.gx = int16_t(nx);
    v.gy = int16_t(ny);
    v.bit = bit;
    occupied_[nx][ny] |= bit;
    v.prev = d;
    // The next direction is chosen on entering the cell, and prev keeps the one just driven, so
    // the next step can play the matching turn.
    v.dir = choose_vehicle_exit(nx, ny, d);
  }
  for (map_pedestrian& p : pedestrians_) move_pedestrian(p);
}

// ---------------------------------------------------------------- running

void map_view::cycle_palette() {
  // Sends colours 224 to 238, the whole range the cycle touches, and only when one of them has
  // changed.
  if (cycle_.step(Scene.pal)) Scene.pal.set_range_nowait(224, 15, 224);
}

void map_view::frame() {
  Scene.update();
  traffic_step();
  buttons_follow();
  cycle_palette();
  Scene.draw_overlays();
  Scene.flip_page();
}

// Scrolling and the mouse follow each retrace, while a frame is drawn only when one is due. The
// loop ends with a code for map_select_step: -1 for the right button, -2 to -6 for the five
// buttons, or the id of a lot. A click on nothing is ignored.
int16_t map_view::run_view() {
  cycle_.reset();
  mouse_show();
  // Starting at -1 means the first reading can never count as a press, so a button still held from
  // the previous screen must be let go first.
  int32_t last = -1;
  for (;;) {
    if (!scroll_control.retrace_passed.load()) {
      pc::poll();
      continue;
    }
    const int32_t buttons = poll_mouse();
    Scene.edge_scroll();
    scroll_control.retrace_passed.store(0);
    if (scroll_control.frame_due.load()) {
      scroll_control.frame_due.store(0);
      frame();
    }
    // A press counts once: the buttons must have been up since the last one.
    const bool press = buttons > 0 && last == 0;
    // A negative reading counts as no button, so it also allows the next press.
    last = buttons < 0 ? 0 : buttons;
    if (!press) continue;
    int16_t code = 0;
    if (buttons & 2) {
      code = -1;
    } else {
      const int16_t a = Scene.screen_area_at_mouse();
      // The first button gives -2 and the fifth -6. An object of 0 means the button was not
      // created, hence the test of a.
      for (int i = 0; i < 5; ++i)
        if (a && buttons_[i].object == a) code = int16_t(-(i + 2));
      if (!code) code = hit_test(mouse_x(), mouse_y());
    }
    if (!code) continue;
    // The scroll is completed before the position is read, so that the stored position is the
    // final one and the next build opens the quarter there.
    Scene.finish_scroll();
    int16_t vx, vy;
    Scene.get_view_pos(vx, vy);
    pos_x_[row_ * 3 + col_] = vx;
    pos_y_[row_ * 3 + col_] = vy;
    // The buttons up again, so that what comes next does not take this click.
    while (poll_mouse() > 0) pc::poll();
    return code;
  }
}
