// List items: the box text list (a button stepping through up to eight texts), the text list (a
// scrolling column of texts with two repeat arrows and a scroll bar, single, double-press or
// multiple selection) and the image list (a scrolling row or column of images with two arrows);
// the scroll bar item the text list embeds. The entries, visibility flags and marks are the
// caller's; the lists keep pointers to them. Origins (mx0, my0) as for every item (qzmenu2.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/ui/qzmenu2.h"
#include "engine/video/qzimg.h"

inline constexpr int BOXTEXTLIST_MAX = 8;

// The scroll bar beside a text list: a thumb of page / total of the bar's height at position / total.
class scrollbarmitem : public mitem {
 public:
  int16_t total = 1;      // entries
  int16_t position = 0;   // the first one shown
  int16_t page = 1;       // entries shown at once
  image under;            // the screen under the bar, grabbed at show_first
  uint8_t colour = 242;

  scrollbarmitem() = default;

  // The mitem test, only while the total is not 0.
  int16_t check(int16_t mx0, int16_t my0) override;
  void set(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, uint8_t type, int16_t total, uint8_t colour,
           int16_t page);
  void set_range(int16_t p, int16_t t) { page = p, total = t; }
  // Frame, the background grabbed (in the video mode's grab mode), thumb.
  void show_first(int16_t mx0, int16_t my0);
  // Background put back, frame, thumb.
  void show(int16_t mx0, int16_t my0);
  // The background put back and the thumb at a position (stored), or at the stored one for -1.
  void draw_thumb(int16_t mx0, int16_t my0, int16_t pos);
  // While the button is held inside the bar: the next position that differs from the stored one
  // (0 .. total - page; the thumb follows). -1 once the button is released or the mouse left the bar.
  int16_t drag(int16_t mx0, int16_t my0);
};

class boxtextlistmitem : public boxtextmitem {
 public:
  int16_t current = 0;
  const char* entries[BOXTEXTLIST_MAX] = {};
  int16_t count = 0;
  int16_t text_ids[BOXTEXTLIST_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The font and style indexes of the record are the inherited font_index and style_index.

  boxtextlistmitem();

  using boxtextmitem::assign;
  // Type 0, entry 0.
  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, font* f, uint8_t colour, int16_t margin,
              int16_t offset, int8_t alignment);
  void set_count(int16_t n);
  void set_entry(int16_t n, const char* t);
  // The current entry; a list of two entries becomes a toggle pressed while entry 1 is current.
  void set_selected(int16_t n);
  void show_entry(int16_t n);
  int16_t get_selected() const { return current; }
  // A hit steps to the next entry (wrapping), with the press feedback of the type.
  int16_t check(int16_t mx0, int16_t my0) override;

  // Kind 3 record.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;

 private:
  void print_entry(int16_t mx0, int16_t my0);
};

// The press function of a text list: (entry, 1).
using textlist_function = void (*)(int32_t entry, int32_t pressed);

class textlistmitem : public mitem {
 public:
  int16_t margin = 0;        // each row's text field is w - 2 margin wide
  int16_t top_margin = 0;    // above the first row
  int16_t row_height = 0;
  int16_t rows = 0;          // (h - top margin) / row height, at each draw
  int8_t alignment = -2;
  uint8_t colour = 253;
  uint8_t highlight = 244;   // selected or marked rows, and the scroll bar
  int16_t selected = -1;
  scrollbarmitem bar;
  image under;               // the screen under the list at its last full draw
  int16_t count = 0;
  int16_t top_entry = 0;     // the first entry shown
  int16_t scroll = 0;        // visible entries before top_entry
  int16_t visible = 0;       // entries whose flag is set (count without flags)
  const char* const* texts = nullptr;
  const uint8_t* visibility = nullptr;   // one byte an entry, 0 hidden; none: all shown
  uint8_t* marks = nullptr;              // one byte an entry; none: single selection
  font* fnt = nullptr;
  textlist_function dkfunc = nullptr;
  boximagemitem up, down;
  images* arrows = nullptr;              // images 2 (up) and 3 (down) are drawn
  int16_t font_index = 0;
  int16_t style_index = 0;
  int16_t single_press = 1;  // 0: a double-press list

  textlistmitem();

