// Animation objects, sequences and resources: the QZA record (writer against hand-built bytes, reading
// back, damaged records), the anires family, the object table (creation, limits, operations by id,
// draw order, hit tests) and the per-frame pass.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "aniscr/aniobj.h"
#include "aniscr/aniscript.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzcopy.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "platform/pc.h"

namespace {

using namespace anim_test;

// A page of no size: the per-frame pass steps the objects and draws nothing.
ani_page empty_page() {
  ani_page p;
  p.width = p.height = 0;
  return p;
}

// Unchained 320 x 200 with a virtual width of 320 (the scenes' mode X), the drawing state as the mode
// set leaves it.
void mode_x() {
  pc::Regs r;
  r.eax = 0x0013;
  pc::int86(0x10, r);
  pc::outpw(0x3C4, 0x0604);   // chain-4 and odd/even off
  pc::outp(0x3D4, 0x14);
  pc::outp(0x3D5, 0x00);      // doubleword addressing off
  pc::outp(0x3D4, 0x17);
  pc::outp(0x3D5, 0xE3);      // byte mode
  draw_state = draw_state_t{};
  draw_state.graphics_on = 1;
  draw_state.bus_width = 4;
  draw_target::mode_x(320, 800, 320, 200).make_current();
}

class AniObjTest : public AnimTest {
 protected:
  // Two images (4 x 3 and 6 x 5) with three sequences.
  Bytes sample_qza() {
    return qza_bytes(list_bytes({image_record(4, 3, 1), image_record(6, 5, 2)}),
                     {sequence_record(0, {{1, 0, 0}, {2, -1, 1}, {3, 0, 0}}), sequence_record(0, {{0, 0, 1}}),
                      sequence_record(0, {})});
  }
  Bytes written(const std::function<int32_t(std::FILE*)>& f) {
    std::FILE* s = pc::dos::fopen("C:\\OUT.BIN", "wb");
    EXPECT_EQ(f(s), 1);
    std::fclose(s);
    return get("OUT.BIN");
  }
  static void expect_steps(const asq& s, const std::vector<step>& want) {
    ASSERT_EQ(s.count, int16_t(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(s.steps[i].dx, want[i].dx) << i;
      EXPECT_EQ(s.steps[i].dy, want[i].dy) << i;
      EXPECT_EQ(s.steps[i].index, want[i].index) << i;
    }
  }
};

// ---------------------------------------------------------------- the QZA record

TEST_F(AniObjTest, WriterProducesTheRecordLayout) {
  anires r;
  make_res(r, make_list({{4, 3}, {6, 5}}), {{{1, 0, 0}, {2, -1, 1}}, {{0, 0, 1}}});
  // The list part is the image list's own file form; after it the animation part, byte for byte.
  const Bytes list = written([&](std::FILE* f) { return r.imgs->write(f); });
  const Bytes want = qza_bytes(list, {sequence_record(0, {{1, 0, 0}, {2, -1, 1}}), sequence_record(0, {{0, 0, 1}})});
  EXPECT_EQ(written([&](std::FILE* f) { return r.write(f); }), want);

  // With a name: an ObjectHeader whose length covers the whole record.
  const Bytes named = written([&](std::FILE* f) { return r.write(f, "FIGUR"); });
  ASSERT_EQ(named.size(), want.size() + 16);
  EXPECT_EQ(get_le16(named.data()), OBJECT_HEADER_MAGIC);
  EXPECT_EQ(get_le32(named.data() + 2), named.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(named.data() + 6)), "FIGUR");
  EXPECT_EQ(Bytes(named.begin() + 16, named.end()), want);
}

TEST_F(AniObjTest, ReadBindsSequencesToTheRightList) {
  const Bytes qza = sample_qza();
  // Its own list, the sequences bound to it.
  anires own;
  ASSERT_EQ(on_bytes(qza, [&](std::FILE* f) { return own.read(f); }), 1);
  ASSERT_NE(own.imgs, nullptr);
  EXPECT_EQ(own.borrowed, 0);
  EXPECT_EQ(own.imgs->count(), 2);
  ASSERT_EQ(own.count, 3);
  expect_steps(*own.sequences[0], {{1, 0, 0}, {2, -1, 1}, {3, 0, 0}});
  expect_steps(*own.sequences[2], {});
  for (int i = 0; i < 3; i++) EXPECT_EQ(own.sequences[0]->steps[i].img, own.imgs->at(own.sequences[0]->steps[i].index));
  EXPECT_EQ(own.imgs->at(1)->width, 6);
  EXPECT_EQ(own.imgs->at(1)->data[0], 2);

  // The sequences alone: no list, unbound steps.
  anires seqs;
  ASSERT_EQ(on_bytes(qza, [&](std::FILE* f) { return seqs.read_sequences(f); }), 1);
  EXPECT_EQ(seqs.imgs, nullptr);
  EXPECT_EQ(seqs.borrowed, 1);
  ASSERT_EQ(seqs.count, 3);
  EXPECT_EQ(seqs.sequences[0]->steps[1].img, nullptr);
  expect_steps(*seqs.sequences[0], {{1, 0, 0}, {2, -1, 1}, {3, 0, 0}});

  // Bound to a list of someone else's, which outlives the set.
  std::unique_ptr<images> other(make_list({{2, 2}, {3, 3}}));
  {
    anires lent;
    ASSERT_EQ(on_bytes(qza, [&](std::FILE* f) { return lent.read_with_images(f, other.get()); }), 1);
    EXPECT_EQ(lent.imgs, other.get());
    EXPECT_EQ(lent.borrowed, 1);
    EXPECT_EQ(lent.sequences[1]->steps[0].img, other->at(1));
  }
  EXPECT_EQ(other->count(), 2);

  // Into an object, which owns what it read.
  aniobject o;
  ASSERT_EQ(on_bytes(qza, [&](std::FILE* f) { return o.read(f); }), 1);
  EXPECT_EQ(o.owns_images, 1);
  EXPECT_EQ(o.seq_count, 3);
  EXPECT_EQ(o.sequences[0]->steps[1].img, o.imgs->at(1));
}

TEST_F(AniObjTest, FlagDropsTheFirstStepAndSurvivesAWrite) {
  const Bytes qza = qza_bytes(list_bytes({image_record(2, 2, 1)}),
                              {sequence_record(1, {{9, 9, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})});
  anires r;
  ASSERT_EQ(on_bytes(qza, [&](std::FILE* f) { return r.read(f); }), 1);
  EXPECT_EQ(r.sequences[0]->flag, 1);
  expect_steps(*r.sequences[0], {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});

  // Written back with its flag, it reads as the same four steps.
  const Bytes again = written([&](std::FILE* f) { return r.write(f); });
  anires back;
  ASSERT_EQ(on_bytes(again, [&](std::FILE* f) { return back.read(f); }), 1);
  EXPECT_EQ(back.sequences[0]->flag, 1);
  expect_steps(*back.sequences[0], {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
}

TEST_F(AniObjTest, DamagedRecordsFailWithTheirWord) {
  const Bytes list = list_bytes({image_record(2, 2, 1)});
  Bytes negative_count = list + Bytes{'0', 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  Bytes negative_steps = qza_bytes(list, {sequence_record(0, {})});
  negative_steps[negative_steps.size() - 13] = 0xFF;   // the step count: -1
  negative_steps[negative_steps.size() - 12] = 0xFF;
  Bytes too_many_steps = qza_bytes(list, {sequence_record(0, {{0, 0, 0}})});
  too_many_steps[too_many_steps.size() - 19] = 200;   // 200 steps, one in the file
  const struct {
    const char* what;
    Bytes bytes;
    const char* word;
  } cases[] = {
      {"no type byte", list + Bytes{'1', 0, 0, 0, 0, 0, 0, 0, 0}, "animation"},
      {"ends after the list", list, "animation"},
      {"no sequence count", list + Bytes{'0', 0, 0, 1}, "obj"},
      {"negative sequence count", negative_count, "obj"},
      {"short sequence head", qza_bytes(list, {Bytes{0, 0, 1, 0, 0}}), "seq"},
      {"short steps", qza_bytes(list, {sequence_record(0, {{0, 0, 0}, {0, 0, 0}})}), "seq"},
      {"negative step count", negative_steps, "seq"},
      {"more steps than the file holds", too_many_steps, "seq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = c.bytes;
    if (std::string(c.what) == "short steps") b.resize(b.size() - 3);
    // Below the severe level the reader returns 0 and keeps nothing.
    vexil_lib.exit_level = 0;
    anires r;
    EXPECT_EQ(on_bytes(b, [&](std::FILE* f) { return r.read(f); }), 0);
    EXPECT_EQ(r.imgs, nullptr);
    EXPECT_EQ(r.count, 0);
    // At the severe level, which the game uses, the coded error names the part.
    vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
    expect_fatal([&] { on_bytes(b, [&](std::FILE* f) { return r.read(f); }); }, std::string("\r\n") + c.word + "\r\n");
  }
  // A step naming an image beyond the list is the list's own fatal error; below the severe level
  // a damaged sequence.
  const Bytes beyond = qza_bytes(list, {sequence_record(0, {{0, 0, 5}})});
  anires r;
  vexil_lib.exit_level = 0;
  EXPECT_EQ(on_bytes(beyond, [&](std::FILE* f) { return r.read(f); }), 0);
  EXPECT_EQ(r.count, 0);
  vexil_lib.exit_level = SEVERE_EXIT_LEVEL;
  expect_fatal([&] { on_bytes(beyond, [&](std::FILE* f) { return r.read(f); }); },
               "Accessing not existing image (5) in list");
}

TEST_F(AniObjTest, LoadsByIdAndNamesTheIdOnFailure) {
  open_library({sample_qza(), list_bytes({image_record(2, 2, 1)})});
  anires r(1);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.imgs->count(), 2);
  aniobject o;
  EXPECT_EQ(o.load(1), 1);
  EXPECT_EQ(o.owns_images, 1);
  EXPECT_EQ(o.seq_count, 3);
  // Entry 2 is a bare image list: the animation part is missing.
  vexil_lib.exit_level = 0;
  expect_fatal([&] { r.load(2); }, "anires::load (2)");
  expect_fatal([&] { o.load(2); }, "aniobject::load (2)");
}

// ---------------------------------------------------------------- the anires family

TEST_F(AniObjTest, CloneSharesTheListAndCopiesTheSequences) {
  anires source;
  make_res(source, make_list({{4, 3}, {6, 5}}), {{{1, 2, 0}, {3, 4, 1}}});
  {
    anires copy;
    ASSERT_EQ(copy.clone(source), 1);
    EXPECT_EQ(copy.imgs, source.imgs);
    EXPECT_EQ(copy.borrowed, 1);
    ASSERT_EQ(copy.count, 1);
    EXPECT_NE(copy.sequences[0], source.sequences[0]);
    expect_steps(*copy.sequences[0], {{1, 2, 0}, {3, 4, 1}});
    EXPECT_EQ(copy.sequences[0]->steps[1].img, source.imgs->at(1));
    // Sequence tables of their own: new offsets stay in the copy.
    copy.set_step_offsets(0, 7, -7);
    expect_steps(*copy.sequences[0], {{7, -7, 0}, {7, -7, 1}});
    expect_steps(*source.sequences[0], {{1, 2, 0}, {3, 4, 1}});
    copy.set_step_offsets(1, 0, 0);   // no sequence 1: nothing
    copy.set_step_offsets(-1, 0, 0);
  }
  // The clone is gone; the source's list is intact.
  EXPECT_EQ(source.imgs->at(1)->width, 6);
  EXPECT_EQ(source.clone(source), 1);
  EXPECT_EQ(source.borrowed, 0);
}

TEST_F(AniObjTest, CopiedStepsBindToTheNewListOrImageZero) {
  anires source;
  make_res(source, make_list({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),
           {{{0, 0, 3}, {0, 0, 7}}});
  std::unique_ptr<images> five(make_list({{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}));
  anires r;
  ASSERT_EQ(r.assign_images(source, five.get()), 1);
  EXPECT_EQ(r.imgs, five.get());
  EXPECT_EQ(r.borrowed, 1);
  EXPECT_EQ(r.sequences[0]->steps[0].img, five->at(3));
  EXPECT_EQ(r.sequences[0]->steps[1].img, five->at(0));   // image 7 of a list of 5
  EXPECT_EQ(r.sequences[0]->steps[1].index, 7);
  ASSERT_EQ(r.assign_images_copy(source, five.get()), 1);
  EXPECT_EQ(r.sequences[0]->steps[1].img, five->at(0));

  // A list read from a stream, owned by the set.
  const Bytes qzi = list_bytes({image_record(3, 3, 1), image_record(3, 3, 2), image_record(3, 3, 3),
                                image_record(3, 3, 4)});
  ASSERT_EQ(on_bytes(qzi, [&](std::FILE* f) { return r.copy_with_images(source, f); }), 1);
  EXPECT_EQ(r.borrowed, 0);
  EXPECT_EQ(r.imgs->count(), 4);
  EXPECT_EQ(r.sequences[0]->steps[0].img, r.imgs->at(3));
  // And one loaded by id.
  open_library({qzi});
  ASSERT_EQ(r.load_images_copy(source, 1), 1);
  EXPECT_EQ(r.borrowed, 0);
  EXPECT_EQ(r.sequences[0]->steps[1].img, r.imgs->at(0));

  // One sequence of every image of a list.
  ASSERT_EQ(r.from_images(five.get()), 1);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.sequences[0]->flag, 0);
  for (int16_t i = 0; i < 5; i++) {
    EXPECT_EQ(r.sequences[0]->steps[i].index, i);
    EXPECT_EQ(r.sequences[0]->steps[i].img, five->at(i));
  }
}

TEST_F(AniObjTest, MissingListsAreFatal) {
  anires empty, r;
  std::unique_ptr<images> list(make_list({{1, 1}}));
  expect_fatal([&] { r.clone(empty); }, "ERROR: no clone imgs");
  expect_fatal([&] { r.assign_images(empty, nullptr); }, "ERROR: no anires imgs");
  expect_fatal([&] { r.from_images(nullptr); }, "ERROR: imgs generate NULL");
}

// ---------------------------------------------------------------- the object table

class AniTableTest : public AniObjTest {
 protected:
  anires res;
  ani_table table;
  std::vector<std::vector<int16_t>> areas;   // x, y, w, h, id, screen of each area made
  std::vector<std::unique_ptr<ani_area>> area_nodes;

  void SetUp() override {
    AniObjTest::SetUp();
    // Widest image 6, tallest 5; sequence 3 loops at 2 pixels a step.
    make_res(res, make_list({{4, 5}, {6, 3}}), {steps(3), steps(2), steps(1), steps(2, 2, 0)});
    table.make_area = [this](int16_t x, int16_t y, int16_t w, int16_t h, int16_t id, int16_t screen) {
      areas.push_back({x, y, w, h, id, screen});
      area_nodes.push_back(std::make_unique<ani_area>(ani_area{x, y, w, h, id, screen, nullptr}));
      return area_nodes.back().get();
    };
  }
  void TearDown() override {
    table.clear();
    AniObjTest::TearDown();
  }
  aniobject& obj(int16_t id) {
    aniobject* o = table.get_object(id);
    EXPECT_NE(o, nullptr) << id;
    return *o;
  }
  // The ids in drawing order.
  std::vector<int16_t> order() const {
    std::vector<int16_t> ids;
    for (uint16_t i = 0; i < table.count; i++) ids.push_back(table.objects[i]->id);
    return ids;
  }
  int16_t at(uint16_t x, uint16_t y) { return table.add_anires_object_at(res, x, y, 0, 0); }
};

TEST_F(AniTableTest, CreationGivesIdsAndTheStartState) {
  const int16_t a = table.add_anires_object(res, "X1 S012034 O000 S099099 H", 1, 77);
  EXPECT_EQ(a, 1);
  const aniobject& o = obj(a);
  // Position from the first S, nothing else of the script run.
  EXPECT_EQ(o.x, 12);
  EXPECT_EQ(o.y, 34);
  EXPECT_EQ(o.layer, 0);
  EXPECT_EQ(o.mode, ANI_HALTED);
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.animating, 0);
  EXPECT_EQ(o.script_pos, 0);
  EXPECT_EQ(o.width, 6);
  EXPECT_EQ(o.height, 5);
  EXPECT_EQ(o.foreground, 1);
  EXPECT_EQ(o.user, 77);
  EXPECT_EQ(o.owns_images, 0);
  EXPECT_EQ(o.imgs, res.imgs);
  EXPECT_EQ(o.sequences, res.sequences);

  // The built scripts of the positioned variants.
  EXPECT_EQ(obj(at(5, 120)).script, "S005120 H");
  EXPECT_EQ(obj(table.add_anires_area_object_at(res, 5, 120, 0, 0)).script, "S005120");
  const int16_t loop = table.add_screen_loop_object(res, 5, 120, 3);
  EXPECT_EQ(obj(loop).script, "S005120 E003");
  // The loop runs at once.
  EXPECT_EQ(obj(loop).mode, ANI_LOOPING);
  EXPECT_EQ(obj(loop).sequence, 3);
  EXPECT_EQ(obj(loop).animating, 1);
  EXPECT_EQ(obj(loop).screen_fixed, 1);
  // Areas carry the object's id, its size and position; screen objects' are screen areas.
  EXPECT_EQ(areas, (std::vector<std::vector<int16_t>>{{5, 120, 6, 5, 3, 0}, {5, 120, 6, 5, 4, 1}}));
  EXPECT_EQ(obj(3).area, area_nodes[0].get());

  // Still objects: size of the first image, no script, no sequences.
  image img;
  const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  img.set_data(px, 3, 2, IMG_RAW);
  const int16_t still = table.add_image_object(img, 40, 50);
  EXPECT_EQ(still, 5);
  EXPECT_EQ(obj(still).width, 3);
  EXPECT_EQ(obj(still).height, 2);
  EXPECT_EQ(obj(still).owns_images, 1);
  EXPECT_NE(obj(still).imgs->at(0), &img);
  EXPECT_EQ(obj(still).imgs->at(0)->data[5], 6);
  EXPECT_TRUE(obj(still).script.empty());
  EXPECT_EQ(table.add_imagelist_object(*res.imgs, 1, 2), 6);
  EXPECT_EQ(obj(6).owns_images, 0);
  EXPECT_EQ(obj(6).width, 4);

  // Ids start again at 1 after the table is cleared.
  table.clear();
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(at(1, 1), 1);
}

TEST_F(AniTableTest, ObjectsByResourceIdOwnTheirImages) {
  open_library({sample_qza(), image_record(3, 2, 9)});
  aniobject* o = table.add_object(1, "S010020 H", 0, 5);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->owns_images, 1);
  EXPECT_EQ(o->width, 6);
  EXPECT_EQ(o->x, 10);
  EXPECT_EQ(obj(table.add_object_at(1, 5, 120, 0, 0)).script, "S005120");
  EXPECT_EQ(table.add_area_object(1, "S001002", 0, 0), 3);
  EXPECT_EQ(areas.back(), (std::vector<int16_t>{1, 2, 6, 5, 3, 0}));
  EXPECT_EQ(obj(table.add_screen_object_res(1, "S003004")).screen_fixed, 1);
  const int16_t still = table.add_image_res_object(2, 7, 8);
  EXPECT_EQ(obj(still).width, 3);
  EXPECT_EQ(obj(still).imgs->at(0)->data[0], 9);
  put("IMG.BIN", image_record(2, 4, 3));
  std::FILE* f = pc::dos::fopen("C:\\IMG.BIN", "rb");
  const int16_t read = table.add_image_read_object(f, 0, 0);
  std::fclose(f);
  EXPECT_EQ(obj(read).height, 4);
}

TEST_F(AniTableTest, TheTwoHundredthObjectIsFatal) {
  for (int i = 0; i < 199; i++) ASSERT_EQ(at(uint16_t(i), 10), i + 1);
  EXPECT_EQ(table.count, 199);
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        pc::set_console_sink([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
        at(0, 0);
      },
      testing::ExitedWithCode(1), "ERROR: too many\r\n");
}

TEST_F(AniTableTest, OperationsById) {
  // Absent ids: nothing happens.
  uint16_t x = 1, y = 2;
  EXPECT_EQ(table.to_back(5), 1);   // an empty table
  EXPECT_EQ(table.get_object(1), nullptr);
  at(10, 20);
  at(30, 40);
  EXPECT_EQ(table.find_index(9), -1);
  EXPECT_EQ(table.get_object_pos(9, x, y), 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(table.move_object(9, 0, 0), 0);
  EXPECT_EQ(table.move_object_and_area(9, 0, 0), 0);
  EXPECT_EQ(table.step_script(9), 0);
  EXPECT_EQ(table.set_script(9, "H"), 0);
  EXPECT_EQ(table.stop_animation(9), 0);
  EXPECT_EQ(table.is_animating(9), 0);
  EXPECT_EQ(table.show_marker(9), 0);
  EXPECT_EQ(table.hide_marker(9), 0);
  EXPECT_EQ(table.hide_object(9), 0);
  EXPECT_EQ(table.get_layer(9), -1);
  EXPECT_EQ(table.set_behind_foreground(9, 1), -1);
  EXPECT_EQ(table.set_draw_order(9, 0), 0);
  EXPECT_EQ(table.to_front(9), 0);
  EXPECT_EQ(table.to_back(9), 0);

  // Present ones.
  EXPECT_EQ(table.find_index(2), 1);
  EXPECT_EQ(table.find_index_in(2, 0, 1), -1);
  EXPECT_EQ(table.find_index_in(2, 1, 5), 1);
  EXPECT_EQ(table.get_object_pos(2, x, y), 1);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(table.set_behind_foreground(2, 1), 0);
  EXPECT_EQ(table.set_behind_foreground(2, 0), 1);
  EXPECT_EQ(table.show_marker(2), 1);
  EXPECT_EQ(obj(2).marker, 1);
  EXPECT_EQ(table.hide_marker(2), 1);
  EXPECT_EQ(obj(2).marker, 0);
  EXPECT_EQ(table.set_script(2, "E003"), 1);
  EXPECT_EQ(table.is_animating(2), 0);
  EXPECT_EQ(table.step_script(2), 1);
  EXPECT_EQ(table.is_animating(2), 1);
  EXPECT_EQ(table.stop_animation(2), 1);
  EXPECT_EQ(table.is_animating(2), 0);
  EXPECT_EQ(table.step_script(2), 1);   // E003 again: the script goes round
  EXPECT_EQ(table.hide_object(2), 1);
  EXPECT_EQ(obj(2).visible, 0);
  EXPECT_EQ(obj(2).animating, 0);
  EXPECT_EQ(table.get_layer(2), 0);

  // The area moves with move_object_and_area only.
  const int16_t id = table.add_anires_area_object_at(res, 50, 60, 0, 0);
  EXPECT_EQ(table.move_object(id, 1, 2), 1);
  EXPECT_EQ(obj(id).area->x, 50);
  EXPECT_EQ(table.move_object_and_area(id, 3, 4), 1);
  EXPECT_EQ(obj(id).x, 3);
  EXPECT_EQ(obj(id).area->x, 3);
  EXPECT_EQ(obj(id).area->y, 4);
}

TEST_F(AniTableTest, DrawOrder) {
  for (int i = 0; i < 5; i++) at(0, 10);
  EXPECT_EQ(table.to_front(5), 1);   // already last
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(table.to_front(2), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 3, 4, 5, 2}));
  EXPECT_EQ(table.to_back(4), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{4, 1, 3, 5, 2}));
  EXPECT_EQ(table.to_back(4), 1);
  EXPECT_EQ(table.set_draw_order(4, 3), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 3, 5, 4, 2}));
  EXPECT_EQ(table.set_draw_order(2, 1), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 2, 3, 5, 4}));
  EXPECT_EQ(table.set_draw_order(2, 5), 0);   // not below the count
  EXPECT_EQ(table.set_draw_order(2, -1), 0);
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 2, 3, 5, 4}));
}

