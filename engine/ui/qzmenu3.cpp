// List items: box text lists, text lists with their scroll bar, image lists.
#include "engine/ui/qzmenu3.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/ui/qzmrec.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"

namespace {

// Items receive their origin with the display origin already added, while the mouse reports screen
// positions. Adding this to a mouse coordinate brings both into frame-buffer coordinates.
int16_t origin_x() { return int16_t(draw_state.origin_x); }
int16_t origin_y() { return int16_t(draw_state.origin_y); }

bool has_data(const image& img) { return img.mode != IMG_EMPTY && img.data; }

// The storage the video mode grabs in (planar in mode X, raw elsewhere).
uint8_t grab_storage() { return video_mode.grab_mode == GRAB_PLANAR ? IMG_PLANAR : IMG_RAW; }

// A text without '|' is one line, and so is an empty one; "a|b" gives 2.
int lines_of(const char* text) {
  int n = 1;
  for (const char* p = text; *p; ++p) n += *p == '|';
  return n;
}

// The tallest glyph of a font (a glyph may be taller than the line advance).
int tallest_glyph(const font& f) {
  int t = f.max_height;
  for (int c = 0; c < FONT_GLYPHS; ++c) t = std::max(t, f.char_height(uint8_t(c)));
  return t;
}

// Hidden entries are skipped: the nearest shown entry before / after one, or -1.
int16_t prev_shown(int16_t entry, int16_t count, const uint8_t* vis) {
  // An entry past the end is pulled back to the count first, so entry 10 in a list of 4 starts the
  // search at 3.
  if (entry <= 0 || count <= 0) return -1;
  if (!vis) return int16_t(std::min<int>(entry, count) - 1);
  for (int i = std::min<int>(entry, count) - 1; i >= 0; --i)
    if (vis[i]) return int16_t(i);
  return -1;
}

// An entry of -1 gives -1 again, so calls can be chained after the list has run out.
int16_t next_shown(int16_t entry, int16_t count, const uint8_t* vis) {
  if (entry < 0 || entry >= count - 1) return -1;
  if (!vis) return int16_t(entry + 1);
  for (int i = entry + 1; i < count; ++i)
    if (vis[i]) return int16_t(i);
  return -1;
}

int16_t shown_count(int16_t count, const uint8_t* vis) {
  if (!vis) return count;
  int16_t n = 0;
  for (int i = 0; i < count; ++i) n += vis[i] ? 1 : 0;
  return n;
}

// The entry after `entry` advanced n times, -1 when that runs out.
template <class List>
int16_t advance(const List& l, int16_t entry, int n) {
  // With n = 0 the entry itself comes back. With visibility 1, 0, 1 and entry 0, one step gives 2
  // and two steps give -1.
  for (int i = 0; i < n && entry != -1; ++i) entry = l.next_visible(entry);
  return entry;
}

}  // namespace

// ---------------------------------------------------------------- scrollbarmitem

int16_t scrollbarmitem::check(int16_t mx0, int16_t my0) { return total != 0 ? mitem::check(mx0, my0) : 0; }

void scrollbarmitem::set(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, uint8_t t, int16_t tot,
                         uint8_t c, int16_t p) {
  // The thumb position is left as it was; draw_thumb sets it to 0 if it no longer fits the new
  // total.
  mitem::assign(s, nx, ny, nw, nh, t);
  total = tot;
  colour = c;
  page = p;
}

void scrollbarmitem::show_first(int16_t mx0, int16_t my0) {
  cursor_off hidden;
  if (style) style->draw(left(mx0), top(my0), w, h, 0);
  // The track is saved after its frame and before the thumb is drawn. draw_thumb restores this
  // copy to erase the old thumb, so a thumb caught in it would stay on the screen.
  if (w > 0 && h > 0) under.get(uint16_t(left(mx0)), uint16_t(top(my0)), uint16_t(w), uint16_t(h), grab_storage());
  draw_thumb(mx0, my0, -1);
}

void scrollbarmitem::show(int16_t mx0, int16_t my0) {
  cursor_off hidden;
  // Unlike show_first this reuses the saved track and takes no new copy, so it may run while a
  // thumb is showing.
  if (has_data(under)) under.put(left(mx0), top(my0), 0);
  if (style) style->draw(left(mx0), top(my0), w, h, 0);
  draw_thumb(mx0, my0, -1);
}

