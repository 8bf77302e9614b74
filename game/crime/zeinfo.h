// The informant's two conversations as dialogue trees over text resources 499 and 498, the answer
// lines as shown, and the rules of buying the rival boss's code digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PlayerBossNode;

// When the player picks the option line, the informant says the answer line (0: none) with the voice
// sample, and the option slots change: slot 0 sets all four, slot n sets only slot n. heat: the second
// conversation's heat afterwards, -1 unchanged.
struct DialogueRow {
  int16_t option;
  int16_t answer;
  const char* sample;
  int8_t slot;
  int16_t next[4];
  int8_t heat;
};

struct DialogueTree {
  int16_t text;          // the text resource of its lines
  int16_t opening[4];
  const DialogueRow* rows;
  size_t count;
  bool heated;           // the second conversation keeps a heat
};
extern const DialogueTree kInformantTrees[2];

// The row of an option line, or null.
const DialogueRow* FindDialogueRow(const DialogueTree& tree, int16_t option);

// One conversation's state.
struct DialogueState {
  int16_t slots[4] = {};
  int8_t heat = 0;
  bool willing = false;   // the informant became willing (heat 4): the conversation stops

  explicit DialogueState(const DialogueTree& tree);
  // Picks slot i (0..3); the row that answered, or null for an empty slot or an unknown line. A heat
  // above 4 is fatal "Invalid hitze".
  const DialogueRow* Choose(const DialogueTree& tree, int i);
  // All four slots empty: the conversation has ended.
  bool Ended() const;
  // All four set: menu 64 offers them; otherwise only the first set slot, in menu 82.
  bool FourOffered() const;
  int FirstSet() const;
};

// A text line as the dialogue shows it: without its first 5 characters; a line shorter than that
// shows empty.
std::string DialogueLineShown(const char* line);

// The informant's answer: menu 65 shows the line without its first 5 characters beside his face
// (menu 66). With speech on the voice sample is streamed and the answer stays until it has played or
// any input; without speech, or when the voice cannot be streamed (sound not configured, file
// missing), until any input.
void ShowAnswer(const char* line, const char* sample);

// A click on price tag k (0-based): 0 nothing (a later tag), 301 bought already, 302 not enough
// black money, 303 the question before buying.
int16_t DigitTagClick(const PlayerBossNode& boss, int k, int64_t black_money);
