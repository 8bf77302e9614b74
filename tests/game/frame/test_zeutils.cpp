// The OutFormat family and the random helpers.
#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <sstream>

#include "engine/core/qzrandom.h"
#include "game/frame/zeutils.h"
#include "tests/game/game_fixture.h"

namespace {

class FormatTest : public game_test::GameTest {
 protected:
  FormatTest() : GameTest("gfmt") {}
};

struct Points : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  // The character's value is the group size, so this is the byte 3 and not the digit '3'.
  std::string do_grouping() const override { return "\3"; }
};

std::string grouped(long v) {
  std::ostringstream s;
  // The locale takes over the new facet and deletes it with its last copy, so nothing is freed
  // here.
  s.imbue(std::locale(std::locale::classic(), new Points));
  s << v;
  return s.str();
}

TEST_F(FormatTest, Geld) {
  struct Case {
    int32_t v;
    const char* text;
  } cases[] = {
      {0, "0 DM"},           {999, "999 DM"},           {-999, "-999 DM"},
      {1000, "1.000 DM"},    {-1234, "-1.234 DM"},      {1234567, "1.234.567 DM"},
      {INT32_MIN, "-2.147.483.648 DM"},                 {INT32_MAX, "2.147.483.647 DM"},
  };
  char b[64];
  for (const Case& c : cases) EXPECT_STREQ(OutFormatGeld(b, c.v), c.text);
  // Against the standard library's grouping.
  for (int64_t v = -3000000000LL; v <= 3000000000LL; v += 7777777) {
    // The loop counts in 64 bits to 3,000,000,000; halved, the values reach 1,500,000,000 either
    // way and fit in 32 bits.
    const int32_t a = int32_t(v / 2);
    ASSERT_EQ(std::string(OutFormatGeld(b, a)), grouped(a) + " DM");
  }
  for (int32_t a = -20000; a <= 20000; a += 37) ASSERT_EQ(std::string(OutFormatGeld(b, a)), grouped(a) + " DM");
  // Bounded by the buffer.
  char small[6];
  // Six bytes hold five characters and the zero, so the text is cut after "1.234". The size is
  // known from the array type, which a plain pointer would not carry.
  EXPECT_STREQ(OutFormatGeld(small, 1234567), "1.234");
}

TEST_F(FormatTest, NumberedFormsKeepTheirOwnBuffers) {
  // The returned pointer leads to a buffer owned by this numbered form and stays good only until
  // the same form is called again. Two amounts in one message therefore need two different forms.
  const char* a = OutFormatGeld1(1000);
  const char* b = OutFormatGeld2(2000);
  EXPECT_STREQ(a, "1.000 DM");
  EXPECT_STREQ(b, "2.000 DM");
  EXPECT_STREQ(OutFormatGeld1(3000), "3.000 DM");
  EXPECT_STREQ(a, "3.000 DM");   // the same numbered form overwrites
  EXPECT_STREQ(b, "2.000 DM");
  EXPECT_NE(static_cast<const void*>(OutFormatTage1(2)), static_cast<const void*>(OutFormatTage2(2)));
}

TEST_F(FormatTest, Durations) {
  struct Case {
    char* (*f)(uint16_t);
    uint16_t v;
    const char* text;
  } cases[] = {
      {OutFormatWochen1, 1, "1 Tag"},         {OutFormatWochen1, 6, "6 Tage"},
      {OutFormatWochen1, 7, "1 Woche"},       {OutFormatWochen1, 13, "1 Woche"},
      {OutFormatWochen1, 14, "2 Wochen"},     {OutFormatWochen1, 20, "2 Wochen"},
      {OutFormatTageWochen1, 0, "sofort"},    {OutFormatTageWochen1, 1, "morgen"},
      {OutFormatTageWochen1, 6, "in 6 Tagen"}, {OutFormatTageWochen1, 7, "in 1 Wochen"},
      {OutFormatTage1, 0, "heute"},           {OutFormatTage1, 1, "ein Tag"},
      {OutFormatTage1, 5, "5 Tage"},          {OutFormatMonate1, 1, "1 Monat"},
      {OutFormatMonate1, 2, "2 Monate"},
  };
  // Weeks are whole sevens with the rest dropped: 13 days give 1 and 20 give 2. Below 7
  // OutFormatWochen1 falls back to days.
  for (const Case& c : cases) EXPECT_STREQ(c.f(c.v), c.text) << c.v;
  char b[32];
  EXPECT_STREQ(OutFormatTageKurz(b, 1), "1 Tag");
  EXPECT_STREQ(OutFormatTageKurz(b, 0), "heute");
  // Zero days have a word in the other forms, heute or sofort, but none here, so the call ends in
  // a fatal error.
  expect_fatal([] { OutFormatWochen1(0); }, "Invalid input-data OutFormatWochen");
}

