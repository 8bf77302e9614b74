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

// The training centre's stations: a hotspot of the room's list and the job group it stands for.
struct TrainingStation {
  int16_t hotspot;
  uint16_t group;
};
inline constexpr int kTrainingStationCount = 7;
extern const TrainingStation kTrainingStations[kTrainingStationCount];
// The job group of a station's hotspot, -1 for none.
int16_t TrainingStationGroup(int16_t hotspot);

// The room's animation slots (films 72 and on of the first animation library): the job group whose
// trainees start them (-1 none) and where they stand in the 640-pixel room.
struct TrainingRoomSlot {
  int16_t group;
  int16_t x, y;
};
inline constexpr int kTrainingRoomSlotCount = 11;
extern const TrainingRoomSlot kTrainingRoomSlots[kTrainingRoomSlotCount];
// Whether a slot plays with these trainees per job group; slot 2 never does.
bool TrainingSlotPlayed(int slot, const uint16_t trainees[12]);
// The input polls between two animation steps.
uint16_t TrainingPollsPerStep(int played);

void AusbildungScreen();
void zeausbil_InitGlobalData();
void zeausbil_ExitGlobalData();
