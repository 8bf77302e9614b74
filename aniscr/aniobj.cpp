// Animation objects, sequences and resources; the object table of a scene.
#include "aniscr/aniobj.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "aniscr/aniscript.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"

// Reads, copies and writes image lists with their step sequences, and runs the table of scene
// objects that show them. A record is read into an anires, whose list and sequences either pass to
// one object or are lent to several. In each frame a table pass calls the frame methods of the
// objects it picked; these draw the current step and hand over to advance, where frame counter,
// timer and arrival test decide when the script goes on. Steps hold bare pointers into an image
// list, so a list has to outlive the use of the sequences bound to it.
ani_table* ani_system_objects = nullptr;

namespace {

// The QZA type byte that follows the image list.
constexpr int kAnimType = '0';
constexpr size_t kAnimHead = 9;      // type byte, 2 bytes, i16 count, 4 bytes
constexpr size_t kSeqHead = 15;      // 2 bytes, i16 steps, i16 flag, 9 bytes
constexpr size_t kStepSize = 6;

// Sets the class before the name is reported and passes on the result of fail_named, so a reader
// can leave with a single return.
int32_t fail(int16_t cls, const char* name) {
  set_error_class(cls);
  return fail_named(name);
}

// Takes a null table, and null entries within one, since delete on null does nothing. The entries
// below n must be initialised.
void delete_table(asq** table, uint16_t n) {
  if (!table) return;
  for (uint16_t i = 0; i < n; i++) delete table[i];
  delete[] table;
}

// A table of n empty sequences.
asq** new_table(uint16_t n) {
  SET_ERROR_LOCATION();
  // At least one slot is allocated even for n = 0, so null can only mean that the allocation
  // failed. The trailing () sets the slots to null.
  asq** t = new (std::nothrow) asq*[n ? n : 1]();
  if (!t) {
    fatal_error("seqarr alloc");
    return nullptr;
  }
  for (uint16_t i = 0; i < n; i++) {
    t[i] = new (std::nothrow) asq;
    if (!t[i]) {
      fatal_error("ar.asq alloc");
      // Only the first i entries exist at this point; entry i is the one that failed.
      delete_table(t, i);
      return nullptr;
    }
  }
  return t;
}

// Deletes a table of sequences unless it is released (a fatal error may unwind through a reader).
struct table_holder {
  asq** table;
  uint16_t n;
  ~table_holder() { delete_table(table, n); }
  asq** release() {
    // Clearing the member makes the destructor a no-op, and the caller becomes the owner.
    asq** t = table;
    table = nullptr;
    return t;
  }
};

// The sequence part of a QZA record at the stream's position, bound to list (null: unbound).
bool read_sequence_part(std::FILE* f, images* list, asq**& table, uint16_t& count) {
  // The outputs are emptied first and filled only at the very end, so after a failure the caller
  // holds null and 0 and has nothing to free.
  table = nullptr;
  count = 0;
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  // The type byte is only peeked at, because the fread below takes it again as the first byte of
  // the head.
  if (peek_type_byte(f) != kAnimType) return fail(ERR_VERSION, "animation");
  set_error_class(ERR_READWRITE);
  uint8_t head[kAnimHead];
  if (std::fread(head, 1, kAnimHead, f) != kAnimHead) return fail(ERR_READWRITE, "obj");
  // The count stands at offset 3, after the type byte and two more bytes. It is signed, and a
  // negative one is refused before it could become a huge unsigned size.
  const int16_t n = int16_t(get_le16(head + 3));
  if (n < 0) return fail(ERR_FORMAT, "obj");
  // From here on the holder owns the table, so a failing sequence in the loop frees those already
  // read.
  table_holder t{new_table(uint16_t(n)), uint16_t(n)};
  if (!t.table) return false;
  for (int16_t i = 0; i < n; i++)
    if (!t.table[i]->read(f, list)) return false;
  table = t.release();
  count = uint16_t(n);
  return true;
}

// The record's ObjectHeader, only when its magic stands there: the image list's version marker that may
// follow instead is no extension block of a header.
void skip_object_header(std::FILE* f) {
  ObjectHeader header;
  if (peek_magic(f, OBJECT_HEADER_MAGIC)) ObjectHeader::read(f, header);
}

images* new_list() {
  SET_ERROR_LOCATION();
  images* list = new (std::nothrow) images;
  if (!list) fatal_error("seqarr alloc");
  return list;
}

// Copies of source's sequences bound to list.
asq** copy_table(const anires& source, images* list) {
  // The copy has source.count entries whatever the source holds: a missing sequence becomes an
  // empty one, so the sequence numbers stay the same.
  asq** t = new_table(source.count);
  if (!t) return nullptr;
  for (uint16_t i = 0; i < source.count; i++)
    if (source.sequences && source.sequences[i]) t[i]->copy(*source.sequences[i], list);
  return t;
}

}  // namespace

// ---------------------------------------------------------------- asq

void asq::clear() {
  // Leaves flag alone; read, copy and from_images set it themselves.
  delete[] steps;
  steps = nullptr;
  count = 0;
}

