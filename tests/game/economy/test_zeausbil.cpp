// Training and the front company.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zelabour.h"
#include "game/economy/zeproduk.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

// Runs training courses, the choice of the company's product and the laundering amount against
// player 0's live records. An employee is hired into the list, an offer is drawn for his index,
// and that same offer is handed on to start the course, so the price drawn is the price paid. The
// outcome is read back from shared globals: the employee's state, the black money, the hour and
// the reports. The fixture owns the employee list, making it before a test and deleting it
// afterwards.
class TrainingTest : public economy_test::EconomyTest {
 protected:
  TrainingTest() : EconomyTest("gtrain") {}
  void SetUp() override {
    EconomyTest::SetUp();
    // Entry 89 is the category 4 report of a started course, 90 that of a cancelled one, and 92
    // the cost line in category 2.
    game_test::set_text(ReportTexts, 170,
                        {{89, "%s %s in Ausbildung"}, {90, "%s %s abgebrochen"}, {91, "%s %s fertig"}, {92, "Kurs %s: %s %s"}});
    Employees[0] = new PlayerEmployeesNode;
  }
  void TearDown() override {
    delete Employees[0];
    Employees[0] = nullptr;
    EconomyTest::TearDown();
  }
  // Returns the index that the training calls take. State ' ' is free for a course, 'A' is in
  // training, and 'E' and 'S' are both refused as busy.
  uint16_t hire(uint16_t group, uint16_t prof, char state = ' ') {
    LabourerNode r;
    std::snprintf(r.firstName, sizeof r.firstName, "Otto");
    std::snprintf(r.lastName, sizeof r.lastName, "Lang");
    r.jobGroup = group;
    r.professionality = prof;
    r.learning = 1;
    r.state = state;
    return Employees[0]->AddEmployee(r);
  }
};

TEST_F(TrainingTest, CoursesArePricedAndBooked) {
  const uint16_t at = hire(8, 45);
  Player[0]->SetSchwarzgeld(1000000);
  // The price varies from draw to draw, so the range is checked over many offers; the 40 days must
  // not vary.
  for (int i = 0; i < 200; ++i) {
    const TrainingOffer o = OfferTraining(at);
    ASSERT_EQ(o.refusal, TRAINING_OK);
    ASSERT_EQ(o.days, 40);
    ASSERT_GE(o.price, 100000u);
    ASSERT_LE(o.price, 120000u);
  }
  GameStatus->date.Set(20, 1, 1935);
  TrainingOffer o = OfferTraining(at);
  Player[0]->SetSchwarzgeld(int32_t(o.price));   // exactly the price is enough
  ASSERT_EQ(StartTraining(o), TRAINING_OK);
  // Has to refer to the stored record, because the checks after CompleteTrainings read the new
  // state through it.
  const LabourerNode& r = Employees[0]->GetEmployeeData(at);
  EXPECT_EQ(r.state, 'A');
  // 40 days from 20 January: 11 reach 31 January, 28 more the end of February 1935, and the last
  // one is 1 March.
  EXPECT_TRUE(r.trainingEnd.IsEqual(Date(1, 3, 1935)));
  EXPECT_GE(r.trainingEndHour, 9.0f);
  EXPECT_LT(r.trainingEndHour, 21.0f);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 0);
  EXPECT_EQ(Player[0]->month[MC_TRAINING], o.price);
  EXPECT_FLOAT_EQ(GameStatus->hour, 9.5f);
  ASSERT_EQ(Reports[0]->Count(4), 1);
  EXPECT_STREQ(Reports[0]->Entry(4, 0).text, "Otto Lang in Ausbildung");
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 0).text), "Kurs " + std::string(OutFormatGeld1(int32_t(o.price))) + ": Otto Lang");

  // The course ends at its date and hour through the employees' own step.
  GameStatus->date.Set(1, 3, 1935);
  GameStatus->hour = r.trainingEndHour;
  Employees[0]->CompleteTrainings();
  EXPECT_EQ(r.state, ' ');
  EXPECT_EQ(r.professionality, 49);
}