TEST_F(AniTableTest, SortByYIsOneExchangePass) {
  const uint16_t ys[] = {50, 40, 30, 60, 10};
  for (uint16_t y : ys) at(0, y);
  EXPECT_EQ(table.sort_by_y(0, 5), 1);
  // 40 50 30 60 10 -> 40 30 50 60 10 -> ... -> 40 30 50 10 60: each object moves one place at most.
  EXPECT_EQ(order(), (std::vector<int16_t>{2, 3, 1, 5, 4}));
  // Only within [start, start + n).
  EXPECT_EQ(table.sort_by_y(3, 2), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{2, 3, 1, 5, 4}));
  EXPECT_EQ(table.sort_by_y(2, 2), 1);
  EXPECT_EQ(order(), (std::vector<int16_t>{2, 3, 5, 1, 4}));
  EXPECT_EQ(table.sort_by_y(-3, 100), 1);   // clamped to the table
}

TEST_F(AniTableTest, ObjectHitProbesTheCentre) {
  // The prober: 6 x 5 at (100, 50), step 0 of sequence 0 moves by (0, 0): probe (103, 48).
  const int16_t prober = at(100, 50);
  struct target {
    const char* what;
    uint16_t x, y;
    uint32_t link;
    int16_t layer, visible;
    int16_t margin;
    bool hit;
  } cases[] = {
      {"covering", 100, 50, 0, 0, 1, 0, true},
      {"left edge on the probe: strict", 103, 50, 0, 0, 1, 0, false},
      {"right edge on the probe: strict", 97, 50, 0, 0, 1, 0, false},
      {"one column further in", 98, 50, 0, 0, 1, 0, true},
      {"feet line on the probe: strict", 100, 48, 0, 0, 1, 0, false},
      {"top line on the probe: strict", 100, 53, 0, 0, 1, 0, false},
      {"layer 1", 100, 50, 0, 1, 1, 0, true},
      {"layer 2", 100, 50, 0, 2, 1, 0, false},
      {"hidden", 100, 50, 0, 0, 0, 0, false},
      {"margins ignored without a link", 98, 50, 0, 0, 1, 2, true},
      {"margins shrink a linked object", 98, 50, 1, 0, 1, 2, false},
      {"linked, margin 1", 99, 50, 1, 0, 1, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t id = at(c.x, c.y);
    aniobject& t = obj(id);
    t.owner_link = c.link;
    t.layer = c.layer;
    t.visible = c.visible;
    const int16_t index = table.find_index(id);
    EXPECT_EQ(table.object_hit(0, -1, 0, int16_t(table.count), c.margin, c.margin), c.hit ? index : -1);
    // The other index and ranges that leave it out.
    EXPECT_EQ(table.object_hit(0, index, 0, int16_t(table.count), c.margin, c.margin), -1);
    EXPECT_EQ(table.object_hit(0, -1, 0, index, c.margin, c.margin), -1);
    t.visible = 0;
  }
  // The prober itself is never reported; a bad index finds nothing.
  EXPECT_EQ(table.object_hit(0, -1, 0, 1, 0, 0), -1);
  EXPECT_EQ(table.object_hit(int16_t(table.count), -1, 0, 1, 0, 0), -1);
  // Step 0's offsets move the probe.
  res.sequences[0]->steps[0].dx = 10;
  const int16_t right = at(110, 50);
  EXPECT_EQ(table.object_hit(table.find_index(prober), -1, 0, int16_t(table.count), 0, 0), table.find_index(right));
}

TEST_F(AniTableTest, RectOverlapIsStrictAfterTheMargins) {
  at(100, 50);   // columns 100..105, lines 46..50
  const struct {
    uint16_t x, y;
    int16_t mx, my;
    bool overlap;
  } cases[] = {
      {105, 50, 0, 0, true},   // one column shared
      {106, 50, 0, 0, false},  // side by side
      {94, 50, 0, 0, false},
      {95, 50, 0, 0, true},
      {100, 45, 0, 0, false},  // one above the other
      {100, 46, 0, 0, true},
      {102, 50, 2, 0, false},  // 4 columns shared, both shrunk by 2 on each side
      {101, 50, 2, 0, true},   // 5 columns shared
      {100, 49, 0, 2, false},
      {100, 50, 0, 2, true},
  };
  at(0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " margins " << c.mx << "," << c.my);
    table.move_object(2, c.x, c.y);
    EXPECT_EQ(table.rect_overlap(0, 0, 2, c.mx, c.my), c.overlap ? 1 : -1);
    EXPECT_EQ(table.rect_overlap(1, 0, 2, c.mx, c.my), c.overlap ? 0 : -1);
    EXPECT_EQ(table.rect_overlap(0, 0, 1, c.mx, c.my), -1);
  }
}

