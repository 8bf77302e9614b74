// Menu files: the menu record, the menu list and the menu miscellany with their readers and writers,
// the header files, the editor checks and the per-id item operations.
#include "engine/ui/qzmenu6.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmouse.h"
#include "engine/ui/qzmrec.h"
#include "engine/video/qzdraw.h"
#include "platform/pc.h"

// Reads and writes menu records, menu lists and the shared menu miscellany, and changes items of a
// loaded menu by id. A load fills the global menu_loader with fonts and miscellany, the reader
// creates the items from the stored counts, reads each record and at once turns its stored indexes
// into pointers, and the context is emptied when the load ends. The writers emit the same fields
// in the same order, so reader and writer must change together. The id operations find an item
// through locate_item or find_item, change it, and mostly redraw it if the menu is shown.
uint8_t menu_editor_block[MENU_EDITOR_BLOCK];
menu_loader_t menu_loader;
int32_t (*menu_anim_load)(animitem_base& item) = nullptr;

namespace {

// The editor block's pieces in type 139 and the pieces each older type carries (in that order, each
// at the start of its type-139 piece).
constexpr size_t kEditorPieces[9] = {6, 768, 54, 27, 128, 9, 1, 128, 9};
// Each old length is at most the type-139 length at the same position, so an old piece fits at the
// start of its slot and leaves the rest of the slot zero.
constexpr size_t kOldPieces[9] = {3, 384, 27, 27, 128, 9, 1, 128, 9};
// Indexed by type minus 136. Type 136 therefore stores 3 + 384 + 27 + 27 = 441 bytes, and type 138
// stores all nine old pieces.
constexpr int kOldPieceCount[3] = {4, 6, 9};   // types 136, 137, 138

// Item kinds in the files' order, their header comments.
constexpr int16_t kFileKinds[MENU_KINDS] = {KIND_INPUT,    KIND_BOXTEXT,   KIND_BOXTEXTLIST, KIND_BOXIMAGE,
                                            KIND_TEXTLIST, KIND_IMAGELIST, KIND_ANIMATION};
const char* kind_suffix(int16_t kind) {
  switch (kind) {
    case KIND_BOXTEXT: return "b";
    case KIND_BOXTEXTLIST: return "bl";
    case KIND_INPUT: return "in";
    case KIND_BOXIMAGE: return "bi";
    case KIND_TEXTLIST: return "tl";
    case KIND_IMAGELIST: return "il";
    default: return "ani";
  }
}

// The bytes one record of a kind takes in a version.
size_t min_record(int16_t kind, uint8_t version) {
  // menu::read multiplies these sizes by the stored counts to refuse impossible counts before
  // allocating, so a size must not exceed what the record really takes in that version.
  switch (kind) {
    case KIND_INPUT: return menu_record_size<inputmitem>(version);
    case KIND_BOXTEXT: return menu_record_size<boxtextmitem>(version);
    case KIND_BOXTEXTLIST: return menu_record_size<boxtextlistmitem>(version);
    case KIND_BOXIMAGE: return menu_record_size<boximagemitem>(version);
    case KIND_TEXTLIST: return menu_record_size<textlistmitem>(version);
    case KIND_IMAGELIST: return menu_record_size<imagelistmitem>(version);
    default: return menu_record_size<animitem_base>(version);
  }
}

// The class is set before fail_named so that the failure is reported as a format error. Its result
// is passed on as the reader's return value.
int32_t fail_format(const char* what) {
  set_error_class(ERR_FORMAT);
  return fail_named(what);
}

// Changes the magic and length in the caller's header as well as writing them. menu::write calls
// it twice for one record, first with length 0 and later with the real length.
bool write_raw_object_header(std::FILE* f, ObjectHeader& h, uint32_t length) {
  h.magic = OBJECT_HEADER_MAGIC;
  h.length = length;
  uint8_t raw[ObjectHeader::kSize];
  h.to_bytes(raw);
  return std::fwrite(raw, 1, sizeof raw, f) == sizeof raw;
}

// ---------------------------------------------------------------- resolving indexes after a read

font* slot_font(int16_t slot) { return slot >= 0 && slot < MENU_FONT_SLOTS ? menu_loader.fonts[slot] : nullptr; }
boxstyle* misc_style(int16_t index) { return menu_loader.misc ? menu_loader.misc->style(index) : nullptr; }
// Text ids 1 .. the number of texts take that text; any other id none.
bool misc_text(int16_t id, const char*& out) {
  // The upper bound is inclusive because ids start at 1: with 5 texts, ids 1 to 5 pass and 0 or 6
  // fail. On failure out is left untouched.
  if (!menu_loader.misc || id <= 0 || id > menu_loader.misc->texts.count()) return false;
  out = menu_loader.misc->texts.get(id)->get();
  return true;
}
// The arrows of text lists: list B when it holds the four arrows, else the standard ones.
images* misc_arrows() {
  // Fewer than four images cannot supply a full set of arrows, so null is returned rather than a
  // partly filled list.
  return menu_loader.misc && menu_loader.misc->images_b.count() >= 4 ? &menu_loader.misc->images_b : nullptr;
}

// The resolve overloads turn the indexes just read into pointers from menu_loader, so they must
// run while the loader context is filled. The outer size is computed last, once font, style and
// content are in place.
void resolve(inputmitem& i) {
  i.fnt = slot_font(i.font_index);
  i.set_boxstyle(misc_style(i.style_index));
  i.calc_outer_size();
}

void resolve(boxtextmitem& i) {
  i.fnt = slot_font(i.font_index);
  i.set_boxstyle(misc_style(i.style_index));
  const char* t = nullptr;
  // An item whose text id does not resolve gets no set_text call and keeps the text it had after
  // its record was read.
  if (misc_text(i.text_id, t)) i.set_text(t);
  i.calc_outer_size();
}

void resolve(boxtextlistmitem& i) {
  i.fnt = slot_font(i.font_index);
  i.set_boxstyle(misc_style(i.style_index));
  // Entries resolve independently, so one with an invalid text id does not stop the later ones
  // from getting their text.
  for (int16_t k = 0; k < i.count; ++k) {
    const char* t = nullptr;
    if (misc_text(i.text_ids[k], t)) i.set_entry(k, t);
  }
  i.calc_outer_size();
}

void resolve(boximagemitem& i) {
  i.set_boxstyle(misc_style(i.style_index));
  // An index outside list A is the range check's fatal error.
  if (menu_loader.misc) i.img = menu_loader.misc->images_a.get(i.image_index);
  i.calc_outer_size();
}

void resolve(textlistmitem& i) {
  i.fnt = slot_font(i.font_index);
  i.set_boxstyle(misc_style(i.style_index));
  // May pass null, which stands for the standard arrows.
  i.set_arrow_images(misc_arrows());
  i.calc_outer_size();
}

void resolve(imagelistmitem& i) {
  i.set_boxstyle(misc_style(i.style_index));
  // Takes list B as soon as it holds one image, unlike the arrows of text lists, which need four.
  // The second argument passes no visibility array.
  if (menu_loader.misc && menu_loader.misc->images_b.count() > 0) i.set_images(&menu_loader.misc->images_b, nullptr);
  i.calc_outer_size();
}

void resolve(animitem_base& i) {
  i.set_boxstyle(misc_style(i.style_index));
  i.calc_outer_size();
  // A film is loaded only when a film module has installed its hook and an animation library is
  // set. The result is not used, so it does not affect whether the menu read succeeds.
  if (menu_anim_load && menu_state.ani_library) menu_anim_load(i);
}

// Whether the item's indexes can be resolved without ending the program: a box image whose index
// lies outside list A ends it in the list's range check, which below the severe level is a damaged
// file instead.
template <typename T>
bool resolvable(const T&) {
  // Fallback for the kinds whose index lookups return null or leave the item alone when out of
  // range. The box image overload below is the exception.
  return true;
}
bool resolvable(const boximagemitem& i) {
  // Without a miscellany no image is looked up, so any index passes. At the severe level the index
  // also passes unchecked, which leaves the decision to the list's own range check.
  return !menu_loader.misc || vexil_lib.exit_level == SEVERE_EXIT_LEVEL ||
         (i.image_index >= 0 && i.image_index < menu_loader.misc->images_a.count());
}

// Fills items that menu::read has already created, one record after another. resolvable must come
// before resolve, because resolve makes the lookup that can end the program.
template <typename T>
bool read_items(std::vector<T*>& list, std::FILE* f) {
  for (T* item : list) {
    if (!item->read(f, menu_loader.version)) return false;
    if (!resolvable(*item)) {
      fail_format("menu");
      return false;
    }
    resolve(*item);
  }
  return true;
}

// Stops at the first item that fails to write, and the caller then abandons the whole record.
template <typename T>
bool write_items(const std::vector<T*>& list, std::FILE* f) {
  for (const T* item : list)
    if (!item->write(f)) return false;
  return true;
}

// Every item of a menu with its kind, in the files' order.
template <typename F>
void each_item(const menu& m, F f) {
  // The order here must stay that of kFileKinds, and it also sets the order of the defines in the
  // header files. The lists hold pointers, so f may change items even though the menu is const.
  for (auto* i : m.inputs) f(*i, KIND_INPUT);
  for (auto* i : m.boxtexts) f(*i, KIND_BOXTEXT);
  for (auto* i : m.boxtextlists) f(*i, KIND_BOXTEXTLIST);
  for (auto* i : m.boximages) f(*i, KIND_BOXIMAGE);
  for (auto* i : m.textlists) f(*i, KIND_TEXTLIST);
  for (auto* i : m.imagelists) f(*i, KIND_IMAGELIST);
  for (auto* i : m.animations) f(*i, KIND_ANIMATION);
}

// The arrow items inside the lists, which follow the background rules of their list's menu.
template <typename F>
void each_sub_item(const menu& m, F f) {
  // The arrows are members of their list items and not entries of the menu's own lists, so
  // each_item does not reach them and background changes need this second pass.
  for (textlistmitem* t : m.textlists) {
    f(t->up);
    f(t->down);
  }
  for (imagelistmitem* l : m.imagelists) {
    f(l->prev);
    f(l->next);
  }
}

// Fills the loader context for one load and empties it afterwards: it is valid only while the
// reader runs.
class loader_scope {
 public:
  // Sets fonts and miscellany only. The version and base length are filled in by menu::read for
  // each record.
  loader_scope(font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4, font* f5) {
    menu_loader_set(f0, f1, f2, misc, f3, f4, f5);
  }
  // Resets the whole context on every way out of a load, including failed reads, so no font or
  // miscellany pointer of the caller stays behind in the global.
  ~loader_scope() { menu_loader = menu_loader_t{}; }
  loader_scope(const loader_scope&) = delete;
  loader_scope& operator=(const loader_scope&) = delete;
};

// Returns void so that the void item operations can write "return fail_kind(...)" and leave
// without touching an item if fatal_error comes back.
void fail_kind(const char* message, int16_t id) {
  SET_ERROR_LOCATION();
  fatal_error(message, int(id));
}

}  // namespace

