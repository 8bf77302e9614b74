// Training: courses for employees, paid at once from the black money. The end of a course is the
// employees' own (PlayerEmployeesNode::CompleteTrainings).
#pragma once

#include <cstdint>

// Course length in days by job group and class; 0: the group has no course.
extern const uint16_t kCourseDays[12][5];

enum TrainingRefusal : int16_t {
  TRAINING_OK = 0,
  TRAINING_NONE_SELECTED = 272,   // general text of each refusal
  TRAINING_BUSY = 271,
  TRAINING_IN_TRAINING = 273,
  TRAINING_NOT_IN_TRAINING = 274,
  TRAINING_NO_MONEY = 277,
  TRAINING_NO_COURSE = -1,
};

// A course offered to one of the current player's employees: its days and price, drawn before the
// player is asked (general text 276), or the refusal.
struct TrainingOffer {
  TrainingRefusal refusal = TRAINING_NONE_SELECTED;
  int32_t position = -1;
  uint16_t days = 0;
  uint32_t price = 0;
};

// The offer for the employee at position (-1: none selected).
TrainingOffer OfferTraining(int32_t position);
// The confirmed offer: the employee in training until today + days at a random hour 9.00 to 20.99,
// the price paid, two reports and half an hour. The refusal when the black money is short.
TrainingRefusal StartTraining(const TrainingOffer& offer);
// Ends the employee's course at once; nothing is refunded.
TrainingRefusal CancelTraining(int32_t position);

void AusbildungScreen();
void zeausbil_InitGlobalData();
void zeausbil_ExitGlobalData();