TEST_F(AniTableTest, SharedSetOutlivesTheTable) {
  at(1, 1);
  at(2, 2);
  EXPECT_EQ(obj(1).imgs, obj(2).imgs);
  EXPECT_EQ(obj(1).sequences, res.sequences);
  table.clear();
  // The set's list and sequences are untouched (ASan would report a double delete at the end).
  EXPECT_EQ(res.count, 4);
  EXPECT_EQ(res.imgs->at(1)->width, 6);
  EXPECT_EQ(res.sequences[3]->steps[1].dx, 2);
}

// ---------------------------------------------------------------- the per-frame pass

TEST_F(AniTableTest, PlayOnceHoldsTheLastStep) {
  const int16_t id = table.add_anires_object(res, "S000000 O000 W009", 0, 0);
  table.step_script(id);
  const ani_page page = empty_page();
  std::vector<int> frames;
  for (int i = 0; i < 3; i++) {
    frames.push_back(obj(id).frame);
    EXPECT_EQ(obj(id).mode, ANI_ONCE);
    table.update_world(page);
  }
  // Frames 0, 1, 2; at the end of the third frame the frame stays at 2 and the next batch has run.
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(obj(id).frame, 2);
  EXPECT_EQ(obj(id).mode, ANI_TIMED);
  EXPECT_EQ(obj(id).animating, 0);
}

