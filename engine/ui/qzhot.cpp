// Hotspot lists: the set, its lists and records, the hover test with its labels, the files and the
// header file of h_ constants.
#include "engine/ui/qzhot.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmouse.h"
#include "engine/ui/qzmrec.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzmode.h"
#include "platform/pc.h"

namespace {

// Keeps sets of hotspot lists, finds the spot under the mouse, shows its label, and reads and
// writes the set's files. A menuhotspots owns its lists and each list owns its records; reading
// and writing go from the set through the lists to the records, with the texts in a second stream.
// hover, put_back_label and restore share highlight, the index of the current spot in the active
// list or -1, and label_, the screen under the drawn label. A label is put back before the next
// one is grabbed.
int32_t fail_format(const char* what) {
  set_error_class(ERR_FORMAT);
  return fail_named(what);
}

}  // namespace

// ---------------------------------------------------------------- menuhotspot

void menuhotspot::from_record(const uint8_t* r) {
  qzrec::record_reader rd(r, HOTSPOT_RECORD);
  sync(rd, *this);
}

void menuhotspot::to_record(uint8_t* r) const {
  const std::vector<uint8_t> b = qzrec::record_bytes(const_cast<menuhotspot&>(*this));
  // r must have room for HOTSPOT_RECORD bytes; the smaller size bounds the copy.
  std::memcpy(r, b.data(), std::min(b.size(), HOTSPOT_RECORD));
}

void menuhotspot::check_init(menuhotspots& set, int16_t list) {
  if (list < 0 || list >= set.count()) {
    SET_ERROR_LOCATION();
    fatal_error("Undefined id in menuhotspot::check_init");
    return;
  }
  set.active_list = list;
  // highlight is an index into the active list, so it means nothing once another list is chosen.
  set.highlight = -1;
}

// ---------------------------------------------------------------- menuhotspot_list

void menuhotspot_list::add(int16_t n) {
  // An n of 0 or less adds nothing. When memory runs out, the spots appended so far stay in the
  // list.
  for (int16_t i = 0; i < n; ++i) {
    menuhotspot* h = new (std::nothrow) menuhotspot;
    if (!h) {
      SET_ERROR_LOCATION();
      fatal_error("menuhotspot add failed");
      return;
    }
    spots_.push_back(h);
  }
}

void menuhotspot_list::remove(int16_t i) {
  if (i < 0 || i >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("Deleting not existing menuhotspot (%d) in list", int(i));
    return;
  }
  delete spots_[size_t(i)];
  // The spots behind i move down by one, so indices held by a caller change. Removing the last
  // spot also clears the list's header, which clear leaves alone.
  spots_.erase(spots_.begin() + i);
  if (spots_.empty()) {
    spots_.shrink_to_fit();
    header.clear();
  }
}

void menuhotspot_list::clear() {
  for (menuhotspot* h : spots_) delete h;
  spots_.clear();
}

// The first match in list order wins, so a later spot with the same id cannot be reached this way.
menuhotspot* menuhotspot_list::find(int16_t id) const {
  for (menuhotspot* h : spots_)
    if (h->id == id) return h;
  return nullptr;
}

int32_t menuhotspot_list::read(std::FILE* f) {
  clear();
  SET_ERROR_LOCATION();
  ObjectHeader::read(f, header);
  // The error class is set ahead of each group of checks, because the failure calls below take no
  // class of their own.
  set_error_class(ERR_VERSION);
  if (peek_type_byte(f) != HOTSPOT_LIST_TAG) return fail_named("menuhotspotlist");
  std::fgetc(f);
  set_error_class(ERR_READWRITE);
  uint8_t field[4];
  if (std::fread(field, 1, 4, f) != 4) return fail_on_error();
  const uint16_t n = get_le16(field);   // the upper two bytes are not used
  // A count the file cannot hold is refused before anything is allocated.
  const long left = library_bytes_left(f);
  if (left < 0 || uint64_t(n) * HOTSPOT_RECORD > uint64_t(left)) return fail_format("menuhotspotlist");
  // add takes a signed 16-bit count: 0xFFFF would arrive as -1 and add nothing, so larger counts
  // are refused here.
  if (n > 0x7FFF) return fail_format("menuhotspotlist");
  // The records are created first and then filled in order; after a short read the remaining ones
  // keep their default values.
  add(int16_t(n));
  uint8_t r[HOTSPOT_RECORD];
  for (menuhotspot* h : spots_) {
    if (std::fread(r, 1, HOTSPOT_RECORD, f) != HOTSPOT_RECORD) return fail_on_error();
    h->from_record(r);
  }
  return 1;
}