// Empties the sequence first and builds the steps in a separate buffer, which is taken over only
// when the last step has been read. After a failure the sequence therefore has no steps and flag
// 0.
int32_t asq::read(std::FILE* f, images* list) {
  clear();
  flag = 0;
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  uint8_t head[kSeqHead];
  if (std::fread(head, 1, kSeqHead, f) != kSeqHead) return fail(ERR_READWRITE, "seq");
  const int16_t n = int16_t(get_le16(head + 2));
  const int16_t file_flag = int16_t(get_le16(head + 4));
  if (n < 0) return fail(ERR_FORMAT, "seq");
  // The step count comes from the file: the record must be there in full before anything is kept.
  const long left = stream_bytes_left(f);
  // For example, n = 100 needs 600 bytes to be left. A negative result of stream_bytes_left skips
  // the test, and short data is then caught by the fread in the loop.
  if (left >= 0 && uint64_t(n) * kStepSize > uint64_t(left)) return fail(ERR_READWRITE, "seq");
  // With a non-zero flag the first step is left out: n = 5 keeps 4 steps. For n = 0 there is
  // nothing to drop, so keep cannot become negative.
  const int16_t drop = file_flag != 0 && n > 0 ? 1 : 0;
  const int16_t keep = int16_t(n - drop);
  std::unique_ptr<asq_step[]> s(new (std::nothrow) asq_step[keep ? keep : 1]);
  if (!s) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "%s", "seq load add failed");
    return 0;
  }
  for (int16_t i = 0; i < n; i++) {
    uint8_t b[kStepSize];
    if (std::fread(b, 1, kStepSize, f) != kStepSize) return fail(ERR_READWRITE, "seq");
    // The dropped step has to be read all the same to move the stream on, but its index is not
    // checked against the list.
    if (i < drop) continue;
    asq_step& st = s[i - drop];
    st.dx = int16_t(get_le16(b));
    st.dy = int16_t(get_le16(b + 2));
    st.index = int16_t(get_le16(b + 4));
    st.img = nullptr;
    if (list) {
      // An index beyond the list is the list's own fatal error; below the severe level the
      // sequence is damaged.
      if ((st.index < 0 || st.index >= list->count()) && vexil_lib.exit_level != SEVERE_EXIT_LEVEL)
        return fail(ERR_FORMAT, "seq");
      st.img = list->at(st.index);
      if (!st.img) {
        SET_ERROR_LOCATION();
        coded_error(ERR_MEMORY, "%s", "No image for step found");
        return 0;
      }
    }
  }
  // The flag is kept although its blank step is gone, because write needs it to put that step
  // back.
  steps = s.release();
  count = keep;
  flag = file_flag;
  return 1;
}

// The new steps are complete before the old ones are freed, so a failed allocation leaves this
// sequence unchanged.
int32_t asq::copy(const asq& source, images* list) {
  const int16_t n = source.count > 0 && source.steps ? source.count : 0;
  SET_ERROR_LOCATION();
  asq_step* s = new (std::nothrow) asq_step[n ? n : 1];
  if (!s) {
    fatal_error("asq alloc, %d %lX", int(n), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(list)));
    return 0;
  }
  // Zero stands for no list as well as for an empty one; both leave the image pointers null.
  const int16_t images_in_list = list ? list->count() : 0;
  for (int16_t i = 0; i < n; i++) {
    s[i] = source.steps[i];
    // Only the pointer falls back to image 0; the stored index stays. In a list of 4 images a step
    // with index 7 shows image 0 but is still written as 7.
    const int16_t k = s[i].index;
    if (images_in_list == 0)
      s[i].img = nullptr;
    else
      s[i].img = list->at(k >= 0 && k < images_in_list ? k : 0);
  }
  const int16_t f = source.flag;
  clear();   // after the copy: source may be this sequence
  steps = s;
  count = n;
  flag = f;
  return 1;
}

int32_t asq::from_images(images* list) {
  clear();
  flag = 0;
  // A null or empty list gives a valid sequence without steps, which current_sequence treats as
  // none.
  const int16_t n = list ? list->count() : 0;
  SET_ERROR_LOCATION();
  steps = new (std::nothrow) asq_step[n ? n : 1];
  if (!steps) {
    fatal_error("asq alloc");
    return 0;
  }
  for (int16_t i = 0; i < n; i++) steps[i] = asq_step{0, 0, i, list->at(i)};
  count = n;
  return 1;
}

