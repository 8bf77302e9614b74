// The informant's dialogue trees walked over every choice, the lines as shown, buying digits.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "game/crime/zeboss.h"
#include "game/crime/zeinfo.h"

namespace {

TEST(InformantTrees, EveryPathEndsAndOnlyOneAnswerMakesHimWilling) {
  for (int t = 0; t < 2; t++) {
    const DialogueTree& tree = kInformantTrees[t];
    SCOPED_TRACE(tree.text);
    // Every option line has exactly one row.
    std::map<int16_t, int> rows;
    for (size_t i = 0; i < tree.count; i++) rows[tree.rows[i].option]++;
    for (const auto& [line, n] : rows) EXPECT_EQ(n, 1) << line;
    std::set<int16_t> reached;
    std::set<std::string> willing_by;
    size_t paths = 0, max_depth = 0;
    // Depth first over every choice of every slot offered.
    std::function<void(DialogueState, size_t)> walk = [&](DialogueState s, size_t depth) {
      max_depth = std::max(max_depth, depth);
      ASSERT_LT(depth, 40u);
      if (s.Ended() || s.willing) {
        ++paths;
        if (!s.willing) {
          for (int16_t v : s.slots) EXPECT_EQ(v, 0);
        }
        return;
      }
      for (int i = 0; i < 4; i++) {
        if (!s.slots[i]) continue;
        // With fewer than four set only the first set slot is offered.
        if (!s.FourOffered() && i != s.FirstSet()) continue;
        DialogueState next = s;
        const DialogueRow* r = next.Choose(tree, i);
        ASSERT_NE(r, nullptr) << "no row for line " << s.slots[i];
        reached.insert(r->option);
        if (next.willing) willing_by.insert(r->sample ? r->sample : "");
        walk(next, depth + 1);
      }
    };
    walk(DialogueState(tree), 0);
    // Every row is reached from the openings.
    EXPECT_EQ(reached.size(), tree.count);
    EXPECT_GT(paths, 10u);
    if (tree.heated)
      EXPECT_EQ(willing_by, (std::set<std::string>{"SFD3_4"}));
    else
      EXPECT_TRUE(willing_by.empty());
  }
  EXPECT_EQ(kInformantTrees[0].count, 79u);
  EXPECT_EQ(kInformantTrees[1].count, 75u);
}

TEST(InformantTrees, TheWayToWillingness) {
  const DialogueTree& tree = kInformantTrees[1];
  DialogueState s(tree);
  // SFD, then SFD3 (the third slot alone), SFD3_1 .. SFD3_4.
  const int picks[] = {3, 2, 2, 2, 2, 2};
  const char* said[] = {"SFD", "SFD3", "SFD3_1", "SFD3_2", "SFD3_3", "SFD3_4"};
  const int8_t heat[] = {0, 0, 1, 2, 3, 4};
  for (int i = 0; i < 6; i++) {
    const DialogueRow* r = s.Choose(tree, picks[i]);
    ASSERT_NE(r, nullptr) << i;
    EXPECT_STREQ(r->sample, said[i]);
    EXPECT_EQ(s.heat, heat[i]);
    EXPECT_EQ(s.willing, i == 5);
  }
  // Two rows without an answer only clear their slot; the heat stays.
  const DialogueRow* silent = FindDialogueRow(tree, 101);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->answer, 0);
  EXPECT_EQ(silent->sample, nullptr);
  EXPECT_EQ(silent->heat, -1);
  EXPECT_EQ(FindDialogueRow(tree, 37)->heat, 0);
}

TEST(InformantTrees, LinesShownAndDigitsBoughtInOrder) {
  EXPECT_EQ(DialogueLineShown("SFA1 Wer bist du?"), "Wer bist du?");
  EXPECT_EQ(DialogueLineShown("12345"), "");
  EXPECT_EQ(DialogueLineShown("1234"), "");
  EXPECT_EQ(DialogueLineShown(""), "");
  EXPECT_EQ(DialogueLineShown(nullptr), "");
  PlayerBossNode b;
  b.price[0] = 175000;
  b.price[1] = 500000;
  b.digits_known = 1;
  struct row {
    int tag;
    int64_t black;
    int16_t result;
  };
  for (const row r : {row{0, 1000000, 301}, row{1, 499999, 302}, row{1, 500000, 303}, row{2, 9000000, 0},
                      row{3, 9000000, 0}})
    EXPECT_EQ(DigitTagClick(b, r.tag, r.black), r.result) << r.tag << " " << r.black;
}

}  // namespace