int32_t menuhotspot_list::write(std::FILE* f) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  // The length field counts the bytes behind the header.
  header.magic = OBJECT_HEADER_MAGIC;
  // The 1 is the tag byte and the 4 the count field, so a list of 2 spots has a length of 5 + 2 *
  // HOTSPOT_RECORD.
  header.length = 1 + 4 + uint32_t(spots_.size()) * HOTSPOT_RECORD;
  uint8_t raw[ObjectHeader::kSize];
  header.to_bytes(raw);
  if (std::fwrite(raw, 1, sizeof raw, f) != sizeof raw) return fail_on_error();
  uint8_t head[5] = {HOTSPOT_LIST_TAG, 0, 0, 0, 0};
  // Fills the lower half of the four-byte count; the upper half stays 0, and read ignores it.
  put_le16(head + 1, uint16_t(spots_.size()));
  if (std::fwrite(head, 1, sizeof head, f) != sizeof head) return fail_on_error();
  uint8_t r[HOTSPOT_RECORD];
  for (const menuhotspot* h : spots_) {
    h->to_record(r);
    if (std::fwrite(r, 1, HOTSPOT_RECORD, f) != HOTSPOT_RECORD) return fail_on_error();
  }
  return 1;
}

// ---------------------------------------------------------------- menuhotspots: files

menuhotspots::~menuhotspots() { clear(); }

// The texts, the header and active_list are left as they are.
void menuhotspots::clear() {
  for (menuhotspot_list* l : lists_) delete l;
  lists_.clear();
  highlight = -1;
}

void menuhotspots::add_lists(int16_t n) {
  for (int16_t i = 0; i < n; ++i) {
    // The limit is tested for each list, so those added before it was reached stay in the set.
    if (count() >= HOTSPOT_MAX_LISTS) {
      SET_ERROR_LOCATION();
      fatal_error("menuhotspot_list add failed");
      return;
    }
    menuhotspot_list* l = new (std::nothrow) menuhotspot_list;
    if (!l) {
      SET_ERROR_LOCATION();
      fatal_error("menuhotspot_list add failed");
      return;
    }
    lists_.push_back(l);
  }
}

void menuhotspots::delete_list(int16_t i) {
  if (i < 0 || i >= count()) {
    SET_ERROR_LOCATION();
    fatal_error("Deleting not existing menuhotspot_list (%d) in list", int(i));
    return;
  }
  delete lists_[size_t(i)];
  lists_.erase(lists_.begin() + i);
  if (i == active_list) highlight = -1;
  if (lists_.empty()) {
    lists_.shrink_to_fit();
    header.clear();
  }
}

int32_t menuhotspots::read(std::FILE* hot, std::FILE* txt) {
  clear();
  SET_ERROR_LOCATION();
  FileHeader::read(hot, header);
  VersionMarker::check(hot);
  set_error_class(ERR_VERSION);
  const int tag = peek_type_byte(hot);
  if (tag != HOTSPOT_TAG && tag != HOTSPOT_TAG_EDITOR) return fail_on_error();
  std::fgetc(hot);
  set_error_class(ERR_READWRITE);
  // Only the editor form of the file carries these bytes. Zeroing them first keeps a former set's
  // bytes out of a file without them, and write always stores the editor form.
  std::memset(editor, 0, sizeof editor);
  if (tag == HOTSPOT_TAG_EDITOR && std::fread(editor, 1, sizeof editor, hot) != sizeof editor) return fail_on_error();
  const int n = std::fgetc(hot);
  if (n == EOF) return fail_on_error();
  if (n > HOTSPOT_MAX_LISTS) return fail_format("menuhotspots");
  add_lists(int16_t(n));
  for (menuhotspot_list* l : lists_)
    if (!l->read(hot)) return 0;
  active_list = 0;
  highlight = -1;
  return texts.read(txt) ? 1 : 0;
}