int32_t asq::write(std::FILE* f) const {
  const int16_t n = count > 0 && steps ? count : 0;
  const int16_t blank = flag != 0 ? 1 : 0;
  // The sum is an int, so 32767 steps plus the blank one give 32768, which no longer fits the
  // signed count that read expects.
  if (n + blank > INT16_MAX) return 0;
  uint8_t head[kSeqHead] = {};
  put_le16(head + 2, uint16_t(n + blank));
  put_le16(head + 4, uint16_t(flag));
  if (std::fwrite(head, 1, kSeqHead, f) != kSeqHead) return 0;
  const uint8_t zero[kStepSize] = {};
  // Counterpart of the drop in read: 4 steps with a non-zero flag are written as 5, the first all
  // zero, and come back as 4.
  if (blank && std::fwrite(zero, 1, kStepSize, f) != kStepSize) return 0;
  for (int16_t i = 0; i < n; i++) {
    uint8_t b[kStepSize];
    put_le16(b, uint16_t(steps[i].dx));
    put_le16(b + 2, uint16_t(steps[i].dy));
    put_le16(b + 4, uint16_t(steps[i].index));
    if (std::fwrite(b, 1, kStepSize, f) != kStepSize) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- anires

anires::anires(int16_t id) { load(id); }

// A borrowed list is only forgotten, while the sequence table is deleted in either case. With
// borrowed back at 0 the empty set is ready for a list of its own.
void anires::clear() {
  if (!borrowed) delete imgs;
  imgs = nullptr;
  delete_table(sequences, count);
  sequences = nullptr;
  count = 0;
  borrowed = 0;
}

namespace {

// Puts a new list and table in place of the old ones; an owned old list is deleted unless it is the
// new one.
void replace(anires& r, images* list, int16_t borrowed, asq** table, uint16_t n) {
  // Without the comparison, a set that is given its own list again would delete the list that its
  // new steps point into.
  if (!r.borrowed && r.imgs != list) delete r.imgs;
  // The old table is deleted without any comparison, so the caller has to pass a newly built one.
  // Copies must be made before this call, as their source may be r itself.
  delete_table(r.sequences, r.count);
  r.imgs = list;
  r.borrowed = borrowed;
  r.sequences = table;
  r.count = n;
}

}  // namespace

int32_t anires::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "anires", [this](std::FILE* f) { return read(f); });
}

// The set is emptied first, so any failure leaves it without list and sequences. The new list
// stays with the unique_ptr until the sequences bound to it have been read too.
int32_t anires::read(std::FILE* f) {
  clear();
  skip_object_header(f);
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  std::unique_ptr<images> list(new_list());
  if (!list) return 0;
  asq** table = nullptr;
  uint16_t n = 0;
  // The order follows the record: the list comes before the sequences, and the steps can only be
  // bound to images that are already there.
  if (!list->read(f) || !read_sequence_part(f, list.get(), table, n)) return 0;
  replace(*this, list.release(), 0, table, n);
  return 1;
}

// With a null list the steps keep their index but have no image. A list the set owned before is
// deleted, and write refuses the set until it has a list again.
int32_t anires::read_sequences(std::FILE* f) { return read_with_images(f, nullptr); }

int32_t anires::read_with_images(std::FILE* f, images* list) {
  // A set given its own list keeps owning it.
  const int16_t lent = list && list == imgs ? borrowed : 1;
  skip_object_header(f);
  SET_ERROR_LOCATION();
  set_error_class(ERR_VERSION);
  asq** table = nullptr;
  uint16_t n = 0;
  // The temporary list serves only to move the stream past the stored images, up to the type byte
  // of the sequence part.
  if (!images().skip(f) || !read_sequence_part(f, list, table, n)) {
    // A failure empties the whole set, in contrast to the copying methods below, which leave it as
    // it was.
    clear();
    return 0;
  }
  replace(*this, list, lent, table, n);
  return 1;
}

// List and table are both complete before replace touches the set, so a failure changes nothing
// and source may be this very set.
int32_t anires::copy_with_images(const anires& source, std::FILE* f) {
  std::unique_ptr<images> list(new_list());
  if (!list || !list->read(f)) return 0;
  asq** table = copy_table(source, list.get());
  if (!table) return 0;
  replace(*this, list.release(), 0, table, source.count);
  return 1;
}

// Works like copy_with_images, except that the list comes from its own load by id instead of an
// open stream.
int32_t anires::load_images_copy(const anires& source, int16_t list_id) {
  std::unique_ptr<images> list(new_list());
  if (!list || !list->load(list_id)) return 0;
  asq** table = copy_table(source, list.get());
  if (!table) return 0;
  replace(*this, list.release(), 0, table, source.count);
  return 1;
}

int32_t anires::clone(const anires& source) {
  if (!source.imgs) {
    SET_ERROR_LOCATION();
    fatal_error("no clone imgs");
    return 0;
  }
  // Going on would mark the set's own list as borrowed, and then nothing would delete it.
  if (&source == this) return 1;
  asq** table = copy_table(source, source.imgs);
  if (!table) return 0;
  replace(*this, source.imgs, 1, table, source.count);
  return 1;
}

// The sequences are bound anew to the given list by asq::copy, so a step whose index lies beyond
// that list shows image 0.
int32_t anires::assign_images(const anires& source, images* list) {
  if (!list) {
    SET_ERROR_LOCATION();
    fatal_error("no anires imgs");
    return 0;
  }
  const uint16_t n = source.count;
  asq** table = copy_table(source, list);
  if (!table) return 0;
  // Assigning a set its own list keeps the list's owner.
  const int16_t lent = &source == this && imgs == list ? borrowed : 1;
  replace(*this, list, lent, table, n);
  return 1;
}

// The list is not copied here either: the set borrows it, exactly as in assign_images.
int32_t anires::assign_images_copy(const anires& source, images* list) { return assign_images(source, list); }

int32_t anires::from_images(images* list) {
  if (!list) {
    SET_ERROR_LOCATION();
    fatal_error("imgs generate NULL");
    return 0;
  }
  asq** table = new_table(1);
  if (!table) return 0;
  // A list of 3 images gives steps with the indexes 0, 1 and 2 and no offsets, so an object
  // playing it stays in place.
  table[0]->from_images(list);
  replace(*this, list, 1, table, 1);
  return 1;
}

