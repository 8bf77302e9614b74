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

void RecordingPresenter::Clear() {
  for (uint32_t& c : counts) c = 0;
  calls.clear();
}

Presenter& CurrentPresenter() { return *g_current; }
void SetPresenter(Presenter* presenter) { g_current = presenter ? presenter : &g_passive; }
