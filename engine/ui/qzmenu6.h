// Menu files: menu lists (QZM), single menu records, the menu miscellany (three box styles, two
// image lists and the item texts: NAME.QZS with NAME.QZT), their readers and writers, the header
// files of m_ constants, and the operations that reach an item of a loaded menu by its id.
//
// All values little-endian. A menu record: optional FileHeader, optional 'X' pair, optional
// ObjectHeader (the menu's name), the version byte ('(' base records of 21 bytes, ')' 22 with the
// click sound, '*' 22 and text lists with their colours; written: '*'), the number of kinds, the
// item counts (input, box text, box text list, box image, text list, image list, and animation when
// there are 7 kinds), the 24-byte menu header, the items kind by kind. A menu list: optional
// FileHeader, optional VersionMarker (written: 1133), 'X', the number of menus, an optional editor
// block (type 136..139), the menu records.
//
// The menu methods of this module are declared in qzmenu1.h, the list's in qzmenu4.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qztext.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/video/qzimg.h"

class font;
class menus;

inline constexpr uint8_t MENUS_TAG = 'X';
inline constexpr uint8_t MENUMISCS_TAG = 'H';
inline constexpr uint16_t MENUS_VERSION = 1133;
inline constexpr int MENU_KINDS = 7;
inline constexpr int MENU_FONT_SLOTS = 6;
inline constexpr int MENUMISCS_STYLES = 3;
inline constexpr size_t MENU_HEADER_SIZE = 24;
inline constexpr int MENU_WORK_TEXT = 256;   // store_text formats into this many bytes

// The editor block of a menu list, carried through and written back as type 139. The older types
// place each of their pieces at the start of the corresponding piece of type 139.
inline constexpr size_t MENU_EDITOR_BLOCK = 1130;
inline constexpr uint8_t MENU_EDITOR_FIRST = 136;   // types 136..139
inline constexpr uint8_t MENU_EDITOR_TYPE = 139;
extern uint8_t menu_editor_block[MENU_EDITOR_BLOCK];

// The shared extras of the menus.
class menumiscs {
 public:
  boxstyle styles[MENUMISCS_STYLES];
  images images_a;   // the images of box-image items
  images images_b;   // the arrows of text lists and the images of image lists
  strings texts;     // the item texts, by 1-based text id

  menumiscs() = default;
  menumiscs(const menumiscs&) = delete;
  menumiscs& operator=(const menumiscs&) = delete;

  // Style i (0..2), none for any other index.
  boxstyle* style(int16_t i) { return i >= 0 && i < MENUMISCS_STYLES ? &styles[i] : nullptr; }

  // The styles-and-images resource and the texts resource of the main library; a failure is a
  // coded error of class 8 "menumiscs::load (%d, %d)".
  void load(int16_t styles_id, int16_t texts_id);
  // NAME.QZS and NAME.QZT: 1, or 0 when one does not open or the reader fails.
  int32_t load_file(const char* name);
  // 'H', the styles (a style that is not there ends them), image list B, image list A; the texts
  // from the second stream. 1 when the texts were read, else the failure path.
  int32_t read(std::FILE* qzs, std::FILE* qzt);
  int32_t write(std::FILE* qzs, std::FILE* qzt);
  int32_t save(const char* name);
};

// The loader's context while a menu is read: its font slots and menu miscellany, the record's version
// and base record length. The loads fill it and empty it again when they end; menu::read and
// menus::read called directly use it as it stands.
struct menu_loader_t {
  font* fonts[MENU_FONT_SLOTS] = {};
  menumiscs* misc = nullptr;
  uint8_t version = MENU_VERSION;
  uint8_t base_length = 22;
};
extern menu_loader_t menu_loader;
void menu_loader_set(font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4, font* f5);

// ---------------------------------------------------------------- animation items in the files

// The animation item's record fields (kind 8: these 24 bytes, then the base record). The module that
// plays menu films derives its item from this class and installs menu_anim_ops (qzmenu1.h) and
// menu_anim_load; until it does, the files' animation items are read into this class itself, which
// draws nothing and keeps the record for writing.
class animitem_base : public mitem {
 public:
  int16_t dx = 0, dy = 0;        // the film inside the inner rectangle
  int16_t style_index = 0;
  char film[MITEM_NAME] = {};    // NAME of the library's NAME.CEL
  uint8_t free_on_stop = 0;
  int16_t ticks_per_frame = 7;
  int16_t unused = 0;            // stored, not interpreted
  int16_t start_delay = 0;
  int16_t play_once = 0;

  animitem_base() = default;

  int32_t read(std::FILE* stream, uint8_t version);
  int32_t write(std::FILE* stream) const;
};
inline constexpr size_t ANIM_RECORD = 24;

// Loads an animation item's film after it was read (installed by the film module; none: nothing).
extern int32_t (*menu_anim_load)(animitem_base& item);
// Installs the record-only animation items when no film module has installed its own.
void menu_anim_records_install();

// ---------------------------------------------------------------- per-id operations

// The entry a list shows in a line: 1 for text lists, the entry in the slot for image lists. Fatal
// "Trying to assign a non list in get_visible_listitem (%d)" for other kinds.
int16_t get_visible_listitem(menu& m, int16_t id, int16_t line);

// The header file's text of a menu list: ident is the guard's identifier.
std::vector<char> menus_header_text(menus& list, const char* ident);