// ---------------------------------------------------------------- loader context and animation records

void menu_loader_set(font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4, font* f5) {
  // The parameter order is not the slot order: misc stands between the third and fourth font,
  // while the fonts take slots 0 to 5 in sequence.
  menu_loader.fonts[0] = f0;
  menu_loader.fonts[1] = f1;
  menu_loader.fonts[2] = f2;
  menu_loader.fonts[3] = f3;
  menu_loader.fonts[4] = f4;
  menu_loader.fonts[5] = f5;
  menu_loader.misc = misc;
}

int32_t animitem_base::read(std::FILE* f, uint8_t version) {
  return menu_read_record(f, *this, version, "animitem");
}

int32_t animitem_base::write(std::FILE* f) const { return menu_write_record(f, *this); }

void menu_anim_records_install() {
  // An installed create is kept, so a film module that installed its own item class is not
  // replaced, and repeated calls change nothing.
  if (menu_anim_ops.create) return;
  // The non-throwing new yields null when memory runs out instead of raising an exception.
  menu_anim_ops.create = []() -> mitem* { return new (std::nothrow) animitem_base; };
  // The cast relies on animation items being animitem_base or derived from it. menu::read and
  // menu::write make the same cast, so any other create function must keep to this rule.
  menu_anim_ops.style_index = [](const mitem& i) { return static_cast<const animitem_base&>(i).style_index; };
}

