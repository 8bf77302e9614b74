// Contact sheets of the built tree: every picture, image list, font (with a German pangram), every
// tenth film frame and the city map, drawn through the engine's own loaders, as PNG files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "aniscr/aniobj.h"
#include "engine/video/qzcel.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "game/city/map.h"
#include "tools/demo/art/art.h"
#include "tools/demo/art/builders.h"
#include "tools/demo/art/citygen.h"
#include "tools/demo/art/tree.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Rows kept free above each canvas for its caption; row heights and the copy into the sheet both
// add it.
constexpr int kCaption = 12;
// Indices in the small palette write_sheet builds for the background and captions, not colours of
// any tile.
constexpr uint8_t kSheetBack = 239, kSheetText = 253;

// One picture on a sheet. Each tile brings its own palette, since indices of different tiles
// cannot share one; the sheet is therefore put together in RGB.
struct Tile {
  std::string caption;
  Canvas canvas;
  Palette pal;
};

// Works in two passes: the first places the tiles in rows and so finds the sheet's size, the
// second draws captions and copies the pixels to those places.
bool write_sheet(const std::string& path, const std::vector<Tile>& tiles, int width) {
  int x = 8, y = 8, row_h = 0, w = width;
  std::vector<std::pair<int, int>> at;
  for (const Tile& t : tiles) {
    // Narrow tiles still take 60 pixels, to leave their captions some room.
    const int tw = std::max(t.canvas.w, 60);
    // Starts a new row when the tile would cross the right margin. With width 680, tiles 320 wide
    // land at x 8 and 336 (ending at 656, within 672); the third would start at 664 and wraps. The
    // x > 8 test keeps a tile wider than the sheet from leaving an empty row before it.
    if (x + tw > width - 8 && x > 8) x = 8, y += row_h + 8, row_h = 0;
    at.push_back({x, y});
    x += tw + 8;
    row_h = std::max(row_h, t.canvas.h + kCaption);
    // Widens the sheet for an oversized tile: one 800 pixels wide gives 816. The row copy below
    // does not clip, so w and h must cover each tile.
    w = std::max(w, x);
  }
  const int h = y + row_h + 8;
  Palette sheet_pal;
  sheet_pal.rgb[kSheetBack * 3 + 0] = 6, sheet_pal.rgb[kSheetBack * 3 + 1] = 6, sheet_pal.rgb[kSheetBack * 3 + 2] = 10;
  sheet_pal.rgb[kSheetText * 3 + 0] = sheet_pal.rgb[kSheetText * 3 + 1] = sheet_pal.rgb[kSheetText * 3 + 2] = 60;
  Canvas back(w, h, kSheetBack);
  // Captions go in while the sheet is still indexed, because ft_text draws on a Canvas; after
  // to_rgb only raw bytes are left.
  for (size_t i = 0; i < tiles.size(); ++i) ft_text(&back, "DejaVuSans.ttf", 9, at[i].first, at[i].second - 1, kSheetText, tiles[i].caption);
  std::vector<uint8_t> rgb = to_rgb(back, sheet_pal);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const std::vector<uint8_t> t = to_rgb(tiles[i].canvas, tiles[i].pal);
    // Copies row by row, below the caption strip, since the tile's rows are shorter than the
    // sheet's.
    for (int j = 0; j < tiles[i].canvas.h; ++j)
      std::memcpy(rgb.data() + (size_t(at[i].second + kCaption + j) * w + size_t(at[i].first)) * 3,
                  t.data() + size_t(j) * tiles[i].canvas.w * 3, size_t(tiles[i].canvas.w) * 3);
  }
  return write_png(path, w, h, rgb);
}

// Copies the first plane in one block, which relies on rows of exactly width bytes with no gap.
// The callers here generate their surfaces as SCREEN_LINEAR. The result is independent of the
// surface, which can be drawn on again.
Canvas from_surface(const screenbase& s) {
  Canvas c(s.width, s.height);
  std::memcpy(c.px.data(), s.planes[0], c.px.size());
  return c;
}

