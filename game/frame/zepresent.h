// What the models and the day loop show: message screens with their pictures and finished texts,
// films, pictures, statements, fades, the articles they ask the newspaper for. The models call the
// current presenter; screens and tools set their own. The passive form shows nothing; the screen
// form calls the frame's screens; the recording form counts the calls by kind and keeps the last 64.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One item of a statement menu: an amount drawn with OutFormatGeld1, or a text.
struct statement_item {
  int16_t id = 0;
  bool is_text = false;
  std::string text;      // the text item, or the formatted amount
  int32_t amount = 0;    // the amount shown (saturated)
  int16_t colour = -1;   // 244 negative, 253 otherwise; -1 the menu's own colour
};

// A filled statement: the menu and its items in the order they are filled.
struct statement {
  int16_t menu = 0;
  std::vector<statement_item> items;
  // The item of that id, or null.
  const statement_item* find(int16_t id) const;
};

enum PresentKind : uint8_t {
  PK_MESSAGE = 0,     // MessageScreen
  PK_ARTICLE = 1,     // an article generator, by its key
  PK_TV = 2,          // a TV news item: kind, colour
  PK_FILM = 3,        // a film of the third animation library: film, sample, restore
  PK_PICTURE = 4,     // a picture with its colours shown on the next page
  PK_STATEMENT = 5,   // a statement menu over picture 84 until a click
  PK_FADE = 6,        // the colours faded to black
  PK_REGENERATE = 7,  // the map's quarter pictures changed during the day rendered again: text the marks
  PK_SHEET = 8,       // a block sheet (menu 85): the pictures, its heading, the sum; lines in text
  PK_FIGHT = 9,       // the gang fight's frame (film 8, menus 93 and 4): standing A, standing B, the label
  PK_SCREEN = 10,     // a picture shown until a click, with the names of the election screen
  PK_QUESTION = 11,   // QuestionBox: its text; the answer given
  PK_COUNT = 12,
};

struct PresentCall {
  PresentKind kind = PK_MESSAGE;
  int16_t picture = 0;      // message: the first picture; article: the generator's number; TV: the kind;
                            // film, picture: its id; statement: the menu
  int16_t picture2 = 0;     // TV: the colour
  bool reload = false;      // film: restore
  std::string title, text;  // article: its arguments, separated by '|'; film: the sample
  statement sheet;          // statement
  // One line: "message 68 69", "article 35", "tv 1 2", "film 22 TAGEND2 1", "picture 76", "menu 40",
  // "fade", "regenerate".
  std::string line() const;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text);
  // Article generator `generator` (35 for K35) with its arguments, as finished texts.
  virtual void Article(int16_t generator, const std::vector<std::string>& args);
  virtual void TvNews(int16_t kind, int16_t colour);
  virtual void Film(int16_t film, const char* sample, bool restore);
  // Draws the picture with its colours into the first work picture and shows it on the next page.
  virtual void Picture(int16_t picture);
  virtual void Statement(const statement& s);
  virtual void FadeOut();
  // Renders the quarters marked in dirty[9] (none without a map) and clears the marks; the passive
  // form only clears them.
  virtual void RegeneratePics(uint8_t* dirty);
  virtual void BlockSheet(int16_t picture, int16_t picture2, const char* heading, const std::vector<std::string>& lines,
                          const char* sum);
  // The fight's frame after the fight: the standing fighters of each side, the location's label.
  virtual void GangFight(uint16_t standing_a, uint16_t standing_b, const char* label);
  // The picture on the next page with menu 92 (the two names; empty texts show nothing) until a
  // click; then the fade.
  virtual void ElectionScreen(int16_t picture, const char* name, const char* organisation);
  // QuestionBox with the finished text: the button chosen (the passive answer is 1, no).
  virtual int16_t Question(const char* text);
};

// The frame's screens: MessageScreen, PlayFilm, LoadPicture, the statement menus, FadeOut.
class ScreenPresenter : public Presenter {
 public:
  void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text) override;
  void Film(int16_t film, const char* sample, bool restore) override;
  void Picture(int16_t picture) override;
  void Statement(const statement& s) override;
  void FadeOut() override;
  // The dirty quarters rendered into their picture files (map_render_quarter, both pages).
  void RegeneratePics(uint8_t* dirty) override;
  void ElectionScreen(int16_t picture, const char* name, const char* organisation) override;
  int16_t Question(const char* text) override;
};

class RecordingPresenter : public Presenter {
 public:
  static constexpr size_t kKept = 64;
  uint32_t counts[PK_COUNT] = {};
  std::deque<PresentCall> calls;

  void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text) override;
  void Article(int16_t generator, const std::vector<std::string>& args) override;
  void TvNews(int16_t kind, int16_t colour) override;
  void Film(int16_t film, const char* sample, bool restore) override;
  void Picture(int16_t picture) override;
  void Statement(const statement& s) override;
  void FadeOut() override;
  void RegeneratePics(uint8_t* dirty) override;
  void BlockSheet(int16_t picture, int16_t picture2, const char* heading, const std::vector<std::string>& lines,
                  const char* sum) override;
  void GangFight(uint16_t standing_a, uint16_t standing_b, const char* label) override;
  void ElectionScreen(int16_t picture, const char* name, const char* organisation) override;
  int16_t Question(const char* text) override;
  // The answer Question gives.
  int16_t answer = 1;
  void Clear();
  // The kept calls as lines, oldest first.
  std::vector<std::string> lines() const;

 private:
  void keep(PresentCall call);
};

// The presenter the models call: the passive one (nothing shown) until one is set; nullptr sets it back.
Presenter& CurrentPresenter();
void SetPresenter(Presenter* presenter);
