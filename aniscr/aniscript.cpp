// The animation script interpreter and the script builders.
#include "aniscr/aniscript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "aniscr/aniobj.h"
#include "engine/core/qzerror.h"

namespace {

// Longest script text kept: positions are 16-bit.
constexpr size_t kMaxScript = 32000;

// P commands running at the moment, over every object.
int p_depth = 0;

// The first character of a field must be a byte from 1 to 255: '0' + v / scale in 1 .. 255.
int clamp_field(int v, int scale) {
  // Division truncates towards zero, hence the extra scale - 1 at both ends: scale 100 allows
  // -4799 to 20799, where -4799 / 100 is -47 and gives byte 1, and 20799 / 100 is 207 and gives
  // byte 255.
  const int lo = (1 - '0') * scale - (scale - 1), hi = (255 - '0') * scale + (scale - 1);
  return std::clamp(v, lo, hi);
}

// Bytes are weighed by their distance from '0', digit or not: "<34" reads as 12 x 100 + 34 = 1234
// and "00+" as -5, so clamped values read back unchanged.
int parse_digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (int(uint8_t(p[i])) - 48);
  return v;
}

enum fault_kind { FAULT_NEVER_WAITS, FAULT_SEQUENCE, FAULT_OPERAND, FAULT_P_DEPTH };

// Ends the program with a message naming the object.
void script_fault(const aniobject& o, fault_kind kind, int detail) {
  char why[64];
  switch (kind) {
    case FAULT_NEVER_WAITS:
      std::snprintf(why, sizeof why, "%s", "round the script without a wait");
      break;
    case FAULT_SEQUENCE:
      std::snprintf(why, sizeof why, "no sequence %d", detail);
      break;
    case FAULT_OPERAND:
      std::snprintf(why, sizeof why, "field cut off at %d", detail);
      break;
    case FAULT_P_DEPTH:
      std::snprintf(why, sizeof why, "P nested deeper than %d", ANI_P_DEPTH);
      break;
  }
  SET_ERROR_LOCATION();
  fatal_error("Bad anim script (object %d): %s", int(o.id), why);
}

// The reading state of one batch: the position goes round the text, every character read counts
// towards once round.
struct reader {
  // s points into the object's own text, so the script must not be replaced while a reader is in
  // use.
  aniobject& o;
  const char* s;
  int len;
  int p;
  int read = 0;
  bool failed = false;

  reader(aniobject& obj, int start) : o(obj), s(obj.script.c_str()), len(int(obj.script.size())), p(start) {
    if (p < 0 || p > len) p = 0;
  }
  // The next command character; at the end of the text the start's.
  char fetch() {
    if (p >= len) p = 0;
    // Characters read are counted, not positions, so a loop by L is caught too: "A L" has 3
    // characters, and the 4th fetch, the blank after A again, is the fault.
    if (++read > len) return fault(FAULT_NEVER_WAITS, 0);
    return s[p++];
  }
  // A field of n digits, or one character; 0 and the fault when the text ends inside it.
  int field(int n) {
    // Unlike commands, a field does not wrap round the end. The 0 returned on a fault is told from
    // a real 0 by failed.
    if (p + n > len) return fault(FAULT_OPERAND, p);
    const int v = parse_digits(s + p, n);
    p += n;
    read += n;
    return v;
  }
  char character() {
    if (p + 1 > len) return fault(FAULT_OPERAND, p);
    read++;
    return s[p++];
  }
  char fault(fault_kind kind, int detail) {
    // Only the first fault is reported; failed then makes the callers leave, which matters when
    // fatal_error returns during exit.
    if (!failed) script_fault(o, kind, detail);
    failed = true;
    return 0;
  }
};

ani_table* system_table(const aniobject& o) { return ani_system_objects ? ani_system_objects : o.table; }

std::string field_pair(int x, int y) { return number3(x) + number3(y); }
// A command letter with its two 3-digit fields ("S020134").
std::string command_pair(char c, int x, int y) {
  std::string s(1, c);
  s += field_pair(x, y);
  return s;
}

std::string walk_commands(std::initializer_list<int16_t> triples) {
  char text[ANI_SCRIPT_BUFFER];
  build_walk_commands(text, sizeof text, int16_t(triples.size() / 3), triples.begin());
  return text;
}

}  // namespace

// ---------------------------------------------------------------- fields

void put_number3(char*& p, int v) {
  v = clamp_field(v, 100);
  *p++ = char(uint8_t('0' + v / 100));
  *p++ = char(uint8_t('0' + (v / 10) % 10));
  *p++ = char(uint8_t('0' + v % 10));
}

