// The activity list: ids, removal, lookups, losses of a computer crew and the saved records.
#include "engine/core/qzrandom.h"
#include "game/crime/zekrimi.h"
#include "game/frame/zestatus.h"
#include "tests/support/zemo_test.h"

namespace {

using namespace zemo_test;

// Seeds the random state so that the loss draws repeat from run to run; the base fixture supplies
// the directory that stands for drive C: in the save test.
class ActivityTest : public MachineTest {
 protected:
  ActivityTest() : MachineTest("krimi") {}
  void SetUp() override {
    MachineTest::SetUp();
    random_state = {3, 4};
  }
};

// Sets only the three fields the lookups go by; everything else keeps the defaults of a fresh
// ActivityNode.
ActivityNode activity(int16_t id, int8_t type, int16_t target) {
  ActivityNode a;
  a.id = id;
  a.type = type;
  a.target = target;
  return a;
}

TEST(ActivityTypes, TableRows) {
  EXPECT_EQ(ActivityTypes[1].role_count, 4);
  EXPECT_EQ(ActivityTypes[6].roles[3], 7);
  EXPECT_EQ(ActivityTypes[6].base_need[1], 6);
  EXPECT_EQ(ActivityTypes[3].roles[0], 3);
  EXPECT_EQ(ActivityTypes[2].roles[1], ROLE_NONE);
  EXPECT_FLOAT_EQ(ActivityTypes[8].hour_to - ActivityTypes[8].hour_from, 14.0f);
  const ActivityNode fresh;
  EXPECT_EQ(fresh.type, 11);
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.target, -1);
}

TEST_F(ActivityTest, IdsRemovalAndLookups) {
  PlayerActivitiesNode list;
  EXPECT_EQ(list.FindFreeID(), 0);
  // Leaves a gap at id 2 and makes ids differ from list positions: id 3 sits at position 2. Id 1
  // gets type 2, the others type 0, with targets 100, 101 and 103.
  for (int16_t id : {0, 1, 3}) list.AddActivity(activity(id, int8_t(id == 1 ? 2 : 0), int16_t(100 + id)));
  EXPECT_EQ(list.FindFreeID(), 2);
  EXPECT_EQ(list.GetActivityNr(3), 2);
  // The Find lookups report a missing id with -1, while GetActivityNr and GetIDActivity stop with
  // a fatal error, as checked at the end of this test.
  EXPECT_EQ(list.FindActivityNr(2), -1);
  EXPECT_EQ(list.GetIDActivity(1).target, 101);
  EXPECT_EQ(list.FindLocationActivity(101), nullptr);    // a block business is not a location's
  EXPECT_EQ(list.FindLocationActivityOfType(101, 2)->id, 1);
  EXPECT_EQ(list.FindLocationActivity(103)->id, 3);
  // The argument is a position, not an id. Here both are 1, but further down DeleteActivity(0)
  // removes the activity with id 5.
  list.DeleteActivity(1);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Get(0).id, 0);
  EXPECT_EQ(list.Get(1).id, 3);
  // The id of a deleted activity is free again, and the lowest free one is handed out.
  EXPECT_EQ(list.FindFreeID(), 1);
  list.AddActivity(activity(5, 4, 9));
  list.AddActivity(activity(6, 0, 9));
  // The list now holds ids 0, 3, 5 and 6 with types 0, 0, 4 and 0. The two neighbours at the front
  // would expose a loop that skips an entry after each removal.
  list.DeleteActivitiesOfType(0);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Get(0).id, 5);
  list.DeleteActivity(0);
  EXPECT_EQ(list.GetCount(), 0);

  expect_fatal([] { PlayerActivitiesNode().DeleteActivity(0); },
               "PlayerActivitiesNode::DeleteActivity deleting illegal entry (am = 0)");
  expect_fatal(
      [] {
        PlayerActivitiesNode l;
        l.AddActivity(activity(0, 0, 1));
        // Position 1 is one past the end of a list of one; this has its own message, apart from
        // that for an empty list.
        l.DeleteActivity(1);
      },
      "Invalid Activity specified PlayerActivitiesNode::DeleteActivity");
  expect_fatal([] { PlayerActivitiesNode().GetActivityNr(4); }, "ID not found PlayerActivitiesNode::GetActivityNr");
  expect_fatal([] { PlayerActivitiesNode().GetIDActivity(4); },
               "Activity-ID not found PlayerActivitiesNode::GetIDActivity");
}