// A pos of -1 draws the thumb at the stored position; 0 or more is stored first. Positions count
// shown entries, not pixels.
void scrollbarmitem::draw_thumb(int16_t mx0, int16_t my0, int16_t pos) {
  cursor_off hidden;
  if (has_data(under)) under.put(left(mx0), top(my0), 0);
  // An empty list ends here with the bare track, which also keeps the divisions below from
  // dividing by 0.
  if (total == 0) return;
  if (pos >= 0) position = pos;
  if (position >= total) position = 0;
  if (w <= 0 || h <= 0) return;
  // With 20 entries, 5 to a page, position 10 and a track of 100 pixels, the thumb starts at 50
  // and is 25 high.
  int t = int(double(position) / total * h);
  int n = int(double(page) / total * h);
  t = std::clamp(t, 0, int(h));
  // A page larger than the total would reach past the track: 3 entries, 5 to a page and 90 pixels
  // give 150, cut to the 90 available.
  n = std::clamp(n, 0, h - t);
  // In a long list the height rounds down to 0 (5 of 1000 entries on 100 pixels is 0.5), so one
  // line stands in for the thumb.
  if (n == 0) {
    if (t < h) draw_hv_line(left(mx0), top(my0) + t, w, 0, colour);
  } else {
    gfx_fill_rect(left(mx0), top(my0) + t, w, n, colour);
  }
}

// Returns as soon as the position changes, with the thumb already moved, so that the caller can
// redraw its rows and call again. The result is -1 once the button is up or the mouse has left the
// track.
int16_t scrollbarmitem::drag(int16_t mx0, int16_t my0) {
  if (total == 0) return -1;
  const int16_t at_entry = position;
  while (poll_input() > 0 && mouse_inside(left(mx0), top(my0), w, h)) {
    if (h <= 0) break;
    const double rel = double(mouse_y() + origin_y() - top(my0));
    // Half the thumb's height is taken off so that the thumb centres on the mouse. With 20
    // entries, 5 to a page and 100 pixels, a mouse at 50 gives (50 - 12.5) / 100 * 20 = 7.5, so
    // position 7.
    int p = int((rel - double(page) / total * h * 0.5) / h * total);
    // The last position still shows a full page: 15 for 20 entries and a page of 5. When the page
    // exceeds the total the limit is negative, and the next line turns it into 0.
    p = std::min(p, total - page);
    if (p < 1) p = 0;
    if (p != at_entry) {
      draw_thumb(mx0, my0, int16_t(p));
      return int16_t(p);
    }
  }
  // Leaving the track with the button down also waits here, so the same press does not go on to
  // hit something else.
  mouse_wait_release();
  return -1;
}

// ---------------------------------------------------------------- boxtextlistmitem

boxtextlistmitem::boxtextlistmitem() {
  type = MITEM_TOGGLE;
  colour = 255;
  alignment = FONT_ALIGN_LEFT;
}

void boxtextlistmitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, font* f, uint8_t c,
                              int16_t m, int16_t o, int8_t a) {
  // The entries and their count are kept. A two-entry list becomes a toggle in set_selected, not
  // here.
  mitem::assign(s, nx, ny, nw, nh, MITEM_PUSH);
  current = 0;
  fnt = f;
  colour = c;
  margin = m;
  offset = o;
  alignment = a;
}

void boxtextlistmitem::set_count(int16_t n) {
  if (n > BOXTEXTLIST_MAX) {
    SET_ERROR_LOCATION();
    fatal_error("Boxtextlist to long (max: 8)");
    return;
  }
  // A count above the maximum is refused and leaves the old one in place, while a negative count
  // becomes 0.
  count = std::max<int16_t>(n, 0);
}

void boxtextlistmitem::set_entry(int16_t n, const char* t) {
  // The index is checked against the capacity and not the count, so entries may be filled in
  // before set_count.
  if (n < 0 || n >= BOXTEXTLIST_MAX) {
    SET_ERROR_LOCATION();
    fatal_error("Boxtextlistitemnumber to big (max: 8)");
    return;
  }
  entries[n] = t;
  // Entry 0 becomes the displayed text at once. set_text points at the caller's text, which must
  // therefore outlive its use here.
  if (n == 0) set_text(t);
}

void boxtextlistmitem::set_selected(int16_t n) {
  // The count must be set before an entry can be selected; with a count of 0 no index passes.
  if (n < 0 || n >= count) {
    SET_ERROR_LOCATION();
    fatal_error("boxtextlistmitem::set_selected nr too large (max: %d)", int(count));
    return;
  }
  current = n;
  set_text(entries[n]);
  type = MITEM_PUSH;
  // A two-entry list is a toggle that looks pressed while its second entry is current.
  if (count == 2) {
    type = MITEM_TOGGLE;
    state = uint8_t(n % 2);
  }
}