// ---------------------------------------------------------------- menu records

int32_t menu::read(std::FILE* f) {
  // Old items go first, since the add calls below append the new ones. After a failed read the
  // menu may be left partly filled.
  clear();
  // Must happen before add_animation, which needs a way to create the items.
  menu_anim_records_install();
  SET_ERROR_LOCATION();
  skip_file_header(f);
  // The pair is optional. When the next byte is 'X', it and the byte after it are skipped unread,
  // which leaves the stream at the object header.
  if (peek_type_byte(f) == 'X') {
    std::fgetc(f);
    std::fgetc(f);
  }
  ObjectHeader::read(f, header);
  set_error_class(ERR_READWRITE);
  const int version = std::fgetc(f);
  if (version == EOF) return fail_on_error();
  set_error_class(ERR_VERSION);
  if (version != MENU_VERSION_OLD && version != MENU_VERSION_SOUND && version != MENU_VERSION) {
    // One byte has already been consumed, so the position is moved back to name the version byte
    // itself.
    error_state.read_position = int32_t(std::ftell(f) - 1);
    return fail_named("menu");
  }
  // Stored before any size is computed or item read, because min_record and the item readers
  // depend on the version of this record.
  menu_loader.version = uint8_t(version);
  menu_loader.base_length = uint8_t(mitem_base_size(menu_loader.version));

  set_error_class(ERR_READWRITE);
  uint8_t kinds = 0;
  if (!menu_read_u8(f, kinds)) return 0;
  int16_t counts[MENU_KINDS] = {};
  // Files with fewer than seven kinds carry no animation count. Six counts are read then, and the
  // seventh keeps its initial 0, so no animation items are made.
  const int stored = kinds >= MENU_KINDS ? MENU_KINDS : MENU_KINDS - 1;
  for (int k = 0; k < stored; ++k)
    if (!menu_read_s16(f, counts[k])) return 0;
  uint8_t head[MENU_HEADER_SIZE];
  if (!menu_read_bytes(f, head, sizeof head)) return 0;

  // Counts the file cannot hold are refused before any item is made.
  uint64_t need = 0;
  // A negative count is refused first, as it would turn into a huge number in the unsigned sum.
  // The sum is 64 bits wide, so large counts cannot wrap round to a small need.
  for (int k = 0; k < MENU_KINDS; ++k) {
    if (counts[k] < 0) return fail_format("menu");
    need += uint64_t(counts[k]) * min_record(kFileKinds[k], menu_loader.version);
  }
  // A negative result means the remaining length is unknown, and the file is refused rather than
  // trusted to hold its items.
  const long left = library_bytes_left(f);
  if (left < 0 || need > uint64_t(left)) return fail_format("menu");

  // menu::write passes a writer to the same sync_layout, which keeps the field order identical in
  // both directions.
  qzrec::record_reader layout(head, sizeof head);
  sync_layout(layout, *this);

  // Only possible after sync_layout, which has just filled in style_index.
  style = misc_style(style_index);
  if (style) {
    // The stored inner position stands when the outer size equals the inner size plus both frames.
    // Otherwise it is derived from the outer corner: with w 100 and frame_w 3 an outer_w of 106
    // agrees, while 104 with outer_x 10 gives x = 13.
    if (outer_w != w + 2 * style->frame_w || outer_h != h + 2 * style->frame_h) {
      x = int16_t(outer_x + style->frame_w);
      y = int16_t(outer_y + style->frame_h);
    }
  } else if (outer_w != w || outer_h != h) {
    // Without a style there is no frame, so inner and outer corner coincide.
    x = outer_x;
    y = outer_y;
  }
  set_size(w, h);
  // Placing a menu the screen cannot hold ends the program: below the severe level the file is
  // refused instead.
  if ((w >= int16_t(screen_state.screen_width) || h >= int16_t(screen_state.screen_height)) &&
      vexil_lib.exit_level != SEVERE_EXIT_LEVEL)
    return fail_format("menu");
  // Moves the menu only after its size is set and a menu as large as the screen has been refused,
  // or let through at the severe level.
  keep_on_screen();

  // All items are created before the first record is read. The index into counts follows
  // kFileKinds, so a change to that table must be repeated here.
  add_input(counts[0]);
  add_boxtext(counts[1]);
  add_boxtextlist(counts[2]);
  add_boximage(counts[3]);
  add_textlist(counts[4]);
  add_imagelist(counts[5]);
  add_animation(counts[6]);
  // The record stores the kinds one after another, so this order is fixed by the format. The chain
  // stops at the first kind that fails.
  if (!read_items(inputs, f) || !read_items(boxtexts, f) || !read_items(boxtextlists, f) ||
      !read_items(boximages, f) || !read_items(textlists, f) || !read_items(imagelists, f))
    return 0;
  // Animations are held as plain mitem pointers, so read_items, which needs the concrete type,
  // cannot be used and each item is cast first.
  for (mitem* a : animations) {
    animitem_base& item = static_cast<animitem_base&>(*a);
    if (!item.read(f, menu_loader.version)) return 0;
    resolve(item);
  }
  return 1;
}

