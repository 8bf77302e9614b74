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
  PK_FILM = 3,       // a film played with its sample, the music paused: the film
  PK_SHEET = 4,      // a block sheet (menu 85): the pictures, its heading, the sum; lines in text
  PK_FIGHT = 5,      // the gang fight's frame (film 8, menus 93 and 4): standing A, standing B, the label
  PK_QUARTERS = 6,   // the changed quarters' pictures rendered
  PK_COUNT = 7,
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
  virtual void Film(int16_t film, const char* sample);
  virtual void BlockSheet(int16_t picture, int16_t picture2, const char* heading, const std::vector<std::string>& lines,
                          const char* sum);
  // The fight's frame after the fight: the standing fighters of each side, the location's label.
  virtual void GangFight(uint16_t standing_a, uint16_t standing_b, const char* label);
  // Renders the quarters marked in dirty[9]; this form only clears the marks.
  virtual void RenderQuarters(uint8_t* dirty);
};

class RecordingPresenter : public Presenter {
 public:
  static constexpr size_t kKept = 64;
  uint32_t counts[PK_COUNT] = {};
  std::deque<PresentCall> calls;

  void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text) override;
  void Article(int16_t generator, const std::vector<std::string>& args) override;
  void TvNews(int16_t kind, int16_t colour) override;
  void Film(int16_t film, const char* sample) override;
  void BlockSheet(int16_t picture, int16_t picture2, const char* heading, const std::vector<std::string>& lines,
                  const char* sum) override;
  void GangFight(uint16_t standing_a, uint16_t standing_b, const char* label) override;
  void RenderQuarters(uint8_t* dirty) override;
  void Clear();

 private:
  void keep(PresentCall call);
};

// The presenter the models call: the passive one (nothing shown) until one is set; nullptr sets it back.
Presenter& CurrentPresenter();
void SetPresenter(Presenter* presenter);