void boxtextlistmitem::show_entry(int16_t n) {
  if (n < 0 || n >= count) {
    SET_ERROR_LOCATION();
    fatal_error("Boxtextlist active item out of range (max: %d)", int(count));
    return;
  }
  // Only the displayed text changes; current, type and state stay, so the next click still
  // advances from the current entry.
  set_text(entries[n]);
}

void boxtextlistmitem::print_entry(int16_t mx0, int16_t my0) {
  if (!fnt || !text) return;
  // The layout is worked out anew at each print, which overwrites the margin and offset given to
  // assign.
  if (alignment == FONT_ALIGN_WRAP) {
    margin = 1;
    offset = 1;
  } else {
    margin = 0;
    // Two lines of a font 8 high in a box of 30 start at (30 - 16) / 2 = 7. Text taller than the
    // box starts at 0 instead of above it.
    offset = int16_t(std::max(0, (h - lines_of(text) * fnt->height()) / 2));
  }
  cursor_off hidden;
  // While the item is pressed, state is 1 and moves the text one pixel to the left.
  fnt->print_aligned_colour(left(mx0) + margin - state, top(my0) + offset, colour, w - 2 * margin, alignment, "%s",
                            text);
}

// Each hit moves on to the next entry and wraps after the last. The text changes while the button
// looks pressed; a push button then comes up again, while a toggle keeps its flipped state until
// the next hit.
int16_t boxtextlistmitem::check(int16_t mx0, int16_t my0) {
  if (!active || !mitem::check(mx0, my0)) return 0;
  if (type != MITEM_PUSH && type != MITEM_TOGGLE && type != MITEM_REPEAT) return 1;
  // With force 1 the inner area is filled, which wipes the text. That is why a print follows each
  // press in this method.
  mitem::press(mx0, my0, 1);
  // Testing current + 1 against the count also brings back a current entry that a smaller count
  // left behind: with current 5 and count 3 the next entry is 0.
  current = int16_t(current + 1 >= count ? 0 : current + 1);
  set_text(count > 0 ? entries[current] : nullptr);
  print_entry(mx0, my0);
  // A repeat item pauses briefly instead of waiting for the release, so a held button can advance
  // it again at the next check.
  if (type == MITEM_REPEAT) {
    delay_ms(10);
  } else {
    click_and_release();
  }
  if (type == MITEM_PUSH) {
    mitem::press(mx0, my0, 1);
    print_entry(mx0, my0);
  }
  return 1;
}

int32_t boxtextlistmitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "boxtextlistmitem");
}

int32_t boxtextlistmitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }

// ---------------------------------------------------------------- textlistmitem

textlistmitem::textlistmitem() { type = MITEM_PASSIVE; }

// The standard images serve an item for which no arrow list was ever set.
images& textlistmitem::arrow_images() const { return arrows ? *arrows : *menu_styles.standard_images; }

void textlistmitem::set_arrow_images(images* a) { arrows = a ? a : menu_styles.standard_images; }

void textlistmitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, int16_t m, int16_t tm,
                           int16_t n, const char* const* t, const uint8_t* vis, int16_t rh, int8_t a, uint8_t c,
                           uint8_t hl, font* f, images* arrow_list) {
  // Selection, marks and scroll position are not touched here; set_texts is the call that starts a
  // list afresh.
  mitem::assign(s, nx, ny, nw, nh, MITEM_PASSIVE);
  margin = m;
  top_margin = tm;
  count = n;
  texts = t;
  visibility = vis;
  row_height = rh;
  alignment = a;
  colour = c;
  highlight = hl;
  fnt = f;
  set_arrow_images(arrow_list);
}

void textlistmitem::set_texts(const char* const* t, int16_t n, const uint8_t* vis, int8_t align, uint8_t* mark) {
  // An empty list stores no text array, which makes draw_entries restore the bare background and
  // check ignore the rows.
  texts = n > 0 ? t : nullptr;
  count = std::max<int16_t>(n, 0);
  visibility = vis;
  alignment = align;
  // With a mark array, one byte per entry, the highlight follows the marks instead of the selected
  // entry, and clicks flip marks.
  marks = mark;
  selected = -1;
  reset();
}