// Writes the current version whatever version was loaded, so saving converts old records. The
// stream must be seekable, because the length in the header is known only at the end.
int32_t menu::write(std::FILE* f) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  const long p = std::ftell(f);
  // Placeholder with length 0. It reserves the header's bytes at p until the real length can be
  // filled in.
  if (p < 0 || !write_raw_object_header(f, header, 0)) return fail_on_error();
  if (std::fputc(MENU_VERSION, f) == EOF) return fail_on_error();
  std::vector<uint8_t> head;
  qzrec::record_writer w(head);
  // The writer stores all seven kinds, so the animation count is present even when it is 0.
  w.u8("kinds", MENU_KINDS);
  const size_t counts[MENU_KINDS] = {inputs.size(),    boxtexts.size(),   boxtextlists.size(), boximages.size(),
                                     textlists.size(), imagelists.size(), animations.size()};
  for (size_t n : counts) w.u16("count", uint16_t(n));
  sync_layout(w, *this);
  if (!menu_write_bytes(f, head.data(), head.size())) return 0;
  if (!write_items(inputs, f) || !write_items(boxtexts, f) || !write_items(boxtextlists, f) ||
      !write_items(boximages, f) || !write_items(textlists, f) || !write_items(imagelists, f))
    return 0;
  for (const mitem* a : animations)
    if (!static_cast<const animitem_base&>(*a).write(f)) return 0;
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  const long q = std::ftell(f);
  // The length covers everything behind the 16 header bytes, version byte included: with p = 1000
  // and q = 1500 it is 484. The final seek returns to the end, so that the next menu of a list
  // follows this one instead of overwriting it.
  if (q < 0 || std::fseek(f, p, SEEK_SET) != 0 || !write_raw_object_header(f, header, uint32_t(q - p - 16)) ||
      std::fseek(f, q, SEEK_SET) != 0)
    return fail_on_error();
  return 1;
}

// The context is declared first and is therefore destroyed last, which keeps fonts and miscellany
// valid for the whole read. The stream is closed before a failure is reported through coded_error.
int32_t menu::load(int16_t id, font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4, font* f5) {
  const loader_scope context(f0, f1, f2, misc, f3, f4, f5);
  file_stream f(main_resource.seek_id(id));
  const library_entry_scope entry(f, id);
  const int32_t ok = f ? read(f) : 0;
  f.close();
  if (!ok) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "menu::load (%d)", int(id));
  }
  return 1;
}

// Reports failure by returning 0, where load raises a coded error. The file holds a single menu
// record; a missing extension handling is left to open_file_ext.
int32_t menu::load_file(const char* name, font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4,
                        font* f5) {
  const loader_scope context(f0, f1, f2, misc, f3, f4, f5);
  SET_ERROR_LOCATION();
  file_stream f(open_file_ext(name, "QZM", "rb"));
  if (!f) return 0;
  return read(f) ? 1 : 0;
}

// ---------------------------------------------------------------- menu lists