int32_t menuhotspots::write(std::FILE* hot, std::FILE* txt) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  VersionMarker marker;
  marker.version = HOTSPOT_VERSION;
  if (!marker.write(hot) || std::fputc(HOTSPOT_TAG_EDITOR, hot) == EOF ||
      std::fwrite(editor, 1, sizeof editor, hot) != sizeof editor || std::fputc(count(), hot) == EOF)
    return fail_on_error();
  for (menuhotspot_list* l : lists_)
    if (!l->write(hot)) return 0;
  return texts.write(txt);
}

void menuhotspots::load(int16_t hotspot_id, int16_t text_id) {
  file_stream hot(main_resource.seek_id(hotspot_id));
  const library_entry_scope entry(hot, hotspot_id);
  file_stream txt(main_resource.seek_id(text_id));
  const int32_t ok = hot && txt ? read(hot, txt) : 0;
  // Both streams are closed before the error is raised, so they do not depend on coded_error
  // returning.
  hot.close();
  txt.close();
  if (!ok) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "menuhotspots::load (%d %d)", int(hotspot_id), int(text_id));
  }
}

int32_t menuhotspots::load_file(const char* name) {
  SET_ERROR_LOCATION();
  file_stream hot(open_file_ext(name, "QZH", "rb"));
  if (!hot) return 0;
  // Both files are opened before read clears the set, so a missing file leaves the present lists
  // untouched.
  file_stream txt(open_file_ext(name, "QZT", "rb"));
  if (!txt) return 0;
  return read(hot, txt);
}

int32_t menuhotspots::save(const char* name) {
  const std::string base = name ? name : "";
  file_stream hot(pc::dos::fopen((base + ".QZH").c_str(), "wb"));
  if (!hot) return 0;
  file_stream txt(pc::dos::fopen((base + ".QZT").c_str(), "wb"));
  if (!txt) return 0;
  int32_t ok = write(hot, txt);
  // Buffered data may reach the disk only on closing, so a failed close makes the save fail even
  // after a good write.
  if (!hot.close()) ok = 0;
  if (!txt.close()) ok = 0;
  return ok;
}

std::vector<char> menuhotspots::header_text(const char* ident) const {
  std::vector<char> out;
  append_format(out, "#ifndef __%s_H\r\n", ident);
  append_format(out, "#define __%s_H\r\n", ident);
  append_format(out, "\r\n");
  for (int16_t i = 0; i < count(); ++i) {
    char list_name[ObjectHeader::kNameSize + 1];
    lists_[size_t(i)]->header.name_string(list_name);
    // A first list MAIN holding a spot EXIT with id 5 yields h_MAIN as 0 and h_MAIN_EXIT as 5:
    // lists are numbered by position, spots by their stored id.
    append_format(out, "#define h_%s              (short) %d\r\n", list_name, int(i));
    const menuhotspot_list& l = *lists_[size_t(i)];
    for (int16_t k = 0; k < l.count(); ++k)
      append_format(out, "#define   h_%s_%-10s (short) %d\r\n", list_name, l.at(k)->name, int(l.at(k)->id));
    append_format(out, "\r\n");
  }
  append_format(out, "\r\n#endif\r\n");
  return out;
}

int32_t menuhotspots::write_header(const char* name) {
  return write_header_file(name, [this](const char* ident) { return header_text(ident); });
}

// ---------------------------------------------------------------- menuhotspots: hover

const char* menuhotspots::label_text(const menuhotspot& h) const {
  // A text set through set_text goes before the one that text_index selects.
  if (h.text) return h.text;
  // An index outside the texts is the range check's fatal error.
  return texts.get(h.text_index)->get();
}

void menuhotspots::put_back_label() {
  // A filled label_ means there is something to undo, and clearing it makes a second call do
  // nothing. The mouse is shown again only if it was shown before.
  if (label_.mode != IMG_EMPTY) {
    const int16_t was = mouse_shown();
    if (was) mouse_hide();
    label_.put(label_x_, label_y_, 0);
    label_.clear();
    if (was) mouse_show();
  }
}

