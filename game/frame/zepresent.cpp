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
void Presenter::PlayFilm(int16_t, const char*, bool) {}
void Presenter::ElectionScreen(int16_t, const char*, const char*) {}
int16_t Presenter::Question(const char*) { return 1; }
void Presenter::ShowPicture(int16_t) {}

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

void RecordingPresenter::PlayFilm(int16_t film, const char* sample, bool restore) {
  keep({PK_FILM, film, 0, restore, "", sample ? sample : ""});
}

void RecordingPresenter::ElectionScreen(int16_t picture, const char* name, const char* organisation) {
  keep({PK_SCREEN, picture, 0, false, name ? name : "", organisation ? organisation : ""});
}

int16_t RecordingPresenter::Question(const char* text) {
  keep({PK_QUESTION, answer, 0, false, "", text ? text : ""});
  return answer;
}

void RecordingPresenter::ShowPicture(int16_t picture) { keep({PK_SCREEN, picture, 0, false, "", ""}); }

void RecordingPresenter::Clear() {
  for (uint32_t& c : counts) c = 0;
  calls.clear();
}

Presenter& CurrentPresenter() { return *g_current; }
void SetPresenter(Presenter* presenter) { g_current = presenter ? presenter : &g_passive; }
