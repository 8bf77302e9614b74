// The item sheet: one item of each kind (text input, push and toggle box texts, a box text list, a
// box image, an image list, a text list and a plain label) in two panels, the left one framed with
// the bevel style, the right one with an image style, on a 320 x 200 screen. Used by zview --items
// and by the item tests' golden picture. Everything it draws is built here, the font excepted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"

namespace item_sheet {

inline constexpr uint8_t kBackground = 1;
inline constexpr uint8_t kText = 15;
inline constexpr uint8_t kDark = 240;
inline constexpr uint8_t kGold = 120;
inline constexpr uint8_t kGoldLight = 121;

// The colours the sheet uses, 6-bit.
inline void set_colours() {
  struct entry {
    uint8_t index, r, g, b;
  };
  static const entry table[] = {
      {0, 0, 0, 0},          {kBackground, 4, 8, 20}, {kText, 63, 63, 63},   {kDark, 4, 4, 4},
      {kGold, 50, 38, 8},    {kGoldLight, 63, 55, 20}, {242, 20, 40, 20},    {244, 12, 20, 48},
      {253, 56, 56, 56},     {254, 40, 40, 40},       {255, 18, 18, 18},    {100, 60, 10, 10},
      {101, 10, 50, 10},     {102, 10, 20, 60},       {103, 60, 50, 10},    {104, 50, 10, 50},
      {105, 30, 30, 30},
  };
  for (const entry& e : table) {
    const uint8_t rgb[3] = {e.r, e.g, e.b};
    gfx_set_dac_nowait(0, 1, rgb, e.index);
  }
}

// w x h raw pixels from a function of (x, y).
template <class F>
void make_image(image& img, uint16_t w, uint16_t h, F colour) {
  std::vector<uint8_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint8_t(colour(x, y));
  img.set_data(px.data(), w, h, IMG_RAW);
}

// Sixteen frame images three pixels thick: an outer line, a gold groove (with a transparent gap
// every eighth pixel of the edges) and an inner line; light top and left when raised, swapped
// when pressed.
inline void make_frame_images(images& list) {
  list.clear();
  list.add(BOXSTYLE_IMAGES_MAX);
  for (int pressed = 0; pressed < 2; ++pressed) {
    const uint8_t lit = pressed ? 255 : 253, dim = pressed ? 253 : 255;
    const int base = pressed ? FRAME_PRESSED : 0;
    for (int corner = FRAME_TOP_LEFT; corner <= FRAME_BOTTOM_RIGHT; ++corner)
      make_image(*list.get(int16_t(base + corner)), 3, 3,
                 [](int x, int y) { return x == 1 && y == 1 ? kGoldLight : kGold; });
    // Across an edge: 0 the outer line, 1 the groove, 2 the inner line.
    auto across = [&](int d, bool light_side, int along) -> int {
      if (d == 1) return along % 8 == 7 ? 0 : kGold;
      const bool outer = d == 0;
      return (outer == light_side) ? lit : dim;
    };
    make_image(*list.get(int16_t(base + FRAME_TOP)), 320, 3, [&](int x, int y) { return across(y, true, x); });
    make_image(*list.get(int16_t(base + FRAME_BOTTOM)), 320, 3, [&](int x, int y) { return across(2 - y, false, x); });
    make_image(*list.get(int16_t(base + FRAME_LEFT)), 3, 200, [&](int x, int y) { return across(x, true, y); });
    make_image(*list.get(int16_t(base + FRAME_RIGHT)), 3, 200, [&](int x, int y) { return across(2 - x, false, y); });
  }
}

// Arrows 7 x 7 in the standard order: left, right, up, down; colour 0 around them.
inline void make_arrows(images& list) {
  list.clear();
  list.add(4);
  auto tri = [](int a, int b) { return (b >= 3 - a / 2 && b <= 3 + a / 2) ? kDark : 0; };
  make_image(*list.get(ARROW_LEFT), 7, 7, [&](int x, int y) { return tri(x, y); });
  make_image(*list.get(ARROW_RIGHT), 7, 7, [&](int x, int y) { return tri(6 - x, y); });
  make_image(*list.get(ARROW_UP), 7, 7, [&](int x, int y) { return tri(y, x); });
  make_image(*list.get(ARROW_DOWN), 7, 7, [&](int x, int y) { return tri(6 - y, x); });
}

struct panel {
  boxtextmitem title;
  inputmitem input;
  boxtextmitem push, toggle;
  boxtextlistmitem cycle;
  boximagemitem icon;
  imagelistmitem strip;
  textlistmitem list;
};

inline const char* const kEntries[] = {"Bank",   "Hafen",   "Kasino", "Lager",  "B\x81ro",
                                       "Kneipe", "Werkstatt", "Villa", "Fabrik"};

// One panel at (px, py) of 154 x 194 inner pixels framed with the style.
inline void draw_panel(panel& p, boxstyle& style, font& f, images& arrows, images& thumbs, image& icon_image,
                       char* name, int16_t px, int16_t py, const char* title) {
  style.fill(px, py, 154, 194);
  style.draw(px, py, 154, 194, 0);

  p.input.assign(&f, &style, 6, 6, 64, 12, name, 16, kText, 72);
  p.input.draw(px, py);
  p.push.assign(&style, 80, 6, 60, 12, MITEM_PUSH, &f, kText, 0, 0, -2, "OK");
  p.push.draw(px, py);
  p.toggle.assign(&style, 6, 26, 64, 12, MITEM_TOGGLE, &f, kText, 0, 0, -2, "An");
  p.toggle.set_state(1);
  p.toggle.draw(px, py);
  p.cycle.assign(&style, 80, 26, 60, 12, &f, kText, 0, 0, -2);
  p.cycle.set_count(3);
  p.cycle.set_entry(0, "Eins");
  p.cycle.set_entry(1, "Zwei");
  p.cycle.set_entry(2, "Drei");
  p.cycle.set_selected(1);
  p.cycle.draw(px, py);
  p.icon.assign(&style, 6, 48, 20, 20, MITEM_PUSH, 2, 2, &icon_image);
  p.icon.draw(px, py);
  p.strip.assign(&style, 52, 50, 50, 16, &thumbs, thumbs.count(), 3, 14, 2, nullptr, 4, 0, &arrows);
  p.strip.select(2);
  p.strip.draw(px, py);
  p.list.assign(&style, 6, 80, 100, 61, 2, 1, int16_t(sizeof kEntries / sizeof *kEntries), kEntries, nullptr, 10,
                -1, kText, 244, &f, &arrows);
  p.list.draw(px, py);   // the rows are known from the first draw on
  p.list.select(8);
  p.list.update(px, py);
  p.title.assign(&style, 6, 170, 142, 12, MITEM_PLAIN, &f, kText, 0, 0, -2, title);
  p.title.draw(px, py);
}

// The whole sheet on the current surface (320 x 200 at its top-left corner).
inline void draw(font& f) {
  set_colours();
  gfx_fill_rect(draw_state.origin_x, draw_state.origin_y, 320, 200, kBackground);

  images arrows, thumbs, frame_images;
  make_arrows(arrows);
  thumbs.add(5);
  for (int i = 0; i < 5; ++i)
    make_image(*thumbs.get(int16_t(i)), 12, 12, [i](int x, int y) {
      return (x == 0 || y == 0 || x == 11 || y == 11) ? kDark : (x + y) % 4 == 0 ? kText : 100 + i;
    });
  image icon_image;
  make_image(icon_image, 16, 16, [](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    return dx * dx + dy * dy < 40 ? (dx + dy > 0 ? kGold : kGoldLight) : 0;
  });
  make_frame_images(frame_images);
  boxstyle bevel(1);
  boxstyle framed;
  framed.assign(frame_images);

  char names[2][16] = {"Name", "Zemo"};
  panel left, right;
  const int16_t ox = int16_t(draw_state.origin_x), oy = int16_t(draw_state.origin_y);
  draw_panel(left, bevel, f, arrows, thumbs, icon_image, names[0], int16_t(ox + 3), int16_t(oy + 3), "Kante");
  draw_panel(right, framed, f, arrows, thumbs, icon_image, names[1], int16_t(ox + 163), int16_t(oy + 3), "Bilder");
}

}  // namespace item_sheet
