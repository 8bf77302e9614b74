// Reports: each organisation's journal in five categories (0 property, 1 crimes, 2 money, 3 share
// trades, 4 staff), entries oldest first, purged after 30 days.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/qztext.h"
#include "engine/video/qzimg.h"
#include "game/frame/zedate.h"

inline constexpr int kReportCategories = 5;
inline constexpr size_t kReportTextSize = 512;

class ReportEntryNode {
 public:
  Date date;
  char text[kReportTextSize] = {};

  // Fatal for a text of 512 characters or more.
  void DefineText(const Date& d, const char* t);
  void Copy(const ReportEntryNode& other);
};

template <class S>
void sync(S& s, ReportEntryNode& r) {
  sync_date(s, "date", r.date);
  s.check(IsStoredDate(r.date), "date");
  s.text("text", r.text, sizeof r.text);
}

// The 32-byte header: the counts and, in the original layout, the arrays' addresses.
struct ReportHeader {
  uint16_t count[kReportCategories] = {};
};
template <class S>
void sync(S& s, ReportHeader& r) {
  static const char* const kNames[kReportCategories] = {"count0", "count1", "count2", "count3", "count4"};
  for (int c = 0; c < kReportCategories; ++c) s.u16(kNames[c], r.count[c]);
  s.pad("", 2);
  for (int c = 0; c < kReportCategories; ++c) s.pointer("");
}

class ReportNode {
 public:
  ReportNode() = default;
  ~ReportNode();
  ReportNode(const ReportNode&) = delete;
  ReportNode& operator=(const ReportNode&) = delete;

  void AddFormatted(int16_t category, const Date& date, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void Add(int16_t category, const ReportEntryNode& entry);
  void Delete(int16_t category, uint16_t index);
  void NextDay();
  uint16_t GetReportCountThisDay(int16_t category) const;
  uint16_t GetReportThisDay(int16_t category, uint16_t n) const;
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);

  uint16_t Count(int16_t category) const { return count_[category]; }
  const ReportEntryNode& Entry(int16_t category, uint16_t i) const { return entries_[category][i]; }

 private:
  void Clear();
  uint16_t count_[kReportCategories] = {};
  ReportEntryNode* entries_[kReportCategories] = {};
};

void ReportsScreen();
// The category names (text 402) and icons (image list 403).
extern text ReportCategoryNames;
extern images ReportIcons;
// The first entry a category page shows: the newest three.
int16_t ReportPageFirst(uint16_t count);
// One entry back (direction < 0, older) or on, when there is one.
int16_t ReportPageScroll(int16_t first, uint16_t count, int direction);
void zerepo_InitGlobalData();
void zerepo_ExitGlobalData();
