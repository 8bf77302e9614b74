// Animation objects, their sequences and shareable image-and-sequence sets (QZA resources), and the
// object table of a scene: creation, the operations by id, draw order and hit tests, and what each
// object does in a frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "aniscr/anitypes.h"

// One step of a sequence: the offset the object moves by while it is shown and the image it shows.
struct asq_step {
  int16_t dx = 0;
  int16_t dy = 0;
  int16_t index = 0;
  image* img = nullptr;   // the image of the list the sequence is bound to; null when read without one
};

// One sequence.
class asq {
 public:
  int16_t count = 0;
  int16_t flag = 0;   // as read; when non-zero the record's first step was dropped
  asq_step* steps = nullptr;

  asq() = default;
  ~asq() { clear(); }
  asq(const asq&) = delete;
  asq& operator=(const asq&) = delete;

  void clear();
  // One sequence record; the steps bound to list (null: unbound). 1, or the failure path ("seq").
  int32_t read(std::FILE* stream, images* list);
  // Count, flag and steps of source; a step whose index is in list is bound to that image, any other
  // to image 0 (null pointers without a list or in an empty one).
  int32_t copy(const asq& source, images* list);
  // One step per image of the list, offsets 0, step i showing image i.
  int32_t from_images(images* list);
  // The record: 2 bytes, n, flag, 9 bytes, the steps; a non-zero flag writes a blank first step for
  // the reader to drop. 1 when written.
  int32_t write(std::FILE* stream) const;
};

// An image list with its sequences, shared by several objects.
class anires {
 public:
  images* imgs = nullptr;
  asq** sequences = nullptr;   // owned table of count owned sequences
  uint16_t count = 0;
  int16_t borrowed = 0;        // 1: the list is someone else's and outlives this

  anires() = default;
  // Loads the resource id (anires_id).
  explicit anires(int16_t id);
  ~anires() { clear(); }
  anires(const anires&) = delete;
  anires& operator=(const anires&) = delete;

  void clear();
  // The QZA entry id of the main resource library; a failure is a coded error of class 8
  // "anires::load (%d)".
  int32_t load(int16_t id);
  // The record with an image list of its own and the sequences bound to it.
  int32_t read(std::FILE* stream);
  // Only the sequences (unbound); the image list is read past. No list (borrowed).
  int32_t read_sequences(std::FILE* stream);
  // The sequences bound to the given list (borrowed); the record's image list is read past.
  int32_t read_with_images(std::FILE* stream, images* list);
  // A new image list read from the stream (owned) with copies of source's sequences.
  int32_t copy_with_images(const anires& source, std::FILE* stream);
  // A new image list loaded by id (owned) with copies of source's sequences.
  int32_t load_images_copy(const anires& source, int16_t list_id);
  // Source's list (borrowed) with copies of its sequences; fatal "no clone imgs" without a list.
  int32_t clone(const anires& source);
  // The given list (borrowed) with copies of source's sequences; fatal "no anires imgs" without one.
  int32_t assign_images(const anires& source, images* list);
  int32_t assign_images_copy(const anires& source, images* list);
  // The list (borrowed) with one sequence of all its images; fatal "imgs generate NULL" without one.
  int32_t from_images(images* list);
  // Every step of sequence n gets these offsets (nothing when there is no sequence n).
  void set_step_offsets(int16_t n, int16_t dx, int16_t dy);
  // The QZA record of this set (its list and sequences); see qza_write.
  int32_t write(std::FILE* stream, const char* name = nullptr) const;
};

// Writes a QZA record: an ObjectHeader when name is not null, the image list, the type byte '0' with
// two more bytes, the sequence count, 4 bytes, the sequence records. 1, or the failure path.
int32_t qza_write(std::FILE* stream, images& list, asq* const* sequences, uint16_t count, const char* name);