TEST_F(FormatTest, WeightTimeNumbersAndDates) {
  EXPECT_STREQ(OutFormatGewicht1(999), "999 kg");
  EXPECT_STREQ(OutFormatGewicht1(1500), "1.5 t");
  EXPECT_STREQ(OutFormatUhrzeit1(9.25f), "09:15 Uhr");
  // Hours past midnight wrap: 25.5 - 24 leaves 1.5, shown as 01:30.
  EXPECT_STREQ(OutFormatUhrzeit1(25.5f), "01:30 Uhr");
  EXPECT_STREQ(OutFormatUhrzeit1(21.0f), "21:00 Uhr");
  char b[64];
  // Here the point is a decimal point, not a thousands mark as in OutFormatGeld. The number has
  // three decimals and is padded to seven characters. The unit is chosen before rounding, so
  // 999999999 stays with Mio. and rounds up to 1000.000, one character wider.
  struct Case {
    int32_t v;
    const char* text;
  } zahl[] = {
      {999, "999"},                     {-999, "-999"},
      {1000, "  1.000 Tsd."},           {999999, "999.999 Tsd."},
      {1000000, "  1.000 Mio."},        {-1500000, " -1.500 Mio."},
      {999999999, "1000.000 Mio."},     {1000000000, "  1.000 Mrd."},
      {INT32_MIN, " -2.147 Mrd."},
  };
  for (const Case& c : zahl) EXPECT_STREQ(OutFormatZahl(b, c.v), c.text) << c.v;
  EXPECT_STREQ(OutFormatDatum1(Date(3, 11, 1935)), "3.11.1935");
  EXPECT_STREQ(OutFormatAnzahl1(1, "Auto", "Autos"), "1 Auto");
  EXPECT_STREQ(OutFormatAnzahl2(2, "Auto", "Autos"), "2 Autos");
  EXPECT_STREQ(OutFormatTempo1(120), "120 km/h");
  EXPECT_STREQ(OutFormatQM1(75), "75 qm");
}

TEST_F(FormatTest, TextLinesAreCheckedAsFormats) {
  // The line asks for a string where OutFormatTage1 supplies a number. The check must stop this
  // before formatting, which would take the number for a pointer.
  game_test::set_text(GeneralTexts, 520, {{65, "%s Tage"}});
  expect_fatal([] { OutFormatTage1(5); }, "Invalid format in text 2 line 65");
}

TEST_F(FormatTest, RandomHelpers) {
  EXPECT_EQ(RandomVariation(1000, 0.0f), 1000u);
  EXPECT_EQ(RandomVariationFloat(2.5f, 0.0f), 2.5f);
  for (int i = 0; i < 2000; ++i) {
    // Ten percent of 1000 is 100 either way. The draw stops one hundredth of a percent short of
    // the top, at 1099.9, and the fraction is dropped, hence 1099.
    const uint32_t v = RandomVariation(1000, 10.0f);
    ASSERT_GE(v, 900u);
    ASSERT_LE(v, 1099u);
    const float f = RandomFloat(1.0f);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    const float inc = RandomIncrease(100.0f, 5.0f);
    ASSERT_GE(inc, 100.0f);
    ASSERT_LT(inc, 105.0f);
  }
  // random never exceeds 32767.
  for (int i = 0; i < 200; ++i) ASSERT_LE(RandomFloat(1000.0f), 327.67f);
  // The draw is random(2 x percent x 100): the same state gives the same result.
  random_state = {1, 2};
  const int32_t r = random(2000);
  // The state is set back so that RandomVariation makes the same draw as r. For r = 500 the
  // formula gives 5 - 10 = -5 percent, that is 950.
  random_state = {1, 2};
  EXPECT_EQ(RandomVariation(1000, 10.0f), uint32_t(1000 + 1000 * ((r / 100.0 - 10) / 100)));
}

TEST(TrimRight, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abc   ", "abc"}, {"abc", "abc"}, {"", ""}, {"   ", ""}, {" a b ", " a b"}};
  for (const Case& c : cases) {
    // TrimRight shortens the text in place, so it needs a writable copy and not the literal. Text
    // of blanks alone must end up empty, and leading blanks stay.
    char b[16];
    std::strcpy(b, c.in);
    EXPECT_STREQ(TrimRight(b), c.out);
  }
}

}  // namespace