namespace {

// The list reader; ok tells a failed read from an empty list.
int16_t read_list(menus& list, std::FILE* f, bool& ok) {
  // Stays false until the last menu has been read, so each early return below counts as a failure
  // whatever number it returns.
  ok = false;
  list.clear();
  SET_ERROR_LOCATION();
  FileHeader::read(f, list.header);
  VersionMarker::check(f);
  set_error_class(ERR_VERSION);
  if (peek_type_byte(f) != MENUS_TAG) return int16_t(fail_on_error());
  std::fgetc(f);
  set_error_class(ERR_READWRITE);
  uint8_t n = 0;
  if (!menu_read_u8(f, n)) return 0;
  // The block is global and outlives a list. Clearing it keeps the data of an earlier list from
  // being saved with this one when the file has no block or an older, shorter one.
  std::memset(menu_editor_block, 0, sizeof menu_editor_block);
  const int type = std::fgetc(f);
  if (type >= MENU_EDITOR_FIRST && type <= MENU_EDITOR_TYPE) {
    const int pieces = type == MENU_EDITOR_TYPE ? 9 : kOldPieceCount[type - MENU_EDITOR_FIRST];
    size_t at = 0;
    for (int i = 0; i < pieces; ++i) {
      // The file position advances by the stored length but the block position by the full slot.
      // Type 136 thus puts 3, 384, 27 and 27 bytes at offsets 0, 6, 774 and 828.
      const size_t len = type == MENU_EDITOR_TYPE ? kEditorPieces[i] : kOldPieces[i];
      if (!menu_read_bytes(f, menu_editor_block + at, len)) return 0;
      at += kEditorPieces[i];
    }
  } else if (type != EOF) {
    // The byte is no editor type and so already belongs to the first menu record. It must go back
    // before menu::read looks at the stream.
    std::ungetc(type, f);
  }
  // All menus are created up front and then read in place. The first failure ends the loop, with
  // the remaining menus still in the list but unread.
  const int16_t first = list.add(n);
  for (int16_t i = 0; i < n; ++i)
    if (!list.get(int16_t(first + i))->read(f)) return 0;
  ok = true;
  return n;
}

}  // namespace

int16_t menus::read(std::FILE* f) {
  bool ok = false;
  return read_list(*this, f, ok);
}

// Writes the marker, tag, count, editor block and then the menus, the order read_list expects.
int32_t menus::save(std::FILE* f) {
  SET_ERROR_LOCATION();
  // The count is stored in one byte, so 256 menus would be written as 0. The check comes before
  // the first write.
  if (count() > 255) return fail_format("menus");
  set_error_class(ERR_READWRITE);
  VersionMarker marker;
  marker.version = MENUS_VERSION;
  if (!marker.write(f)) return fail_on_error();
  const uint8_t head[3] = {MENUS_TAG, uint8_t(count()), MENU_EDITOR_TYPE};
  if (!menu_write_bytes(f, head, sizeof head) || !menu_write_bytes(f, menu_editor_block, sizeof menu_editor_block))
    return 0;
  for (int16_t i = 0; i < count(); ++i)
    if (!get(i)->write(f)) return 0;
  return 1;
}

// Calls read_list instead of read because it needs ok: a resource with no menus is valid and
// returns 0, while a failed read is a coded error.
int16_t menus::load(int16_t id, font* f0, font* f1, font* f2, menumiscs* misc, font* f3, font* f4, font* f5) {
  const loader_scope context(f0, f1, f2, misc, f3, f4, f5);
  file_stream f(main_resource.seek_id(id));
  const library_entry_scope entry(f, id);
  bool ok = false;
  const int16_t n = f ? read_list(*this, f, ok) : 0;
  f.close();
  if (!ok) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "menus::load (%d)", int(id));
  }
  return n;
}

// Leaves the stream open for the caller. Font slots 3 to 5 are null here, so items that name one
// of them get no font.
int16_t menus::load_stream(std::FILE* f, font* f0, font* f1, font* f2, menumiscs* misc) {
  const loader_scope context(f0, f1, f2, misc, nullptr, nullptr, nullptr);
  return read(f);
}

// A menu's constant is its position in the list, so reordering menus changes the constants. With
// menu "main" first and an input item "name" of id 5, the result defines m_main as 0 and
// m_main_name as 5 with the suffix "in".
std::vector<char> menus_header_text(menus& list, const char* ident) {
  std::vector<char> out;
  append_format(out, "#ifndef __%s_H\r\n", ident);
  append_format(out, "#define __%s_H\r\n", ident);
  append_format(out, "\r\n");
  for (int16_t i = 0; i < list.count(); ++i) {
    menu& m = *list.get(i);
    append_format(out, "#define m_%s              (short) %d\r\n", m.name(), int(i));
    each_item(m, [&](const mitem& item, int16_t kind) {
      // Unnamed items are skipped, since they have nothing to form a constant from.
      if (item.name[0])
        append_format(out, "#define   m_%s_%-10s (short) %d  //%s\r\n", m.name(), item.name, int(item.id), kind_suffix(kind));
    });
    append_format(out, "\r\n");
  }
  append_format(out, "\r\n#endif\r\n");
  return out;
}

// Writes the item lines of this one menu, without include guard and without a constant for the
// menu itself. A menu with no named items writes nothing and still returns 1.
int32_t menu::write_defines(std::FILE* f) {
  std::vector<char> out;
  each_item(*this, [&](const mitem& item, int16_t kind) {
    if (item.name[0])
      append_format(out, "#define   m_%s_%-10s (short) %d  //%s\r\n", name(), item.name, int(item.id), kind_suffix(kind));
  });
  return std::fwrite(out.data(), 1, out.size(), f) == out.size() ? 1 : 0;
}