// UTF-8 to code page 437 for the pangram.
std::string cp437(const std::string& s) {
  // Pairs of Unicode code point and code page byte: the umlauts in both cases, the sharp s and the
  // section sign.
  static const std::pair<int, uint8_t> kMap[] = {{0xE4, 0x84}, {0xF6, 0x94}, {0xFC, 0x81}, {0xC4, 0x8E},
                                                 {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1}, {0xA7, 0x15}};
  std::string out;
  // No increment here: utf8_next moves i past the character it reads.
  for (size_t i = 0; i < s.size();) {
    const int cp = utf8_next(s, i);
    char c = '?';
    // ASCII passes unchanged, control codes included, so the bytes 18 to 1A hex in the font sample
    // reach the font as they are. A character missing from the table becomes a question mark.
    if (cp < 128) c = char(cp);
    for (const auto& [u, b] : kMap)
      if (u == cp) c = char(b);
    out += c;
  }
  return out;
}

// An image with no data, another mode or too few bytes gives a canvas of the right size filled
// with index 0, so layouts still keep its place.
Canvas image_canvas(image& img) {
  Canvas c(img.width, img.height);
  if (img.data && img.mode == IMG_RAW && img.size >= c.px.size()) std::memcpy(c.px.data(), img.data, c.px.size());
  return c;
}

// Enlarges by whole pixels: each source pixel becomes a k by k block, so k must be at least 1.
Canvas scaled(const Canvas& c, int k) {
  Canvas out(c.w * k, c.h * k);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.set(x, y, c.get(x / k, y / k));
  return out;
}

// A list as one tile: a frame-part list as a raised and a pressed box, others image by image in
// rows, small images enlarged.
Canvas compose_list(images& list) {
  // Sixteen parts are two sets of eight, raised first and pressed from index 8. The count is
  // tested first, so parts 4 and 6 are looked at only when they exist.
  const bool frame_parts = list.count() == 16 && list.get(4)->width >= 320 && list.get(6)->height >= 200;
  if (frame_parts) {
    Canvas c(300, 70, 16);
    for (int pressed = 0; pressed < 2; ++pressed) {
      const int base = pressed * 8, x = 12 + pressed * 150, y = 12, w = 120, h = 44;
      // The first corner gives the border's thickness for the whole box.
      const int fw = list.get(int16_t(base))->width, fh = list.get(int16_t(base))->height;
      // Cuts a part to the space it has to fill before placing it: an edge strip 320 pixels long
      // is trimmed to the box's 120. A part smaller than the space is neither stretched nor
      // repeated.
      auto put = [&](int k, int px, int py, int pw, int ph) {
        Canvas i = image_canvas(*list.get(int16_t(base + k)));
        Canvas part(std::min(pw, i.w), std::min(ph, i.h));
        part.blit(i, 0, 0, false);
        c.blit(part, px, py, false);
      };
      c.rect(x, y, w, h, 150);
      // Parts 0 to 3 are the corners, 4 and 5 the top and bottom edges, 6 and 7 the left and right
      // ones, all lying outside the face.
      put(0, x - fw, y - fh, fw, fh);
      put(1, x + w, y - fh, fw, fh);
      put(2, x - fw, y + h, fw, fh);
      put(3, x + w, y + h, fw, fh);
      put(4, x, y - fh, w, fh);
      put(5, x, y + h, w, fh);
      put(6, x - fw, y, fw, h);
      put(7, x + w, y, fw, h);
    }
    return c;
  }
  std::vector<Canvas> parts;
  int tallest = 0;
  for (int i = 0; i < list.count(); ++i) {
    Canvas ci = image_canvas(*list.get(int16_t(i)));
    // The longer side decides: 16 x 16 is tripled to 48 x 48, 40 x 30 doubled to 80 x 60, and from
    // 49 pixels on the size stays.
    const int k = std::max(ci.w, ci.h) <= 20 ? 3 : std::max(ci.w, ci.h) <= 48 ? 2 : 1;
    // Larger images are left out of the tile, so no part exceeds 320 x 200.
    if (ci.w > 320 || ci.h > 200) continue;
    parts.push_back(scaled(ci, k));
    tallest = std::max(tallest, parts.back().h);
  }
  int x = 0, y = 0, row = 0, width = 0;
  std::vector<std::pair<int, int>> at;
  for (const Canvas& p : parts) {
    if (x + p.w > 640 && x > 0) x = 0, y += row + 4, row = 0;
    at.push_back({x, y});
    x += p.w + 4;
    row = std::max(row, p.h);
    width = std::max(width, x);
  }
  // A list that yields no parts still gives a 1 x 1 canvas.
  Canvas c(std::max(width, 1), std::max(y + row, 1), 16);
  for (size_t i = 0; i < parts.size(); ++i) c.blit(parts[i], at[i].first, at[i].second, false);
  return c;
}