void textlistmitem::set_count(int16_t n) {
  if (!texts) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to give a NULL textlist a size");
    return;
  }
  count = std::max<int16_t>(n, 0);
  // The selection may lie beyond the new end and is dropped. The scroll position is kept, and
  // draw_entries pulls it back into range.
  selected = -1;
}

void textlistmitem::set_dkfunc(textlist_function f) {
  // A single-press list is finished by its first hit, as check returns 1 at once. The function is
  // refused for it and the old one stays.
  if (single_press != 0) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to assign dkfunc to a single press list");
    return;
  }
  dkfunc = f;
}

int16_t textlistmitem::prev_visible(int16_t entry) const { return prev_shown(entry, count, visibility); }
int16_t textlistmitem::next_visible(int16_t entry) const { return next_shown(entry, count, visibility); }
int16_t textlistmitem::count_visible() const { return shown_count(count, visibility); }

void textlistmitem::reset() {
  // top_entry is an index into the whole list, whereas scroll counts shown entries for the bar.
  // Both start at 0, and draw_entries moves the top on if entry 0 is hidden.
  top_entry = 0;
  scroll = 0;
  selected = -1;
  bar.position = 0;
  visible = count_visible();
  bar.set_range(rows, visible);
}

// Scrolls so that the entry lands in the last row, or higher when too few entries come before it.
// An index past the end clears the selection and leaves the scroll position alone.
void textlistmitem::select(int16_t entry) {
  selected = entry < count ? entry : -1;
  if (selected == -1) return;
  top_entry = 0;
  scroll = 0;
  if (entry != 0) {
    // Walking through the shown entries finds the matching scroll value. A hidden entry is stepped
    // over, so the walk ends at -1 and is reported as an error.
    while (top_entry != entry) {
      top_entry = next_visible(top_entry);
      ++scroll;
      if (top_entry == -1) {
        SET_ERROR_LOCATION();
        fatal_error("Tried to select a textlistitem that is not visible!");
        return;
      }
    }
  }
  // Going back rows - 1 shown entries leaves the selected one at the bottom: with 5 rows and entry
  // 10, nothing hidden, the top becomes 6. Entry 2 stops at the top of the list.
  for (int i = 0; i < rows - 1; ++i) {
    const int16_t p = prev_visible(top_entry);
    if (p == -1) break;
    top_entry = p;
    --scroll;
  }
  bar.position = scroll;
  bar.set_range(rows, visible);
}

void textlistmitem::grab_background(int16_t mx0, int16_t my0) {
  // The copy is raw in every video mode, unlike the scroll bar's, because draw_entries puts it
  // onto a linear composing surface.
  if (w > 0 && h > 0) under.get(uint16_t(left(mx0)), uint16_t(top(my0)), uint16_t(w), uint16_t(h), IMG_RAW);
}

void textlistmitem::draw(int16_t mx0, int16_t my0) {
  if (!active) return;
  if (style) style->draw(left(mx0), top(my0), w, h, state);
  // The order matters: the background is saved before the rows cover it, and draw_entries works
  // out rows and visible, which draw_arrows needs for the bar.
  grab_background(mx0, my0);
  draw_entries(mx0, my0);
  draw_arrows(mx0, my0);
}