  // Type 2 and the fields (arrow images none: the standard images); rows, top and selection stay.
  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, int16_t margin, int16_t top_margin,
              int16_t count, const char* const* texts, const uint8_t* visibility, int16_t row_height,
              int8_t alignment, uint8_t colour, uint8_t highlight, font* f, images* arrow_images);
  void set_texts(const char* const* t, int16_t n, const uint8_t* vis, int8_t align, uint8_t* mark);
  void set_count(int16_t n);
  void set_dkfunc(textlist_function f);
  void set_single_press(int16_t flag) { single_press = flag; }
  void reset();
  // Selects an entry and scrolls it into the last row (or the list to its start).
  void select(int16_t entry);
  int16_t get_selected() const { return selected; }
  int16_t visible_entry(int16_t) const { return 1; }
  int16_t prev_visible(int16_t entry) const;
  int16_t next_visible(int16_t entry) const;
  int16_t count_visible() const;

  void grab_background(int16_t mx0, int16_t my0);
  void draw(int16_t mx0, int16_t my0);
  void draw_entries(int16_t mx0, int16_t my0);
  void draw_arrows(int16_t mx0, int16_t my0);
  void redraw(int16_t mx0, int16_t my0);
  void update(int16_t mx0, int16_t my0);
  // Arrows and scroll bar scroll (-1); a click on a row selects or marks it: 1 for a single-press
  // list, -1 for the first click of a double-press list, 0 for a multiple selection.
  int16_t check(int16_t mx0, int16_t my0) override;

  void set_arrow_images(images* a);
  void set_row_height(int16_t rh) { row_height = rh; }
  void set_font(font* f) { fnt = f; }
  void set_colour(uint8_t c) { colour = c; }
  void set_layout(int16_t m, int16_t tm, int8_t a) { margin = m, top_margin = tm, alignment = a; }
  void set_highlight(uint8_t c) { highlight = c; }
  void set_alignment(int8_t a) { alignment = a; }

  // Kind 6 record; '*' records carry the text colour and the highlight.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;

 private:
  images& arrow_images() const;
  // The mouse strictly inside the rows.
  bool in_rows(int16_t mx0, int16_t my0) const;
  void set_top_from_bar(int16_t p);
};

class imagelistmitem : public mitem {
 public:
  images* arrows = nullptr;     // 0 left, 1 right, 2 up, 3 down
  image under;                  // drawn before the entries
  int16_t count = 0;
  int16_t visible = 0;
  images* entries = nullptr;    // not owned
  const uint8_t* visibility = nullptr;
  int16_t selected = -1;
  int16_t first = 0;            // the first entry shown
  boximagemitem prev, next;     // up or left, down or right
  int16_t orientation = 1;      // 1 a column, 0 a row
  int16_t arrow_gap = 5;
  int16_t slots = 0;
  int16_t style_index = 0;
  int16_t cell = 0;             // a slot's length along the list
  int16_t gap = 0;              // before each slot

  imagelistmitem();

  void assign(boxstyle* s, int16_t x, int16_t y, int16_t w, int16_t h, images* list, int16_t count, int16_t slots,
              int16_t cell, int16_t gap, const uint8_t* visibility, int16_t arrow_gap, int16_t orientation,
              images* arrow_images);
  void set_images(images* list, const uint8_t* vis);
  void reset() { first = 0, selected = -1; }
  void set_count(int16_t n);
  void set_arrow_images(images* a);
  void set_arrow_gap(uint8_t g) { arrow_gap = g; }
  void set_orientation(uint8_t o) { orientation = o; }
  // Selects an entry and puts it in the middle slot where possible.
  void select(int16_t entry);
  int16_t get_selected() const { return selected; }
  // The entry in slot n, -1 for none.
  int16_t visible_entry(int16_t n) const;
  int16_t prev_visible(int16_t entry) const;
  int16_t next_visible(int16_t entry) const;
  int16_t count_visible() const;

  void grab_background(int16_t mx0, int16_t my0);
  void draw(int16_t mx0, int16_t my0);
  void draw_entries(int16_t mx0, int16_t my0);
  void draw_arrows(int16_t mx0, int16_t my0);
  // Arrows scroll (-1); a click on a slot selects its entry (1).
  int16_t check(int16_t mx0, int16_t my0) override;

  // Kind 7 record.
  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;

 private:
  images& arrow_images() const;
  bool has_images() const { return entries && count > 0; }
};
