// The menu files' records, each described once. An item record holds its kind's fields with the
// base record (the fields every item has) at a fixed place among them:
//
//   sync(s, item, version)   the record as the files hold it, for qzrec's reader, writer and sizer
//   sync_text(s, item)       the text form: the base fields first, then the kind's, for the dumper
//                            and the parser of the menu tool
//
// sync_item lists a kind's fields in file order; `base` syncs the base record where it lies.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzrecord.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu6.h"

// The 21 bytes of the base record, 22 with the click sound of the later versions.
template <class S>
void sync_base(S& s, mitem& i, uint8_t version) {
  s.i16("id", i.id);
  s.u8("type", i.type);
  s.u8("state", i.state);
  s.i16("x", i.x);
  s.i16("y", i.y);
  s.i16("w", i.w);
  s.i16("h", i.h);
  s.name("name", i.name, MITEM_NAME);
  if (mitem_base_size(version) > 21) {
    s.u8("sound", i.sound);
  } else if constexpr (S::reading) {
    i.sound = 0;
  }
}

template <class S, class Base>
void sync_item(S& s, inputmitem& i, uint8_t, Base&& base) {
  s.i16("font", i.font_index);
  s.i16("style", i.style_index);
  base(s);
  s.u8("colour", i.colour);
  s.u8("allowed", i.allowed);
  // One byte holds the capacity.
  uint8_t max = uint8_t(std::min<uint16_t>(i.max_length, 255));
  s.u8("max", max);
  if constexpr (S::reading) i.max_length = max;
  s.u8("reserved", i.reserved);
}

// The text suffix of box texts and box text lists.
template <class S>
void sync_text_suffix(S& s, boxtextmitem& i) {
  s.i16("margin", i.margin);
  s.i16("offset", i.offset);
  s.u8("colour", i.colour);
  s.i8("align", i.alignment);
}

template <class S, class Base>
void sync_item(S& s, boxtextmitem& i, uint8_t, Base&& base) {
  s.i16("font", i.font_index);
  s.i16("style", i.style_index);
  s.i16("text", i.text_id);
  base(s);
  sync_text_suffix(s, i);
}

template <class S, class Base>
void sync_item(S& s, boxtextlistmitem& i, uint8_t, Base&& base) {
  // A count out of range never reaches the item.
  int16_t count = i.count;
  s.i16("count", count);
  s.check(count >= 0 && count <= BOXTEXTLIST_MAX, "count");
  if (s.ok()) i.count = count;
  s.i16("font", i.font_index);
  s.i16("style", i.style_index);
  s.i16s("texts", i.text_ids, BOXTEXTLIST_MAX);
  base(s);
  sync_text_suffix(s, i);
}

template <class S, class Base>
void sync_item(S& s, boximagemitem& i, uint8_t, Base&& base) {
  s.i16("dx", i.dx);
  s.i16("dy", i.dy);
  s.i16("style", i.style_index);
  s.i16("image", i.image_index);
  base(s);
}

// '*' records end with the text colour and the highlight.
template <class S, class Base>
void sync_item(S& s, textlistmitem& i, uint8_t version, Base&& base) {
  s.i16("font", i.font_index);
  s.i16("style", i.style_index);
  s.i16("single", i.single_press);
  s.u8("bar", i.bar.colour);
  base(s);
  s.i16("margin", i.margin);
  s.i16("top", i.top_margin);
  s.i16("row", i.row_height);
  s.i16("rows", i.rows);
  s.i8("align", i.alignment);
  if (version == MENU_VERSION) {
    s.u8("colour", i.colour);
    s.u8("highlight", i.highlight);
  }
}

template <class S, class Base>
void sync_item(S& s, imagelistmitem& i, uint8_t, Base&& base) {
  s.i16("vertical", i.orientation);
  s.i16("arrow_gap", i.arrow_gap);
  s.i16("slots", i.slots);
  s.i16("style", i.style_index);
  s.i16("cell", i.cell);
  s.i16("gap", i.gap);
  base(s);
  // The record ends with its first three bytes again; readers go by the first ones.
  uint8_t again[3] = {uint8_t(i.orientation), uint8_t(uint16_t(i.orientation) >> 8), uint8_t(i.arrow_gap)};
  s.bytes("", again, sizeof again);
}