// Corrects the scroll position and selection after any change to the list, then rebuilds the rows
// over the saved background. The saved copy is reused, so this can be repeated without a new grab.
void textlistmitem::draw_entries(int16_t mx0, int16_t my0) {
  if (!active) return;
  visible = count_visible();
  // With 5 entries a top of 9 becomes 4. An empty list gives -1, which the next line raises to 0.
  if (top_entry >= count) top_entry = scroll = int16_t(count - 1);
  if (top_entry < 0) top_entry = scroll = 0;
  // A hidden top moves to the next shown entry, or failing that to the one before. With all hidden
  // it becomes -1 and the row loops below do not run.
  if (visibility && count > 0 && !visibility[top_entry]) {
    int16_t t = next_visible(top_entry);
    if (t == -1) t = prev_visible(top_entry);
    top_entry = t;
  }
  if (selected >= count) selected = -1;
  if (!fnt || !texts) {
    if (has_data(under)) under.put(left(mx0), top(my0), 0);
    return;
  }
  // Only whole rows count: a height of 100 with a top margin of 4 and rows of 12 gives 8.
  rows = row_height > 0 ? int16_t(std::max(0, (h - top_margin) / row_height)) : 0;
  bar.set_range(rows, visible);
  if (w <= 0 || h <= 0) return;

  // The rows are composed off screen and copied in one piece. Text that reaches past the list's
  // right or bottom edge lands in a margin of the composing surface that is never copied.
  const int pad_x = std::max(0, -int(margin));
  // The surface starts at the list's size and grows to hold the longest text. A negative margin of
  // -3 makes pad_x 3, so the text starts at column 0 and not left of the surface.
  int comp_w = w, comp_h = h;
  const int tall = tallest_glyph(*fnt);
  for (int r = 0, e = top_entry; r < rows && e != -1; ++r, e = next_visible(int16_t(e))) {
    const char* t = texts[e];
    if (!t) continue;
    // A wrapped text can break at a space or '|' at most, so one line more than these is the upper
    // bound for its height.
    int breaks = 0;
    for (const char* p = t; *p; ++p) breaks += *p == ' ' || *p == '|';
    comp_w = std::max(comp_w, pad_x + margin + fnt->text_width(t) + 1);
    comp_h = std::max(comp_h, r * row_height + top_margin + (breaks + 1) * tall);
  }
  // The list's own area begins at pad_x, so the surface needs that much extra width to hold all w
  // columns.
  comp_w += pad_x;
  // The sizes are passed as 16-bit values; a larger one would be cut to a wrong small size, so the
  // rows are left undrawn.
  if (comp_w > 0xFFFF || comp_h > 0xFFFF) return;

  screenbase comp;
  if (!comp.generate(uint16_t(comp_w), uint16_t(comp_h), SCREEN_LINEAR)) return;
  comp.on();
  gfx_clear();
  if (has_data(under)) under.put(int16_t(pad_x), 0, 0);
  int16_t e = top_entry;
  for (int r = 0; r < rows && e != -1; ++r) {
    const int ry = r * row_height + top_margin;
    // The bar goes down before the text, which would otherwise be covered by it.
    if (marks ? marks[e] != 0 : e == selected) gfx_fill_rect(pad_x, ry, w, row_height, highlight);
    // The text is passed as an argument to "%s", so a percent sign in an entry prints as it is.
    if (texts[e]) fnt->print_aligned_colour(pad_x + margin, ry, colour, w - 2 * margin, alignment, "%s", texts[e]);
    e = next_visible(e);
  }
  image rows_image;
  // The finished area is taken while the composing surface is still switched on, starting at pad_x
  // to leave out the overhang. The final put comes after off, so it goes to the display.
  rows_image.get(uint16_t(pad_x), 0, uint16_t(w), uint16_t(h), IMG_RAW);
  comp.off();
  comp.free();
  rows_image.put(left(mx0), top(my0), 0);
}

// The arrows and bar are placed anew from the list's current position and size at each call. The
// arrow list must hold images at ARROW_UP and ARROW_DOWN, since both are used without a test.
void textlistmitem::draw_arrows(int16_t mx0, int16_t my0) {
  images& a = arrow_images();
  image* iu = a.get(ARROW_UP);
  image* id = a.get(ARROW_DOWN);
  // Each button is 2 pixels larger than its image, which sits at offset 1, 1 and so has a
  // one-pixel rim.
  up.assign(style, int16_t(x + outer_w), y, int16_t(iu->width + 2), int16_t(iu->height + 2), MITEM_REPEAT, 1, 1, iu);
  down.assign(style, int16_t(x + outer_w), int16_t(y + h - id->height - 2), int16_t(id->width + 2),
              int16_t(id->height + 2), MITEM_REPEAT, 1, 1, id);
  // The bar takes the height between the buttons. With a list of 100 and images 10 high in a
  // one-pixel frame, each button is 14 high outside, leaving 72 for the bar.
  bar.set(style, int16_t(x + outer_w), int16_t(y + up.outer_h), int16_t(iu->width + 2),
          int16_t(h - up.outer_h - down.outer_h), MITEM_PLAIN, visible, highlight, rows);
  up.draw(mx0, my0);
  down.draw(mx0, my0);
  bar.show_first(mx0, my0);
}

void textlistmitem::redraw(int16_t mx0, int16_t my0) {
  if (!active) return;
  cursor_off hidden;
  if (style) style->draw(left(mx0), top(my0), w, h, state);
  // draw saves the background again, so the old rows must be gone first or they would become part
  // of it. The bar's background is cleared next for the same reason.
  if (has_data(under)) under.put(left(mx0), top(my0), 0);
  bar.draw_background(mx0, my0);
  draw(mx0, my0);
  bar.show(mx0, my0);
}