// Objects made from this set use the same steps, so the new offsets change the movement of all of
// them at once.
void anires::set_step_offsets(int16_t n, int16_t dx, int16_t dy) {
  if (n < 0 || n >= int(count) || !sequences || !sequences[n]) return;
  asq& s = *sequences[n];
  for (int16_t i = 0; i < s.count; i++) {
    s.steps[i].dx = dx;
    s.steps[i].dy = dy;
  }
}

int32_t anires::write(std::FILE* f, const char* name) const {
  if (!imgs) {
    SET_ERROR_LOCATION();
    return fail(ERR_FORMAT, "animation");
  }
  return qza_write(f, *imgs, sequences, count, name);
}

int32_t qza_write(std::FILE* f, images& list, asq* const* sequences, uint16_t count, const char* name) {
  SET_ERROR_LOCATION();
  // The reader takes the count as a signed 16-bit number and would see 32768 as negative.
  if (count > uint16_t(INT16_MAX)) return fail(ERR_FORMAT, "obj");
  set_error_class(ERR_READWRITE);
  const long start = std::ftell(f);
  ObjectHeader header;
  if (name) {
    // The header goes out with length 0 to reserve its place; the real length is known only after
    // the sequences are written.
    header.set_name(name);
    if (start < 0 || !ObjectHeader::write(f, header, 0)) return fail_on_error();
  }
  if (!list.write(f)) return 0;
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  uint8_t head[kAnimHead] = {uint8_t(kAnimType)};
  put_le16(head + 3, count);
  if (std::fwrite(head, 1, kAnimHead, f) != kAnimHead) return fail_on_error();
  for (uint16_t i = 0; i < count; i++) {
    const asq empty;
    // A missing sequence is written as an empty record, so that the number of records matches the
    // count in the head.
    const asq& s = sequences && sequences[i] ? *sequences[i] : empty;
    if (!s.write(f)) return fail_on_error();
  }
  if (name) {
    // The header's length covers the whole record.
    const long end = std::ftell(f);
    // The stored length leaves out the header itself: a record from position 100 to 1100 stores
    // 1000 minus kSize. After the rewrite the stream returns to the end, so whatever is written
    // next follows the record. A failed ftell gives -1 and is caught by the first comparison.
    if (end < start + long(ObjectHeader::kSize) || std::fseek(f, start, SEEK_SET) != 0 ||
        !ObjectHeader::write(f, header, uint32_t(end - start) - uint32_t(ObjectHeader::kSize)) ||
        std::fseek(f, end, SEEK_SET) != 0)
      return fail_on_error();
  }
  return 1;
}

// ---------------------------------------------------------------- aniobject

void aniobject::clear() {
  script.clear();
  script.shrink_to_fit();
  area = nullptr;
  // Shared lists and sequences belong to an anires or to the caller and are only forgotten.
  // Position, mode and visibility are not reset here.
  if (owns_images) {
    delete imgs;
    delete_table(sequences, seq_count);
  }
  imgs = nullptr;
  sequences = nullptr;
  seq_count = 0;
  owns_images = 0;
}

int32_t aniobject::read(std::FILE* f) {
  clear();
  anires r;
  if (!r.read(f)) return 0;
  imgs = r.imgs;
  sequences = r.sequences;
  seq_count = r.count;
  // The object has taken over the pointers; without these lines the destructor of r would delete
  // what the object now uses.
  r.imgs = nullptr;
  r.sequences = nullptr;
  r.count = 0;
  owns_images = 1;
  return 1;
}

int32_t aniobject::load(int16_t id) {
  SET_ERROR_LOCATION();
  return load_library_entry(id, "aniobject", [this](std::FILE* f) { return read(f); });
}

const asq* aniobject::current_sequence() const {
  if (!sequences || sequence < 0 || sequence >= int(seq_count)) return nullptr;
  const asq* s = sequences[sequence];
  return s && s->count > 0 && s->steps ? s : nullptr;
}

namespace {

// Whether a w x h box with its bottom line on py and its left column on px (page coordinates) lies
// wholly inside the page.
bool box_in_page(const ani_page& page, int px, int py, int w, int h) {
  // The bottom line counts as part of the box, hence the + 1: with top = 0 and h = 10 the smallest
  // py that passes is 9, which puts the upper row on 0.
  return px >= 0 && px + w <= int(page.width) && py - h + 1 >= page.top && py < page.top + int(page.height);
}

}  // namespace

// Needs a sequence with steps and a frame within it. The order makes the layers: the image, then
// the foreground over it, then the marker on top.
void aniobject::draw_step(const asq* s, int px, int py, const ani_page& page) {
  if (image* img = s->steps[frame].img) img->put_bottom(int16_t(px), int16_t(py));
  if (foreground && page.foreground) {
    // The foreground picture's part of the object's box, at the same place.
    const screenbase& fg = *page.foreground;
    // The foreground is addressed with the object's world position, not its page position. When
    // the box reaches beyond the picture, the whole foreground part is skipped.
    const int wx = x, wy = y - height + 1;
    if (wx >= 0 && wy >= 0 && wx + width <= fg.width && wy + height <= fg.height)
      gfx_put_screenbase_transparent(wx, wy, width, height, px, py - height + 1, fg.surface());
  }
  if (marker && page.marker) {
    // The marker starts in the row directly above the object's box. It gets its own page test,
    // since a box that fits the page says nothing about the marker.
    const int mx = px + 21, my = py - height;
    image& m = *page.marker;
    if (box_in_page(page, mx, my + m.height - 1, m.width, m.height)) m.put_transparent(int16_t(mx), int16_t(my));
  }
}