// One object of a scene.
class aniobject {
 public:
  images* imgs = nullptr;
  uint16_t x = 0, y = 0;                            // left edge and feet line (screen-fixed: screen position)
  uint16_t dest_x = ANI_NO_TARGET, dest_y = ANI_NO_TARGET;
  int16_t width = 0, height = 0;                    // of the widest and the tallest image
  int16_t id = 0;
  uint16_t timer = 0;                               // frames left for W and T
  int16_t anchor = 0;                               // script position after the last A; 0 before any
  int16_t owns_images = 0;
  int16_t animating = 0;
  int16_t cycle_continue = 0;                       // go on with the script at the end of this cycle
  int16_t foreground = 0;                           // the scene's foreground picture is drawn over it
  int16_t layer = 0;
  int16_t screen_fixed = 0;
  int16_t marker = 0;
  int16_t user = 0;
  int16_t visible = 0;
  uint8_t mode = ANI_HALTED;
  int16_t sequence = 0;                             // without sequences: the image of the list shown
  int16_t frame = 0;
  int16_t script_pos = 0;
  ani_area* area = nullptr;                         // owned by the scene's area list
  asq** sequences = nullptr;
  uint16_t seq_count = 0;
  std::string script;                               // the object's own copy; empty: no script
  uint32_t owner_link = 0;
  ani_table* table = nullptr;                       // the table holding the object (not in the original)

  aniobject() = default;
  ~aniobject() { clear(); }
  aniobject(const aniobject&) = delete;
  aniobject& operator=(const aniobject&) = delete;

  // Frees the script, forgets the area, deletes the list and sequences it owns.
  void clear();
  // The record into the object itself (a list and sequences of its own).
  int32_t read(std::FILE* stream);
  // The QZA entry id; a failure is a coded error of class 8 "aniobject::load (%d)".
  int32_t load(int16_t id);

  // Scripts (aniscript.cpp). Runs the next batch of commands; 1. An empty script does nothing.
  int16_t next_command();
  // The position from the first S of the script (once round; none: unchanged).
  void scan_start();
  // Replaces the script (position and anchor 0) without running it.
  void set_script(const char* text);
  // Walk to (x, y) on the object's line, then stand and idle (the office figures). For a y off the
  // object's line only the destination is set, and the script is emptied.
  void walk_on_floor(uint16_t to_x, uint16_t to_y);
  // Walk to (x, y) on the object's line, then play sequence 10 once and halt (script from its start).
  // For a y off the line only the destination is set.
  void walk_hold(uint16_t to_x, uint16_t to_y);

  // The current sequence when it exists and has steps, else null.
  const asq* current_sequence() const;
  // One frame of a world object / of a screen-fixed object on the page being built. Only an object
  // whose whole box lies on the page is drawn; an object without a sequence it has (or with an empty
  // one) is not stepped.
  void frame_world(const ani_page& page);
  void frame_screen(const ani_page& page);

 private:
  // The per-frame steps 4 to 6: frame and timer, the end of a cycle or a wait, the arrival test.
  void advance(const asq* s, uint16_t old_x, uint16_t old_y);
  void draw_step(const asq* s, int px, int py, const ani_page& page);
};

// Makes the area node of an object created with one: (x, y, w, h, id, screen); the scene supplies it.
using ani_area_maker = std::function<ani_area*(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t)>;

// The object table of a scene: at most 199 objects in drawing order, ids from 1.
class ani_table {
 public:
  aniobject* objects[ANI_TABLE_SIZE] = {};
  uint16_t count = 0;
  int16_t next_id = ANI_FIRST_OBJECT_ID;
  ani_area_maker make_area;   // unset: objects are created without areas

  ani_table() = default;
  ~ani_table() { clear(); }
  ani_table(const ani_table&) = delete;
  ani_table& operator=(const ani_table&) = delete;

  // Deletes every object; count 0, next id 1.
  void clear();