TEST_F(AniTableTest, LoopingMovesByTheStepsAndTakesTheAreaAlong) {
  const int16_t id = table.add_anires_area_object(res, "S010020 E003", 0, 0);
  table.step_script(id);
  const ani_page page = empty_page();
  for (int i = 1; i <= 5; i++) {
    table.update_world(page);
    EXPECT_EQ(obj(id).x, 10 + 2 * i);
    EXPECT_EQ(obj(id).area->x, 10 + 2 * i);
    EXPECT_EQ(obj(id).frame, i % 2);
  }
  // Hidden objects keep walking.
  obj(id).visible = 0;
  table.update_world(page);
  EXPECT_EQ(obj(id).x, 22);
  // Screen-fixed objects do not move by their steps, and are left out of the world pass.
  obj(id).screen_fixed = 1;
  obj(id).visible = 1;
  table.update_world(page);
  EXPECT_EQ(obj(id).x, 22);
  EXPECT_EQ(obj(id).frame, 0);
  table.update_screen(page);
  EXPECT_EQ(obj(id).x, 22);
  EXPECT_EQ(obj(id).frame, 1);
}

TEST_F(AniTableTest, ArrivalOnXIsExactOnYIsNot) {
  // Three pixels a step towards 10: 3, 6, 9, 12 -> set to 10 and the next batch (X5).
  make_res(res, make_list({{4, 5}}), {steps(2, 3, 0), steps(2, 0, 4), steps(2, 0, 0)});
  const int16_t walker = table.add_anires_object(res, "S000000 D010999 M000 X5 H", 0, 0);
  table.step_script(walker);
  const ani_page page = empty_page();
  for (int i = 0; i < 3; i++) table.update_world(page);
  EXPECT_EQ(obj(walker).x, 9);
  EXPECT_EQ(obj(walker).mode, ANI_MOVING);
  table.update_world(page);
  EXPECT_EQ(obj(walker).x, 10);
  EXPECT_EQ(obj(walker).layer, 5);
  EXPECT_EQ(obj(walker).mode, ANI_HALTED);

  // Down from 40 towards 50 at 4 a step: 44, 48, 52 arrives and y stays 52.
  const int16_t faller = table.add_anires_object(res, "S000040 D999050 M001 H", 0, 0);
  table.step_script(faller);
  for (int i = 0; i < 3; i++) table.update_world(page);
  EXPECT_EQ(obj(faller).y, 52);
  EXPECT_EQ(obj(faller).mode, ANI_HALTED);

  // A horizontal walk to x 999 never arrives.
  const int16_t roamer = table.add_anires_object(res, "S000000 D999010 M000 H", 0, 0);
  table.step_script(roamer);
  for (int i = 0; i < 50; i++) table.update_world(page);
  EXPECT_EQ(obj(roamer).x, 150);
  EXPECT_EQ(obj(roamer).mode, ANI_MOVING);

  // Not moving on an axis is not arriving on it, even when standing on the destination.
  const int16_t stander = table.add_anires_object(res, "S010010 D010010 M002 H", 0, 0);
  table.step_script(stander);
  for (int i = 0; i < 3; i++) table.update_world(page);
  EXPECT_EQ(obj(stander).mode, ANI_MOVING);
}

