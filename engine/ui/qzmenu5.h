// Standard dialogs and menu builders: placement codes, alert_menu (lines of text over a row of
// buttons), input_menu (lines of text over one input field), and make_menu, make_2d_menu and
// make_2d_menu_list, which fill a caller's menu with buttons from a variadic list.
//
// Dialog texts: split at '|' into parts (lines or buttons); a part "~200~Text" is drawn in colour
// 200 (the number's low 8 bits), a part without the leading '~' (or without the closing one) in the
// dialog's colour. A part keeps at most 63 characters; the formatted text and the button text at
// most 511. Texts are formatted once and then only drawn as they stand.
#pragma once

#include <cstdint>

class boxstyle;
class font;
class images;
class menu;
class screenbase;

inline constexpr int DIALOG_PARTS = 24;          // lines or buttons of a dialog, items of a builder
inline constexpr int DIALOG_PART_SIZE = 64;      // a part's work buffer
inline constexpr int DIALOG_TEXT_SIZE = 512;     // the formatted text, the button text

// Item types of the builders' descriptions.
enum : int16_t {
  MAKE_BUTTON = 0,   // a push button: text
  MAKE_LABEL = 1,    // a passive label without frame: text
  MAKE_CYCLE = 2,    // a box text list: count (at most 8), then that many texts
  MAKE_INPUT = 3,    // an input field: max length, buffer, allowed-character flags
  MAKE_TOGGLE = 4,   // a toggle: text
};

// Placement codes (PLACE_* of qzmenu2.h) give the outer rectangle's corner: x -1 at the left edge,
// -2 centred, -3 at the right edge; y -4 at the top, -2 centred, -5 at the bottom; other values are
// positions. Resolves the codes of x and y in place for a menu of inner size w x h with that style (none: no
// frame). "Menu too big!" when w or h is not below the screen's size.
void place_menu(int16_t& x, int16_t& y, int16_t w, int16_t h, const boxstyle* style);

// The box at (x, y) (codes allowed) in the standard menu; the id of the button chosen (1 for the
// first), 0 for the cancel code or an empty text; without buttons (none or ""), the poll code that
// closed it. style none: the default style; background: the screenbase the items show.
int16_t alert_menu(int16_t x, int16_t y, font* f, boxstyle* style, screenbase* background, int32_t cancel_code,
                   uint8_t colour, const char* format, const char* buttons, ...)
    __attribute__((format(printf, 8, 10)));

// Lines of text over an input field of field_width pixels editing buffer (max_length as for
// text_input). The text's length when the input ended with 1 or more, else text_input's result;
// 0 for an empty text.
int16_t input_menu(int16_t x, int16_t y, int16_t field_width, font* f, boxstyle* style, screenbase* background,
                   char* buffer, int16_t max_length, uint8_t colour, uint16_t allowed, const char* format, ...)
    __attribute__((format(printf, 11, 12)));

// count items (an int: the variadic list follows it) in a column (orientation 1) or a row; each description: type, id (1 or more),
// colour, then as the type says (MAKE_*). Every item gets the size of the largest. count.
int16_t make_menu(menu& m, int16_t x, int16_t y, font* f, boxstyle* style, int16_t orientation, int16_t gap,
                  int count, ...);
// Buttons on a grid; each description: type (0, 1 or 4), id (1 or more), colour, column, row,
// text. count.
int16_t make_2d_menu(menu& m, int16_t x, int16_t y, font* f, boxstyle* style, int16_t gap, int count, ...);
// A text list with id 1 across the top (arrow images none: the standard images) and a grid of
// buttons below it (descriptions as for make_2d_menu, ids 2 or more). count.
int16_t make_2d_menu_list(menu& m, int16_t list_w, int16_t list_h, int16_t entries, const char* const* texts,
                          const uint8_t* visibility, int16_t row_height, int8_t alignment, uint8_t colour,
                          uint8_t highlight, images* arrows, int16_t x, int16_t y, font* f, boxstyle* style,
                          int16_t gap, int count, ...);

// A dialog part: its text and colour code (-1: the dialog's colour).
struct dialog_part {
  char text[DIALOG_PART_SIZE];
  int16_t colour;
};
// Splits text at '|' into parts (at most max; more: -1) with their colour codes taken off; the
// number of parts.
int16_t split_dialog_text(const char* text, dialog_part* parts, int16_t max);
