// Formatting of numbers, money, durations and dates (the OutFormat family), the random helpers and
// TrimRight. Unit words are general texts. Base forms write into the caller's buffer, never more than
// its size; the numbered forms each have a 512-byte buffer of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/frame/zedate.h"

inline constexpr size_t kFormatBufferSize = 512;

char* OutFormatGeld(char* buffer, size_t size, int32_t amount);
char* OutFormatZahl(char* buffer, size_t size, int32_t number);
char* OutFormatUhrzeit(char* buffer, size_t size, float hour);
char* OutFormatTage(char* buffer, size_t size, uint16_t days);
char* OutFormatTageKurz(char* buffer, size_t size, uint16_t days);
char* OutFormatWochen(char* buffer, size_t size, uint16_t days);
char* OutFormatTageWochen(char* buffer, size_t size, uint16_t days);
char* OutFormatMonate(char* buffer, size_t size, uint16_t months);
char* OutFormatAnzahl(char* buffer, size_t size, uint32_t count, const char* singular, const char* plural);
char* OutFormatGewicht(char* buffer, size_t size, uint32_t weight);
char* OutFormatTempo(char* buffer, size_t size, uint16_t value);
char* OutFormatQM(char* buffer, size_t size, uint32_t area);
char* OutFormatDatum(char* buffer, size_t size, Date date);

// The base forms on a character array: its size is the bound.
template <size_t N> char* OutFormatGeld(char (&b)[N], int32_t v) { return OutFormatGeld(b, N, v); }
template <size_t N> char* OutFormatZahl(char (&b)[N], int32_t v) { return OutFormatZahl(b, N, v); }
template <size_t N> char* OutFormatUhrzeit(char (&b)[N], float v) { return OutFormatUhrzeit(b, N, v); }
template <size_t N> char* OutFormatTage(char (&b)[N], uint16_t v) { return OutFormatTage(b, N, v); }
template <size_t N> char* OutFormatTageKurz(char (&b)[N], uint16_t v) { return OutFormatTageKurz(b, N, v); }
template <size_t N> char* OutFormatWochen(char (&b)[N], uint16_t v) { return OutFormatWochen(b, N, v); }
template <size_t N> char* OutFormatTageWochen(char (&b)[N], uint16_t v) { return OutFormatTageWochen(b, N, v); }
template <size_t N> char* OutFormatMonate(char (&b)[N], uint16_t v) { return OutFormatMonate(b, N, v); }
template <size_t N> char* OutFormatAnzahl(char (&b)[N], uint32_t v, const char* s, const char* p) {
  return OutFormatAnzahl(b, N, v, s, p);
}
template <size_t N> char* OutFormatGewicht(char (&b)[N], uint32_t v) { return OutFormatGewicht(b, N, v); }
template <size_t N> char* OutFormatTempo(char (&b)[N], uint16_t v) { return OutFormatTempo(b, N, v); }
template <size_t N> char* OutFormatQM(char (&b)[N], uint32_t v) { return OutFormatQM(b, N, v); }
template <size_t N> char* OutFormatDatum(char (&b)[N], Date v) { return OutFormatDatum(b, N, v); }

// The numbered forms: each returns its own static buffer.
char* OutFormatGeld1(int32_t amount);
char* OutFormatGeld2(int32_t amount);
char* OutFormatUhrzeit1(float hour);
char* OutFormatTage1(uint16_t days);
char* OutFormatTage2(uint16_t days);
char* OutFormatWochen1(uint16_t days);
char* OutFormatTageWochen1(uint16_t days);
char* OutFormatMonate1(uint16_t months);
char* OutFormatAnzahl1(uint32_t count, const char* singular, const char* plural);
char* OutFormatAnzahl2(uint32_t count, const char* singular, const char* plural);
char* OutFormatGewicht1(uint32_t weight);
char* OutFormatGewicht2(uint32_t weight);
char* OutFormatTempo1(uint16_t value);
char* OutFormatTempo2(uint16_t value);
char* OutFormatQM1(uint32_t area);
char* OutFormatQM2(uint32_t area);
char* OutFormatDatum1(Date date);
char* OutFormatDatum2(Date date);

// Random variation in steps of 0.01 percent; random(n) never exceeds 32767.
uint32_t RandomVariation(uint32_t value, float percent);
float RandomVariationFloat(float value, float percent);
float RandomIncrease(float value, float percent);
float RandomFloat(float max);
// Replaces the blanks at the end by NULs, in place.
char* TrimRight(char* text);

class palette;
class anires;
struct ActivityNode;

// ---------------------------------------------------------------- boxes, pictures, films
// A one-button box of the formatted text (shown as it is: a '%' in it stays a '%').
int16_t InfoBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The two buttons of general text 49: 1 or 2, 0 when cancelled with the right button.
int16_t QuestionBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Picture id of the picture library at (0, 0) of the current surface, its colours into pal.
void LoadPicture(int16_t id, palette* pal);
// Animation id of the first animation library read into a; a missing entry is fatal.
void LoadAni1(anires& a, int16_t id);
// Film id of the third animation library full-screen, with its sample when effects are on.
void PlayFilm(int16_t id, const char* sample, bool restore);
// Picture a, then the panel of menu 80 with title and text over it; a right click ends it.
void MessageScreen(int16_t picture_a, int16_t picture_b, int16_t reload, const char* title, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The same with menu 84, listing the loot counters' goods with their counts beside the activity's
// date, hour and loot money.
void LootMessageScreen(int16_t picture_a, int16_t picture_b, int16_t reload, const ActivityNode& activity,
                       const char* title, const char* format, ...) __attribute__((format(printf, 6, 7)));
// The current colours faded to black in 16 steps.
void FadeOut();
void ShowLoadingBar(const char* text);
void AdvanceLoadingBar(int16_t delta);
void HideLoadingBar();
int16_t LoadingBarProgress();
// The film table: the sample of a film id, nullptr for an id it lacks.
const char* FilmSample(int16_t id);
class menu;
class menus;
// Menu nr of the list, nullptr when the list has no such menu.
menu* find_menu(menus& list, int16_t nr);
// Debugging aids: the heap check ("Heap-Consistency-Status %s: %d", fatal when not sound) and colour
// 0 of the DAC set to black at the next retrace.
void CheckHeap(const char* label);
void SetColourZeroBlack();

// A typed whole number: digits only (an empty text is none); values above 32 bits saturate.
bool ParseWholeNumber(const char* text, uint32_t& value);