struct ManifestLine {
  std::string library, id, kind;
};

// Keeps manifest order and skips lines with fewer than three words or a kind that is not art. A
// manifest that cannot be opened gives an empty list.
std::vector<ManifestLine> art_lines(const std::string& manifest) {
  std::vector<ManifestLine> out;
  std::ifstream in(manifest);
  std::string l;
  while (std::getline(in, l)) {
    const auto w = split_words(l);
    if (w.size() >= 3 && is_art_kind(w[2])) out.push_back({w[0], w[1], w[2]});
  }
  return out;
}

// A picture of the tree into a canvas with its palette; false when it does not load.
bool load_picture(const std::string& game_dir, const std::string& id, Canvas& out, Palette& pal) {
  std::vector<uint8_t> bytes;
  std::string err;
  if (!read_tree_entry(game_dir, "zemopics", id, bytes, err)) return false;
  File f(memory_stream(bytes), std::fclose);
  palette p;
  p.read(f.get());
  skip_file_header(f.get());
  // The size is only peeked at: the position is kept and restored, as the body reader must start
  // at the same byte. Width and height are little-endian from the second byte on, so 40 01 hex
  // reads as 320.
  const long at = std::ftell(f.get());
  uint8_t head[5] = {};
  if (std::fread(head, 1, 5, f.get()) != 5) return false;
  std::fseek(f.get(), at, SEEK_SET);
  screenbase s;
  s.generate(uint16_t(head[1] | head[2] << 8), uint16_t(head[3] | head[4] << 8), SCREEN_LINEAR);
  // SCR_read_pic_body is given no surface; it draws on the one switched on here.
  s.on();
  const bool ok = SCR_read_pic_body(0, 0, f.get()) == 1;
  s.off();
  // Canvas and palette are filled even if the body failed, so callers must go by the result.
  out = from_surface(s);
  std::memcpy(pal.rgb, p.colours, 768);
  return ok;
}

// The first image of an anim resource's sequence, drawn with its feet on line y.
void put_anim(const std::string& game_dir, int id, int seq, int x, int y, Canvas& c) {
  std::vector<uint8_t> bytes;
  std::string err;
  if (!read_tree_entry(game_dir, "zemoanis", std::to_string(id), bytes, err)) return;
  File f(memory_stream(bytes), std::fclose);
  anires a;
  // The order matters: the sequence index is checked before it is used, and an empty sequence is
  // refused before its first step is read. Any failure leaves the canvas as it was.
  if (a.read(f.get()) != 1 || !a.imgs || a.count <= seq || !a.sequences[seq]->count) return;
  image* img = a.sequences[seq]->steps[0].img;
  if (!img) return;
  // y is the line just under the image: with height 40 and y 103 it covers rows 63 to 102.
  c.blit(image_canvas(*img), x, y - img->height, true);
}

