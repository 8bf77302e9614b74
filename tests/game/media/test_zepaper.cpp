// Newspaper articles, sections and their records; the events' and the rating table's records.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/frame/zerating.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::stream_of;

// Checks the data behind the newspaper: how an added text is cut into its parts, how side and
// frame are chosen, when articles expire, and how the records survive saving and loading. saved()
// writes a paper to a temporary file and returns the bytes, so tests can compare whole states or
// damage single fields and expect the load to fail. The event and rating records are tested in the
// same way, through record_bytes and record_from_bytes. Dates come from the clock the fixture
// starts, and draws from the global random_state, which a test sets first where the result depends
// on it.
class PaperTest : public game_test::GameTest {
 protected:
  PaperTest() : GameTest("gpaper") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock();
  }
  static Bytes saved(NewsPaperNode& p) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(p.SaveGameState(f));
    const Bytes b = contents(f);
    std::fclose(f);
    return b;
  }
};

TEST_F(PaperTest, RecordSizes) {
  NewspaperArticleNode a;
  SparteRecord s;
  // The constructor works out its dates from GameStatus->date, so even this size check needs the
  // clock.
  EreignisNode e;
  RatingTable r;
  // Saved games are read by these sizes. A field added or resized shifts whatever follows it,
  // including the byte offsets patched in the tests below.
  EXPECT_EQ(qzrec::record_size(a), 1480u);
  EXPECT_EQ(qzrec::record_size(s), 1724u);
  EXPECT_EQ(qzrec::record_size(e), 142u);
  EXPECT_EQ(qzrec::record_size(r), 164u);
  EXPECT_EQ(r.governor, -1);
}

TEST_F(PaperTest, CuttingTheText) {
  NewsPaperNode p;
  const Date d = GameStatus->date;
  // Behind the text come image id, side, frame style, key and days to live. An image id of -1
  // means no picture, a key of -1 no key.
  p.AddArticle(0, d, "%1Titel%2Unter%3Text", -1, 1, 0, -1, 1);
  p.AddArticle(0, d, "keine Marken", -1, 2, 3, -1, 1);
  p.AddArticle(0, d, "%1Titel%3Text ohne Unterzeile", -1, 1, 2, -1, 1);
  const auto& a = p.sections[0].articles;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_STREQ(a[0]->headline, "Titel");
  EXPECT_STREQ(a[0]->subheadline, "Unter");
  EXPECT_STREQ(a[0]->body, "Text");
  EXPECT_STREQ(a[1]->headline, "");
  // Text without markers is not taken as the body; it is lost.
  EXPECT_STREQ(a[1]->body, "");
  EXPECT_STREQ(a[2]->headline, "Titel");
  // Without "%2" the headline runs up to "%3" and the subheadline stays empty.
  EXPECT_STREQ(a[2]->subheadline, "");
  EXPECT_STREQ(a[2]->body, "Text ohne Unterzeile");
  expect_fatal([&] { p.AddArticle(3, d, "x", -1, 1, 0, -1, 1); }, "Invalid Sparte Specified NewsPaperNode::AddArticle");
  // An image id of 0 is refused too, not just those below -1.
  expect_fatal([&] { p.AddArticle(1, d, "x", 0, 1, 0, -1, 1); }, "Invalid ImageID specified");
}