void textlistmitem::update(int16_t mx0, int16_t my0) {
  if (!active) return;
  cursor_off hidden;
  // Frame, arrows and saved backgrounds stay as they are; this is enough after a change of
  // entries, marks or selection.
  draw_entries(mx0, my0);
  bar.draw_thumb(mx0, my0, -1);
}

bool textlistmitem::in_rows(int16_t mx0, int16_t my0) const {
  return mouse_inside(left(mx0), top(my0) + top_margin, w, rows * row_height);
}

// Turns a bar position, counted in shown entries, into an index. With visibility 1, 0, 1, 1
// position 1 gives entry 2 and scroll 1.
void textlistmitem::set_top_from_bar(int16_t p) {
  scroll = 0;
  if (visibility) {
    int16_t t = -1;
    for (int i = 0; i < count; ++i) {
      if (!visibility[i]) continue;
      if (scroll == p) {
        t = int16_t(i);
        break;
      }
      ++scroll;
    }
    if (t == -1) {
      // Past the last entry: the last visible one.
      t = int16_t(count - 1);
      while (t >= 0 && !visibility[t]) --t;
      scroll = int16_t(visible - 1);
    }
    // Also reached when no shown entry was found from the end; the top then falls back to the
    // first shown entry, or 0 if all are hidden.
    if (t <= 0) {
      t = 0;
      while (t < count && !visibility[t]) ++t;
      if (t >= count) t = 0;
      scroll = 0;
    }
    top_entry = t;
  } else {
    top_entry = scroll = p <= 0 ? int16_t(0) : std::min<int16_t>(p, int16_t(count - 1));
  }
}

// Arrows and bar are tried before the rows and return -1, used without a selection. A row gives 1
// when chosen; a list with marks flips them and returns 0, so its result is read from the mark
// array.
int16_t textlistmitem::check(int16_t mx0, int16_t my0) {
  if (!active) return 0;
  if (up.check(mx0, my0)) {
    // At the top the arrow does not move, but the click still counts as used.
    if (prev_visible(top_entry) == -1) return -1;
    up.press(mx0, my0);
    --scroll;
    top_entry = prev_visible(top_entry);
    {
      cursor_off hidden;
      draw_entries(mx0, my0);
    }
    bar.draw_thumb(mx0, my0, scroll);
    return -1;
  }
  if (down.check(mx0, my0)) {
    // Scrolling stops when no shown entry follows the last row: with 11 entries, 5 rows and top 6,
    // the fifth step runs out.
    if (advance(*this, top_entry, rows) == -1) return -1;
    down.press(mx0, my0);
    ++scroll;
    top_entry = next_visible(top_entry);
    {
      cursor_off hidden;
      draw_entries(mx0, my0);
    }
    bar.draw_thumb(mx0, my0, scroll);
    return -1;
  }
  if (bar.check(mx0, my0)) {
    // drag returns at each change of position and has already moved the thumb, so only the rows
    // are redrawn before it is called again.
    for (int16_t p = bar.drag(mx0, my0); p != -1; p = bar.drag(mx0, my0)) {
      set_top_from_bar(p);
      cursor_off hidden;
      draw_entries(mx0, my0);
    }
    return -1;
  }
  if (!texts || row_height <= 0 || !in_rows(mx0, my0)) return 0;

  int16_t last_toggled = -1;
  // Without marks the row under the mouse at the release counts. With marks the button must still
  // be down, as the loop follows the drag.
  if (!marks) mouse_wait_release();
  for (;;) {
    // Rows are counted from the item's top edge, not from below the top margin.
    const int r = (mouse_y() + origin_y() - my0 - y) / row_height;
    // The mouse may have moved during the wait, so the row is checked again here.
    if (r < 0 || r >= rows) return 0;
    const int16_t entry = advance(*this, top_entry, r);
    if (entry == -1) return 0;
    menu_click(sound);
    if (!marks) {
      if (dkfunc) dkfunc(entry, 1);
      // A first hit selects the entry and returns -1; a second hit on the same entry confirms it
      // with 1. A single-press list returns 1 straight away.
      if (entry == selected) return 1;
      selected = entry;
      {
        cursor_off hidden;
        draw_entries(mx0, my0);
      }
      return single_press ? 1 : -1;
    }
    // The loop runs many times while the mouse rests on a row; without this test the mark would
    // flip back and forth.
    if (entry != last_toggled) {
      marks[entry] = marks[entry] ? 0 : 1;
      last_toggled = entry;
      cursor_off hidden;
      draw_entries(mx0, my0);
    }
    // Dragging with the button held marks each row it passes once.
    if (poll_input() != 1 || !in_rows(mx0, my0)) return 0;
  }
}

