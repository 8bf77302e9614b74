// Reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::stream_of;
using zemo_test::operator+;

// The tests append entries to a ReportNode, age or delete them, and compare what remains, down to
// the saved bytes. Days come from GameStatus->date or from dates set by hand.
class ReportTest : public game_test::GameTest {
 protected:
  ReportTest() : GameTest("grepo") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock();
  }
  // Saves through a temporary file and returns the bytes, so that two states can be compared
  // whole. EXPECT is used because ASSERT cannot leave a function that returns a value.
  static Bytes saved(ReportNode& r) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(r.SaveGameState(f));
    const Bytes b = contents(f);
    std::fclose(f);
    return b;
  }
};

TEST_F(ReportTest, TextLengths) {
  ReportEntryNode e;
  // Six bytes ahead of the text and 512 for the text: 511 characters and the terminator just fit.
  EXPECT_EQ(qzrec::record_size(e), 518u);
  ReportNode r;
  r.AddFormatted(1, GameStatus->date, "%s", std::string(511, 'a').c_str());
  ASSERT_EQ(r.Count(1), 1);
  EXPECT_EQ(std::strlen(r.Entry(1, 0).text), 511u);
  expect_fatal([&] { r.AddFormatted(1, GameStatus->date, "%s", std::string(512, 'b').c_str()); },
               "Text too long ReportEntryNode::DefineText");
  // The message carries the text; the error layer cuts it to its buffer.
  expect_exit([&] { r.AddFormatted(1, GameStatus->date, "%s", std::string(513, 'c').c_str()); });
  // rfind from position 0 can match at the start alone, so this compares the prefix and leaves the
  // cut tail open.
  EXPECT_EQ(std::string(error_state.deferred).rfind("\r\nERROR: Report-Text too long (ccc", 0), 0u);
  EXPECT_EQ(r.Count(1), 1);
}

TEST_F(ReportTest, PurgeKeepsThirtyDays) {
  ReportNode r;
  const Date today(10, 3, 1935);
  GameStatus->date = today;
  Date d31(7, 2, 1935), d30(8, 2, 1935);
  // February 1935 has 28 days: 28 to 7 March and 3 more make 31, one day too old.
  ASSERT_EQ(d31.DaysUntil(today), 31);
  r.AddFormatted(2, d31, "old");
  r.AddFormatted(2, d30, "thirty");
  r.AddFormatted(2, today, "today %d", 1);
  r.AddFormatted(2, today, "today %d", 2);
  r.AddFormatted(4, d31, "old staff");
  r.NextDay();
  ASSERT_EQ(r.Count(2), 3);
  EXPECT_STREQ(r.Entry(2, 0).text, "thirty");
  EXPECT_EQ(r.Count(4), 0);
  EXPECT_EQ(r.GetReportCountThisDay(2), 2);
  // The argument counts among today's reports, the result is the index in the whole list: "thirty"
  // is 0, so today's second is 2.
  EXPECT_EQ(r.GetReportThisDay(2, 1), 2);
  expect_fatal([&] { r.GetReportThisDay(2, 2); }, "Reportnumber not found ReportNode::GetReportThisDay");
}

TEST_F(ReportTest, DeleteErrors) {
  ReportNode r;
  expect_fatal([&] { r.Delete(0, 0); }, "ReportNode deleting illegal entry (amount = 0)");
  r.AddFormatted(0, GameStatus->date, "a");
  r.AddFormatted(0, GameStatus->date, "b");
  r.AddFormatted(0, GameStatus->date, "c");
  expect_fatal([&] { r.Delete(0, 3); }, "Illegal report specified ReportNode::Delete");
  r.Delete(0, 1);
  ASSERT_EQ(r.Count(0), 2);
  EXPECT_STREQ(r.Entry(0, 1).text, "c");
}

TEST_F(ReportTest, SaveAndLoad) {
  ReportNode empty;
  const Bytes header = saved(empty);
  EXPECT_EQ(header.size(), 40u);
  // The first four bytes are compared with themselves, so their value is not pinned down here.
  EXPECT_EQ(header, Bytes(header.begin(), header.begin() + 4) + Bytes(32, 0) + Bytes(4, 0xAA));

  ReportNode r;
  r.AddFormatted(0, Date(2, 1, 1935), "Haus %d", 7);
  r.AddFormatted(3, Date(3, 1, 1935), "Aktien");
  r.AddFormatted(3, Date(4, 1, 1935), "mehr");
  const Bytes b = saved(r);
  // An entry takes 526 bytes, the 518 of its record and 8 around it. The indexing below relies on
  // this size.
  ASSERT_EQ(b.size(), 40u + 3 * 526u);
  EXPECT_EQ(b[4], 1);
  // Counts are two bytes wide, so list 3 has its count 3 * 2 bytes after list 0.
  EXPECT_EQ(b[4 + 6], 2);
  std::FILE* f = stream_of(b);
  ReportNode back;
  ASSERT_TRUE(back.LoadGameState(f));
  std::fclose(f);
  EXPECT_EQ(saved(back), b);
  EXPECT_STREQ(back.Entry(3, 1).text, "mehr");

  // A count that claims more entries than the file holds fails without a claim on memory.
  Bytes claim = header;
  ASSERT_GE(claim.size(), 6u);
  std::fill_n(claim.begin() + 4, 2, uint8_t(0xFF));
  f = stream_of(claim);
  EXPECT_FALSE(ReportNode().LoadGameState(f));
  std::fclose(f);
  // A text without its terminator, a damaged date.
  Bytes bad = b;
  // The first record starts at 40 + 4; its text is bytes 6 to 517, and with all of them
  // overwritten no zero is left to end it.
  std::fill(bad.begin() + 44 + 6, bad.begin() + 44 + 518, 'x');
  f = stream_of(bad);
  EXPECT_FALSE(ReportNode().LoadGameState(f));
  std::fclose(f);
  bad = b;
  bad[44 + 2] = 13;
  f = stream_of(bad);
  EXPECT_FALSE(ReportNode().LoadGameState(f));
  std::fclose(f);
}

}  // namespace
