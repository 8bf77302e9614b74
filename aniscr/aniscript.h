// The animation script language: one-letter commands with fixed-width decimal fields, run batch by
// batch by aniobject::next_command, and the builders of the scripts screens give their figures.
//
//   A       anchor := the position after the A          L      back to the anchor
//   Sxxxyyy position                                    Dxxxyyy destination (999: no target on that axis)
//   Onnn    play once *                                 Ennn    loop *
//   Mnnn    walk to the destination *                   Tnnnttt loop for ttt frames, then to the cycle end *
//   Wttt    hold for ttt frames *                       H       halt *
//   C       go on at the end of this cycle *            Kc      hide (c is read past)
//   Xc      layer 0..9, B to the back, F to the front   Piiii   the next batch of object iiii
// (* ends the batch). The text is circular: after its end it goes on from the start.
//
// A script that is run must wait somewhere on every way round its circle, name sequences the object
// has, and hold complete fields. A batch that goes round its whole script without a command that
// waits, a sequence the object does not have (or an empty one), a field or character cut off by the
// end of the text, and P commands nested deeper than ANI_P_DEPTH (mutual P) end the program with a
// fatal error naming the object.
#pragma once

#include <cstdint>
#include <string>

#include "aniscr/anitypes.h"

inline constexpr int ANI_P_DEPTH = 16;

// The fields: '0' + v / 100, '0' + (v / 10) mod 10, '0' + v mod 10 (four digits: from v / 1000), with
// the reading sums (c0 - 48) x 100 + ... taken over unsigned bytes, so values of 1000 and more travel
// with a first character beyond '9'. Values whose first character would not be a byte from 1 to 255
// are clamped to the nearest that is, so a field never ends the text.
void put_number3(char*& p, int v);
void put_number4(char*& p, int v);
int16_t parse_number3(const char* p);
int16_t parse_number4(const char* p);
// The text of one field.
std::string number3(int v);
std::string number4(int v);

// Appends for each of the count triples (x, y, n) "D" x y " M" n " " and terminates the text; at most
// size bytes are written, the terminator included (a longer text is cut).
void build_walk_commands(char* text, size_t size, int16_t count, const int16_t* triples);