int16_t menuhotspots::hover() {
  if (active_list < 0 || active_list >= count()) return 0;
  const menuhotspot_list& l = *lists_[size_t(active_list)];
  const int ox = draw_state.origin_x, oy = draw_state.origin_y;
  const int mx = mouse_x(), my = mouse_y();
  int16_t hit = -1;
  for (int16_t i = 0; i < l.count(); ++i) {
    const menuhotspot& h = *l.at(i);
    if (!h.active) continue;
    // The stored x values include the display origin and the y values do not. The edges are
    // outside: x0 = 340 and x1 = 360 with an origin of 320 hit for mouse columns 21 to 39. Where
    // spots overlap, the first active one wins.
    if (h.x0 - ox < mx && mx < h.x1 - ox && h.y0 < my && my < h.y1) {
      hit = i;
      break;
    }
  }
  if (hit < 0) {
    if (highlight >= 0) {
      put_back_label();
      highlight = -1;
    }
    return 0;
  }
  const menuhotspot& h = *l.at(hit);
  // Staying on the same spot returns here, so the label is not grabbed and drawn again on every
  // call.
  if (hit == highlight) return h.id;
  // The old label has to go first, or the new grab could pick up its pixels and bring them back
  // later.
  if (highlight >= 0) put_back_label();
  highlight = hit;
  const char* t = label_text(h);
  // The pointer is hidden before the grab so that it does not become part of the kept screen.
  mouse_hide();
  if (font_ && t && *t) {
    label_x_ = h.label_x;
    // The origin is added to y alone, matching the hit test, where x already includes it.
    label_y_ = int16_t(h.label_y + oy);
    const int w = font_->text_width(t), th = font_->text_height(t);
    // Only a label wholly inside the frame buffer is drawn: its position comes from a file.
    const bool inside = label_x_ >= 0 && label_y_ >= 0 && label_x_ + w <= int(draw_state.virtual_width) &&
                        label_y_ + th <= int(draw_state.virtual_height);
    // The text is printed only after a successful grab, so a drawn label can be undone. Without a
    // label the spot still counts as highlighted and its id is returned.
    if (inside && w > 0 && th > 0 && label_.get(uint16_t(label_x_), uint16_t(label_y_), uint16_t(w), uint16_t(th),
                                      uint8_t(video_mode.grab_mode)))
      font_->print_colour(label_x_, label_y_, h.colour, "%s", t);
  }
  mouse_show();
  return h.id;
}

int16_t menuhotspots::restore() {
  // The wait for the button comes first, whether or not a spot is highlighted. The result tells
  // the two cases apart: -1 for none, 0 when one was reset.
  mouse_wait_release();
  if (highlight < 0) return -1;
  put_back_label();
  highlight = -1;
  return 0;
}

void menuhotspots::set_text(int16_t id, const char* t) {
  // Searches every list and changes the first match, while enable looks in one given list. A null
  // t brings back the text chosen by text_index.
  for (menuhotspot_list* l : lists_)
    if (menuhotspot* h = l->find(id)) {
      h->text = t;
      return;
    }
  SET_ERROR_LOCATION();
  fatal_error("Illegal hotspot id %d", int(id));
}

void menuhotspots::enable(int16_t list, int16_t id, int16_t on) {
  SET_ERROR_LOCATION();
  if (list < 0 || list >= count()) {
    fatal_error("menuhotspots illegal list");
    return;
  }
  menuhotspot* h = lists_[size_t(list)]->find(id);
  if (!h) {
    fatal_error("menuhotspots unknown id (%d)", int(id));
    return;
  }
  h->active = on;
}

int16_t menuhotspots::next_free_id() const {
  // Ids are free only when no list uses them: with 1, 2 and 4 taken the result is 3. 0 and
  // negative ids are not offered, and 0x7FFF is returned untested when 1 to 0x7FFE are in use.
  for (int32_t id = 1; id < 0x7FFF; ++id) {
    bool used = false;
    for (const menuhotspot_list* l : lists_)
      if (l->find(int16_t(id))) {
        used = true;
        break;
      }
    if (!used) return int16_t(id);
  }
  return 0x7FFF;
}
