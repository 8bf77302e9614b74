// What the models show: message screens with their pictures and finished texts, and the articles
// they ask the newspaper for. The models call the current presenter; screens and tools set their
// own. The recording form counts the calls by kind and keeps the last 64.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

enum PresentKind : uint8_t {
  PK_MESSAGE = 0,   // MessageScreen
  PK_ARTICLE = 1,   // an article generator, by its key
  PK_TV = 2,        // a TV news item: kind, colour
  PK_FILM = 3,      // a film: its number
  PK_SCREEN = 4,    // a picture shown until a click, with the names of the election screen
  PK_QUESTION = 5,  // QuestionBox: its text
  PK_COUNT = 6,
};

struct PresentCall {
  PresentKind kind = PK_MESSAGE;
  int16_t picture = 0;      // message: the first picture; article: the generator's number; TV: the kind
  int16_t picture2 = 0;     // TV: the colour
  bool reload = false;
  std::string title, text;  // article: its arguments, separated by '|'
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text);
  // Article generator `generator` (35 for K35) with its arguments, as finished texts.
  virtual void Article(int16_t generator, const std::vector<std::string>& args);
  virtual void TvNews(int16_t kind, int16_t colour);

  // The events' screens. A film plays while animations are on (the caller tests the option).
  virtual void PlayFilm(int16_t film, const char* sample, bool restore);
  // The picture on the next page with menu 92 (the two names; empty texts show nothing) until a
  // click; then the fade.
  virtual void ElectionScreen(int16_t picture, const char* name, const char* organisation);
  // QuestionBox with the finished text: the button chosen (the passive answer is 1, no).
  virtual int16_t Question(const char* text);
  // The picture with its palette into the first work picture, shown on the next page.
  virtual void ShowPicture(int16_t picture);
};

class RecordingPresenter : public Presenter {
 public:
  static constexpr size_t kKept = 64;
  uint32_t counts[PK_COUNT] = {};
  std::deque<PresentCall> calls;

  void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text) override;
  void Article(int16_t generator, const std::vector<std::string>& args) override;
  void TvNews(int16_t kind, int16_t colour) override;
  void PlayFilm(int16_t film, const char* sample, bool restore) override;
  void ElectionScreen(int16_t picture, const char* name, const char* organisation) override;
  int16_t Question(const char* text) override;
  void ShowPicture(int16_t picture) override;
  // The answer Question gives.
  int16_t answer = 1;
  void Clear();

 private:
  void keep(PresentCall call);
};

// The presenter the models call: the passive one (nothing shown) until one is set; nullptr sets it back.
Presenter& CurrentPresenter();
void SetPresenter(Presenter* presenter);