// A computer crew of n: B from 1 to n - 1 ... n, A the rest; an empty crew loses nobody.
TEST_F(ActivityTest, LossesOfAComputerCrew) {
  ActivityNode a;
  a.computer = 1;
  a.computer_crew = 0;
  a.DrawLosses();
  EXPECT_EQ(a.killed, 0);
  EXPECT_EQ(a.arrested, 0);
  // With a crew of one the lone member is arrested, so the lower bound of one arrest wins over
  // leaving somebody to be killed.
  a.computer_crew = 1;
  a.DrawLosses();
  EXPECT_EQ(a.arrested, 1);
  EXPECT_EQ(a.killed, 0);
  for (int i = 0; i < 50; ++i) {
    a.computer_crew = 6;
    a.DrawLosses();
    EXPECT_GE(a.arrested, 1);
    EXPECT_LE(a.arrested, 5);
    // The whole crew is always lost: 2 arrested out of 6 means 4 killed.
    EXPECT_EQ(a.killed + a.arrested, 6);
  }
}

TEST_F(ActivityTest, SavedListRoundTripAndDamage) {
  PlayerActivitiesNode list;
  ActivityNode a = activity(4, 6, 812);
  a.confirmed = 1;
  a.quarter = 7;
  a.need[3] = 2;
  a.hour = 22.0f;
  a.date = Date(9, 2, 1936);
  a.loot_other = 123456;
  a.computer = 1;
  a.computer_crew = 5;
  list.AddActivity(a);
  list.AddActivity(activity(0, 2, 3));
  std::FILE* f = pc::dos::fopen("C:\\ACT.BIN", "w+b");
  ASSERT_TRUE(list.SaveGameState(f));
  // Closing flushes the stream; the bytes are read back from disk through the host path next.
  std::fclose(f);
  const Bytes file = read_bytes(root / "ACT.BIN");
  // Two blocks of 8 bytes come first, then 64 bytes for each activity with 8 more around it: 160
  // in all.
  ASSERT_EQ(file.size(), 8u + 8 + 2 * (64 + 8));
  EXPECT_EQ(file[4 + 2], 2);          // count
  // The first record starts at byte 20, after the 16 leading bytes and the 4 that precede its
  // data; byte 19 is thus a guard.
  const size_t rec = 16 + 4;
  EXPECT_EQ(file[rec + 0], 6);
  EXPECT_EQ(file[rec + 4] | file[rec + 5] << 8, 812);
  EXPECT_EQ(file[rec + 14], 2);       // need of role 3
  EXPECT_EQ(file[rec + 32], 9);       // execution day
  EXPECT_EQ(file[rec + 58], 1);
  EXPECT_EQ(file[rec + 60], 5);

  PlayerActivitiesNode back;
  std::FILE* s = stream_of(file);
  ASSERT_TRUE(back.LoadGameState(s));
  std::fclose(s);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(qzrec::record_bytes(back.Get(0)), qzrec::record_bytes(list.Get(0)));
  EXPECT_FLOAT_EQ(back.Get(0).hour, 22.0f);

  const size_t rec2 = rec + 72;
  // Each pair is an offset and the byte to put there; a negative value cuts the file at that
  // offset instead.
  const std::pair<size_t, int> damages[] = {
      {rec + 0, 12},        // type past the table
      {rec + 6, 9},         // quarter 9
      {rec2 + 2, 4},        // the second activity takes the first one's id
      {rec2 + 10, -1},      // cut in the second activity
      {rec - 1, 0},         // a guard
  };
  for (auto [at, v] : damages) {
    Bytes bad = file;
    if (v < 0)
      bad.resize(at);
    else
      bad[at] = uint8_t(v);
    PlayerActivitiesNode kept;
    std::FILE* b = stream_of(bad);
    EXPECT_FALSE(kept.LoadGameState(b)) << at;
    std::fclose(b);
    // A refused load must leave the list empty, even when the damage lies in the second activity
    // and the first one was sound.
    EXPECT_EQ(kept.GetCount(), 0) << at;
  }
}

}  // namespace
