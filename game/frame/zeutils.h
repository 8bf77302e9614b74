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
