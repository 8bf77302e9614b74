// The animation script language: the number fields, the builders' scripts as a golden table, the
// timing of waits, repeats and timed play in frames, the commands' effects, and bad scripts ending in
// the fatal error that names the object.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "aniscr/aniobj.h"
#include "aniscr/aniscript.h"
#include "platform/pc.h"

namespace {

using namespace anim_test;

// The office's floor table.
std::vector<ani_floor> default_floors() {
  // The four floors are bands 30 pixels high and 40 apart: floor 0 covers y 73 to 103, floor 3
  // covers 193 to 223. A figure's y inside a band puts it on that floor, and y_max is the line it
  // walks on.
  std::vector<ani_floor> f(4);
  for (int i = 0; i < 4; i++) {
    f[i].x_min = 32;
    f[i].x_max = 301;
    f[i].y_min = int16_t(73 + 40 * i);
    f[i].y_max = int16_t(103 + 40 * i);
  }
  // Adds one stair connection to the floor it leaves: the point where the stairs begin, the point
  // where they end on the target floor, and the sequence played between them. link_count serves as
  // the next free index, so the calls fill the arrays from 0.
  const auto link = [&](int from, int to, int16_t sx, int16_t sy, int16_t ex, int16_t ey, int16_t seq) {
    ani_floor& r = f[size_t(from)];
    const int j = r.link_count++;
    r.target[j] = int16_t(to);
    r.start_x[j] = sx;
    r.start_y[j] = sy;
    r.end_x[j] = ex;
    r.end_y[j] = ey;
    r.sequence[j] = seq;
  };
  // Both ends lie on the y_max lines of their floors, here 103 and 143. Sequence 6 goes down and 7
  // goes up. Just neighbouring floors are joined, which is what makes the walk from floor 0 to
  // floor 2 below a case without a direct link.
  link(0, 1, 234, 103, 298, 143, 6);
  link(1, 0, 276, 143, 230, 103, 7);
  link(1, 2, 232, 143, 298, 183, 6);
  link(2, 1, 276, 183, 230, 143, 7);
  link(2, 3, 232, 183, 298, 223, 6);
  link(3, 2, 276, 223, 230, 183, 7);
  return f;
}

ani_page empty_page() {
  ani_page p;
  p.width = p.height = 0;
  return p;
}

// Fixture with one resource, one object table and the floor table. The members are public because
// the builder lambdas in the golden table reach them through a ScriptTest reference, which
// protected access would not allow from the derived test classes.
class ScriptTest : public AnimTest {
 public:
  anires res;
  ani_table table;
  std::vector<ani_floor> floors = default_floors();