int32_t textlistmitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "textlistmitem");
}

int32_t textlistmitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }

// ---------------------------------------------------------------- imagelistmitem

imagelistmitem::imagelistmitem() { type = MITEM_PASSIVE; }

images& imagelistmitem::arrow_images() const { return arrows ? *arrows : *menu_styles.standard_images; }

void imagelistmitem::set_arrow_images(images* a) { arrows = a ? a : menu_styles.standard_images; }

void imagelistmitem::assign(boxstyle* s, int16_t nx, int16_t ny, int16_t nw, int16_t nh, images* list, int16_t n,
                            int16_t nslots, int16_t ncell, int16_t ngap, const uint8_t* vis, int16_t agap,
                            int16_t orient, images* arrow_list) {
  mitem::assign(s, nx, ny, nw, nh, MITEM_PASSIVE);
  entries = list;
  count = n;
  slots = nslots;
  cell = ncell;
  gap = ngap;
  visibility = vis;
  arrow_gap = agap;
  orientation = orient;
  set_arrow_images(arrow_list);
}

void imagelistmitem::set_images(images* list, const uint8_t* vis) {
  // Without a list the old images, visibility and count are kept, and only the position is reset.
  if (list) {
    entries = list;
    visibility = vis;
    count = list->count();
  }
  reset();
}

void imagelistmitem::set_count(int16_t n) {
  if (count == 0) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to give a NULL imagelist a size");
    return;
  }
  count = std::max<int16_t>(n, 0);
}

int16_t imagelistmitem::prev_visible(int16_t entry) const { return prev_shown(entry, count, visibility); }
int16_t imagelistmitem::next_visible(int16_t entry) const { return next_shown(entry, count, visibility); }
int16_t imagelistmitem::count_visible() const { return shown_count(count, visibility); }

int16_t imagelistmitem::visible_entry(int16_t n) const {
  if (!has_images()) return -1;
  // Slot 0 is the first shown image. A slot beyond the end of the list gives -1.
  return advance(*this, first, n);
}

void imagelistmitem::select(int16_t entry) {
  selected = entry < count ? entry : -1;
  if (selected == -1) return;
  first = 0;
  if (entry != 0) {
    while (first != entry) {
      first = next_visible(first);
      if (first == -1) {
        SET_ERROR_LOCATION();
        fatal_error("Tried to select a textlistitem that is not visible!");
        return;
      }
    }
  }
  // Going back half the slots puts the entry near the middle: with 5 slots, entry 10 makes 8 the
  // first. Near the start it stops at the first shown entry.
  for (int i = 0; i < slots / 2; ++i) {
    const int16_t p = prev_visible(first);
    if (p == -1) break;
    first = p;
  }
}

void imagelistmitem::grab_background(int16_t mx0, int16_t my0) {
  // draw does not take this copy. Once it exists, draw_entries restores it before the images, so
  // it has to be taken while the area holds no images.
  if (w > 0 && h > 0) under.get(uint16_t(left(mx0)), uint16_t(top(my0)), uint16_t(w), uint16_t(h), grab_storage());
}

void imagelistmitem::draw(int16_t mx0, int16_t my0) {
  if (!active) return;
  if (style && type != MITEM_PLAIN) style->draw(left(mx0), top(my0), w, h, state);
  draw_background(mx0, my0);
  draw_entries(mx0, my0);
  draw_arrows(mx0, my0);
}

void imagelistmitem::draw_entries(int16_t mx0, int16_t my0) {
  if (!active) return;
  visible = count_visible();
  // With an empty list count - 1 is -1, and the outer max makes it 0.
  first = std::max<int16_t>(0, std::min<int16_t>(first, int16_t(count - 1)));
  if (visibility && count > 0 && !visibility[first]) {
    int16_t f = next_visible(first);
    if (f == -1) f = prev_visible(first);
    first = f;
  }
  if (!has_images()) return;
  if (has_data(under)) under.put(left(mx0), top(my0), 0);
  int16_t e = first;
  for (int i = 0; i < slots && e != -1; ++i) {
    image* img = entries->get(e);
    const int iw = img->width, ih = img->height;
    // Orientation 1 stacks the slots downwards, otherwise they run to the right. With cell 32 and
    // gap 4, slot 2 starts at 4 + 2 * 36 = 76, and an image 20 long is centred in it at 82.
    if (orientation == 1)
      img->put(int16_t(left(mx0) + (w - iw) / 2), int16_t(top(my0) + gap + i * (cell + gap) + (cell - ih) / 2), 0);
    else
      img->put(int16_t(left(mx0) + gap + i * (cell + gap) + (cell - iw) / 2), int16_t(top(my0) + (h - ih) / 2), 0);
    e = next_visible(e);
  }
}