template <class S, class Base>
void sync_item(S& s, animitem_base& i, uint8_t, Base&& base) {
  s.i16("dx", i.dx);
  s.i16("dy", i.dy);
  s.i16("style", i.style_index);
  s.name("film", i.film, MITEM_NAME);
  s.u8("free", i.free_on_stop);
  s.i16("ticks", i.ticks_per_frame);
  s.i16("unused", i.unused);
  s.i16("delay", i.start_delay);
  s.i16("once", i.play_once);
  base(s);
}

template <class S, std::derived_from<mitem> Item>
void sync(S& s, Item& i, uint8_t version) {
  sync_item(s, i, version, [&](S& b) { sync_base(b, i, version); });
}

template <class S, std::derived_from<mitem> Item>
void sync_text(S& s, Item& i) {
  sync_base(s, i, MENU_VERSION);
  sync_item(s, i, MENU_VERSION, [](S&) {});
}

// The 14 bytes of a box style after its record byte (the frame images follow in mode 1).
template <class S>
void sync(S& s, boxstyle& b) {
  s.i16("mode", b.mode);
  s.i16("bevel", b.bevel);
  s.i16("light", b.light);
  s.i16("face", b.face);
  s.i16("shadow", b.shadow);
  s.i16("frame_w", b.frame_w);
  s.i16("frame_h", b.frame_h);
}

// The 30-byte hotspot record; `id` syncs the id where the record holds it.
template <class S, class Id>
void sync_item(S& s, menuhotspot& h, Id&& id) {
  s.u8("colour", h.colour);
  s.u8("reserved", h.reserved);
  id(s);
  s.i16("x0", h.x0);
  s.i16("y0", h.y0);
  s.i16("x1", h.x1);
  s.i16("y1", h.y1);
  s.i16("label_x", h.label_x);
  s.i16("label_y", h.label_y);
  s.i16("text", h.text_index);
  s.name("name", h.name, HOTSPOT_NAME);
  s.i16("active", h.active);
}

template <class S>
void sync(S& s, menuhotspot& h) {
  sync_item(s, h, [&](S& k) { k.i16("id", h.id); });
}

// The text form names the id first.
template <class S>
void sync_text(S& s, menuhotspot& h) {
  s.i16("id", h.id);
  sync_item(s, h, [](S&) {});
}

// The menu's 24 bytes of layout after the item counts.
template <class S>
void sync_layout(S& s, menu& m) {
  s.i16("x", m.x);
  s.i16("y", m.y);
  s.i16("w", m.w);
  s.i16("h", m.h);
  s.i16("movable", m.movable);
  s.i16("style", m.style_index);
  s.i16("outer_x", m.outer_x);
  s.i16("outer_y", m.outer_y);
  s.i16("outer_w", m.outer_w);
  s.i16("outer_h", m.outer_h);
  s.i16("word_a", m.editor_word_a);
  s.i16("word_b", m.editor_word_b);
}

// An item's record from the stream: a short read is menu_read_bytes's read error, a field out of
// range the format error named `what`.
template <std::derived_from<mitem> Item>
int32_t menu_read_record(std::FILE* f, Item& i, uint8_t version, const char* what) {
  uint8_t b[64];
  const size_t n = qzrec::record_size(i, version);
  if (n > sizeof b || !menu_read_bytes(f, b, n)) return 0;
  qzrec::record_reader rd(b, n);
  sync(rd, i, version);
  if (!rd.ok()) {
    SET_ERROR_LOCATION();
    set_error_class(ERR_FORMAT);
    return fail_named(what);
  }
  return 1;
}

// An item's record in the writers' version.
template <std::derived_from<mitem> Item>
int32_t menu_write_record(std::FILE* f, const Item& i) {
  const std::vector<uint8_t> b = qzrec::record_bytes(const_cast<Item&>(i), uint8_t(MENU_VERSION));
  return menu_write_bytes(f, b.data(), b.size()) ? 1 : 0;
}

// The bytes one record of the kind takes in a version.
template <std::derived_from<mitem> Item>
size_t menu_record_size(uint8_t version) {
  Item i;
  return qzrec::record_size(i, version);
}