TEST_F(TrainingTest, Refusals) {
  EXPECT_EQ(OfferTraining(-1).refusal, TRAINING_NONE_SELECTED);
  // Must run before the first hire, while index 0 is still unused.
  EXPECT_EQ(OfferTraining(0).refusal, TRAINING_NONE_SELECTED) << "an empty list selects nobody";
  const uint16_t busy = hire(3, 20, 'E');
  const uint16_t guard = hire(4, 20, 'S');
  const uint16_t training = hire(5, 20, 'A');
  const uint16_t none = hire(7, 20);
  const uint16_t free = hire(9, 10);
  EXPECT_EQ(OfferTraining(busy).refusal, TRAINING_BUSY);
  EXPECT_EQ(OfferTraining(guard).refusal, TRAINING_BUSY);
  EXPECT_EQ(OfferTraining(training).refusal, TRAINING_IN_TRAINING);
  EXPECT_EQ(OfferTraining(none).refusal, TRAINING_NO_COURSE);
  Player[0]->SetSchwarzgeld(100);
  const TrainingOffer o = OfferTraining(free);
  EXPECT_EQ(o.refusal, TRAINING_NO_MONEY);
  // An offer refused for lack of money still carries the length of the course.
  EXPECT_EQ(o.days, 12);
  EXPECT_EQ(StartTraining(o), TRAINING_NO_MONEY);
  EXPECT_EQ(Employees[0]->GetEmployeeData(free).state, ' ');
  // An offer drawn with enough money, then the money spent elsewhere.
  Player[0]->SetSchwarzgeld(100000);
  const TrainingOffer later = OfferTraining(free);
  Player[0]->SetSchwarzgeld(10);
  // The start checks the balance again instead of relying on the result stored in the offer.
  EXPECT_EQ(StartTraining(later), TRAINING_NO_MONEY);

  // Cancelling frees the employee without a refund.
  EXPECT_EQ(CancelTraining(free), TRAINING_NOT_IN_TRAINING);
  EXPECT_EQ(CancelTraining(9), TRAINING_NONE_SELECTED);
  const int32_t black = Player[0]->GetSchwarzgeld();
  EXPECT_EQ(CancelTraining(training), TRAINING_OK);
  EXPECT_EQ(Employees[0]->GetEmployeeData(training).state, ' ');
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), black);
  EXPECT_STREQ(Reports[0]->Entry(4, 0).text, "Otto Lang abgebrochen");
}

TEST_F(TrainingTest, ProductChoice) {
  PlayerNode& p = *Player[0];
  GameStatus->date.Set(10, 1, 1935);
  p.product_date.Set(5, 1, 1935);
  p.income = 7;
  // 10 January is exactly 5 days after the product date and still counts as within. False means
  // the income was not drawn anew; the product changes all the same.
  EXPECT_FALSE(ChooseProduct(2)) << "within 5 days";
  EXPECT_EQ(p.product, 2);
  EXPECT_EQ(p.income, 7u);
  GameStatus->date.Set(11, 1, 1935);
  // Six days after the old date the income is drawn again. The date moves to today, which puts the
  // next choice within the 5 days once more.
  EXPECT_TRUE(ChooseProduct(0));
  EXPECT_TRUE(p.product_date.IsEqual(Date(11, 1, 1935)));
  EXPECT_GE(p.income, 750000u);
  // The bounds are 1.5 x 500000 and 1.5 x 532767, the second cut to 799150.
  EXPECT_LE(p.income, uint32_t(532767 * 1.5));
  EXPECT_EQ(p.profit, p.income / 10);
  const uint32_t income = p.income;
  EXPECT_FALSE(ChooseProduct(3));
  EXPECT_EQ(p.income, income);
  EXPECT_EQ(p.product, 3);
  EXPECT_FLOAT_EQ(GameStatus->hour, 10.5f);
  p.colour = 4;
  expect_fatal([] { ChooseProduct(1); }, "Illegal Company-Code zeproduk@InitProduktionMenu");
}

TEST_F(TrainingTest, LaunderingSteps) {
  PlayerNode& p = *Player[0];
  p.SetSchwarzgeld(150);
  GameStatus->date.Set(10, 1, 1935);
  p.next_month_end.Set(1, 2, 1935);
  uint32_t amount = 0;
  EXPECT_TRUE(LaunderingPlus(amount));
  EXPECT_EQ(amount, 100u);
  // True says the button is allowed on this date, not that the amount moved.
  EXPECT_TRUE(LaunderingPlus(amount));
  EXPECT_EQ(amount, 100u) << "200 would pass the black money";
  EXPECT_EQ(LaunderingTyped(150), 150u);
  EXPECT_EQ(LaunderingTyped(151), 150u);
  EXPECT_TRUE(LaunderingMinus(amount));
  EXPECT_TRUE(LaunderingMinus(amount));
  EXPECT_EQ(amount, 0u);
  // Six days before the month end the buttons are refused, a typed amount is taken.
  GameStatus->date.Set(26, 1, 1935);
  amount = 100;
  EXPECT_FALSE(LaunderingPlus(amount));
  EXPECT_FALSE(LaunderingMinus(amount));
  EXPECT_EQ(amount, 100u);
  EXPECT_EQ(LaunderingTyped(120), 120u);
  // 25 January is 7 days before the month end set above, the last day on which the buttons still
  // work.
  GameStatus->date.Set(25, 1, 1935);
  EXPECT_TRUE(LaunderingMinus(amount));
  DeclareLaundering(120);
  EXPECT_EQ(p.laundering, 120u);
  // A negative balance leaves nothing to launder; read as unsigned, -5 would be 4294967291 and
  // would let the typed 10 through.
  p.SetSchwarzgeld(-5);
  EXPECT_EQ(LaunderingTyped(10), 0u);
}

}  // namespace