  void SetUp() override {
    AnimTest::SetUp();
    // 16 sequences of 2 steps; 1 has 3 steps, 4 walks 4 pixels a step to the right.
    std::vector<std::vector<step>> seqs(16, steps(2));
    seqs[1] = steps(3);
    seqs[4] = steps(1, 4, 0);
    make_res(res, make_list({{6, 10}}), seqs);
  }
  void TearDown() override {
    // The objects go before the base class tears its environment down, and while res, which they
    // were made from, still exists.
    table.clear();
    AnimTest::TearDown();
  }
  // Dereferences the lookup without a check, so the id must be in the table; tests of absent ids
  // call the table's methods directly.
  aniobject& obj(int16_t id) { return *table.get_object(id); }
  int16_t scripted(const char* script) { return table.add_anires_object(res, script, 0, 0); }
  void frames(int n) {
    for (int i = 0; i < n; i++) table.update_world(empty_page());
  }
};

// ---------------------------------------------------------------- fields

TEST_F(ScriptTest, FieldsAreFixedWidthDigits) {
  // Seven characters and the terminator: just enough for a three-digit and a four-digit field in a
  // row, and the limit at which the walk commands are cut further down.
  char buf[8];
  for (int v = 0; v <= 999; v++) {
    std::snprintf(buf, sizeof buf, "%03d", v);
    ASSERT_EQ(number3(v), buf);
    ASSERT_EQ(parse_number3(buf), v);
  }
  // Steps of 7 still vary all four digits without trying ten thousand values.
  for (int v = 0; v <= 9999; v += 7) {
    std::snprintf(buf, sizeof buf, "%04d", v);
    ASSERT_EQ(number4(v), buf);
    ASSERT_EQ(parse_number4(buf), v);
  }
  // Beyond the digits: the same sums both ways.
  EXPECT_EQ(number3(1000), ":00");
  // The first character carries whatever exceeds its digit: 12345 has 12 thousands, and '0' + 12
  // is '<'. Parsing subtracts '0' again, so such a field still gives its value back.
  EXPECT_EQ(number4(12345), "<345");
  // 20799 and -4799 are the ends of the three-character range. 207 hundreds give '0' + 207 = 255,
  // the largest byte, and -47 hundreds give '0' - 47 = 1, the last character before the
  // terminator.
  for (int v : {1000, 1234, 20799, -5, -99, -4799}) {
    EXPECT_EQ(parse_number3(number3(v).c_str()), v) << v;
    EXPECT_NE(number3(v)[0], '\0') << v;
  }
  // A value whose first character would end the text or not fit a byte is clamped.
  EXPECT_EQ(parse_number3(number3(-4800).c_str()), -4799);
  EXPECT_EQ(parse_number3(number3(30000).c_str()), 20799);
  // In the four-character field the first character counts thousands, so the lower clamp again
  // stops at character 1. The lowest 16-bit value needs no clamp: -32 thousands give character 16.
  EXPECT_EQ(number4(-100000)[0], '\x01');
  EXPECT_EQ(parse_number4(number4(-32768).c_str()), -32768);
  // The put functions move p past what they write and add no terminator, so fields can be strung
  // together and the caller ends the text.
  char* p = buf;
  put_number3(p, 42);
  put_number4(p, 7);
  *p = '\0';
  EXPECT_STREQ(buf, "0420007");
  // The walk commands.
  const int16_t one[] = {100, 50, 0};
  // The input is triples of x, y and sequence. One triple needs 13 characters, but a buffer of 8
  // keeps the first 7 and a terminator.
  build_walk_commands(buf, sizeof buf, 1, one);
  EXPECT_STREQ(buf, "D100050");   // cut to the buffer
  char text[64];
  // Two triples give two D and M pairs, with a blank after the last one as well, so further
  // commands can be appended directly.
  const int16_t two[] = {100, 50, 0, 7, 8, 9};
  build_walk_commands(text, sizeof text, 2, two);
  EXPECT_STREQ(text, "D100050 M000 D007008 M009 ");
}

// ---------------------------------------------------------------- the builders

TEST_F(ScriptTest, BuildersGolden) {
  // The area starts at x 100, is 40 wide and answers to id 1000; the row that asks for 1001 must
  // find nothing.
  ani_area area{100, 50, 40, 10, 1000, 0, nullptr};
  // One row places two objects, sets the first one's sequence, runs a builder and compares its
  // result and both scripts. A null script means that the builder must leave that object's script
  // alone, which is also checked for rows that return 1.
  struct golden {
    const char* what;
    uint16_t ax, ay;
    int16_t a_sequence;
    uint16_t bx, by;
    std::function<int16_t(ScriptTest&)> build;
    int16_t result;
    const char* a;   // the scripts afterwards; null: unchanged
    const char* b;
  };
  // Scripts are compared letter by letter, so a changed blank or field order fails too. With an
  // offset of 30, y 100 becomes 130 and lands on floor 1, giving the same script as the row before
  // it. For turn_pair the second object's destination is 60 pixels from the first: 100 + 60 = 160
  // and 150 - 60 = 90, while 250 + 60 is held at 290 and 100 - 60 at 42.
  const golden rows[] = {
      {"walk_to", 10, 50, 0, 0, 0, [](ScriptTest& t) { return t.table.walk_to(1, 100, 50, 0); }, 1,
       "X1 D100050 M000 X2 H", nullptr},
      {"walk_floors, same floor, right", 100, 95, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 200, 80, t.floors.data(), 4, 0); }, 1,
       "X2 O004 A O008 W018 L", nullptr},
      {"walk_floors, same floor, left", 100, 103, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 50, 75, t.floors.data(), 4, 0); }, 1,
       "X2 O002 A O009 W018 L", nullptr},
      {"walk_floors, down a floor", 100, 103, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 150, 130, t.floors.data(), 4, 0); }, 1,
       "X1 D234103 M000 D298143 M006 D150143 M001 O002 X2 A O009 W018 L", nullptr},
      {"walk_floors, the view's offset added", 100, 103, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 150, 100, t.floors.data(), 4, 30); }, 1,
       "X1 D234103 M000 D298143 M006 D150143 M001 O002 X2 A O009 W018 L", nullptr},
      {"walk_floors, up a floor", 280, 143, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 290, 90, t.floors.data(), 4, 0); }, 1,
       "X1 D276143 M001 D230103 M007 D290103 M000 O004 X2 A O008 W018 L", nullptr},
      {"walk_floors, no direct link", 100, 103, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 150, 170, t.floors.data(), 4, 0); }, 1, nullptr, nullptr},
      {"walk_floors, on the stairs", 100, 103, 6, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 150, 80, t.floors.data(), 4, 0); }, 0, nullptr, nullptr},
      {"walk_floors, off the floors", 10, 10, 0, 0, 0,
       [](ScriptTest& t) { return t.table.walk_floors(1, 150, 80, t.floors.data(), 4, 0); }, 0, nullptr, nullptr},
      {"script_leave", 10, 50, 0, 0, 0, [](ScriptTest& t) { return t.table.script_leave(1); }, 1,
       "X4 O015 W005 K0 X0 H", nullptr},
      {"walk_to_area", 10, 50, 0, 0, 0, [&](ScriptTest& t) { return t.table.walk_to_area(1, 1000, &area); }, 1,
       "O010 C H", nullptr},
      {"walk_to_area, no such area", 10, 50, 0, 0, 0,
       [&](ScriptTest& t) { return t.table.walk_to_area(1, 1001, &area); }, 0, nullptr, nullptr},
      {"turn_pair, facing right", 100, 50, 8, 0, 0, [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       "S095050 O014 X2 S100050 O004 A O008 W018 L", "S108050 D160050 M001 K0 H"},
      {"turn_pair, right near the wall", 250, 50, 8, 0, 0,
       [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       "S245050 O014 X2 S250050 O004 A O008 W018 L", "S258050 D290050 M001 K0 H"},
      {"turn_pair, right at the wall", 280, 50, 8, 0, 0,
       [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       "S275050 O014 X2 S280050 O004 A O008 W018 L", nullptr},
      {"turn_pair, facing left", 150, 50, 9, 0, 0, [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       "S144050 O013 X2 S150050 O002 A O009 W018 L", "S136050 D090050 M000 K0 H"},
      {"turn_pair, left near the wall", 100, 50, 9, 0, 0,
       [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       "S094050 O013 X2 S100050 O002 A O009 W018 L", "S086050 D042050 M000 K0 H"},
      {"turn_pair, left at the wall", 52, 50, 9, 0, 0, [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); },
       1, "S046050 O013 X2 S052050 O002 A O009 W018 L", nullptr},
      {"turn_pair, not turning", 100, 50, 5, 0, 0, [](ScriptTest& t) { return t.table.script_turn_pair(1, 2); }, 1,
       nullptr, nullptr},
      {"script_meet, to the right", 10, 50, 0, 100, 103,
       [](ScriptTest& t) { return t.table.script_meet(1, 2, 200, 103, t.floors.data(), 4); }, 1,
       "S101103 O011 P0002 H XF O011 O012 P0002 H D200103 M000 O004 X1 A O008 W018 L", "O000 P0001 H O001 P0001 H"},
      {"script_meet, to the left", 10, 50, 0, 100, 103,
       [](ScriptTest& t) { return t.table.script_meet(1, 2, 50, 90, t.floors.data(), 4); }, 1,
       "S101103 O011 P0002 H XF O011 O012 P0002 H D050090 M001 O002 X1 A O009 W018 L", "O000 P0001 H O001 P0001 H"},
      {"script_meet, another floor", 10, 50, 0, 100, 103,
       [](ScriptTest& t) { return t.table.script_meet(1, 2, 200, 143, t.floors.data(), 4); }, 0, nullptr, nullptr},
      {"script_visit, to the right", 50, 103, 0, 100, 103, [](ScriptTest& t) { return t.table.script_visit(1, 2); },
       1, "D101103 M000 O010 P0002 H O010 XB P0002 X0 H", "O000 P0001 H O001 H"},
      {"script_visit, to the left", 150, 103, 0, 100, 103, [](ScriptTest& t) { return t.table.script_visit(1, 2); },
       1, "D101103 M001 O010 P0002 H O010 XB P0002 X0 H", "O000 P0001 H O001 H"},
      {"script_visit, not on one line", 50, 100, 0, 100, 103,
       [](ScriptTest& t) { return t.table.script_visit(1, 2); }, 0, nullptr, nullptr},
  };
  for (const golden& g : rows) {
    SCOPED_TRACE(g.what);
    // The lambdas name their objects by the fixed ids 1 and 2, so the table must start empty for
    // each row to hand out those ids again.
    table.clear();
    const int16_t a = table.add_anires_object_at(res, g.ax, g.ay, 0, 0);
    const int16_t b = table.add_anires_object_at(res, g.bx, g.by, 0, 0);
    // Set directly because builders choose by it: 8 and 9 tell turn_pair which way the figure
    // faces, and 6 marks it as being on the stairs, where walk_floors refuses.
    obj(a).sequence = g.a_sequence;
    // Copies, since a builder replaces the script text in the object.
    const std::string a_before = obj(a).script, b_before = obj(b).script;
    EXPECT_EQ(g.build(*this), g.result);
    EXPECT_EQ(obj(a).script, g.a ? g.a : a_before);
    EXPECT_EQ(obj(b).script, g.b ? g.b : b_before);
  }
  // Every builder returns 0 for an absent object.
  table.clear();
  const int16_t a = table.add_anires_object_at(res, 100, 103, 0, 0);
  EXPECT_EQ(table.walk_to(9, 1, 1, 0), 0);
  EXPECT_EQ(table.walk_floors(9, 1, 1, floors.data(), 4, 0), 0);
  EXPECT_EQ(table.script_leave(9), 0);
  EXPECT_EQ(table.walk_to_area(9, 1000, &area), 0);
  // For the builders that take two objects, a missing partner must stop the work just as a missing
  // first object does, so turn_pair is tried both ways round.
  EXPECT_EQ(table.script_turn_pair(a, 9), 0);
  EXPECT_EQ(table.script_turn_pair(9, a), 0);
  EXPECT_EQ(table.script_meet(a, 9, 1, 1, floors.data(), 4), 0);
  EXPECT_EQ(table.script_visit(9, a), 0);
}

TEST_F(ScriptTest, BuildersSetUpTheWalk) {
  // walk_to runs its first batch: layer 1, walking; on arrival layer 2 and halted.
  const int16_t id = table.add_anires_object_at(res, 80, 50, 0, 0);
  ASSERT_EQ(table.walk_to(id, 100, 50, 4), 1);
  EXPECT_EQ(obj(id).layer, 1);
  EXPECT_EQ(obj(id).mode, ANI_MOVING);
  EXPECT_EQ(obj(id).sequence, 4);
  EXPECT_EQ(obj(id).dest_x, 100);
  // Sequence 4 moves 4 pixels a frame, so the 20 pixels from 80 to 100 take five frames: after
  // four the figure is at 96 and still on its walking layer.
  frames(4);
  EXPECT_EQ(obj(id).x, 96);
  EXPECT_EQ(obj(id).layer, 1);
  frames(1);
  EXPECT_EQ(obj(id).x, 100);
  EXPECT_EQ(obj(id).layer, 2);
  EXPECT_EQ(obj(id).mode, ANI_HALTED);

  // walk_floors on one floor starts the walk without running the script, on the floor's line.
  const int16_t w = table.add_anires_object_at(res, 100, 95, 0, 0);
  ASSERT_EQ(table.walk_floors(w, 200, 80, floors.data(), 4, 0), 1);
  // The figure stood at y 95 and is put on the floor's line, y_max 103. The requested y of 80 is
  // replaced by the same line.
  EXPECT_EQ(obj(w).y, 103);
  EXPECT_EQ(obj(w).dest_x, 200);
  EXPECT_EQ(obj(w).dest_y, 103);
  EXPECT_EQ(obj(w).sequence, 0);
  EXPECT_EQ(obj(w).mode, ANI_MOVING);
  EXPECT_EQ(obj(w).animating, 1);
  EXPECT_EQ(obj(w).script_pos, 0);
  // The stored script opens with X2, so a layer still at 0 confirms that none of it has run; it
  // takes over once the walk ends.
  EXPECT_EQ(obj(w).layer, 0);

  // walk_hold: the same line only; sequence 1 to the left.
  aniobject& o = obj(w);
  o.walk_hold(50, 103);
  EXPECT_EQ(o.sequence, 1);
  EXPECT_EQ(o.script, "O010 C H");
  EXPECT_EQ(o.script_pos, 0);
  // Halted first, so that a walk wrongly started by the next call would show in the mode.
  o.mode = ANI_HALTED;
  o.walk_hold(150, 90);
  EXPECT_EQ(o.mode, ANI_HALTED);
  // The destination is stored even though y 90 is off the figure's line at 103 and no walk begins.
  EXPECT_EQ(o.dest_y, 90);

  // walk_to_area centres the figure on the area.
  ani_area area{100, 103, 40, 10, 1000, 0, nullptr};
  ASSERT_EQ(table.walk_to_area(w, 1000, &area), 1);
  // The 6 pixel wide figure is centred in the area 40 wide that starts at 100: 100 + (40 - 6) / 2
  // = 117. That lies right of the figure's x of 100, hence sequence 0.
  EXPECT_EQ(obj(w).dest_x, 117);
  EXPECT_EQ(obj(w).sequence, 0);

  // turn_pair: a on layer 5, both first batches run.
  const int16_t a = table.add_anires_object_at(res, 100, 50, 0, 0);
  const int16_t b = table.add_anires_object_at(res, 0, 0, 0, 0);
  obj(a).sequence = 8;
  // Running the first batches puts a at 100 - 5 = 95 and b at 100 + 8 = 108. The batch of b ends
  // at its M, so the K0 that hides it waits until it arrives at 160.
  table.script_turn_pair(a, b);
  EXPECT_EQ(obj(a).layer, 5);
  EXPECT_EQ(obj(a).x, 95);
  EXPECT_EQ(obj(a).sequence, 14);
  EXPECT_EQ(obj(b).x, 108);
  EXPECT_EQ(obj(b).dest_x, 160);
  EXPECT_EQ(obj(b).mode, ANI_MOVING);
}

// ---------------------------------------------------------------- timing in frames

TEST_F(ScriptTest, WaitHoldsForItsFramesAndOneMore) {
  const int16_t id = scripted("W003 H");
  // Objects start halted at the beginning of their script, so the first batch is run by hand; from
  // then on the frame pass continues it.
  table.step_script(id);
  std::vector<int> modes;
  for (int i = 0; i < 4; i++) {
    frames(1);
    modes.push_back(obj(id).mode);
  }
  // The frame that finds the three frames used up also runs the next batch, so H takes effect in
  // frame 4 and not in frame 3.
  EXPECT_EQ(modes, (std::vector<int>{ANI_TIMED, ANI_TIMED, ANI_TIMED, ANI_HALTED}));
}

TEST_F(ScriptTest, AnchorAndLoopRepeat) {
  // Sequence 1 (3 steps) played once, a wait of 2 frames, again: every 5 frames from frame 2.
  const int16_t id = scripted("O000 A O001 W002 L");
  table.step_script(id);
  std::vector<int> starts;
  for (int f = 1; f <= 20; f++) {
    frames(1);
    const aniobject& o = obj(id);
    // Picks out the first frame of a play. Without the test for frame 0, the three steps of
    // sequence 1 would be counted as three starts.
    if (o.sequence == 1 && o.frame == 0 && o.mode == ANI_ONCE) starts.push_back(f);
  }
  EXPECT_EQ(starts, (std::vector<int>{2, 7, 12, 17}));
}

TEST_F(ScriptTest, TimedPlayEndsWithTheFirstCycleAfterTheTimer) {
  // The three-step sequence can end at frames 3, 6, 9 and so on, and the first end beyond the
  // given time counts. A time of 2 ends at 3, but a time of 3 has only just run out at frame 3 and
  // so lasts until 6.
  const struct {
    const char* script;
    int halted_at;
  } cases[] = {{"T001000 H", 3}, {"T001002 H", 3}, {"T001003 H", 6}, {"T001005 H", 6}, {"T001006 H", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    table.clear();
    const int16_t id = scripted(c.script);
    table.step_script(id);
    EXPECT_EQ(obj(id).mode, ANI_TIMED);
    int f = 0;
    // The bound of 20 frames turns a script that fails to halt into a failed comparison instead of
    // an endless loop.
    while (obj(id).mode != ANI_HALTED && f < 20) {
      frames(1);
      f++;
    }
    EXPECT_EQ(f, c.halted_at);
  }
}

TEST_F(ScriptTest, WithoutHTheScriptStartsAgain) {
  const int16_t id = scripted("S010020 O000 S030040 O000");
  table.step_script(id);
  std::vector<int> xs;
  for (int i = 0; i < 6; i++) {
    frames(1);
    xs.push_back(obj(id).x);
  }
  // The first batch puts x at 10 before any frame. Sequence 0 lasts 2 frames, so frame 2 brings
  // 30, and frame 4 passes the end of the text and runs the first S again.
  EXPECT_EQ(xs, (std::vector<int>{10, 30, 30, 10, 10, 30}));
}

TEST_F(ScriptTest, LoopRunsUntilStepScriptReachesC) {
  const int16_t id = scripted("E001 C H");
  table.step_script(id);
  frames(10);
  EXPECT_EQ(obj(id).mode, ANI_LOOPING);
  // Ten frames of a three-step loop are three full cycles and one step more, 10 = 3 * 3 + 1.
  EXPECT_EQ(obj(id).frame, 1);
  table.step_script(id);   // C: go on at the end of this cycle
  EXPECT_EQ(obj(id).mode, ANI_LOOPING);
  // The cycle stands at its second step, so one frame reaches the third and the next one ends the
  // cycle, which lets the script go on to H.
  frames(1);
  EXPECT_EQ(obj(id).mode, ANI_LOOPING);
  frames(1);
  EXPECT_EQ(obj(id).mode, ANI_HALTED);
}

TEST_F(ScriptTest, GameWalkScript) {
  char script[64];
  // The fields must be padded with zeros to three digits, because the parser reads a fixed width:
  // 50 written without padding would take in the blank after it.
  std::snprintf(script, sizeof script, "S%03d%03d D%03d%03d X2 W002 M000 X1 K0 H", 20, 50, 60, 50);
  anires walker;
  make_res(walker, make_list({{6, 10}}), {steps(1, 4, 0)});
  const int16_t id = table.add_anires_object(walker, script, 0, 0);
  table.step_script(id);
  EXPECT_EQ(obj(id).layer, 2);
  EXPECT_EQ(obj(id).mode, ANI_TIMED);
  frames(3);   // the wait of 2 frames runs out in the third, which starts the walk
  EXPECT_EQ(obj(id).mode, ANI_MOVING);
  EXPECT_EQ(obj(id).x, 20);
  // The walk covers 40 pixels at 4 a frame. Nine frames bring it to 20 + 36 = 56; the tenth
  // arrives at 60 and runs X1 K0 H in that same frame.
  frames(9);
  EXPECT_EQ(obj(id).x, 56);
  EXPECT_EQ(obj(id).visible, 1);
  frames(1);
  EXPECT_EQ(obj(id).x, 60);
  EXPECT_EQ(obj(id).layer, 1);
  EXPECT_EQ(obj(id).visible, 0);
  EXPECT_EQ(obj(id).mode, ANI_HALTED);
  // The walker resource is local to this test and ends before TearDown runs, so its object has to
  // leave the table here.
  table.clear();
}

// ---------------------------------------------------------------- commands

TEST_F(ScriptTest, CommandEffects) {
  // M keeps the frame of the current sequence and restarts another.
  const int16_t m = scripted("E001 M001 M002");
  table.step_script(m);
  frames(1);
  EXPECT_EQ(obj(m).frame, 1);
  table.step_script(m);
  EXPECT_EQ(obj(m).frame, 1);
  EXPECT_EQ(obj(m).mode, ANI_MOVING);
  table.step_script(m);
  EXPECT_EQ(obj(m).frame, 0);
  EXPECT_EQ(obj(m).sequence, 2);

  // K with any character hides; letters that are no commands and blanks are passed over.
  for (const char* s : {"K0 C", "K1 C", "Kq C"}) {
    const int16_t k = scripted(s);
    // Switched on by hand, so that the 0 expected afterwards must come from K.
    obj(k).animating = 1;
    table.step_script(k);
    EXPECT_EQ(obj(k).visible, 0) << s;
    EXPECT_EQ(obj(k).animating, 0) << s;
  }
  const int16_t skip = scripted("abc  z9 X7 q H");
  table.step_script(skip);
  EXPECT_EQ(obj(skip).layer, 7);
  EXPECT_EQ(obj(skip).mode, ANI_HALTED);
  // Z is neither a layer digit nor one of the moves B and F, so XZ uses up its character and
  // leaves layer 3 as it was.
  const int16_t other = scripted("X3 XZ H");
  table.step_script(other);
  EXPECT_EQ(obj(other).layer, 3);

  // O, E and T show a hidden object again; W and H keep it as it is.
  const int16_t show = scripted("K0 O000");
  table.step_script(show);
  EXPECT_EQ(obj(show).visible, 1);

  // An empty script does nothing.
  const int16_t empty = scripted("");
  // An empty text is accepted and returns at once, whereas a text of blanks counts as going round
  // without a wait and is fatal, as the bad scripts below show.
  EXPECT_EQ(table.step_script(empty), 1);
  EXPECT_EQ(obj(empty).mode, ANI_HALTED);

  // set_script replaces the script from its start without running it.
  EXPECT_EQ(table.set_script(m, "S001002 H"), 1);
  EXPECT_EQ(obj(m).script_pos, 0);
  EXPECT_EQ(obj(m).x, 0);
  table.step_script(m);
  EXPECT_EQ(obj(m).x, 1);
  EXPECT_EQ(obj(m).mode, ANI_HALTED);
}

TEST_F(ScriptTest, ScanStartTakesTheFirstS) {
  // The position is taken when the object is created, with no step run. D also carries two fields,
  // 5 and 6, but they are not a position, and the later S at 9, 10 is ignored.
  EXPECT_EQ(obj(scripted("X1 D005006 S007008 S009010 H")).x, 7);
  EXPECT_EQ(obj(scripted("X1 D005006 S007008 S009010 H")).y, 8);
  // No S at all: the scan goes once round and leaves the position.
  const int16_t none = scripted("X1 H");
  EXPECT_EQ(obj(none).x, 0);
  EXPECT_EQ(obj(none).y, 0);
}

TEST_F(ScriptTest, LayerMovesAndPAddressTheSystemTable) {
  for (int i = 0; i < 3; i++) scripted("H");
  table.set_script(3, "XB H");
  table.step_script(3);
  // Lists the ids in array order, which the layer moves change while the ids stay with their
  // objects.
  const auto order = [](const ani_table& t) {
    std::vector<int16_t> ids;
    for (uint16_t i = 0; i < t.count; i++) ids.push_back(t.objects[i]->id);
    return ids;
  };
  // XB moves the object to the start of the array and XF to its end; the others keep their order
  // among themselves.
  EXPECT_EQ(order(table), (std::vector<int16_t>{3, 1, 2}));
  table.set_script(1, "XF H");
  table.step_script(1);
  EXPECT_EQ(order(table), (std::vector<int16_t>{3, 2, 1}));

  // P runs the other object's next batch, then this script goes on.
  table.set_script(1, "P0002 X4 H");
  table.set_script(2, "O000 H");
  // P does not wait for the other object: number 2 is still playing its sequence when number 1 has
  // already taken X4 and H in the same call.
  table.step_script(1);
  EXPECT_EQ(obj(2).mode, ANI_ONCE);
  EXPECT_EQ(obj(1).layer, 4);
  EXPECT_EQ(obj(1).mode, ANI_HALTED);
  table.set_script(1, "P0099 H");   // an absent id: nothing
  EXPECT_EQ(table.step_script(1), 1);

  // With a system scene set, XB, XF and P go to its table, whatever table the object is in.
  ani_table system;
  // Ids count separately in each table, so both tables now hold an object 1 and an object 2, and
  // the checks can tell which table a command reached.
  system.add_anires_object(res, "E000", 0, 0);
  system.add_anires_object(res, "H", 0, 0);
  ani_system_objects = &system;
  table.set_script(2, "P0001 XB H");
  table.step_script(2);
  EXPECT_EQ(system.get_object(1)->mode, ANI_LOOPING);
  // XB looked up the running object's id, 2, in the system table and moved the object found there,
  // leaving the order of its own table untouched.
  EXPECT_EQ(order(system), (std::vector<int16_t>{2, 1}));
  EXPECT_EQ(order(table), (std::vector<int16_t>{3, 2, 1}));
  EXPECT_EQ(obj(1).mode, ANI_HALTED);
  // The global pointer must be cleared before the local table ends, or later tests would follow it
  // to a destroyed object.
  ani_system_objects = nullptr;
}

// ---------------------------------------------------------------- bad scripts

TEST_F(ScriptTest, BadScriptsEndInAFatalErrorNamingTheObject) {
  anires short_res;
  // Sequences 0 to 2 have two steps and 3 has none, so a missing sequence and an empty one can
  // both be tried; they share one message.
  make_res(short_res, make_list({{2, 2}}), {steps(2), steps(2), steps(2), {}});
  // A cut-off field is reported by the offset where that field begins, counted from 0: in T001 the
  // sequence field is complete and the time would start at 4. M-01 is a complete field, since '-'
  // is 3 below '0' and gives -3 * 100 + 1 = -299.
  const struct {
    const char* script;
    const char* why;
  } cases[] = {
      {"X1 X2", "round the script without a wait"},
      {"   ", "round the script without a wait"},
      {"A X1 L", "round the script without a wait"},
      {"D001002 S003004", "round the script without a wait"},
      {"O009 H", "no sequence 9"},
      {"E003", "no sequence 3"},   // a sequence without steps
      {"M-01", "no sequence -299"},
      {"S12", "field cut off at 1"},
      {"W0", "field cut off at 1"},
      {"T001", "field cut off at 4"},
      {"K", "field cut off at 1"},
      {"X1 X", "field cut off at 4"},
      {"H P00", "field cut off at 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    table.clear();
    // A harmless object takes id 1, so the script under test belongs to object 2 and a message
    // with a fixed number would be noticed.
    table.add_anires_object(short_res, "H", 0, 0);
    const int16_t id = table.add_anires_object(short_res, "H", 0, 0);
    table.set_script(id, c.script);
    // A script that opens with H stops there at the first step; the faulty part is reached by the
    // second.
    if (c.script[0] == 'H') table.step_script(id);
    expect_fatal([&] { table.step_script(id); }, std::string("ERROR: Bad anim script (object 2): ") + c.why + "\r\n");
  }
  // Mutual and self P: the depth is capped; the object that goes too deep is named.
  table.clear();
  table.add_anires_object(short_res, "P0002 H", 0, 0);
  table.add_anires_object(short_res, "P0001 H", 0, 0);
  table.add_anires_object(short_res, "P0003 H", 0, 0);
  // Object 1 runs at depth 0 and again at the even depths, so at depth 16 its P is the one that
  // would go too deep, and it is the one named rather than object 2.
  expect_fatal([&] { table.step_script(1); }, "ERROR: Bad anim script (object 1): P nested deeper than 16\r\n");
  expect_fatal([&] { table.step_script(3); }, "ERROR: Bad anim script (object 3): P nested deeper than 16\r\n");
  // A chain of as many P as the cap is fine, and the count comes back down.
  table.clear();
  // One object more than the cap, because the last one ends the chain and needs no P: a cap of 16
  // links 17 objects.
  const int16_t last = ANI_P_DEPTH + 1;
  for (int i = 1; i <= last; i++) table.add_anires_object(short_res, "H", 0, 0);
  // A depth count left raised by one round would make the next exceed the cap, since the chain
  // uses the full depth.
  for (int round = 0; round < 3; round++) {
    table.set_script(last, "O000");
    // Setting the scripts again rewinds them, as the previous round left these objects halted
    // after their H.
    for (int i = 1; i < last; i++) table.set_script(int16_t(i), ("P" + number4(i + 1).append(" H")).c_str());
    EXPECT_EQ(table.step_script(1), 1);
    EXPECT_EQ(obj(last).mode, ANI_ONCE);
    EXPECT_EQ(obj(1).mode, ANI_HALTED);
  }
  // Found in the frame pass: sequence 0 ends and the next batch is cut off.
  table.clear();
  const int16_t id = table.add_anires_object(short_res, "H", 0, 0);
  table.set_script(id, "O000 S001");
  table.step_script(id);
  // The two-step sequence survives this frame and ends in the next, whose pass then reads S001.
  // Its x field is complete, and the missing y field would start at offset 9.
  frames(1);
  expect_fatal([&] { frames(1); }, "ERROR: Bad anim script (object 1): field cut off at 9\r\n");
  // The scan at creation checks the first S.
  expect_fatal([&] { table.add_anires_object(short_res, "X1 S0010", 0, 0); },
               "ERROR: Bad anim script (object 2): field cut off at 7\r\n");
}

TEST_F(ScriptTest, AScriptThatNeverWaitsEndsTheProgram) {
  const int16_t id = scripted("X1 X2");
  // The statement runs in a child process. There the exit hook is removed so that the fatal error
  // really ends the process with code 1, and console text goes to stderr, the stream that the
  // pattern is matched against.
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        pc::set_console_sink([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
        table.step_script(id);
      },
      testing::ExitedWithCode(1), "ERROR: Bad anim script \\(object 1\\): round the script without a wait");
}

}  // namespace