void aniobject::frame_world(const ani_page& page) {
  // An object without sequences is drawn and then left: advance is not reached, so neither timer
  // nor script moves on.
  if (!sequences || seq_count == 0) {
    // A still object: the image of the list its sequence field names.
    if (!visible || !imgs || sequence < 0 || sequence >= imgs->count()) return;
    image* img = imgs->get(sequence);
    // From world to page: with origin_x = 300 an object at x = 400 lands in column 100. The
    // vertical part adds page.top as well.
    const int px = int(x) - page.origin_x, py = int(y) - page.origin_y + page.top;
    if (img && box_in_page(page, px, py, img->width, img->height)) img->put_bottom(int16_t(px), int16_t(py));
    return;
  }
  const asq* s = current_sequence();
  // A frame left over from a longer sequence starts again at 0, because steps[frame] is used below
  // without a further test.
  if (s && (frame < 0 || frame >= s->count)) frame = 0;
  // Saved before the step is added, as the arrival test in advance derives the direction from old
  // and new position.
  const uint16_t old_x = x, old_y = y;
  if (animating && s) {
    // The offset is signed and the position is not: x = 100 with dx = -8 gives 92, while x = 5
    // wraps round to 65533.
    x = uint16_t(x + s->steps[frame].dx);
    y = uint16_t(y + s->steps[frame].dy);
    if (area) {
      area->x = int16_t(x);
      area->y = int16_t(y);
    }
  }
  if (visible && s) {
    const int px = int(x) - page.origin_x, py = int(y) - page.origin_y + page.top;
    // The test uses the object's width and height, not those of the step's image, so a small image
    // is also left out when the full box would stick out.
    if (box_in_page(page, px, py, width, height)) draw_step(s, px, py, page);
  }
  // Runs for invisible objects too, so their movement, timers and scripts go on. Even without a
  // usable sequence a plain wait is counted down.
  advance(s, old_x, old_y);
}

void aniobject::frame_screen(const ani_page& page) {
  // Unlike a world object, a hidden screen object is left here altogether: its frame, timer and
  // script stand still.
  if (!visible) return;
  const int px = int(x) + page.view_x, py = int(y) + page.top + page.view_y;
  if (!sequences || seq_count == 0) {
    image* img = imgs && sequence >= 0 && sequence < imgs->count() ? imgs->get(sequence) : nullptr;
    if (img && box_in_page(page, px, py, img->width, img->height)) img->put_bottom(int16_t(px), int16_t(py));
    return;
  }
  const asq* s = current_sequence();
  if (s && (frame < 0 || frame >= s->count)) frame = 0;
  if (s && box_in_page(page, px, py, width, height))
    if (image* img = s->steps[frame].img) img->put_bottom(int16_t(px), int16_t(py));
  // Step offsets are not applied to screen objects, so the present position serves as the old one
  // and the arrival test sees no movement from a step.
  advance(s, x, y);
}

void aniobject::advance(const asq* s, uint16_t old_x, uint16_t old_y) {
  if (animating && s) {
    frame++;
    // With animation a finished timer only sets cycle_continue, and the script waits for the end
    // of the cycle. With timer = 2 and 4 steps from frame 0, the third call sets it and the fourth
    // wraps the frame and runs the script.
    if (mode == ANI_TIMED) {
      if (timer > 0)
        timer--;
      else
        cycle_continue = 1;
    }
    if (frame >= s->count) {
      if (mode == ANI_ONCE) {
        // The frame is put on the last step before the script runs, so that a frame set by a
        // command is not overwritten.
        frame = int16_t(s->count - 1);
        next_command();
      } else {
        frame = 0;
        if (cycle_continue) {
          // Cleared before the call for the same reason: a command may set it again for the next
          // cycle.
          cycle_continue = 0;
          next_command();
        }
      }
    }
  }
  // Looks at the state that next_command may just have left, so a wait begun above already loses
  // its first count in this call. With timer = 2 on entry, the third call runs the script.
  if (!animating && mode == ANI_TIMED) {
    if (timer > 0)
      timer--;
    else
      next_command();
  }
  if (mode == ANI_MOVING) {
    // Arrival needs a movement towards or past the target in this frame; an object already
    // standing there does not arrive. Going from x = 98 to 106 with dest_x = 100 counts as right
    // and is set back to 100.
    const bool left = x < old_x && x <= dest_x, right = x > old_x && x >= dest_x;
    const bool up = y < old_y && y <= dest_y, down = y > old_y && y >= dest_y;
    // ANI_NO_TARGET switches an axis off. Horizontal arrival is tested first, so at most one of
    // the two branches runs the script; the vertical one leaves y where the step put it.
    if (dest_x != ANI_NO_TARGET && (left || right)) {
      x = dest_x;
      next_command();
    } else if (dest_y != ANI_NO_TARGET && (up || down)) {
      next_command();
    }
  }
}

// ---------------------------------------------------------------- the table