// Parts at and past their field's room: those past it are cut to fit, never fatal.
TEST_F(PaperTest, LongPartsAreCutToFit) {
  // Each part is tried at the last length that fits and one past it, the body also far past it.
  struct Case {
    const char* marker;
    size_t length, kept;
  } cases[] = {{"%1", 59, 59}, {"%1", 60, 59}, {"%2", 99, 99}, {"%2", 100, 99}, {"%3", 1249, 1249},
               {"%3", 1250, 1249}, {"%3", 3000, 1249}};
  NewsPaperNode p;
  for (const Case& c : cases) {
    const std::string text = "%1T%2U%3B";
    std::string t = text;
    // The two characters of the marker are skipped, so the position is that of the single letter
    // behind it, which is then replaced by the long run.
    const size_t at = t.find(c.marker) + 2;
    t.replace(at, 1, std::string(c.length, 'x'));
    // Without clearing, position 0 would still be the article of the first round.
    p.sections[0].articles.clear();
    p.AddArticle(0, GameStatus->date, t.c_str(), -1, 1, 0, -1, 1);
    const NewspaperArticleNode& a = *p.sections[0].articles[0];
    const char* got = c.marker[1] == '1' ? a.headline : c.marker[1] == '2' ? a.subheadline : a.body;
    EXPECT_EQ(std::string(got), std::string(c.kept, 'x')) << c.marker << " " << c.length;
    // The other parts are untouched.
    if (c.marker[1] != '1') {
      EXPECT_STREQ(a.headline, "T");
    }
    if (c.marker[1] != '3') {
      EXPECT_STREQ(a.body, "B");
    }
  }
}

// A state from which random(n) gives v next.
random_state_t state_giving(int32_t n, int32_t v) {
  // Tries seeds until one gives v. The trial draw moves random_state on, so the state from before
  // it is returned and the caller has to set it again. v must be a value random(n) can give, or
  // the loop does not end.
  for (int32_t seed = 1;; ++seed) {
    const random_state_t s{seed, seed + 7};
    random_state = s;
    if (random(n) == v) return s;
  }
}

TEST_F(PaperTest, DrawnSideAndFrameStyle) {
  NewsPaperNode p;
  struct Case {
    int32_t draw;
    uint8_t frame;
  } frames[] = {{0, 2}, {32, 2}, {33, 3}, {65, 3}, {66, 0}, {99, 0}};
  // The cases stand on both sides of each limit: draws up to 32 give frame 2, up to 65 frame 3,
  // the rest frame 0.
  for (const Case& c : frames) {
    p.sections[0].articles.clear();
    random_state = state_giving(100, c.draw);
    // Frame 1 asks for a draw, while side 2 is taken as given, so the prepared draw goes to the
    // frame.
    p.AddArticle(0, GameStatus->date, "%1x", -1, 2, 1, -1, 1);
    EXPECT_EQ(p.sections[0].articles[0]->frame, c.frame) << c.draw;
    EXPECT_EQ(p.sections[0].articles[0]->side, 2);
  }
  struct Side {
    int32_t draw;
    uint8_t side;
  } sides[] = {{0, 1}, {49, 1}, {50, 2}, {99, 2}};
  for (const Side& c : sides) {
    p.sections[0].articles.clear();
    random_state = state_giving(100, c.draw);
    // Side 0 asks for a draw, with 49 as the last value for side 1; frame 3 is stored as given.
    p.AddArticle(0, GameStatus->date, "%1x", -1, 0, 3, -1, 1);
    EXPECT_EQ(p.sections[0].articles[0]->side, c.side) << c.draw;
    EXPECT_EQ(p.sections[0].articles[0]->frame, 3);
  }
  // The ready-picture form stores its style as given, 1 included; image ids below -1 are refused.
  p.sections[0].articles.clear();
  p.AddArticleWithImage(0, GameStatus->date, "%1x", nullptr, 1, 1, -1, 1);
  EXPECT_EQ(p.sections[0].articles[0]->frame, 1);
  EXPECT_EQ(p.sections[0].articles[0]->image_id, -1);
  expect_fatal([&] { p.AddArticle(0, GameStatus->date, "x", -3, 1, 0, -1, 1); }, "Invalid ImageID specified");
}