  // Creation; each appends the object and gives it the next id. add_object returns the object, the
  // others its id.
  aniobject* add_object(int16_t res_id, const char* script, int16_t fg, int16_t user);
  int16_t add_object_id(int16_t res_id, const char* script, int16_t fg, int16_t user);
  int16_t add_object_at(int16_t res_id, uint16_t x, uint16_t y, int16_t fg, int16_t user);
  int16_t add_anires_object(anires& res, const char* script, int16_t fg, int16_t user);
  int16_t add_anires_object_at(anires& res, uint16_t x, uint16_t y, int16_t fg, int16_t user);
  int16_t add_anires_area_object(anires& res, const char* script, int16_t fg, int16_t user);
  int16_t add_anires_area_object_at(anires& res, uint16_t x, uint16_t y, int16_t fg, int16_t user);
  int16_t add_area_object(int16_t res_id, const char* script, int16_t fg, int16_t user);
  int16_t add_screen_object(anires& res, const char* script);
  int16_t add_screen_object_res(int16_t res_id, const char* script);
  int16_t add_screen_loop_object(anires& res, uint16_t x, uint16_t y, int16_t n);
  int16_t add_image_object(image& img, uint16_t x, uint16_t y);
  int16_t add_image_res_object(int16_t image_id, uint16_t x, uint16_t y);
  int16_t add_image_read_object(std::FILE* stream, uint16_t x, uint16_t y);
  int16_t add_imagelist_object(images& list, uint16_t x, uint16_t y);

  // By id: the first match; nothing happens when it is absent.
  aniobject* get_object(int16_t id) const;
  int16_t find_index(int16_t id) const;
  int16_t find_index_in(int16_t id, int16_t start, int16_t n) const;
  int16_t get_object_pos(int16_t id, uint16_t& x, uint16_t& y) const;
  int16_t move_object(int16_t id, uint16_t x, uint16_t y);
  int16_t move_object_and_area(int16_t id, uint16_t x, uint16_t y);
  int16_t step_script(int16_t id);
  int16_t set_script(int16_t id, const char* text);
  int16_t stop_animation(int16_t id);
  int16_t is_animating(int16_t id) const;
  int16_t show_marker(int16_t id);
  int16_t hide_marker(int16_t id);
  int16_t hide_object(int16_t id);
  int16_t get_layer(int16_t id) const;
  int16_t set_behind_foreground(int16_t id, int16_t value);
  // Moves the object to index n, shifting the ones between; 0 when it is absent or n is no index of
  // the table.
  int16_t set_draw_order(int16_t id, int16_t n);
  int16_t to_front(int16_t id);
  int16_t to_back(int16_t id);
  // One exchange pass over start + 1 .. start + n - 1: a smaller y changes place with its predecessor.
  int16_t sort_by_y(int16_t start, int16_t n);
  int16_t object_hit(int16_t index, int16_t other, int16_t start, int16_t n, int16_t margin_x,
                     int16_t margin_y) const;
  int16_t rect_overlap(int16_t index, int16_t start, int16_t n, int16_t margin_x, int16_t margin_y) const;

  // The per-frame pass over the world objects / the screen-fixed objects (visible ones only), each
  // object once in the order the table had when the pass began.
  void update_world(const ani_page& page);
  void update_screen(const ani_page& page);

  // Script builders (aniscript.cpp); each returns 0 when an object is absent.
  int16_t walk_to(int16_t id, uint16_t x, uint16_t y, int16_t n);
  // y is relative to the shown window: view_y (the view's offset inside the page) is added.
  int16_t walk_floors(int16_t id, uint16_t x, uint16_t y, const ani_floor* floors, uint16_t floor_count,
                      int16_t view_y);
  int16_t script_leave(int16_t id);
  int16_t walk_to_area(int16_t id, int16_t area_id, const ani_area* areas);
  int16_t script_turn_pair(int16_t a, int16_t b);
  int16_t script_meet(int16_t a, int16_t b, uint16_t x, uint16_t y, const ani_floor* floors, uint16_t floor_count);
  int16_t script_visit(int16_t a, int16_t b);

 private:
  // Appends a new object with the next id; fatal "too many" when the count would reach 200.
  aniobject* append();
  // The common set-up of scripted objects (own copy of the script, position from its first S).
  void start_scripted(aniobject* o, const char* script, int16_t fg, int16_t user);
  void share(aniobject* o, anires& res);
  void load_owned(aniobject* o, int16_t res_id);
  void start_still(aniobject* o, images* list, int16_t owned, uint16_t x, uint16_t y);
  void add_object_area(aniobject* o, int16_t screen);
  void move_to(int16_t from, int16_t to);
};

// The object table of the system's scene: the commands P, XB and XF address it, whatever table the
// object is in. While it is null they address the object's own table.
extern ani_table* ani_system_objects;