void put_number4(char*& p, int v) {
  v = clamp_field(v, 1000);
  *p++ = char(uint8_t('0' + v / 1000));
  *p++ = char(uint8_t('0' + (v / 100) % 10));
  *p++ = char(uint8_t('0' + (v / 10) % 10));
  *p++ = char(uint8_t('0' + v % 10));
}

int16_t parse_number3(const char* p) { return int16_t(parse_digits(p, 3)); }
int16_t parse_number4(const char* p) { return int16_t(parse_digits(p, 4)); }

std::string number3(int v) {
  char b[3];
  char* p = b;
  put_number3(p, v);
  return std::string(b, 3);
}

std::string number4(int v) {
  char b[4];
  char* p = b;
  put_number4(p, v);
  return std::string(b, 4);
}

void build_walk_commands(char* text, size_t size, int16_t count, const int16_t* triples) {
  if (!text || size == 0) return;
  std::string out;
  for (int16_t i = 0; i < count; i++) {
    const int16_t* t = triples + 3 * i;
    out += 'D';
    out += field_pair(t[0], t[1]);
    out += " M";
    out += number3(t[2]);
    out += ' ';
  }
  const size_t n = std::min(out.size(), size - 1);
  std::memcpy(text, out.data(), n);
  text[n] = '\0';
}

// ---------------------------------------------------------------- the interpreter

void aniobject::set_script(const char* text) {
  const size_t n = text ? std::min(std::strlen(text), kMaxScript) : 0;
  script.assign(text ? text : "", n);
  script.reserve(size_t(ANI_SCRIPT_BUFFER));
  // The new text begins at its first command, and L has a target before an A is read. Sequence,
  // frame, mode and position keep their values until a command changes them.
  script_pos = 0;
  anchor = 0;
}

// Takes the position from the first S without running the script: script_pos stays, so
// next_command still begins where it would have.
void aniobject::scan_start() {
  if (script.empty()) return;
  reader r(*this, 0);
  // Once round at most: a script without an S leaves the position alone.
  for (int i = 0; i < r.len; i++) {
    if (r.p >= r.len) r.p = 0;
    if (r.s[r.p++] != 'S') continue;
    const int sx = r.field(3);
    const int sy = r.field(3);
    if (r.failed) return;
    x = uint16_t(sx);
    y = uint16_t(sy);
    return;
  }
}

// Runs commands from script_pos up to one that waits and stores the position behind it for the
// next call. On a fault script_pos stays as it was. The result is 1 on each path, the empty script
// included.
int16_t aniobject::next_command() {
  if (script.empty()) return 1;
  reader r(*this, script_pos);
  // Sequence commands name a sequence the object has, with steps.
  const auto sequence_ok = [&](int n) {
    if (n >= 0 && n < int(seq_count) && sequences && sequences[n] && sequences[n]->count > 0 && sequences[n]->steps)
      return true;
    r.fault(FAULT_SEQUENCE, n);
    return false;
  };
  while (!r.failed) {
    const char c = r.fetch();
    if (r.failed) break;
    switch (c) {
      case 'A':
        anchor = int16_t(r.p);
        break;
      case 'L':
        // Without an A the anchor is still 0, so L restarts the text.
        r.p = anchor;
        break;
      case 'S': {
        // Separate declarators are evaluated in order, so x is read before y; as arguments of one
        // call their order would be open.
        const int sx = r.field(3), sy = r.field(3);
        if (r.failed) break;
        x = uint16_t(sx);
        y = uint16_t(sy);
        break;
      }
      case 'D': {
        const int dx = r.field(3), dy = r.field(3);
        if (r.failed) break;
        dest_x = uint16_t(dx);
        dest_y = uint16_t(dy);
        break;
      }
      case 'O':
      case 'E':
      case 'M':
      case 'T': {
        const int n = r.field(3);
        const int t = c == 'T' ? r.field(3) : 0;
        if (r.failed || !sequence_ok(n)) break;
        // Walking on with the sequence already shown keeps its frame, so chained legs do not jump
        // back to the first picture; O, E and T begin at frame 0.
        if (c != 'M' || sequence != n) frame = 0;
        sequence = int16_t(n);
        mode = c == 'O' ? ANI_ONCE : c == 'E' ? ANI_LOOPING : c == 'M' ? ANI_MOVING : ANI_TIMED;
        if (c == 'T') timer = uint16_t(t);
        animating = 1;
        visible = 1;
        script_pos = int16_t(r.p);
        return 1;
      }
      case 'W': {
        const int t = r.field(3);
        if (r.failed) break;
        timer = uint16_t(t);
        mode = ANI_TIMED;
        animating = 0;
        script_pos = int16_t(r.p);
        return 1;
      }
      case 'H':
        animating = 0;
        mode = ANI_HALTED;
        script_pos = int16_t(r.p);
        return 1;
      case 'C':
        cycle_continue = 1;
        script_pos = int16_t(r.p);
        return 1;
      case 'K':
        // The character must be read, or it would be taken for the next command. K does not wait:
        // "K0 H" hides and halts in one call, and a later O, E, M or T shows the object again.
        r.character();
        if (r.failed) break;
        visible = 0;
        animating = 0;
        break;
      case 'X': {
        const char k = r.character();
        if (r.failed) break;
        if (k >= '0' && k <= '9') {
          layer = int16_t(k - '0');
        } else if (k == 'B' || k == 'F') {
          if (ani_table* t = system_table(*this)) {
            if (k == 'B')
              t->to_back(id);
            else
              t->to_front(id);
          }
        }
        break;
      }
      case 'P': {
        const int other = r.field(4);
        if (r.failed) break;
        // Tested before the count goes up: sixteen P commands may be open at once, and the
        // seventeenth is the fault.
        if (p_depth >= ANI_P_DEPTH) {
          r.fault(FAULT_P_DEPTH, 0);
          break;
        }
        if (ani_table* t = system_table(*this)) {
          struct depth_guard {
            depth_guard() { p_depth++; }
            ~depth_guard() { p_depth--; }
          } nested;
          // The other object's batch ends before this one reads on. This object's script_pos still
          // points at the start of the present batch, so a P back to it repeats the same commands
          // and nests until the limit.
          t->step_script(int16_t(other));
        }
        break;
      }
      default:
        break;
    }
  }
  // Reached only after a fatal error that returned (the exit handlers are running): nothing more runs.
  return 1;
}