// The office as its scene places its objects over picture 18, the foreground over them.
bool office_sheet(const std::string& game_dir, Tile& t) {
  Palette fg_pal;
  Canvas fg;
  // Without picture 18 there is no sheet, and its palette serves the objects and the foreground as
  // well. Picture 19 is optional.
  if (!load_picture(game_dir, "18", t.canvas, t.pal)) return false;
  struct Place {
    int id, seq, x, y;
  };
  // Resource, sequence, left edge and foot line, drawn in this order, so later entries cover
  // earlier ones.
  const Place places[] = {
      {9, 0, 118, 61},   {10, 0, 64, 103},  {7, 0, 112, 103},  {7, 0, 160, 103}, {7, 0, 56, 143},
      {7, 0, 96, 143},   {7, 0, 120, 143},  {7, 0, 64, 183},   {7, 0, 112, 183}, {7, 0, 160, 183},
      {7, 0, 56, 223},   {7, 0, 96, 223},   {7, 0, 120, 223},  {8, 0, 64, 262},  {8, 0, 160, 262},
      {8, 0, 112, 295},  {6, 0, 193, 103},  {6, 0, 193, 143},  {6, 0, 193, 183}, {6, 0, 193, 223},
      {6, 0, 193, 263},  {12, 0, 250, 376}, {15, 0, 30, 460},  {4, 0, 135, 330}, {2, 0, 162, 103},
      {2, 4, 212, 143},  {2, 1, 100, 183},  {46, 0, 10, 50},   {47, 0, 50, 45},  {35, 0, 22, 130},
  };
  for (const Place& p : places) put_anim(game_dir, p.id, p.seq, p.x, p.y, t.canvas);
  if (load_picture(game_dir, "19", fg, fg_pal)) t.canvas.blit(fg, 0, 0, true);
  // Drawn after the foreground, which would otherwise cover them.
  put_anim(game_dir, 19, 5, 193, 92, t.canvas);   // the clock, fixed at the top of the view
  put_anim(game_dir, 62, 0, 252, 56, t.canvas);   // the sign over it
  t.caption = "office: picture 18 with its objects, 19 over them";
  return true;
}

}  // namespace