TEST_F(AniTableTest, AWalkArrivesInTheFramesItsStepOffsetsGive) {
  // Right at 4 a step and back at -4 (mixed offsets within a sequence), as a figure walks to and
  // fro; the walk starts only once its script is stepped.
  make_res(res, make_list({{4, 5}}), {{{4, 0, 0}, {4, 0, 0}}, {{-4, 0, 0}, {-2, 0, 0}}, steps(1), steps(1)});
  const int16_t id = table.add_anires_object(res, "S020134 A D600134 M000 O002 W008 D020134 M001 O003 W008 L", 0, 0);
  const ani_page page = empty_page();
  table.update_world(page);
  EXPECT_EQ(obj(id).x, 20) << "started before its script was stepped";
  table.step_script(id);
  // (600 - 20) / 4 = 145 frames out, then 8 frames of standing.
  for (int i = 0; i < 144; i++) table.update_world(page);
  EXPECT_EQ(obj(id).x, 596);
  EXPECT_EQ(obj(id).mode, ANI_MOVING);
  table.update_world(page);
  EXPECT_EQ(obj(id).x, 600);
  // It stands for the one step of O002 and the eight frames of W008.
  int standing = 0, walked = 1;
  for (table.update_world(page); obj(id).x == 600 && standing < 50; table.update_world(page)) ++standing;
  EXPECT_EQ(standing, 9);
  // Back at 4 and 2 pixels: 96 pairs (576) and one step of 4 more.
  for (; obj(id).x != 20 && walked < 400; walked++) table.update_world(page);
  EXPECT_EQ(walked, 193);
}

