// The news templates: their index, the variants' lines, the placeholders and the generators.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeutils.h"
#include "game/media/zenews.h"
#include "tests/game/game_fixture.h"

namespace {

// Checks how news templates are indexed by their "K" lines, how marked names are replaced from the
// placeholder sets, and what texts the generators build from both. Each test loads its own lines
// through templates(), and a later call replaces the earlier lines. The sets count from 0 and the
// Kennungen from 1, so K8 draws on set 7. K35 and K36 return the same buffer, so a result must be
// used or copied before the next generator call.
const std::string M(1, kPlaceholderMarker);

class NewsTest : public game_test::GameTest {
 protected:
  NewsTest() : GameTest("gnews") {}
  void SetUp() override {
    GameTest::SetUp();
    make_clock();
    FillZeitungsPlatzhalter();
  }
  void TearDown() override {
    zenews_ExitGlobalData();
    GameTest::TearDown();
  }
  // The index is built from ZeitungsTexte, so the lines have to be in place before
  // IndexZeitungsTexte() runs. Bad "K" lines are already fatal here, not at the first lookup.
  static void templates(const std::vector<std::string>& lines) {
    text_from_lines(ZeitungsTexte, lines);
    IndexZeitungsTexte();
  }
};

TEST_F(NewsTest, TemplateIndex) {
  // K1 and K60 are the ends of the accepted range. "K2 Rest egal" shows that text behind the
  // number is ignored, and "%3d" is the fourth "%" line of its variant, the one that gets dropped.
  templates({"# Kommentar", "K1", "%1a", "%2b", "%3c", "%3d", "", "K2 Rest egal", "K1", "%1zwei", "K60", "%1end"});
  EXPECT_EQ(ZeitungsTextCount(1), 2);
  EXPECT_EQ(ZeitungsTextCount(2), 1);
  EXPECT_EQ(ZeitungsTextCount(60), 1);
  EXPECT_EQ(ZeitungsTextCount(3), 0);
  // Three "%" lines at most, joined as they are, their "%" kept.
  EXPECT_STREQ(GetZeitungsText(1, 0), "%1a%2b%3c");
  // A "K" line right behind another: an empty variant.
  EXPECT_STREQ(GetZeitungsText(2, 0), "");
  EXPECT_STREQ(GetZeitungsText(1, 1), "%1zwei");
  EXPECT_STREQ(GetZeitungsText(60, 0), "%1end");
  // K2 has one variant, so 1 is the first position past its end.
  expect_fatal([] { GetZeitungsText(2, 1); }, "texte not available for this Kennung zenews@GetZeitungsText");

  // A Kennung given twice: both variants are drawn.
  templates({"K35", "%1eins", "K35", "%1zwei"});
  // The set drops repeats, so each variant has to turn up just once in the 40 draws.
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) seen.insert(GetZeitungMeldungK35("x", 1));
  EXPECT_EQ(seen, (std::set<std::string>{"%1eins", "%1zwei"}));
}

TEST_F(NewsTest, BadTemplates) {
  struct Case {
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"K1", "%1a", "K0"}, "error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile 3"},
      {{"K61"}, "error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile 1"},
      {{"# x", "Kx"}, "error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile 2"},
      {{"K1", "%1a", "Text"}, "error reading Texte-Kennung zenews@InitZeitungsTexte in Zeile 3"},
  };
  for (const Case& c : cases) expect_fatal([&] { templates(c.lines); }, c.message);

  // A line of 2047 characters is taken, one of 2048 is fatal with the "K" line's number.
  templates({"# x", "K5", "%" + std::string(2046, 'a'), "K6", "%" + std::string(2047, 'a')});
  // The overlong line of K6 did not stop the indexing: length is checked when a text is fetched,
  // so K5 can still be read.
  EXPECT_EQ(std::string(GetZeitungsText(5, 0)).size(), 2047u);
  expect_fatal([] { GetZeitungsText(6, 0); }, "Article Too long (in line 4)");
  // The joined lines are cut at 2047 characters.
  templates({"K7", "%" + std::string(1500, 'a'), "%" + std::string(1500, 'b')});
  // Each line is within the limit alone, so nothing is fatal; only their sum of 3000 is shortened.
  EXPECT_EQ(std::string(GetZeitungsText(7, 0)).size(), 2047u);

  templates({"K1", "%1a"});
  expect_fatal([] { GetZeitungMeldungK35("x", 1); }, "No texte available for this Kennung zenews@GetZeitungsText");
  // The "max." in the message is the number of variants: 0 here, and 1 in the Generators test,
  // where position 1 is refused.
  expect_fatal([] { GetZeitungMeldungK43(0); }, "Error accessing invalid newspapertext zenews@GetZeitungMeldungK43 0 (max. 0)");
}

