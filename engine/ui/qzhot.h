// Hotspot lists: named rectangles of picture screens (the map, bribery, training, the rival boss)
// that show a text label while the mouse rests on them and report their ids. One set holds every
// list of the game and the label texts; a screen makes its list the active one and asks the set
// which hotspot lies under the mouse.
//
// x coordinates (x0, x1, label x) are frame-buffer coordinates, y coordinates screen coordinates: the
// hover test subtracts the display origin from x0 and x1 only, and a label is drawn at (label x,
// label y + origin y). A screen that scrolls only sideways keeps its hotspots on the picture.
//
// File (NAME.QZH): optional FileHeader, optional VersionMarker (written: 2), tag 'x' or 'y' ('y':
// 138 editor bytes follow), the number of lists (1 byte), then each list: optional ObjectHeader with
// its name, tag 'p', a 4-byte count field (the low two bytes the count), 30-byte hotspot records.
// The labels are a text file (NAME.QZT, written as version 98).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/core/qztext.h"
#include "engine/video/qzimg.h"

class font;

enum : uint8_t {
  HOTSPOT_TAG = 'x',          // lists follow directly
  HOTSPOT_TAG_EDITOR = 'y',   // the editor bytes come first (written)
  HOTSPOT_LIST_TAG = 'p',
};
inline constexpr uint16_t HOTSPOT_VERSION = 2;
inline constexpr size_t HOTSPOT_RECORD = 30;
inline constexpr size_t HOTSPOT_NAME = 10;      // 9 characters and the terminator
inline constexpr size_t HOTSPOT_EDITOR = 138;   // pieces of 1, 128 and 9 bytes, carried unread
inline constexpr int HOTSPOT_MAX_LISTS = 127;

class menuhotspots;

class menuhotspot {
 public:
  // The record's fields in its order.
  uint8_t colour = 253;        // of the label
  uint8_t reserved = 0;
  int16_t id = 0;              // unique over the whole set
  int16_t x0 = 0, y0 = 0;
  int16_t x1 = 40, y1 = 40;
  int16_t label_x = 0, label_y = 0;
  int16_t text_index = 0;      // 1-based, into the set's texts
  char name[HOTSPOT_NAME] = {};   // for the header file only
  int16_t active = 1;          // 0: the hover test passes over it

  const char* text = nullptr;  // replaces the indexed label when set; the caller's

  // The 30-byte record.
  void from_record(const uint8_t* r);
  void to_record(uint8_t* r) const;

  // Makes list the active one with no highlight. A list index outside the set is fatal
  // "Undefined id in menuhotspot::check_init".
  static void check_init(menuhotspots& set, int16_t list);
};

class menuhotspot_list {
 public:
  ObjectHeader header;         // its name is the list's

  menuhotspot_list() = default;
  ~menuhotspot_list() { clear(); }
  menuhotspot_list(const menuhotspot_list&) = delete;
  menuhotspot_list& operator=(const menuhotspot_list&) = delete;

  int16_t count() const { return int16_t(spots_.size()); }
  menuhotspot* at(int16_t i) const { return spots_[size_t(i)]; }
  // Appends n new hotspots ("menuhotspot add failed" when one cannot be allocated).
  void add(int16_t n);
  // Removes hotspot i, closing the gap ("Deleting not existing menuhotspot (%d) in list"); the last
  // one gone, the header is reset.
  void remove(int16_t i);
  void clear();
  // The hotspot with that id, or none.
  menuhotspot* find(int16_t id) const;

  // The list at the stream's position: 1, or the failure path.
  int32_t read(std::FILE* stream);
  int32_t write(std::FILE* stream);

 private:
  std::vector<menuhotspot*> spots_;   // owned
};

class menuhotspots {
 public:
  FileHeader header;
  strings texts;               // the labels
  uint8_t editor[HOTSPOT_EDITOR] = {};
  int16_t active_list = 0;
  int16_t highlight = -1;      // index in the active list

  menuhotspots() = default;
  ~menuhotspots();
  menuhotspots(const menuhotspots&) = delete;
  menuhotspots& operator=(const menuhotspots&) = delete;

  void set_font(font* f) { font_ = f; }
  font* label_font() const { return font_; }

  int16_t count() const { return int16_t(lists_.size()); }
  menuhotspot_list* list(int16_t i) const { return lists_[size_t(i)]; }

  // Hotspot and text resources of the main library; a failure is a coded error of class 8
  // "menuhotspots::load (%d %d)".
  void load(int16_t hotspot_id, int16_t text_id);
  // NAME.QZH and NAME.QZT: the reader's result, 0 when one does not open.
  int32_t load_file(const char* name);
  // Both files at their positions (the caller's, closed by the caller): 1, or the failure path.
  int32_t read(std::FILE* hot, std::FILE* txt);
  // VersionMarker 2, tag 'y', the editor bytes, the lists; the texts as version 98.
  int32_t write(std::FILE* hot, std::FILE* txt);
  // NAME.QZH and NAME.QZT: 1, or 0 when a file cannot be created or written.
  int32_t save(const char* name);
  // NAME.h with an h_ constant per list and per hotspot: 1, or 0 when it cannot be created.
  int32_t write_header(const char* name);
  // The header file's text; ident is the guard's identifier.
  std::vector<char> header_text(const char* ident) const;

  // The id of the active list's hotspot under the mouse, or 0; draws and removes labels.
  int16_t hover();
  // Waits for the buttons' release; -1 without a highlight, else the label taken off and 0.
  int16_t restore();
  // The first hotspot with that id in any list gets text as its label ("Illegal hotspot id %d").
  void set_text(int16_t id, const char* t);
  // The active flag of the hotspot id of list ("menuhotspots illegal list",
  // "menuhotspots unknown id (%d)").
  void enable(int16_t list, int16_t id, int16_t on);
  // The smallest positive id no hotspot uses.
  int16_t next_free_id() const;

  // Appends n empty lists ("menuhotspot_list add failed").
  void add_lists(int16_t n);
  // Removes list i ("Deleting not existing menuhotspot_list (%d) in list"); the last one gone, the
  // header is reset.
  void delete_list(int16_t i);
  void clear();

 private:
  // Puts back what the highlighted label covers.
  void put_back_label();
  const char* label_text(const menuhotspot& h) const;

  std::vector<menuhotspot_list*> lists_;   // owned
  font* font_ = nullptr;
  image label_;                // the screen under the label
  int16_t label_x_ = 0, label_y_ = 0;
};