// Returns 1 if a manifest entry could not be read from the tree or a sheet could not be written,
// else 0. An entry that is read but refused by its loader is passed over without counting.
int write_contact_sheets(const std::string& game_dir, const std::string& manifest_path, const std::string& out_dir) {
  engine_start();
  std::error_code ec;
  // The error code form does not throw; a folder that could not be made shows up later as sheets
  // that cannot be written.
  fs::create_directories(out_dir, ec);
  const fs::path data_dir = fs::path(manifest_path).parent_path();
  Palette master;
  // If the palette source fails, master keeps its black default and the run goes on.
  try {
    master = read_palette_file((data_dir / "palette.txt").string());
  } catch (const ArtError&) {
  }
  std::map<std::string, std::vector<Tile>> sheets;   // by sheet name
  int failures = 0;
  for (const ManifestLine& m : art_lines(manifest_path)) {
    std::vector<uint8_t> bytes;
    std::string err;
    if (!read_tree_entry(game_dir, m.library, m.id, bytes, err)) {
      std::fprintf(stderr, "sheet: %s %s: %s\n", m.library.c_str(), m.id.c_str(), err.c_str());
      ++failures;
      continue;
    }
    File f(memory_stream(bytes), std::fclose);
    const std::string cap = m.library + " " + m.id;
    if (m.kind == "picture") {
      palette p;
      p.read(f.get());
      skip_file_header(f.get());
      const long at = std::ftell(f.get());
      uint8_t head[5] = {};
      if (std::fread(head, 1, 5, f.get()) != 5) continue;
      std::fseek(f.get(), at, SEEK_SET);
      screenbase s;
      s.generate(uint16_t(head[1] | head[2] << 8), uint16_t(head[3] | head[4] << 8), SCREEN_LINEAR);
      s.on();
      SCR_read_pic_body(0, 0, f.get());
      s.off();
      Tile t{cap, from_surface(s), {}};
      std::memcpy(t.pal.rgb, p.colours, 768);
      sheets["pictures"].push_back(std::move(t));
    } else if (m.kind == "images" || m.kind == "image" || m.kind == "anires") {
      images own;
      anires a;
      // Points at the list to show, either own or the one inside a; both live until compose_list
      // has run.
      images* list = &own;
      if (m.kind == "anires") {
        if (a.read(f.get()) != 1 || !a.imgs) continue;
        list = a.imgs;
      } else if (m.kind == "images") {
        if (own.read(f.get()) != 1) continue;
      } else {
        // A single image is wrapped in a list of one, so it takes the same path as the others.
        own.add(1);
        if (own.get(0)->read(f.get()) != 1) continue;
      }
      sheets[m.kind == "anires" ? "anims" : "images"].push_back({cap, compose_list(*list), master});
    } else if (m.kind == "font") {
      static font ft;
      if (ft.read(f.get()) <= 0) continue;
      screenbase s;
      // Three lines of text with a margin: a font 16 high gives 54 rows, with lines at 2, 18 and
      // 34.
      s.generate(320, uint16_t(ft.max_height * 3 + 6), SCREEN_LINEAR);
      std::memset(s.planes[0], 16, s.memory_size());
      s.on();
      ft.set_colour(0, 253);
      for (int k = 1; k < FONT_PLANES; ++k) ft.set_colour(k, 240);
      ft.print(2, 2, "%s", cp437("Zwölf Boxkämpfer jagen Viktor").c_str());
      ft.print(2, 2 + ft.max_height, "%s", cp437("quer über den großen Deich §").c_str());
      ft.print(2, 2 + 2 * ft.max_height, "%s", cp437("0123456789 ÄÖÜ ß \x18\x19\x1A").c_str());
      s.off();
      sheets["fonts"].push_back({cap, from_surface(s), master});
    } else if (m.kind == "flc" || m.kind == "cel") {
      palcel film;
      if (film.load(f.get()) <= 0) continue;
      screenbase s;
      s.generate(film.width(), film.height(), SCREEN_LINEAR);
      std::memset(s.planes[0], 0, s.memory_size());
      s.on();
      // Draws each frame in order on the same surface, without clearing it, because FLC frames
      // hold changes to the frame before. Only every tenth and the last are kept: 25 frames give
      // 0, 10, 20 and 24.
      for (int k = 0; k < film.frame_count(); ++k) {
        film.draw(0, 0, int16_t(k));
        if (k % 10 == 0 || k == film.frame_count() - 1) {
          s.off();
          Tile t{cap + " #" + std::to_string(k), from_surface(s), {}};
          // Taken after the frame is drawn and copied per tile, so each keeps the film's colours
          // of that moment; cels use the master palette instead.
          std::memcpy(t.pal.rgb, film.pal.colours, 768);
          if (m.kind == "cel") t.pal = master;
          sheets[m.kind == "cel" ? "cels" : m.library == "zemoani4" ? std::string("tv") : "films-" + m.library + "-" + m.id].push_back(std::move(t));
          s.on();
        }
      }
      s.off();
    } else if (m.kind == "map") {
      auto mp = std::make_unique<map>();
      if (!mp->read_layers(f.get(), false)) continue;
      for (int g = 0; g < MAP_GROUPS; ++g) {
        if (!map_group_resources[g]) continue;
        std::vector<uint8_t> lb;
        if (!read_tree_entry(game_dir, "mapres", std::to_string(map_group_resources[g]), lb, err)) continue;
        File lf(memory_stream(lb), std::fclose);
        auto* list = new images;
        // Once handed to the map the list is no longer freed here; only one that failed to read
        // is.
        if (list->read(lf.get()) == 1) mp->set_group(g, list);
        else delete list;
      }
      sheets["city"].push_back({cap, render_city(*mp, 4), master});
    }
  }
  Tile office;
  if (office_sheet(game_dir, office)) sheets["office"].push_back(std::move(office));
  int written = 0;
  for (const auto& [name, tiles] : sheets) {
    // At most 12 tiles a sheet, so that each stays a size one looks at.
    for (size_t first = 0, part = 1; first < tiles.size(); first += 12, ++part) {
      // Thirty tiles become parts 1 to 3 with 12, 12 and 6 tiles.
      std::vector<Tile> part_tiles(tiles.begin() + long(first), tiles.begin() + long(std::min(tiles.size(), first + 12)));
      const std::string file = (fs::path(out_dir) / (name + "-" + std::to_string(part) + ".png")).string();
      if (!write_sheet(file, part_tiles, 680)) {
        std::fprintf(stderr, "sheet: %s cannot be written\n", file.c_str());
        ++failures;
      } else {
        ++written;
      }
    }
  }
  std::printf("sheets: %d written to %s\n", written, out_dir.c_str());
  return failures ? 1 : 0;
}

}  // namespace demo