int32_t menus::write_header(const char* name) {
  return write_header_file(name, [this](const char* ident) { return menus_header_text(*this, ident); });
}

// ---------------------------------------------------------------- editor checks

int16_t menus::next_free_id() const {
  // Ids are searched across all menus of the list, not per menu. With 1, 2 and 4 in use the result
  // is 3; 0x7FFF comes back when everything below it is taken.
  for (int32_t id = 1; id < 0x7FFF; ++id) {
    bool used = false;
    for (const menu* m : list_) {
      // each_item cannot be stopped midway, so the flag accumulates and the loop over the menus
      // breaks after the menu that holds the id.
      each_item(*m, [&](const mitem& item, int16_t) { used = used || item.id == id; });
      if (used) break;
    }
    if (!used) return int16_t(id);
  }
  return 0x7FFF;
}

// Returns the index of the first menu that has no name or repeats an earlier one, or -1. For the
// names A, B, A it is 2, the later duplicate.
int16_t menus::find_bad_name() const {
  for (size_t i = 0; i < list_.size(); ++i) {
    const std::string n = list_[i]->name();
    if (n.empty()) return int16_t(i);
    for (size_t k = 0; k < i; ++k)
      if (n == list_[k]->name()) return int16_t(i);
  }
  return -1;
}

int16_t menus::find_unnamed_item() const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (!list_[i]->all_items_named()) return int16_t(i);
  return -1;
}

// A menu without items counts as fully named and returns 1.
int16_t menu::all_items_named() const {
  bool all = true;
  each_item(*this, [&](const mitem& item, int16_t) { all = all && item.name[0] != '\0'; });
  return all ? 1 : 0;
}

// Compares within this menu only and with regard to case, so another menu may use the same item
// name.
int16_t menu::name_free(const char* item_name) const {
  bool used = false;
  each_item(*this, [&](const mitem& item, int16_t) { used = used || std::strcmp(item.name, item_name) == 0; });
  return used ? 0 : 1;
}

// ---------------------------------------------------------------- menu miscellany

int32_t menumiscs::read(std::FILE* qzs, std::FILE* qzt) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  if (peek_type_byte(qzs) != MENUMISCS_TAG) return fail_named("menumiscs");
  std::fgetc(qzs);
  set_error_class(ERR_READWRITE);
  // All styles are reset before any is read, because reading stops at the first one that is
  // absent. Those behind it then keep the standard colours and nothing of an earlier load.
  for (boxstyle& s : styles) {
    s.clear();
    s.set_colors(MENU_LIGHT, MENU_FACE, MENU_SHADOW);
  }
  for (boxstyle& s : styles)
    if (!s.read(qzs)) break;
  // List B comes before list A in the file, the reverse of their declaration.
  images_b.clear();
  if (!images_b.read(qzs)) return 0;
  images_a.clear();
  if (!images_a.read(qzs)) return 0;
  texts.clear();
  return texts.read(qzt) ? 1 : 0;
}

// The sequence must match read: tag, styles, list B, list A, and the texts to their own stream.
int32_t menumiscs::write(std::FILE* qzs, std::FILE* qzt) {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (std::fputc(MENUMISCS_TAG, qzs) == EOF) return fail_on_error();
  for (const boxstyle& s : styles)
    if (!s.write(qzs)) return 0;
  if (!images_b.write(qzs) || !images_a.write(qzs)) return 0;
  return texts.write(qzt);
}

// Needs both resources: if either fails to open, nothing is read and the error is raised with both
// ids. The streams are closed before that.
void menumiscs::load(int16_t styles_id, int16_t texts_id) {
  file_stream qzs(main_resource.seek_id(styles_id));
  file_stream qzt(main_resource.seek_id(texts_id));
  const int32_t ok = qzs && qzt ? read(qzs, qzt) : 0;
  qzs.close();
  qzt.close();
  if (!ok) {
    SET_ERROR_LOCATION();
    coded_error(ERR_RESOURCE, "menumiscs::load (%d, %d)", int(styles_id), int(texts_id));
  }
}

int32_t menumiscs::load_file(const char* name) {
  SET_ERROR_LOCATION();
  file_stream qzs(open_file_ext(name, "QZS", "rb"));
  if (!qzs) return 0;
  file_stream qzt(open_file_ext(name, "QZT", "rb"));
  if (!qzt) return 0;
  return read(qzs, qzt) ? 1 : 0;
}

// The results of close count as well, because buffered data may reach the disk only then and a
// full disk would otherwise go unnoticed.
int32_t menumiscs::save(const char* name) {
  const std::string base = name ? name : "";
  file_stream qzs(pc::dos::fopen((base + ".QZS").c_str(), "wb"));
  if (!qzs) return 0;
  file_stream qzt(pc::dos::fopen((base + ".QZT").c_str(), "wb"));
  if (!qzt) return 0;
  int32_t ok = write(qzs, qzt);
  if (!qzs.close()) ok = 0;
  if (!qzt.close()) ok = 0;
  return ok;
}

