// Reports.
#include "game/media/zerepo.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/core/qzerror.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"

namespace {

const Date& today() {
  static const Date none;
  return GameStatus ? GameStatus->date : none;
}

void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
}

ReportEntryNode* new_entries(uint16_t n, const char* message) {
  ReportEntryNode* a = n ? new (std::nothrow) ReportEntryNode[n] : nullptr;
  if (n && !a) fatal(message);
  return a;
}

}  // namespace

void ReportEntryNode::DefineText(const Date& d, const char* t) {
  if (std::strlen(t) >= sizeof text) fatal("Text too long ReportEntryNode::DefineText");
  CopyDate(date, d);
  std::strcpy(text, t);
}

void ReportEntryNode::Copy(const ReportEntryNode& other) {
  if (strnlen(other.text, sizeof other.text) >= sizeof text) fatal("Text too long ReportEntryNode::Copy");
  CopyDate(date, other.date);
  std::strcpy(text, other.text);
}

ReportNode::~ReportNode() { Clear(); }

void ReportNode::Clear() {
  for (int c = 0; c < kReportCategories; ++c) {
    delete[] entries_[c];
    entries_[c] = nullptr;
    count_[c] = 0;
  }
}

void ReportNode::AddFormatted(int16_t category, const Date& date, const char* format, ...) {
  // One byte beyond the longest stored text, so the length test sees the whole text.
  char text[kReportTextSize + 2];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0 || size_t(n) > kReportTextSize) {
    SET_ERROR_LOCATION();
    fatal_error("Report-Text too long (%s)", text);
  }
  ReportEntryNode e;
  e.DefineText(date, text);
  Add(category, e);
}

void ReportNode::Add(int16_t category, const ReportEntryNode& entry) {
  const uint16_t n = count_[category];
  ReportEntryNode* a = new_entries(uint16_t(n + 1), "Out of memory ReportNode::Add");
  for (uint16_t i = 0; i < n; ++i) a[i].Copy(entries_[category][i]);
  delete[] entries_[category];
  a[n].Copy(entry);
  entries_[category] = a;
  count_[category] = uint16_t(n + 1);
}

void ReportNode::Delete(int16_t category, uint16_t index) {
  const uint16_t n = count_[category];
  if (n == 0) fatal("ReportNode deleting illegal entry (amount = 0)");
  if (index >= n) fatal("Illegal report specified ReportNode::Delete");
  ReportEntryNode* a = new_entries(uint16_t(n - 1), "Out of memory ReportNode::Delete");
  for (uint16_t i = 0, j = 0; i < n; ++i)
    if (i != index) a[j++].Copy(entries_[category][i]);
  delete[] entries_[category];
  entries_[category] = a;
  count_[category] = uint16_t(n - 1);
}

void ReportNode::NextDay() {
  for (int16_t c = 0; c < kReportCategories; ++c)
    while (count_[c] > 0 && entries_[c][0].date.DaysUntil(today()) > 30) Delete(c, 0);
}

uint16_t ReportNode::GetReportCountThisDay(int16_t category) const {
  uint16_t n = 0;
  for (uint16_t i = 0; i < count_[category]; ++i) n += entries_[category][i].date.IsEqual(today());
  return n;
}

uint16_t ReportNode::GetReportThisDay(int16_t category, uint16_t n) const {
  for (uint16_t i = 0; i < count_[category]; ++i)
    if (entries_[category][i].date.IsEqual(today()) && n-- == 0) return i;
  fatal("Reportnumber not found ReportNode::GetReportThisDay");
  return 0;
}

bool ReportNode::LoadGameState(std::FILE* file, int index) {
  ReportHeader h;
  if (!ReadGuardedBlock(file, h, block_name("reports", index))) return false;
  Clear();
  // Entries are read one by one and appended: a count claims no memory before its entries are there.
  for (int16_t c = 0; c < kReportCategories; ++c)
    for (uint16_t k = 0; k < h.count[c]; ++k) {
      ReportEntryNode e;
      if (!ReadGuardedBlock(file, e, block_name("reports", index, ".entry", c, k))) return false;
      Add(c, e);
    }
  return true;
}

bool ReportNode::SaveGameState(std::FILE* file) {
  ReportHeader h;
  for (int c = 0; c < kReportCategories; ++c) h.count[c] = count_[c];
  if (!WriteGuardedBlock(file, h)) return false;
  for (int c = 0; c < kReportCategories; ++c)
    for (uint16_t k = 0; k < count_[c]; ++k)
      if (!WriteGuardedBlock(file, entries_[c][k])) return false;
  return true;
}

void ReportsScreen() {}
void zerepo_InitGlobalData() {}
void zerepo_ExitGlobalData() {}