void aniobject::walk_on_floor(uint16_t to_x, uint16_t to_y) {
  set_script("");
  dest_x = to_x;
  dest_y = to_y;
  if (to_y != y) return;
  if (x < to_x) {
    sequence = 0;
    // The first batch ends at O004, which plays once; after that L repeats O008 and W018. The
    // script is only loaded here, and its batches run when next_command is called.
    set_script("X2 O004 A O008 W018 L");
  } else {
    sequence = 1;
    set_script("X2 O002 A O009 W018 L");
  }
  frame = 0;
  mode = ANI_MOVING;
  animating = 1;
}

void aniobject::walk_hold(uint16_t to_x, uint16_t to_y) {
  dest_x = to_x;
  dest_y = to_y;
  // Unlike walk_on_floor, a different height leaves the former script in place, though the
  // destination has changed.
  if (to_y != y) return;
  sequence = x < to_x ? 0 : 1;
  set_script("O010 C H");
  frame = 0;
  mode = ANI_MOVING;
  animating = 1;
}

// ---------------------------------------------------------------- builders

int16_t ani_table::walk_to(int16_t id, uint16_t x, uint16_t y, int16_t n) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->set_script(("X1 " + walk_commands({int16_t(x), int16_t(y), n}) + "X2 H").c_str());
  o->next_command();
  return 1;
}

int16_t ani_table::walk_floors(int16_t id, uint16_t x, uint16_t y, const ani_floor* floors, uint16_t floor_count,
                               int16_t view_y) {
  aniobject* o = get_object(id);
  if (!o || o->sequence == 6 || o->sequence == 7) return 0;
  const int16_t from = ani_floor_at(floors, floor_count, o->x, o->y);
  const int16_t to = ani_floor_at(floors, floor_count, x, int(y) + view_y);
  if (from < 0 || to < 0) return 0;
  const ani_floor& f = floors[from];
  if (from == to) {
    // The object is put on the floor's y_max first, so that walk_on_floor sees equal heights and
    // starts the walk.
    o->y = uint16_t(f.y_max);
    o->walk_on_floor(x, o->y);
    return 1;
  }
  const int links = std::clamp(int(f.link_count), 0, ani_floor::kLinks);
  int j = 0;
  while (j < links && f.target[j] != to) j++;
  // Without a direct link to the target floor the result is 1 and the object goes on as before.
  if (j == links) return 1;
  const bool left = x < uint16_t(f.end_x[j]);
  const std::string walk =
      walk_commands({f.start_x[j], f.start_y[j], int16_t(o->x >= uint16_t(f.start_x[j]) ? 1 : 0),   //
                     f.end_x[j], f.end_y[j], f.sequence[j],                                          //
                     int16_t(x), f.end_y[j], int16_t(left ? 1 : 0)});
  // Three legs: to the link's start, over the link, then along its end height. From x 160 to x 80
  // over a link (100, 200) to (150, 120) with sequence 3: D100200 M001 D150120 M003 D080120 M001,
  // then O002 since 80 < 150.
  o->set_script(("X1 " + walk + (left ? "O002 X2 A O009 W018 L" : "O004 X2 A O008 W018 L")).c_str());
  o->next_command();
  return 1;
}