TEST_F(PaperTest, FullSectionAndExpiry) {
  NewsPaperNode p;
  const Date d = GameStatus->date;
  // A section has room for 50 articles. One more is not fatal and leaves the count at 50.
  for (int i = 0; i < 51; ++i) p.AddArticle(1, d, "%1Anzeige", -1, 1, 0, int16_t(i), 1);
  EXPECT_EQ(p.sections[1].Count(), 50);
  p.AddArticle(0, d, "%1heute", -1, 1, 0, -1, 1);
  p.NextDay();
  EXPECT_EQ(p.sections[0].Count(), 1);   // the clock has not passed its date
  // NextDay() of the paper compares with the clock and does not move it, so the clock has to go
  // first for an article to expire.
  GameStatus->NextDay();
  p.NextDay();
  EXPECT_EQ(p.sections[0].Count(), 0);
  EXPECT_EQ(p.sections[1].Count(), 50);   // keyed: kept
  p.DeleteArticleByKey(1, 7);
  EXPECT_EQ(p.sections[1].Count(), 49);
  p.DeleteArticleByKey(1, 7);   // gone already: nothing
  EXPECT_EQ(p.sections[1].Count(), 49);

  // Dated yesterday, today, tomorrow, each without and with a key, all with one day to live.
  NewsPaperNode q;
  const Date today = GameStatus->date;
  Date yesterday, tomorrow;
  today.Plus(1, tomorrow);
  yesterday = Date(31, 12, 1934);
  const Date* dates[3] = {&yesterday, &today, &tomorrow};
  for (int i = 0; i < 3; ++i) {
    q.AddArticle(0, *dates[i], "%1a", -1, 1, 0, -1, 1);
    q.AddArticle(0, *dates[i], "%1k", -1, 1, 0, int16_t(i), 1);
  }
  q.NextDay();
  const auto& left = q.sections[0].articles;
  ASSERT_EQ(left.size(), 5u);   // only yesterday's unkeyed article goes
  EXPECT_EQ(left[0]->key, 0);
  // The keyed article has used up its one day and still stays. The next one is dated today, so its
  // days have not begun to count down.
  EXPECT_EQ(left[0]->days, 0);
  EXPECT_EQ(left[1]->days, 1);
  expect_fatal([&] { p.sections[2].DeleteArticle(0); },
               "Trying to delete Article without one left NewsPaperSparteNode::DeleteArticle");
}

TEST_F(PaperTest, SaveAndLoad) {
  NewsPaperNode empty;
  const Bytes b0 = saved(empty);
  // Each of the three sections takes 1732 bytes when empty: its record of 1724 and 8 more.
  EXPECT_EQ(b0.size(), 3 * 1732u);

  NewsPaperNode p;
  p.AddArticle(0, Date(2, 1, 1935), "%1Mord%2im Hafen%3Gestern Nacht ...", -1, 0, 1, -1, 1);
  image pic;
  const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  // Six pixels, 3 wide and 2 high.
  ASSERT_EQ(pic.set_data(pixels, 3, 2, 2), 1);
  p.AddArticleWithImage(1, Date(3, 1, 1935), "%1Villa zu verkaufen", &pic, 2, 2, 17, 1);
  const Bytes b = saved(p);
  std::FILE* f = stream_of(b);
  NewsPaperNode back;
  ASSERT_TRUE(back.LoadGameState(f));
  // The load must use up exactly what was saved; a byte left over would be taken for the start of
  // whatever follows in a saved game.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  EXPECT_EQ(saved(back), b);
  const NewspaperArticleNode& ad = *back.sections[1].articles[0];
  // -2 marks an article that carries its own picture.
  EXPECT_EQ(ad.image_id, -2);
  EXPECT_EQ(ad.key, 17);
  ASSERT_EQ(ad.picture.width, 3);
  EXPECT_EQ(ad.picture.data[5], 6);

  // Damaged records: the count above 50, a page count above 3, an image id of 0, a day of 0, a
  // pictured article without a side.
  const size_t article = 1732 + 4;   // the first article's bytes
  // The pictured article's bytes: behind section 0 with its article and section 1's record.
  NewsPaperNode first;
  first.AddArticle(0, Date(2, 1, 1935), "%1Mord", -1, 1, 0, -1, 1);
  // The shorter headline makes no difference, because the text fields have a fixed size in the
  // record.
  const size_t pictured = saved(first).size() - 2 * 1732 + 1732 + 4;
  // 0xFE is the low byte of image id -2. This proves the computed offset before bytes around it
  // are changed.
  ASSERT_EQ(b[pictured + 1428], 0xFE);
  struct Case {
    size_t at;
    Bytes v;
  } cases[] = {{4, {51, 0}}, {4 + 1710, {4, 0}}, {article + 1428, {0, 0}}, {article + 1418, {0, 0}}, {pictured + 1468, {0}}, {pictured + 1468, {3}}};
  for (const Case& c : cases) {
    // Every round starts from the intact bytes, so one field at a time is wrong and a refusal can
    // be put down to it.
    Bytes bad = b;
    std::copy(c.v.begin(), c.v.end(), bad.begin() + long(c.at));
    f = stream_of(bad);
    EXPECT_FALSE(NewsPaperNode().LoadGameState(f)) << c.at;
    std::fclose(f);
  }
}

