// A game clock, the four players, reports for the humans and the labour texts the tests give; the
// models' objects are made by each test.
#pragma once

#include <string>
#include <vector>

#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

namespace economy_test {

using zemo_test::Bytes;

// A line of the labourer table.
inline std::string lab(const std::string& first, const std::string& last, int group, int prof, int learning) {
  return first + " - " + last + " - " + std::to_string(group) + " - " + std::to_string(prof) + " - " +
         std::to_string(learning);
}

// n labourers of the job group, named G<group>n<i>.
inline std::vector<std::string> labourers(int group, int n, int prof = 20, int learning = 2) {
  // labourers(8, 2) gives "G8n0 - X - 8 - 20 - 2" and "G8n1 - X - 8 - 20 - 2": the index keeps the
  // first names distinct within a group. An n of 0 gives an empty table.
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) {
    std::string name = "G";
    name.append(std::to_string(group)).append("n").append(std::to_string(i));
    v.push_back(lab(name, "X", group, prof, learning));
  }
  return v;
}

class EconomyTest : public game_test::GameTest {
 protected:
  explicit EconomyTest(std::string prefix) : GameTest(std::move(prefix)) {}

  RecordingPresenter presenter;

  void SetUp() override {
    GameTest::SetUp();
    make_clock(1);
    for (int i = 0; i < 4; ++i) {
      Player[i] = new PlayerNode;
      Player[i]->colour = uint16_t(i);
    }
    Reports[0] = new ReportNode;
    Rating = new RatingTable;
    game_test::set_text(ReportTexts, 170, {{88, "Loehne %s: %s"}, {91, "%s %s ausgebildet"}});
    std::map<int, std::string> g = game_test::general_lines();
    g[347] = "Ausbildung";
    g[348] = "%s %s verdient jetzt %s";
    game_test::set_text(GeneralTexts, 520, g);
    SetPresenter(&presenter);
  }
  void TearDown() override {
    // The presenter is a member of the fixture, so its pointer must be withdrawn before the
    // fixture is destroyed.
    SetPresenter(nullptr);
    // Still null when the test never called market(), which delete accepts; the reset to null
    // keeps the next market() from deleting it twice.
    delete LabourMarket;
    LabourMarket = nullptr;
    delete Reports[0];
    Reports[0] = nullptr;
    delete Rating;
    Rating = nullptr;
    GameTest::TearDown();
  }

  // A labour market read from these table lines.
  void market(const std::vector<std::string>& table) {
    SetEconomyText(5, table);
    // Frees the previous market, so one test may call this repeatedly with different tables.
    delete LabourMarket;
    LabourMarket = new LabourMarketNode;
    LabourMarket->LoadInitialValues();
  }

  static Bytes saved(const std::function<bool(std::FILE*)>& save) {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(save(f));
    // Read before fclose, which removes the temporary file. A failed save is recorded but its
    // bytes are still returned.
    const Bytes b = zemo_test::contents(f);
    std::fclose(f);
    return b;
  }
  // Returns the loader's result without expecting success, so a test can also check that damaged
  // bytes are refused.
  static bool loads(const Bytes& b, const std::function<bool(std::FILE*)>& load) {
    std::FILE* f = zemo_test::stream_of(b);
    clear_load_failure();
    const bool ok = load(f);
    std::fclose(f);
    return ok;
  }
};

}  // namespace economy_test