void ani_table::clear() {
  for (uint16_t i = 0; i < count; i++) {
    delete objects[i];
    objects[i] = nullptr;
  }
  count = 0;
  // Ids start over, so an id kept from before the call may later name a different object.
  next_id = ANI_FIRST_OBJECT_ID;
}

aniobject* ani_table::append() {
  SET_ERROR_LOCATION();
  if (count >= ANI_TABLE_SIZE - 1) {
    fatal_error("too many");
    return nullptr;
  }
  aniobject* o = new (std::nothrow) aniobject;
  if (!o) {
    fatal_error("obj alloc");
    return nullptr;
  }
  // The id stays with the object while its index changes with the drawing order; callers should
  // keep the id, not the index.
  o->id = next_id++;
  o->table = this;
  // A new object goes to the end of the table and is therefore drawn after the others of its pass.
  objects[count++] = o;
  return o;
}

// Only pointers are taken over, so res has to outlive the object and must not be reloaded or
// reassigned while the object uses it.
void ani_table::share(aniobject* o, anires& res) {
  o->imgs = res.imgs;
  o->sequences = res.sequences;
  o->seq_count = res.count;
  o->owns_images = 0;
}

void ani_table::load_owned(aniobject* o, int16_t res_id) { o->load(res_id); }

void ani_table::start_scripted(aniobject* o, const char* script, int16_t fg, int16_t user) {
  o->set_script(script);
  o->foreground = fg;
  o->user = user;
  o->visible = 1;
  // In this state advance does nothing for the object: its script starts only when next_command is
  // called from outside, for example through step_script.
  o->mode = ANI_HALTED;
  o->animating = 0;
  o->frame = 0;
  o->sequence = 0;
  o->marker = 0;
  o->layer = 0;
  o->owner_link = 0;
  o->screen_fixed = 0;
  // The images must be attached before this point, otherwise the object gets the size 0 and is
  // placed and tested with an empty box.
  o->width = int16_t(o->imgs ? o->imgs->max_width() : 0);
  o->height = int16_t(o->imgs ? o->imgs->max_height() : 0);
  o->scan_start();
  if (mouse_shown()) mouse_hide();
}

void ani_table::start_still(aniobject* o, images* list, int16_t owned, uint16_t x, uint16_t y) {
  // With no sequences set, the frame methods take the branch for still objects and show image 0.
  o->imgs = list;
  o->owns_images = owned;
  o->visible = 1;
  o->x = x;
  o->y = y;
  o->sequence = 0;
  o->foreground = 0;
  o->user = 0;
  if (list && list->count() > 0) {
    o->width = int16_t(list->get(0)->width);
    o->height = int16_t(list->get(0)->height);
  }
}

// Has to follow start_scripted, which supplies the position and size handed over here. The object
// keeps the node but does not own it.
void ani_table::add_object_area(aniobject* o, int16_t screen) {
  if (make_area) o->area = make_area(int16_t(o->x), int16_t(o->y), o->width, o->height, o->id, screen);
}

namespace {

// The position travels inside the script text: scan_start takes it from the leading S again when
// the object is set up.
std::string at_script(uint16_t x, uint16_t y, const char* tail) {
  std::string s = "S";
  s += number3(x);
  s += number3(y);
  s += tail;
  return s;
}

}  // namespace

aniobject* ani_table::add_object(int16_t res_id, const char* script, int16_t fg, int16_t user) {
  aniobject* o = append();
  if (!o) return nullptr;
  load_owned(o, res_id);
  start_scripted(o, script, fg, user);
  return o;
}

int16_t ani_table::add_object_id(int16_t res_id, const char* script, int16_t fg, int16_t user) {
  aniobject* o = add_object(res_id, script, fg, user);
  // Ids start at 1, so 0 is free to mean that no object was made.
  return o ? o->id : 0;
}

int16_t ani_table::add_object_at(int16_t res_id, uint16_t x, uint16_t y, int16_t fg, int16_t user) {
  return add_object_id(res_id, at_script(x, y, "").c_str(), fg, user);
}

int16_t ani_table::add_anires_object(anires& res, const char* script, int16_t fg, int16_t user) {
  aniobject* o = append();
  if (!o) return 0;
  share(o, res);
  start_scripted(o, script, fg, user);
  return o->id;
}

int16_t ani_table::add_anires_object_at(anires& res, uint16_t x, uint16_t y, int16_t fg, int16_t user) {
  return add_anires_object(res, at_script(x, y, " H").c_str(), fg, user);
}

int16_t ani_table::add_anires_area_object(anires& res, const char* script, int16_t fg, int16_t user) {
  const int16_t id = add_anires_object(res, script, fg, user);
  // The object just appended is the last one in the table, so it can be reached without a search
  // by id.
  if (id) add_object_area(objects[count - 1], 0);
  return id;
}

int16_t ani_table::add_anires_area_object_at(anires& res, uint16_t x, uint16_t y, int16_t fg, int16_t user) {
  return add_anires_area_object(res, at_script(x, y, "").c_str(), fg, user);
}

int16_t ani_table::add_area_object(int16_t res_id, const char* script, int16_t fg, int16_t user) {
  aniobject* o = add_object(res_id, script, fg, user);
  if (!o) return 0;
  add_object_area(o, 0);
  return o->id;
}

