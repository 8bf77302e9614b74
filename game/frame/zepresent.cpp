// The presenters.
#include "game/frame/zepresent.h"

#include <utility>

namespace {

Presenter g_passive;
Presenter* g_current = &g_passive;

}  // namespace

void Presenter::MessageScreen(int16_t, int16_t, bool, const char*, const char*) {}
void Presenter::Article(int16_t, const std::vector<std::string>&) {}
void Presenter::TvNews(int16_t, int16_t) {}
void Presenter::Film(int16_t, const char*) {}
void Presenter::BlockSheet(int16_t, int16_t, const char*, const std::vector<std::string>&, const char*) {}
void Presenter::GangFight(uint16_t, uint16_t, const char*) {}
void Presenter::RenderQuarters(uint8_t* dirty) {
  if (dirty)
    for (int q = 0; q < 9; ++q) dirty[q] = 0;
}

void RecordingPresenter::keep(PresentCall call) {
  ++counts[call.kind];
  if (calls.size() == kKept) calls.pop_front();
  calls.push_back(std::move(call));
}

void RecordingPresenter::MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title,
                                       const char* text) {
  keep({PK_MESSAGE, picture, picture2, reload, title ? title : "", text ? text : ""});
}

void RecordingPresenter::Article(int16_t generator, const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) joined += '|';
    joined += args[i];
  }
  keep({PK_ARTICLE, generator, 0, false, "", joined});
}

void RecordingPresenter::TvNews(int16_t kind, int16_t colour) { keep({PK_TV, kind, colour, false, "", ""}); }

void RecordingPresenter::Film(int16_t film, const char* sample) {
  keep({PK_FILM, film, 0, false, sample ? sample : "", ""});
}

void RecordingPresenter::BlockSheet(int16_t picture, int16_t picture2, const char* heading,
                                    const std::vector<std::string>& lines, const char* sum) {
  std::string joined;
  for (const std::string& l : lines) joined.append(l).append("\n");
  keep({PK_SHEET, picture, picture2, false, std::string(heading ? heading : "") + "|" + (sum ? sum : ""), joined});
}

void RecordingPresenter::GangFight(uint16_t standing_a, uint16_t standing_b, const char* label) {
  keep({PK_FIGHT, int16_t(standing_a), int16_t(standing_b), false, label ? label : "", ""});
}

void RecordingPresenter::RenderQuarters(uint8_t* dirty) {
  std::string marked;
  for (int q = 0; dirty && q < 9; ++q) marked += dirty[q] ? '1' : '0';
  keep({PK_QUARTERS, 0, 0, false, "", marked});
  Presenter::RenderQuarters(dirty);
}

void RecordingPresenter::Clear() {
  for (uint32_t& c : counts) c = 0;
  calls.clear();
}

Presenter& CurrentPresenter() { return *g_current; }
void SetPresenter(Presenter* presenter) { g_current = presenter ? presenter : &g_passive; }
