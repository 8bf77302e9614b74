// The presenters.
#include "game/frame/zepresent.h"

#include <cstdio>
#include <utility>

#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzdraw.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzpal.h"
#include "game/city/mapview.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeutils.h"

namespace {

// Routes what the game wants to show to one exchangeable presenter, reached through
// CurrentPresenter and replaced by SetPresenter. The base class serves as the passive form, and
// the other two override its methods. The screen form loads a picture into ScreenPic[0], copies it
// to the next display page and switches to that page, with a menu on top where one is needed. The
// recording form turns each call into a PresentCall and passes it to keep, so that tools can read
// the sequence back as lines.
Presenter g_passive;
// Never null, so callers needn't test it. It doesn't own its target: a presenter that was set must
// stay alive until another replaces it.
Presenter* g_current = &g_passive;

inline constexpr int16_t kStatementBackdrop = 84;

// Pages lie 200 rows apart and wrap at 800: origin 0 gives 200, origin 600 gives 0.
uint16_t next_page() { return uint16_t((draw_state.origin_y + 200) % 800); }

// The picture on the next page with the menu filled by `fill` over it until a click, then the fade.
template <class Fill>
void menu_over_picture(int16_t picture, menu* m, Fill fill) {
  // The picture is loaded and its palette only kept in pal here; the colours are set later,
  // together with the finished page.
  palette pal;
  ScreenPic[0].on();
  LoadPicture(picture, &pal);
  ScreenPic[0].off();
  // The pointer stays hidden while the page is drawn and switched, and returns before the wait for
  // a click.
  mouse_hide();
  const uint16_t page = next_page();
  ScreenPic[0].draw(0, int16_t(page));
  // The new page is started before the menu is shown; its palette follows at the second start,
  // once the menu is up.
  set_display_start(0, page);
  if (m) {
    fill(*m);
    m->show(0);
  }
  set_display_start_palette(0, page, pal);
  mouse_show();
  wait_click_release();
  // If the menu wasn't found the picture still waits for a click and fades. The stored texts are
  // freed only after hide, as the menu shows them until then.
  if (m) {
    m->hide();
    m->free_stored_texts();
  }
  ::FadeOut();
}

}  // namespace

// Gives a short form for comparing sequences: titles, message texts and article arguments are left
// out. Marked quarters follow the word, as in "regenerate 03" for quarters 0 and 3.
std::string PresentCall::line() const {
  // snprintf cuts a longer line at 95 characters, which only the film's sample name could reach.
  char b[96];
  switch (kind) {
    case PK_MESSAGE: std::snprintf(b, sizeof b, "message %d %d", picture, picture2); break;
    case PK_ARTICLE: std::snprintf(b, sizeof b, "article %d", picture); break;
    case PK_TV: std::snprintf(b, sizeof b, "tv %d %d", picture, picture2); break;
    case PK_FILM: std::snprintf(b, sizeof b, "film %d %s %d", picture, text.c_str(), int(reload)); break;
    case PK_PICTURE: std::snprintf(b, sizeof b, "picture %d", picture); break;
    case PK_STATEMENT: std::snprintf(b, sizeof b, "menu %d", picture); break;
    case PK_FADE: return "fade";
    case PK_REGENERATE: return text.empty() ? "regenerate" : "regenerate " + text;
    case PK_SHEET: std::snprintf(b, sizeof b, "sheet %d %d", picture, picture2); break;
    case PK_SCREEN: std::snprintf(b, sizeof b, "screen %d", picture); break;
    case PK_QUESTION: std::snprintf(b, sizeof b, "question %d", picture); break;
    case PK_FIGHT: std::snprintf(b, sizeof b, "fight %d %d", picture, picture2); break;
    case PK_COUNT: return "";
  }
  return b;
}

// These bodies are empty rather than pure virtual, so a derived presenter may leave calls out.
// ScreenPresenter does so for Article, TvNews, BlockSheet and GangFight, which show nothing
// through it.
void Presenter::MessageScreen(int16_t, int16_t, bool, const char*, const char*) {}
void Presenter::Article(int16_t, const std::vector<std::string>&) {}
void Presenter::TvNews(int16_t, int16_t) {}
void Presenter::Film(int16_t, const char*, bool) {}
void Presenter::Picture(int16_t) {}
void Presenter::Statement(const statement&) {}
void Presenter::FadeOut() {}
void Presenter::RegeneratePics(uint8_t* dirty) {
  // Nothing is rendered here: the next view of a changed quarter renders it.
  map_pictures_stale(dirty);
  // The marks are cleared only after map_pictures_stale has been given them.
  if (dirty)
    for (int q = 0; q < 9; ++q) dirty[q] = 0;
}
void Presenter::BlockSheet(int16_t, int16_t, const char*, const std::vector<std::string>&, const char*) {}
void Presenter::GangFight(uint16_t, uint16_t, const char*) {}
void Presenter::ElectionScreen(int16_t, const char*, const char*) {}
int16_t Presenter::Question(const char*) { return 1; }

// The finished text goes in as an argument of "%s", so a percent sign in it is printed and not
// taken as a format. Null texts become empty ones.
void ScreenPresenter::MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title,
                                    const char* text) {
  ::MessageScreen(picture, picture2, reload ? 1 : 0, title ? title : "", "%s", text ? text : "");
}

void ScreenPresenter::Film(int16_t film, const char* sample, bool restore) { PlayFilm(film, sample, restore); }

