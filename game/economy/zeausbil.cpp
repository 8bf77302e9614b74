// Training.
#include "game/economy/zeausbil.h"

#include "game/economy/zeeco.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

// Sets the length of each course and carries an employee through it: an offer is drawn, the player
// confirms it elsewhere, and the same offer is passed back to be started. Days and price travel
// inside the offer, so what was shown is what is charged. An employee's state decides what is
// allowed: ' ' may start a course and 'A' may cancel one.
const uint16_t kCourseDays[12][5] = {
    {0, 0, 0, 0, 0},      {10, 12, 15, 20, 25}, {15, 20, 25, 30, 35}, {10, 15, 20, 25, 30},
    {10, 14, 18, 22, 30}, {10, 12, 14, 20, 25}, {15, 20, 25, 30, 35}, {0, 0, 0, 0, 0},
    {15, 20, 25, 35, 40}, {10, 12, 14, 16, 20}, {0, 0, 0, 0, 0},      {10, 12, 14, 20, 25},
};

namespace {

PlayerEmployeesNode* staff() {
  const uint16_t p = CurrentPlayer();
  return p < 4 ? Employees[p] : nullptr;
}

LabourerNode* employee(int32_t position) {
  PlayerEmployeesNode* e = staff();
  // Position -1 ends here as null, which callers turn into the "none selected" refusal.
  if (!e || position < 0 || position >= e->GetEmployeeCount()) return nullptr;
  return &e->GetEmployeeData(uint16_t(position));
}

void report(int16_t category, int16_t line, const LabourerNode& r) {
  ReportNode* reports = Reports[CurrentPlayer() & 3];
  if (reports)
    reports->AddFormatted(category, Today(), checked_format(kReportTextsId, line, ReportTexts.get(line), "%s %s"),
                          r.firstName, r.lastName);
}

}  // namespace

TrainingOffer OfferTraining(int32_t position) {
  TrainingOffer offer;
  LabourerNode* r = employee(position);
  if (!r) return offer;
  offer.position = position;
  if (r->state != ' ') {
    offer.refusal = r->state == 'A' ? TRAINING_IN_TRAINING : TRAINING_BUSY;
    return offer;
  }
  // Job group 1 in class 2 gives 15 days, so the price below starts from 37500 before the random
  // change.
  offer.days = kCourseDays[r->jobGroup][r->GetKlasse()];
  if (offer.days == 0) {
    offer.refusal = TRAINING_NO_COURSE;
    return offer;
  }
  // Drawn once per offer; asking again for the same employee can give another price.
  offer.price = uint32_t(RandomIncrease(float(offer.days * 2500.0), 20));
  offer.refusal = uint32_t(Player[CurrentPlayer() & 3]->GetSchwarzgeld()) < offer.price ? TRAINING_NO_MONEY : TRAINING_OK;
  return offer;
}

TrainingRefusal StartTraining(const TrainingOffer& offer) {
  if (offer.refusal != TRAINING_OK) return offer.refusal;
  LabourerNode* r = employee(offer.position);
  if (!r) return TRAINING_NONE_SELECTED;
  // State and money are tested again because the offer was made before the player answered.
  // Nothing has been changed up to the last refusal, so a refused start leaves employee and
  // balance alone.
  if (r->state != ' ') return r->state == 'A' ? TRAINING_IN_TRAINING : TRAINING_BUSY;
  PlayerNode* p = Player[CurrentPlayer() & 3];
  if (uint32_t(p->GetSchwarzgeld()) < offer.price) return TRAINING_NO_MONEY;
  r->state = 'A';
  Today().Plus(offer.days, r->trainingEnd);
  r->trainingEndHour = RandomFloat(12.0f) + 9.0f;
  p->SubSchwarzgeld(int32_t(offer.price));
  p->month[MC_TRAINING] += offer.price;
  report(4, 89, *r);
  ReportNode* reports = Reports[CurrentPlayer() & 3];
  if (reports)
    reports->AddFormatted(2, Today(), checked_format(kReportTextsId, 92, ReportTexts.get(92), "%s %s %s"),
                          OutFormatGeld1(int32_t(offer.price)), r->firstName, r->lastName);
  if (GameStatus) GameStatus->AddTime(0.5f);
  return TRAINING_OK;
}

TrainingRefusal CancelTraining(int32_t position) {
  LabourerNode* r = employee(position);
  if (!r) return TRAINING_NONE_SELECTED;
  if (r->state != 'A') return TRAINING_NOT_IN_TRAINING;
  // The end date stays in the record but no longer counts, as the state alone marks a trainee.
  r->state = ' ';
  report(4, 90, *r);
  return TRAINING_OK;
}