int16_t ani_table::add_screen_object(anires& res, const char* script) {
  aniobject* o = append();
  if (!o) return 0;
  share(o, res);
  start_scripted(o, script, 0, 0);
  // Must come after start_scripted, which sets the field to 0. The 1 in the next line tells the
  // area maker that the position is a screen position.
  o->screen_fixed = 1;
  add_object_area(o, 1);
  return o->id;
}

int16_t ani_table::add_screen_object_res(int16_t res_id, const char* script) {
  aniobject* o = append();
  if (!o) return 0;
  load_owned(o, res_id);
  start_scripted(o, script, 0, 0);
  o->screen_fixed = 1;
  add_object_area(o, 1);
  return o->id;
}

int16_t ani_table::add_screen_loop_object(anires& res, uint16_t x, uint16_t y, int16_t n) {
  const int16_t id = add_screen_object(res, at_script(x, y, (" E" + number3(n)).c_str()).c_str());
  // The object starts halted, so the first batch of commands is run at once to set it going.
  if (id) objects[count - 1]->next_command();
  return id;
}

int16_t ani_table::add_image_object(image& img, uint16_t x, uint16_t y) {
  aniobject* o = append();
  if (!o) return 0;
  // The object owns the list at once, so that it goes with the object whatever happens next.
  images* list = new images(1);
  start_still(o, list, 1, x, y);
  list->get(0)->copy(img);
  // The size is taken again because start_still measured the image before it was filled.
  o->width = int16_t(list->get(0)->width);
  o->height = int16_t(list->get(0)->height);
  return o->id;
}

int16_t ani_table::add_image_res_object(int16_t image_id, uint16_t x, uint16_t y) {
  aniobject* o = append();
  if (!o) return 0;
  images* list = new images(1);
  start_still(o, list, 1, x, y);
  list->get(0)->load(image_id);
  o->width = int16_t(list->get(0)->width);
  o->height = int16_t(list->get(0)->height);
  return o->id;
}

int16_t ani_table::add_image_read_object(std::FILE* stream, uint16_t x, uint16_t y) {
  aniobject* o = append();
  if (!o) return 0;
  images* list = new images(1);
  start_still(o, list, 1, x, y);
  list->get(0)->read(stream);
  o->width = int16_t(list->get(0)->width);
  o->height = int16_t(list->get(0)->height);
  return o->id;
}

// The object borrows the list, which therefore has to outlive it.
int16_t ani_table::add_imagelist_object(images& list, uint16_t x, uint16_t y) {
  aniobject* o = append();
  if (!o) return 0;
  start_still(o, &list, 0, x, y);
  return o->id;
}

aniobject* ani_table::get_object(int16_t id) const {
  const int16_t i = find_index(id);
  return i < 0 ? nullptr : objects[i];
}

int16_t ani_table::find_index(int16_t id) const { return find_index_in(id, 0, int16_t(count)); }

int16_t ani_table::find_index_in(int16_t id, int16_t start, int16_t n) const {
  // The range is computed as int and cut to the table: start = -2 and n = 5 search the indexes 0
  // to 2.
  const int end = std::min(int(start) + int(n), int(count));
  for (int i = std::max(int(start), 0); i < end; i++)
    if (objects[i]->id == id) return int16_t(i);
  return -1;
}

int16_t ani_table::get_object_pos(int16_t id, uint16_t& x, uint16_t& y) const {
  const aniobject* o = get_object(id);
  if (!o) return 0;
  x = o->x;
  y = o->y;
  return 1;
}

// An area stays at its old place until an animated step of a world object carries it along;
// move_object_and_area moves both together.
int16_t ani_table::move_object(int16_t id, uint16_t x, uint16_t y) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->x = x;
  o->y = y;
  return 1;
}

int16_t ani_table::move_object_and_area(int16_t id, uint16_t x, uint16_t y) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->x = x;
  o->y = y;
  if (o->area) {
    o->area->x = int16_t(x);
    o->area->y = int16_t(y);
  }
  return 1;
}

int16_t ani_table::step_script(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->next_command();
  return 1;
}

int16_t ani_table::set_script(int16_t id, const char* text) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->set_script(text);
  return 1;
}

// Mode and timer are kept: an object in ANI_TIMED goes on counting as a plain wait and then
// continues its script.
int16_t ani_table::stop_animation(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->animating = 0;
  return 1;
}

int16_t ani_table::is_animating(int16_t id) const {
  const aniobject* o = get_object(id);
  return o && o->animating ? 1 : 0;
}

int16_t ani_table::show_marker(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->marker = 1;
  return 1;
}

int16_t ani_table::hide_marker(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->marker = 0;
  return 1;
}

int16_t ani_table::hide_object(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->visible = 0;
  // Stopped as well, because a hidden world object would otherwise go on moving and playing.
  o->animating = 0;
  return 1;
}

int16_t ani_table::get_layer(int16_t id) const {
  const aniobject* o = get_object(id);
  return o ? o->layer : int16_t(-1);
}

int16_t ani_table::set_behind_foreground(int16_t id, int16_t value) {
  aniobject* o = get_object(id);
  if (!o) return -1;
  const int16_t old = o->foreground;
  o->foreground = value;
  return old;
}