TEST_F(AniTableTest, AnObjectWithoutAValidSequenceIsNotStepped) {
  // A set without sequences: the object shows image 0 as a still one would and never steps.
  anires bare;
  make_res(bare, make_list({{2, 2}}), {});
  const int16_t id = table.add_anires_object(bare, "S001001 W001", 0, 0);
  const ani_page page = empty_page();
  table.update_world(page);
  EXPECT_EQ(obj(id).frame, 0);
  // A sequence field changed from outside to one the object lacks: nothing moves or steps.
  const int16_t other = table.add_anires_object(res, "S001001 W002 H", 0, 0);
  table.step_script(other);
  obj(other).sequence = 40;
  obj(other).animating = 1;
  obj(other).frame = 7;
  table.update_world(page);
  EXPECT_EQ(obj(other).x, 1);
  // A still object naming no image of its list shows nothing.
  const int16_t still = table.add_imagelist_object(*res.imgs, 0, 0);
  obj(still).sequence = 9;
  table.update_world(page);
  table.update_screen(page);
  obj(still).screen_fixed = 1;
  table.update_screen(page);
}

TEST_F(AniTableTest, DrawsWholeBoxesOnThePage) {
  mode_x();
  ani_page page;   // world (5, 8) at the top-left of a page on video line 0
  page.origin_x = 5;
  page.origin_y = 8;
  page.width = 320;
  page.height = 200;
  page.view_x = 4;
  page.view_y = 6;
  // Objects are 6 x 5; sequence 0 shows the 4 x 5 image of colour 1.
  const int16_t a = at(15, 28);   // page (10, 20)
  at(319, 100);   // box to page column 319
  at(320, 120);   // box one column beyond the page
  at(200, 207);    // feet on the page's last line
  at(250, 208);  // one line below
  at(100, 11);   // top line one above the page
  // The foreground picture over object a, a marker above it.
  screenbase fg;
  ASSERT_EQ(fg.generate(400, 300, SCREEN_LINEAR), 1);
  gfx_screenbase_put_pixel(16, 26, 9, fg.surface());
  page.foreground = &fg;
  obj(a).foreground = 1;
  std::unique_ptr<images> mark(make_list({{2, 2}}));
  page.marker = mark->at(0);
  obj(a).marker = 1;
  // A still image and a screen-fixed object.
  image img;
  const uint8_t px[6] = {7, 7, 7, 7, 7, 7};
  img.set_data(px, 3, 2, IMG_RAW);
  table.add_image_object(img, 50, 60);   // page (45, 52)
  table.add_screen_object(res, "S100050 H");   // page (104, 56) by the view

  table.update_world(page);
  table.update_screen(page);
  const auto pixel = [](int x, int y) { return int(gfx_get_pixel(x, y)); };
  // Object a: columns 10..13 of lines 16..20, the foreground's pixel over it, the marker above.
  EXPECT_EQ(pixel(10, 16), 1);
  EXPECT_EQ(pixel(13, 20), 1);
  EXPECT_EQ(pixel(14, 20), 0);
  EXPECT_EQ(pixel(10, 15), 0);
  EXPECT_EQ(pixel(11, 18), 9);
  EXPECT_EQ(pixel(12, 18), 1);
  EXPECT_EQ(pixel(31, 15), 1);   // marker: colour 1, top-left at (10 + 21, 20 - 5)
  EXPECT_EQ(pixel(32, 16), 1);
  EXPECT_EQ(pixel(33, 16), 0);
  EXPECT_EQ(pixel(314, 92), 1);  // fits
  EXPECT_EQ(pixel(315, 112), 0); // wide: not drawn at all
  EXPECT_EQ(pixel(195, 199), 1); // low
  EXPECT_EQ(pixel(245, 199), 0); // below
  EXPECT_EQ(pixel(245, 196), 0);
  EXPECT_EQ(pixel(95, 3), 0);    // above
  EXPECT_EQ(pixel(45, 51), 7);   // still image
  EXPECT_EQ(pixel(47, 52), 7);
  EXPECT_EQ(pixel(104, 52), 1);  // screen-fixed
  EXPECT_EQ(pixel(107, 56), 1);
}

}  // namespace