// ---------------------------------------------------------------- items by id

void menu::assign_inputbuffer(int16_t id, char* buffer, uint16_t max_length) {
  // locate_item returns the kind and sets k to the position in that kind's list. k may be used as
  // an index only after the kind has been checked, a pattern the operations below share.
  int16_t k = 0;
  if (locate_item(id, k) != KIND_INPUT) return fail_kind("Trying to assign inputbuffer to a non input item (%d)", id);
  inputs[size_t(k)]->set_buffer(buffer, max_length);
  if (shown) redraw_item(id);
}

// A null format stores an empty text. The formatted text lives in a local buffer that ends with
// this call, so the item must keep its own copy.
void menu::store_text(int16_t id, const char* format, ...) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_BOXTEXT) return fail_kind("Trying to assign store text to a non text item (%d)", id);
  // Bounded: at most 255 characters.
  char work[MENU_WORK_TEXT] = {};
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(work, sizeof work, format, ap);
    va_end(ap);
  }
  boxtexts[size_t(k)]->store_text(work);
  if (shown) redraw_item(id);
}

void menu::assign_text(int16_t id, const char* t) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_BOXTEXT) return fail_kind("Trying to assign text to a non text item (%d)", id);
  boxtexts[size_t(k)]->set_text(t);
  if (shown) redraw_item(id);
}

void menu::assign_textlist(int16_t id, const char* const* t, int16_t n, const uint8_t* vis, int8_t align,
                           uint8_t* marks) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_TEXTLIST) return fail_kind("Trying to assign textlist to a non list (%d)", id);
  textlists[size_t(k)]->set_texts(t, n, vis, align, marks);
  if (shown) redraw_item(id);
}

// Nothing is redrawn, unlike in the other assign operations, as the function is only stored with
// the list.
void menu::assign_function(int16_t id, void (*function)(int32_t, int32_t)) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_TEXTLIST) return fail_kind("Trying to assign function to a non list (%d)", id);
  textlists[size_t(k)]->set_dkfunc(function);
}

void menu::assign_image(int16_t id, image* img, int16_t x_code, int16_t y_code) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_BOXIMAGE) return fail_kind("Trying to assign image to a non image (%d)", id);
  boximages[size_t(k)]->set_image(img, x_code, y_code);
  if (shown) redraw_item(id);
}

void menu::assign_imagelist(int16_t id, images* list, const uint8_t* vis) {
  int16_t k = 0;
  if (locate_item(id, k) != KIND_IMAGELIST) return fail_kind("Trying to assign imagelist to a non list (%d)", id);
  imagelists[size_t(k)]->set_images(list, vis);
  if (shown) redraw_item(id);
}

// For toggles any non-zero value means on, and for lists it is the entry to select. A box text or
// box image of another type is left unchanged without an error, while inputs, animations and
// unknown ids are fatal.
void menu::assign_selected(int16_t id, int16_t selected) {
  int16_t k = 0;
  switch (locate_item(id, k)) {
    case KIND_BOXTEXT:
      if (boxtexts[size_t(k)]->type == MITEM_TOGGLE) boxtexts[size_t(k)]->state = selected != 0;
      break;
    case KIND_BOXIMAGE:
      if (boximages[size_t(k)]->type == MITEM_TOGGLE) boximages[size_t(k)]->state = selected != 0;
      break;
    case KIND_BOXTEXTLIST: boxtextlists[size_t(k)]->set_selected(selected); break;
    case KIND_TEXTLIST: textlists[size_t(k)]->select(selected); break;
    case KIND_IMAGELIST: imagelists[size_t(k)]->select(selected); break;
    default: return fail_kind("Trying to assign selectcted to a non list (%d)", id);
  }
  if (shown) redraw_item(id);
}

// The line is interpreted by the list itself. If fatal_error returns, the result is -1.
int16_t get_visible_listitem(menu& m, int16_t id, int16_t line) {
  int16_t k = 0;
  const int16_t kind = m.locate_item(id, k);
  if (kind == KIND_TEXTLIST) return m.textlists[size_t(k)]->visible_entry(line);
  if (kind == KIND_IMAGELIST) return m.imagelists[size_t(k)]->visible_entry(line);
  fail_kind("Trying to assign a non list in get_visible_listitem (%d)", id);
  return -1;
}

// An unknown id is ignored here, whereas the assign operations treat it as fatal.
void menu::set_active(int16_t id, int16_t on) {
  if (mitem* item = find_item(id)) {
    item->set_active(uint8_t(on));
    if (shown) redraw_item(id);
  }
}

namespace {

// The text colour of kinds 2, 3, 4 and 6; false for any other kind.
bool set_text_colour(menu& m, int16_t kind, int16_t k, uint8_t colour) {
  // Only stores the colour. Redrawing and the error message are left to set_color and set_col,
  // which differ in nothing but that message.
  switch (kind) {
    case KIND_BOXTEXT: m.boxtexts[size_t(k)]->colour = colour; return true;
    case KIND_BOXTEXTLIST: m.boxtextlists[size_t(k)]->colour = colour; return true;
    case KIND_INPUT: m.inputs[size_t(k)]->colour = colour; return true;
    case KIND_TEXTLIST: m.textlists[size_t(k)]->colour = colour; return true;
    default: return false;
  }
}

}  // namespace