TEST_F(NewsTest, Replacement) {
  ZeitungsPlatzhalterSet& s = ZeitungsSets[7];
  // One name is the beginning of the other. The longer one has to win where it fits, or
  // "Loctypgrob" would come out as "Kneipegrob".
  s.SetValue("Loctypgrob", "Bar");
  s.SetValue("Loctyp", "Kneipe");
  // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
  // one.
  s.SetValue("Locstra\xE1" "e", "Hafenstra\xE1" "e");
  s.SetValue("Beute", (M + "Loctyp").c_str());   // a value holding a marker is not searched again
  // An unknown name loses its marker and stays as plain text. Of two markers in a row the first is
  // dropped and the second still introduces its name.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"kein Platzhalter", "kein Platzhalter"},
      {"in der " + M + "Loctypgrob, " + M + "Loctyp!", "in der Bar, Kneipe!"},
      {M + "Unbekannt bleibt", "Unbekannt bleibt"},
      {"am Ende" + M, "am Ende"},
      {M + M + "Loctyp", "Kneipe"},
      {"in der " + M + "Locstra\xE1" "e", "in der Hafenstra\xE1" "e"},
      {"Beute: " + M + "Beute.", "Beute: " + M + "Loctyp."},
      {M + "loctyp", "loctyp"},   // names are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(ZeitungsTextReplace(c.in.c_str(), 7)), c.out) << c.in;
  // A name of another set is not known here.
  EXPECT_STREQ(ZeitungsTextReplace((M + "Ressort").c_str(), 7), "Ressort");

  // Values are cut at 59 characters, the article at 2047.
  s.SetValue("Loctyp", std::string(80, 'v').c_str());
  EXPECT_EQ(std::string(ZeitungsTextReplace((M + "Loctyp").c_str(), 7)), std::string(59, 'v'));
  // 2000 + 59 + 4 characters are 16 too many: "tail" is lost entirely and 47 of the 59 "v" remain.
  const std::string longer = std::string(2000, 'x') + M + "Loctyp" + "tail";
  EXPECT_EQ(std::string(ZeitungsTextReplace(longer.c_str(), 7)), std::string(2000, 'x') + std::string(47, 'v'));
  // Setting an unknown name is fatal, while replacing one in a text, as above, is not.
  expect_fatal([&] { s.SetValue("Ressort", "x"); }, "Unknown placeholder Ressort zenews@SetValue");
}

TEST_F(NewsTest, Generators) {
  const std::string all = "%1" + M + "Ressort%2" + M + "Betrag%3am " + M + "Datum.";
  templates({"K35", all, "K36", "%1" + M + "Betrag", "K43", "%1Sturm " + M + "Typ", "%3Text"});
  EXPECT_STREQ(GetZeitungMeldungK35("Polizei", 12345), "%1Polizei%212.345 DM%3am 1.1.1935.");
  // Kept as a raw pointer and not copied, so that the check after the next call can see the K35
  // text through it.
  const char* first = GetZeitungMeldungK36("Zoll", -5000);
  EXPECT_STREQ(first, "%1-5.000 DM");
  // The next call overwrites the result.
  GetZeitungMeldungK35("Hafen", 1);
  EXPECT_STREQ(first, "%1Hafen%21 DM%3am 1.1.1935.");
  // K43 as it stands, markers and all.
  EXPECT_EQ(std::string(GetZeitungMeldungK43(0)), "%1Sturm " + M + "Typ%3Text");
  expect_fatal([] { GetZeitungMeldungK43(1); }, "Error accessing invalid newspapertext zenews@GetZeitungMeldungK43 1 (max. 1)");
}