void imagelistmitem::draw_arrows(int16_t mx0, int16_t my0) {
  if (!active) return;
  const int fw = frame_w(), fh = frame_h();
  images& a = arrow_images();
  image* ip = a.get(orientation == 1 ? ARROW_UP : ARROW_LEFT);
  image* in = a.get(orientation == 1 ? ARROW_DOWN : ARROW_RIGHT);
  int16_t px, py, nx, ny;
  if (orientation == 1) {
    // The extra -1 allows for the one-pixel rim, so that the image and not just its box is
    // centred.
    px = int16_t((w - ip->width) / 2 + x - 1);
    // Both frames and the rim are taken off so that arrow_gap pixels stay free between the frames.
    // With y 50, gap 3, image height 10 and frame 1 the box starts at 33; its frame ends at 45 and
    // the list's begins at 49.
    py = int16_t(y - arrow_gap - ip->height - 2 * fh - 2);
    nx = int16_t((w - in->width) / 2 + x - 1);
    ny = int16_t(y + arrow_gap + h + 2 * fh);
  } else {
    px = int16_t(x - arrow_gap - ip->width - 2 * fw - 2);
    py = int16_t((h - ip->height) / 2 + y - 1);
    nx = int16_t(x + 2 * fw + arrow_gap + w);
    ny = int16_t((h - in->height) / 2 + y - 1);
  }
  // The arrows are built as repeat buttons and then take the list's own type.
  prev.assign(style, px, py, int16_t(ip->width + 2), int16_t(ip->height + 2), MITEM_REPEAT, 1, 1, ip);
  next.assign(style, nx, ny, int16_t(in->width + 2), int16_t(in->height + 2), MITEM_REPEAT, 1, 1, in);
  prev.set_type(type);
  next.set_type(type);
  prev.draw(mx0, my0);
  next.draw(mx0, my0);
  visible = count_visible();
}

int16_t imagelistmitem::check(int16_t mx0, int16_t my0) {
  if (!active) return 0;
  if (prev.check(mx0, my0)) {
    // With nothing before the first image the arrow gives no feedback, yet the click counts as
    // used.
    if (prev_visible(first) != -1) {
      prev.press(mx0, my0);
      first = prev_visible(first);
      cursor_off hidden;
      draw_entries(mx0, my0);
    }
    return -1;
  }
  if (next.check(mx0, my0)) {
    // The list stops once its last shown image is in the last slot, so no empty slots scroll in.
    if (advance(*this, first, slots) == -1) return -1;
    next.press(mx0, my0);
    first = next_visible(first);
    cursor_off hidden;
    draw_entries(mx0, my0);
    return -1;
  }
  if (!has_images() || !mitem::check(mx0, my0)) return 0;
  menu_click(sound);
  mouse_wait_release();
  const int step = cell + gap;
  // Guards the division below against a cell and gap that add up to 0.
  if (step <= 0) return 0;
  // Slots are counted from the item's edge, not from behind the leading gap.
  const int s = orientation == 1 ? (mouse_y() + origin_y() - my0 - y) / step : (mouse_x() + origin_x() - mx0 - x) / step;
  // The mouse is read after the release and may have left the slots by then.
  if (s < 0 || s >= slots) return 0;
  const int16_t entry = advance(*this, first, s);
  if (entry == -1) return 0;
  // Unlike the text list, a first hit already returns 1; a repeated hit only saves the redraw.
  if (entry == selected) return 1;
  selected = entry;
  cursor_off hidden;
  draw_entries(mx0, my0);
  return 1;
}

int32_t imagelistmitem::read(std::FILE* stream, uint8_t version) {
  return menu_read_record(stream, *this, version, "imagelistmitem");
}

int32_t imagelistmitem::write(std::FILE* stream) const { return menu_write_record(stream, *this); }
