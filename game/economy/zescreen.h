// What the department screens share: the page they draw on next, the free-heap lines on entry and
// leaving, the menus that make up their cards, and the end of the day.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu4.h"
#include "engine/video/qzpal.h"
#include "engine/video/qzscrn.h"

// The display page a fresh page is drawn on: the current one + 200, modulo 800.
uint16_t NextDisplayPage();

// Draws the surface on the next page, moves the display start there with the palette and raises
// `front` (none: only the stack's menus as they were).
void ShowScreenPage(menu_screen& ms, screenbase& surface, const palette& pal, menu* front);
// The same redraw with every shown menu of the stack drawn again over the surface.
void RedrawScreenPage(menu_screen& ms, screenbase& surface, const palette& pal);

// One debug-log line with the free heap, the format holding one "%lu".
void LogFreeHeap(const char* format);

// Whether any of the menus is shown; hides them all.
bool AnyMenuShown(const menu_screen& ms, std::initializer_list<menu*> list);
void HideMenus(menu_screen& ms, std::initializer_list<menu*> list);

// The clock has reached the day's end (21.0): every department screen closes.
bool DepartmentDayOver();

// InfoBox and QuestionBox of a finished text, which the screen keeps as its last box text (for the
// scripted runs that read what a screen said).
int16_t ScreenInfoBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
int16_t ScreenQuestionBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* LastScreenBoxText();
void ClearScreenBoxText();
// Tests: answers the boxes in place of the player (the box is then not shown); none shows them.
using screen_box_hook = int16_t (*)(const char* text, bool question);
void SetScreenBoxHook(screen_box_hook hook);

// Menu n of the game's menu list; fatal when the list lacks it.
menu& GameMenu(int16_t n);

// Tests: the labour office's filters and selections as at start-up.
void LabourScreenReset();

// The warehouse card's guard rating: general text 278 + trunc(min(guards, size) / size x 5.0), 278
// for a house without building area.
uint16_t GuardRatingLine(uint32_t guards, uint16_t house_size);
// This month's proceeds in percent of their base value, trunc(proceeds / base x 100); 0 with
// nothing sold.
uint32_t SalesRatioPercent(uint32_t proceeds, uint32_t base);

// The vehicle department's sums. A repair costs trunc(price x (draw + 7) / 100) for a draw of
// random(15), in 32 bits; it lasts trunc(price / price of type 16 x 15 + 1) days. A private buyer
// offers value + trunc(value x d / 100), d = trunc(draw - 22.5) for a draw of random(30).
uint32_t RepairCost(uint32_t price, uint16_t draw);
uint16_t RepairDays(uint32_t price, uint32_t price_of_type16);
int64_t PrivateSaleOffer(uint32_t value, int16_t draw);
// The general text line that refuses a purchase with a full fleet.
inline constexpr int16_t kFleetFullText = 544;
// Tests: the vehicle department's filters as at start-up.
void FuhrparkScreenReset();

class STOCKNODE;
class image;
// A stock's course chart into `chart` (width + 2 by height + 2): the last 30 days (244) on to
// today's course, their 30-day means (247), the axes and values (255) and a line at the marker
// (247; 0 for none). The scale is the stock's lowest to highest course with fixed_scale, else that
// of the data shown; a flat scale draws every value on the middle line.
void DrawCourseChart(const STOCKNODE& stock, int16_t width, int16_t height, bool fixed_scale, int16_t marker,
                     image& chart);