int16_t ani_table::script_leave(int16_t id) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  o->set_script("X4 O015 W005 K0 X0 H");
  o->next_command();
  return 1;
}

int16_t ani_table::walk_to_area(int16_t id, int16_t area_id, const ani_area* areas) {
  aniobject* o = get_object(id);
  if (!o) return 0;
  const ani_area* a = areas;
  while (a && a->id != area_id) a = a->next;
  if (!a) return 0;
  // Centres the object: an area at x 100 of width 60 and an object 40 wide give 110. The result is
  // 1 even when walk_hold starts no walk because the heights differ.
  o->walk_hold(uint16_t(a->x + (a->w - o->width) / 2), uint16_t(a->y));
  return 1;
}

int16_t ani_table::script_turn_pair(int16_t a, int16_t b) {
  aniobject* oa = get_object(a);
  aniobject* ob = get_object(b);
  if (!oa || !ob) return 0;
  const int ax = oa->x, ay = oa->y;
  // 8 and 9 are the sequences the floor walk scripts loop on; in another sequence a just runs its
  // next batch.
  if (oa->sequence == 8) {
    oa->layer = 5;
    oa->set_script((command_pair('S', ax - 5, ay) + " O014 X2 S" + field_pair(ax, ay) + " O004 A O008 W018 L").c_str());
    if (ax < 280) {
      // b's goal lies 60 to the right of a but not beyond 290: at 230 both rules give 290, so the
      // goal does not jump.
      ob->set_script(
          (command_pair('S', ax + 8, ay) + " D" + field_pair(ax <= 230 ? ax + 60 : 290, ay) + " M001 K0 H").c_str());
      ob->next_command();
    }
  } else if (oa->sequence == 9) {
    oa->layer = 5;
    oa->set_script((command_pair('S', ax - 6, ay) + " O013 X2 S" + field_pair(ax, ay) + " O002 A O009 W018 L").c_str());
    if (ax > 52) {
      ob->set_script(
          (command_pair('S', ax - 14, ay) + " D" + field_pair(ax > 101 ? ax - 60 : 42, ay) + " M000 K0 H").c_str());
      ob->next_command();
    }
  }
  oa->next_command();
  return 1;
}

int16_t ani_table::script_meet(int16_t a, int16_t b, uint16_t x, uint16_t y, const ani_floor* floors,
                               uint16_t floor_count) {
  aniobject* oa = get_object(a);
  aniobject* ob = get_object(b);
  if (!oa || !ob) return 0;
  const int bx = ob->x + 1, by = ob->y;
  const int16_t here = ani_floor_at(floors, floor_count, bx, by);
  if (here < 0 || here != ani_floor_at(floors, floor_count, x, y)) return 0;
  const std::string a4 = number4(a), b4 = number4(b);
  // The scripts wake each other by P and then halt: a plays O011 and wakes b for O000, b wakes a
  // for O011 and O012, a wakes b for O001, and b wakes a for the walk to x, y.
  oa->set_script((command_pair('S', bx, by) + " O011 P" + b4 + " H XF O011 O012 P" + b4 + " H D" + field_pair(x, y) +
                  (bx < int(x) ? " M000 O004 X1 A O008 W018 L" : " M001 O002 X1 A O009 W018 L"))
                     .c_str());
  // b is loaded but not started: its first batch comes from a's first P, so this text must be in
  // place before that.
  ob->set_script(("O000 P" + a4 + " H O001 P" + a4 + " H").c_str());
  oa->next_command();
  return 1;
}

int16_t ani_table::script_visit(int16_t a, int16_t b) {
  aniobject* oa = get_object(a);
  aniobject* ob = get_object(b);
  if (!oa || !ob || oa->y != ob->y) return 0;
  const int bx = ob->x + 1;
  const std::string a4 = number4(a), b4 = number4(b);
  // a walks to one pixel right of b's x, plays O010, starts b's O000 by P and halts until b's P.
  // Its last batch moves it to the back, starts b's O001 and halts on layer 0.
  oa->set_script((command_pair('D', bx, ob->y) + (oa->x < bx ? " M000 O010 P" : " M001 O010 P") + b4 + " H O010 XB P" +
                  b4 + " X0 H")
                     .c_str());
  ob->set_script(("O000 P" + a4 + " H O001 H").c_str());
  oa->next_command();
  return 1;
}