void menu::set_color(int16_t id, uint8_t colour) {
  int16_t k = 0;
  if (!set_text_colour(*this, locate_item(id, k), k, colour)) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to set color to a non text button");
    return;
  }
  if (shown) redraw_item(id);
}

void menu::set_col(int16_t id, uint8_t colour) {
  int16_t k = 0;
  if (!set_text_colour(*this, locate_item(id, k), k, colour)) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to set col to a non text button");
    return;
  }
  if (shown) redraw_item(id);
}

// The meaning of value depends on the kind: an alignment, narrowed to 8 bits, for the three text
// kinds, and the orientation for image lists.
void menu::set_loc(int16_t id, int16_t value) {
  int16_t k = 0;
  switch (locate_item(id, k)) {
    case KIND_BOXTEXT: boxtexts[size_t(k)]->alignment = int8_t(value); break;
    case KIND_BOXTEXTLIST: boxtextlists[size_t(k)]->alignment = int8_t(value); break;
    case KIND_TEXTLIST: textlists[size_t(k)]->alignment = int8_t(value); break;
    case KIND_IMAGELIST: imagelists[size_t(k)]->orientation = value; break;
    default:
      SET_ERROR_LOCATION();
      fatal_error("Trying to set loc to a non loc button");
      return;
  }
  if (shown) redraw_item(id);
}

// Item positions are relative to the menu, so its origin is added: origin 100 and item x 20 give
// 120. An unknown id gives 0, which a real position can also be.
int16_t menu::get_item_x(int16_t id) const {
  const mitem* item = find_item(id);
  return item ? int16_t(origin_mx() + item->x) : 0;
}

int16_t menu::get_item_y(int16_t id) const {
  const mitem* item = find_item(id);
  return item ? int16_t(origin_my() + item->y) : 0;
}

// This is the inner width w, without the item's frame.
int16_t menu::get_item_width(int16_t id) const {
  const mitem* item = find_item(id);
  return item ? item->w : 0;
}

int16_t menu::get_item_height(int16_t id) const {
  const mitem* item = find_item(id);
  return item ? item->h : 0;
}

// Sets the inner size alone. The outer size is not recomputed and nothing is redrawn here.
void menu::set_item_size(int16_t id, int16_t nw, int16_t nh) {
  if (mitem* item = find_item(id)) {
    item->w = nw;
    item->h = nh;
  }
}

void menu::set_item_background(int16_t id, screenbase* sb) {
  if (mitem* item = find_item(id)) item->background = sb;
}

// Goes through all items and not just the first match, so push and toggle items sharing an id
// change together. One redraw follows, and only if something was set.
void menu::set_pressed(int16_t id, uint8_t s) {
  bool any = false;
  each_item(*this, [&](mitem& item, int16_t) {
    if (item.id == id && (item.type == MITEM_PUSH || item.type == MITEM_TOGGLE)) {
      item.state = s;
      any = true;
    }
  });
  if (any && shown) redraw_item(id);
}

// ---------------------------------------------------------------- whole menus

void menu::set_background(screenbase* item_sb, screenbase* menu_sb) {
  // Plain items take the menu's background and all others the item background. The arrows inside
  // lists are judged by their own type, not by that of their list.
  background = menu_sb;
  const auto take = [&](mitem& item) {
    item.background = item.type == MITEM_PLAIN ? menu_sb : item_sb;
  };
  each_item(*this, [&](mitem& item, int16_t) { take(item); });
  each_sub_item(*this, take);
}

// Both checks come before the first assignment, so a rejected image leaves the menu unchanged. A
// null menu image skips them and clears the menu's background image.
void menu::set_background_image(image* item_img, image* menu_img) {
  if (menu_img) {
    SET_ERROR_LOCATION();
    if (menu_img->mode != IMG_RAW) {
      fatal_error("Image must be CONTIN to assign to menu");
      return;
    }
    // The image must cover the menu with its frame: w 200 and frame_w 4 require a width of 208.
    if (menu_img->width != w + 2 * frame_w() || menu_img->height != h + 2 * frame_h()) {
      fatal_error("Image extensions must be as big as menu");
      return;
    }
  }
  background_image = menu_img;
  const auto take = [&](mitem& item) {
    item.background_image = item.type == MITEM_PLAIN ? menu_img : item_img;
  };
  each_item(*this, [&](mitem& item, int16_t) { take(item); });
  each_sub_item(*this, take);
}

// A style set by menu::read points into the shared miscellany, so recolouring it also affects
// other menus that use the same style. Nothing is redrawn here.
void menu::set_colors(int16_t light, int16_t face, int16_t shadow) {
  if (style) style->set_colors(light, face, shadow);
  each_item(*this, [&](mitem& item, int16_t) { item.set_colors(light, face, shadow); });
}

// Covers the same four kinds as set_text_colour. The new colour appears at the next drawing.
void menu::set_text_colour_all(uint8_t colour) {
  for (inputmitem* i : inputs) i->colour = colour;
  for (boxtextmitem* i : boxtexts) i->colour = colour;
  for (boxtextlistmitem* i : boxtextlists) i->colour = colour;
  for (textlistmitem* i : textlists) i->colour = colour;
}
