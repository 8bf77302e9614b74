// The stock exchange's course chart: a stock's last 30 days, their 30-day means and today's course
// on a small surface, grabbed into an image that a menu item shows.
#include <algorithm>
#include <cstdint>

#include "engine/video/qzdraw.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zescreen.h"
#include "game/frame/zeglobal.h"

namespace {

constexpr int kDays = 30;
constexpr int kAxisX = 20;

}  // namespace

void DrawCourseChart(const STOCKNODE& stock, int16_t width, int16_t height, bool fixed_scale, int16_t marker,
                     image& chart) {
  const int W = width + 2, H = height + 2;
  int32_t mean[kDays];
  for (int d = 0; d < kDays; ++d) {
    int32_t sum = 0;
    for (int k = d; k < d + kDays; ++k) sum += stock.history[k];
    mean[d] = sum / kDays;
  }
  int32_t low = stock.low, high = stock.high;
  if (!fixed_scale) {
    low = high = stock.course;
    for (int d = 0; d < kDays; ++d) {
      low = std::min({low, int32_t(stock.history[d]), mean[d]});
      high = std::max({high, int32_t(stock.history[d]), mean[d]});
    }
    if (marker != 0) {
      low = std::min(low, int32_t(marker));
      high = std::max(high, int32_t(marker));
    }
  }
  const int base = H - 4;   // the time axis
  // A value's row; with low = high every value lies on the middle line.
  auto row = [&](int32_t v) -> int16_t {
    if (high == low) return int16_t(base / 2);
    return int16_t(base - int64_t(v - low) * base / (high - low));
  };
  // The column of day i counted from the oldest (0) to today (30).
  auto column = [&](int i) -> int16_t { return int16_t(kAxisX + i * (W - 1 - kAxisX) / kDays); };

  screenbase surface;
  surface.generate(uint16_t(W), uint16_t(H), SCREEN_LINEAR);
  surface.on();
  gfx_clear();
  draw_line(kAxisX, int16_t(base), int16_t(W - 1), int16_t(base), 255);
  draw_line(kAxisX, 0, kAxisX, int16_t(H - 1), 255);
  for (int q = 1; q <= 4; ++q) {
    const int16_t y = int16_t(base - base * q / 4);
    draw_line(kAxisX - 3, y, kAxisX, y, 255);
  }
  for (int i = 0; i <= kDays; i += 5) draw_line(column(i), int16_t(base), column(i), int16_t(base + 2), 255);
  font& f = Font[2];
  const int16_t th = int16_t(f.height());
  f.print_aligned_colour(0, std::max(0, base - th), 255, 50, FONT_ALIGN_LEFT, "%hd", int16_t(low));
  f.print_aligned_colour(0, std::max(0, base / 2 - th / 2), 255, 50, FONT_ALIGN_LEFT, "%hd",
                         int16_t(low + (high - low) / 2));
  f.print_aligned_colour(0, 0, 255, 50, FONT_ALIGN_LEFT, "%hd", int16_t(high));
  for (int i = 0; i < kDays; ++i) {
    const int d0 = kDays - 1 - i;   // the history index of day i
    const int32_t next = i + 1 < kDays ? stock.history[d0 - 1] : stock.course;
    draw_line(column(i), row(stock.history[d0]), column(i + 1), row(next), 244);
    if (i + 1 < kDays) draw_line(column(i), row(mean[d0]), column(i + 1), row(mean[d0 - 1]), 247);
  }
  if (marker != 0) draw_line(kAxisX, row(marker), int16_t(W - 1), row(marker), 247);
  chart.get(0, 0, uint16_t(W), uint16_t(H), 2);
  surface.off();
  surface.free();
}