TEST_F(PaperTest, EventTimersFromTheClock) {
  random_state = {5, 6};
  EreignisNode e;
  // Set back to the same state, so the draws below repeat those of the constructor. They must keep
  // its order: disaster, losses, festival, stock swing, raids.
  random_state = {5, 6};
  const Date today = GameStatus->date;
  Date want;
  // 90 to 359 days ahead.
  today.Plus(uint16_t(90 + random(270)), want);
  EXPECT_TRUE(e.disaster.IsEqual(want));
  for (const Date& d : e.loss) EXPECT_TRUE(d.IsEqual(today.Plus(uint16_t(45 + random(45)), want)));
  EXPECT_TRUE(e.festival.IsEqual(today.Plus(uint16_t(45 + random(45)), want)));
  EXPECT_TRUE(e.stock_swing.IsEqual(today.Plus(uint16_t(90 + random(90)), want)));
  // The election has a fixed first date and uses no draw; one here would shift the raids behind
  // it.
  EXPECT_TRUE(e.election.IsEqual(Date(1, 2, 1935)));
  for (const Date& d : e.raid) EXPECT_TRUE(d.IsEqual(today.Plus(uint16_t(20 + random(70)), want)));

  Bytes b = qzrec::record_bytes(e);
  EreignisNode back;
  EXPECT_TRUE(qzrec::record_from_bytes(back, b.data(), b.size()));
  b[12] = 6;   // TV queue count above 5
  EXPECT_FALSE(qzrec::record_from_bytes(back, b.data(), b.size()));
  // Put back to a valid count, so that the disaster's day is the only fault left.
  b[12] = 0;
  b[70] = 0;   // disaster day 0
  EXPECT_FALSE(qzrec::record_from_bytes(back, b.data(), b.size()));
}

TEST_F(PaperTest, RatingTable) {
  RatingTable r;
  r.AddPopularity(1, 150);
  // Popularity is held between -100 and 100; a sum beyond that stops at the limit.
  EXPECT_EQ(r.GetPopularity(1), 100);
  r.SubPopularity(2, 300);
  EXPECT_EQ(r.GetPopularity(2), -100);
  r.ChangePopularity(3, -12.7f);
  // The fraction is cut off toward zero; rounding would give -13.
  EXPECT_EQ(r.GetPopularity(3), -12);
  Bytes b = qzrec::record_bytes(r);
  // The governor's field, where -1 is stored as FF FF. The cases below put 4 and -2 there, and
  // both are refused.
  EXPECT_EQ(b[160], 0xFF);
  RatingTable back;
  EXPECT_TRUE(qzrec::record_from_bytes(back, b.data(), b.size()));
  struct Case {
    size_t at;
    Bytes v;
  } cases[] = {{160, {4, 0}}, {160, {0xFE, 0xFF}}, {128, {0, 0, 0xCA, 0x42}} /* 101.0 */,
               {0, {0, 0, 0x80, 0x7F}} /* infinity */};
  for (const Case& c : cases) {
    Bytes bad = b;
    // The bytes are in file order, lowest first, so 0, 0, 0xCA, 0x42 is the float 0x42CA0000, just
    // past the limit of 100.
    std::copy(c.v.begin(), c.v.end(), bad.begin() + long(c.at));
    EXPECT_FALSE(qzrec::record_from_bytes(back, bad.data(), bad.size())) << c.at;
  }
}

}  // namespace