// Both indexes must lie within the table. From A B C D, moving 0 to 2 gives B C A D, and moving 3
// to 1 gives A D B C. The upward shift copies from the end, since its ranges overlap; equal
// indexes change nothing.
void ani_table::move_to(int16_t from, int16_t to) {
  aniobject* o = objects[from];
  if (from < to)
    std::copy(objects + from + 1, objects + to + 1, objects + from);
  else
    std::copy_backward(objects + to, objects + from, objects + from + 1);
  objects[to] = o;
}

int16_t ani_table::set_draw_order(int16_t id, int16_t n) {
  const int16_t i = find_index(id);
  if (i < 0 || n < 0 || n >= int(count)) return 0;
  move_to(i, n);
  return 1;
}

int16_t ani_table::to_front(int16_t id) {
  const int16_t i = find_index(id);
  if (i < 0) return 0;
  move_to(i, int16_t(count - 1));
  return 1;
}

int16_t ani_table::to_back(int16_t id) {
  // An empty table counts as success here, while to_front returns 0 for it.
  if (count == 0) return 1;
  const int16_t i = find_index(id);
  if (i < 0) return 0;
  move_to(i, 0);
  return 1;
}

// A single pass need not finish the order: y values 5, 3, 1 become 3, 1, 5, and repeated calls
// settle the rest. Objects lower in the scene move towards the end and are drawn later; equal y
// values keep their order.
int16_t ani_table::sort_by_y(int16_t start, int16_t n) {
  const int first = std::max(int(start), 0);
  const int end = std::min(int(start) + int(n), int(count));
  for (int i = first + 1; i < end; i++)
    if (objects[i]->y < objects[i - 1]->y) std::swap(objects[i], objects[i - 1]);
  return 1;
}

// Tests one point against the boxes of other objects and returns a table index, not an id. Both a
// bad index and no hit give -1.
int16_t ani_table::object_hit(int16_t index, int16_t other, int16_t start, int16_t n, int16_t margin_x,
                              int16_t margin_y) const {
  if (index < 0 || index >= int(count)) return -1;
  const aniobject& o = *objects[index];
  // The offset comes from the first step of sequence 0, whichever sequence is playing.
  int dx = 0, dy = 0;
  if (o.sequences && o.seq_count > 0 && o.sequences[0] && o.sequences[0]->count > 0) {
    dx = o.sequences[0]->steps[0].dx;
    dy = o.sequences[0]->steps[0].dy;
  }
  // The middle of the box moved by that offset: x = 100, width = 40 and dx = 5 give px = 125.
  const int px = o.x + o.width / 2 + dx, py = o.y - o.height / 2 + dy;
  const int end = std::min(int(start) + int(n), int(count));
  for (int i = std::max(int(start), 0); i < end; i++) {
    if (i == index || i == other) continue;
    const aniobject& t = *objects[i];
    if (!t.visible || t.layer >= 2) continue;
    // The margins shrink only boxes with an owner_link. With t.x = 110, width = 40 and mx = 4 the
    // hits are px 115 to 145, as points on an edge do not count.
    const int mx = t.owner_link ? margin_x : 0, my = t.owner_link ? margin_y : 0;
    if (t.x + mx < px && px < t.x + t.width - mx && t.y - t.height + my < py && py < t.y - my) return int16_t(i);
  }
  return -1;
}

// Unlike object_hit it compares whole boxes and ignores visibility and layer.
int16_t ani_table::rect_overlap(int16_t index, int16_t start, int16_t n, int16_t margin_x, int16_t margin_y) const {
  if (index < 0 || index >= int(count)) return -1;
  const aniobject& o = *objects[index];
  // Edges of a box shrunk by the margins: left, right, top, bottom.
  const auto box = [&](const aniobject& b, int e[4]) {
    // Both boxes shrink, so they must overlap by more than twice the margin. With width 10, margin
    // 2 and left edges 0 and 7 the spans are 2 to 8 and 9 to 15: no overlap.
    e[0] = b.x + margin_x;
    e[1] = b.x + b.width - margin_x;
    e[2] = b.y - b.height + margin_y;
    e[3] = b.y - margin_y;
  };
  int a[4];
  box(o, a);
  const int end = std::min(int(start) + int(n), int(count));
  for (int i = std::max(int(start), 0); i < end; i++) {
    if (i == index) continue;
    int b[4];
    box(*objects[i], b);
    if (a[0] < b[1] && b[0] < a[1] && a[2] < b[3] && b[2] < a[3]) return int16_t(i);
  }
  return -1;
}

void ani_table::update_world(const ani_page& page) {
  // Frames can run script commands, so the pass works on a copy: a changed table order neither
  // skips nor repeats an object, and one added meanwhile waits for the next pass. The copy holds
  // bare pointers, so no object may be deleted during the pass.
  std::vector<aniobject*> pass;
  pass.reserve(count);
  for (uint16_t i = 0; i < count; i++)
    if (!objects[i]->screen_fixed) pass.push_back(objects[i]);
  for (aniobject* o : pass) o->frame_world(page);
}

void ani_table::update_screen(const ani_page& page) {
  // Collected up front for the same reason as in update_world; the two passes share out the table
  // by screen_fixed.
  std::vector<aniobject*> pass;
  pass.reserve(count);
  for (uint16_t i = 0; i < count; i++)
    if (objects[i]->screen_fixed) pass.push_back(objects[i]);
  for (aniobject* o : pass) o->frame_screen(page);
}