// The generators' values: a one-variant template of all the set's placeholders, joined by '|'.
TEST_F(NewsTest, GeneratorValues) {
  delete GameStatus;   // the new game makes its own clock
  GameStatus = nullptr;
  new_game(2);
  std::vector<std::string> owners = {"Rot", "Blau", "Gruen", "Gelb", "niemand", "Stadt", "Kirche"};
  // Each "P" name carries its own line number counted from 1, so index 9 reads "P10".
  for (int n = 8; n <= 49; ++n) owners.push_back(std::string("P").append(std::to_string(n)));
  SetEconomyText(kOwnerNamesText, owners);
  SetEconomyText(kQuarterNamesText, {"Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8", "Q9"});
  SetEconomyText(kStreetNamesText, {"S1", "S2", "S3", "S4", "S5"});
  std::vector<std::string> types(46, "-");
  types[4] = "Kino";   // the only location type line not starting with "-"
  SetEconomyText(kHouseTypeNamesText, types);
  std::vector<std::string> categories;
  for (int n = 1; n <= 13; ++n) categories.push_back(std::string("C").append(std::to_string(n)));
  SetEconomyText(kCategoryNamesText, categories);
  SetEconomyText(kBlockNamesText, {"B1", "B2", "B3", "B4"});
  // The values tell the counting of the name tables apart: quarter 2 prints as Q3 and owner 1 as
  // Blau, both from 0, but street 4 prints as S4, from 1.
  Location l;
  l.id = 7;
  l.quarter = 2;
  l.block = 3;
  l.street = 4;
  l.house_type = 5;
  l.category = 32;
  l.house_size = 2;
  l.lot_size = 3;
  l.owner = 1;
  l.value = 50000;
  l.offer_price = 77000;
  City->Add(l);
  ActivityNode a;
  a.target = 7;
  a.date.Set(3, 4, 1935);
  a.killed = 2;
  a.arrested = 1;
  a.loot_money = 1000;
  a.loot_other = 500;
  a.computer = 1;
  a.computer_crew = 6;
  // The stored names are appended without M, so they must bring the marker themselves for the
  // replacement to find them.
  auto all = [](int set) {
    std::string t = "%1";
    for (uint16_t i = 0; i < ZeitungsSets[set].count; ++i) t.append(i ? "|" : "").append(ZeitungsSets[set].entry[i].name);
    return t;
  };
  // The loot is printed as one sum, 1000 in money and 500 in other goods. The price in K1 is the
  // offer of 77000, not the value of 50000.
  const std::string qm150 = OutFormatQM1(150), geld = OutFormatGeld1(77000), beute = OutFormatGeld1(1500);
  char april[64];
  OutFormatDatum(april, sizeof april, a.date);
  const std::string today = OutFormatDatum1(GameStatus->date);

  templates({"K1", all(0)});
  EXPECT_EQ(std::string(GetZeitungMeldungK1(l)), "%1Kino|" + qm150 + "|" + geld + "|Q3|S4 7|Blau");
  templates({"K8", all(7)});
  const std::string crime = GetZeitungMeldungK8(a);
  const std::string fixed = std::string("%1C6|Kino|S4|Q3|Rot|6|").append(april) + "|" + beute + "|2|1|Kino|Blau|";
  // The last value is drawn at random, so the fixed part is compared first and the rest is looked
  // up among the possible names.
  EXPECT_EQ(crime.substr(0, fixed.size()), fixed);
  const std::set<std::string> others = {"L187", "L188", "L189"};   // never the player's own organisation
  EXPECT_TRUE(others.count(crime.substr(fixed.size()))) << crime;
  templates({"K30", all(29)});
  // K30 reads the target as a block counted from 1, so 2 gives B2; for K8 the target was the id of
  // the location.
  a.target = 2;
  EXPECT_EQ(std::string(GetZeitungMeldungK30(a)), "%1B2|6|Rot|" + today);
  // Without crew members of the two roles, private owners' names stand in.
  templates({"K33", all(32)});
  const std::string k33 = GetZeitungMeldungK33(a);
  EXPECT_EQ(k33.substr(0, 6), "%1B2|P");
  EXPECT_NE(k33.find("|L186|" + today), std::string::npos) << k33;
  templates({"K39", all(38)});
  EXPECT_EQ(std::string(GetZeitungMeldungK39(1, 2500)), "%1" + today + "|Blau|" + OutFormatGeld1(2500));
  templates({"K41", all(40)});
  // The street is the line the location names, as in every other article.
  EXPECT_EQ(std::string(GetZeitungMeldungK41(l, 12, 3, 4)), "%1" + today + "|Rot|Blau|12|3|4|C6|S4|Q3");
  templates({"K44", all(43)});
  EXPECT_EQ(std::string(GetZeitungMeldungK44(1)), "%1H1|Blau");
  templates({"K49", all(48)});
  EXPECT_EQ(std::string(GetZeitungMeldungK49(0, 7, "Konsul")), "%1Konsul|Rot|7|" + today);
  templates({"K51", all(50)});
  // Here the block is counted from 0, so 1 gives B2.
  EXPECT_EQ(std::string(GetZeitungMeldungK51(0, 9, 1)), "%1" + today + "|Rot|P10|B2");
  templates({"K2", all(1)});
  const std::string k2 = GetZeitungMeldungK2(4);
  const std::string ground = OutFormatGeld1(City->ground_price[4]), rent = OutFormatGeld1(City->rent_price[4]);
  // The last value is a drawn owner's name. The cut keeps one character behind the last '|',
  // enough to see that it is a "P" name.
  EXPECT_EQ(k2.substr(0, k2.rfind('|') + 2), "%1" + ground + "|" + rent + "|" + today + "|P");
}

}  // namespace