// Unlike menu_over_picture this returns at once, without a click or a fade; the picture stays
// until the caller shows something else or fades it.
void ScreenPresenter::Picture(int16_t picture) {
  palette pal;
  ScreenPic[0].on();
  LoadPicture(picture, &pal);
  ScreenPic[0].off();
  mouse_hide();
  const uint16_t page = next_page();
  ScreenPic[0].draw(0, int16_t(page));
  set_display_start_palette(0, page, pal);
  mouse_show();
}

void ScreenPresenter::Statement(const statement& s) {
  menu_over_picture(kStatementBackdrop, find_menu(Menus, s.menu), [&s](menu& m) {
    for (const statement_item& it : s.items) {
      m.store_text(it.id, "%s", it.text.c_str());
      // Tested before the cast, since -1, which keeps the menu's own colour, would become colour
      // 255.
      if (it.colour >= 0) m.set_color(it.id, uint8_t(it.colour));
    }
  });
}

// The leading :: picks the frame's function; without it the method would call itself without end.
void ScreenPresenter::FadeOut() { ::FadeOut(); }

void ScreenPresenter::RegeneratePics(uint8_t* dirty) {
  if (!dirty) return;
  // Quarters are rendered now only if the map exists and has this group image; otherwise the base
  // version marks them stale and the next view renders them.
  if (Map && Map->group_image(1, 0)) {
    map_regenerate_pics(*Map, dirty);
    return;
  }
  Presenter::RegeneratePics(dirty);
}

void ScreenPresenter::ElectionScreen(int16_t picture, const char* name, const char* organisation) {
  menu_over_picture(picture, find_menu(Menus, 92), [&](menu& m) {
    m.store_text(519, "%s", name ? name : "");
    m.store_text(547, "%s", organisation ? organisation : "");
  });
}

int16_t ScreenPresenter::Question(const char* text) { return QuestionBox("%s", text ? text : ""); }

// The counts go on when old calls drop out: after 70 calls they add up to 70, while the deque
// holds the last 64.
void RecordingPresenter::keep(PresentCall call) {
  ++counts[call.kind];
  if (calls.size() == kKept) calls.pop_front();
  calls.push_back(std::move(call));
}

void RecordingPresenter::MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title,
                                       const char* text) {
  keep({PK_MESSAGE, picture, picture2, reload, title ? title : "", text ? text : "", {}});
}

// Arguments "a" and "b" are kept as "a|b"; an empty list gives an empty text.
void RecordingPresenter::Article(int16_t generator, const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) joined += '|';
    joined += args[i];
  }
  keep({PK_ARTICLE, generator, 0, false, "", joined, {}});
}

void RecordingPresenter::TvNews(int16_t kind, int16_t colour) { keep({PK_TV, kind, colour, false, "", "", {}}); }

void RecordingPresenter::Film(int16_t film, const char* sample, bool restore) {
  keep({PK_FILM, film, 0, restore, "", sample ? sample : "", {}});
}

void RecordingPresenter::Picture(int16_t picture) { keep({PK_PICTURE, picture, 0, false, "", "", {}}); }

// The whole statement is copied into the record, so its items can still be examined after the
// caller's own is gone.
void RecordingPresenter::Statement(const statement& s) { keep({PK_STATEMENT, s.menu, 0, false, "", "", s}); }

void RecordingPresenter::FadeOut() { keep({PK_FADE, 0, 0, false, "", "", {}}); }

void RecordingPresenter::RegeneratePics(uint8_t* dirty) {
  std::string marked;
  // The marks must be read before the base version clears them. A null pointer ends the loop at
  // once and leaves the text empty.
  for (int q = 0; dirty && q < 9; ++q)
    if (dirty[q]) marked += char('0' + q);
  keep({PK_REGENERATE, 0, 0, false, "", marked, {}});
  Presenter::RegeneratePics(dirty);
}

// The title is always heading, bar and sum, even when either is empty; each sheet line ends with a
// newline in the text.
void RecordingPresenter::BlockSheet(int16_t picture, int16_t picture2, const char* heading,
                                    const std::vector<std::string>& lines, const char* sum) {
  std::string joined;
  for (const std::string& l : lines) joined.append(l).append("\n");
  keep({PK_SHEET, picture, picture2, false, std::string(heading ? heading : "") + "|" + (sum ? sum : ""), joined, {}});
}

void RecordingPresenter::GangFight(uint16_t standing_a, uint16_t standing_b, const char* label) {
  keep({PK_FIGHT, int16_t(standing_a), int16_t(standing_b), false, label ? label : "", "", {}});
}

// The name is kept as the title and the organisation as the text; line() prints only the picture.
void RecordingPresenter::ElectionScreen(int16_t picture, const char* name, const char* organisation) {
  keep({PK_SCREEN, picture, 0, false, name ? name : "", organisation ? organisation : "", {}});
}

int16_t RecordingPresenter::Question(const char* text) {
  // The answer is stored in the picture field, so line() gives "question 1" for the default. Set
  // answer beforehand to steer the caller.
  keep({PK_QUESTION, answer, 0, false, "", text ? text : "", {}});
  return answer;
}


// The preset answer stays as it is; only counts and calls are reset.
void RecordingPresenter::Clear() {
  for (uint32_t& c : counts) c = 0;
  calls.clear();
}

std::vector<std::string> RecordingPresenter::lines() const {
  std::vector<std::string> v;
  for (const PresentCall& c : calls) v.push_back(c.line());
  return v;
}

Presenter& CurrentPresenter() { return *g_current; }
void SetPresenter(Presenter* presenter) { g_current = presenter ? presenter : &g_passive; }
