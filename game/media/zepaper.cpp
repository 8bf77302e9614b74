// Newspaper articles and sections.
#include "game/media/zepaper.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"

namespace {

void fatal(const char* text) {
  SET_ERROR_LOCATION();
  // Passed through %s so that a percent sign in the text is not read as a format.
  fatal_error("%s", text);
}

// The part of text from behind marker a up to the first of the stop markers (or the end); none
// when a does not occur.
std::string part(const char* text, const char* a, const char* stop1, const char* stop2) {
  // From "%1Fire%2Harbour%3Text" the headline is "Fire". Without %2 it runs on to %3, because
  // stop2 is looked for only when stop1 is missing.
  const char* p = std::strstr(text, a);
  if (!p) return {};
  // Steps over the marker, which must therefore be two characters long.
  p += 2;
  const char* e = nullptr;
  if (stop1) e = std::strstr(p, stop1);
  if (!e && stop2) e = std::strstr(p, stop2);
  return e ? std::string(p, e) : std::string(p);
}

}  // namespace

NewspaperArticleNode& NewspaperArticleNode::operator=(const NewspaperArticleNode& o) {
  // Self-assignment has to leave here, since clearing the picture below would empty the source as
  // well.
  if (this == &o) return *this;
  max_width = o.max_width;
  max_height = o.max_height;
  std::memcpy(headline, o.headline, sizeof headline);
  std::memcpy(subheadline, o.subheadline, sizeof subheadline);
  std::memcpy(body, o.body, sizeof body);
  date = o.date;
  days = o.days;
  key = o.key;
  image_id = o.image_id;
  side = o.side;
  frame = o.frame;
  placed = o.placed;
  picture.clear();
  if (o.picture.data) picture.copy(o.picture);
  printed.reset();   // set again from the new text when needed
  return *this;
}

void NewspaperArticleNode::SetMaxSize(uint16_t width, uint16_t height) {
  // The limits themselves are allowed, and both values are checked before either field changes.
  if (width > kArticleMaxWidth) {
    SET_ERROR_LOCATION();
    fatal_error("Error defining illegal ArticleWidth (%u) (max %u)", unsigned(width), unsigned(kArticleMaxWidth));
  }
  if (height > kArticleMaxHeight) {
    SET_ERROR_LOCATION();
    fatal_error("Error defining illegal ArticleHeight (%u) (max %u)", unsigned(height), unsigned(kArticleMaxHeight));
  }
  max_width = width;
  max_height = height;
}

void NewspaperArticleNode::SetText(const char* text) {
  // The parts are copied out before the fields are cleared, so text may point into this article's
  // own fields. A text without markers leaves all three empty.
  std::string h = part(text, "%1", "%2", "%3");
  std::string s = part(text, "%2", "%3", nullptr);
  std::string b = part(text, "%3", nullptr, nullptr);
  // A part too long for its field is cut to fit; the generated texts can grow with their values.
  auto fit = [](std::string& v, size_t room, const char* what) {
    if (v.size() <= room) return;
    debug_log("PAPER: %s cut from %u to %u characters", what, unsigned(v.size()), unsigned(room));
    v.resize(room);
  };
  // One character less than the field leaves room for the closing zero, which the memset below
  // supplies.
  fit(h, sizeof headline - 1, "headline");
  fit(s, sizeof subheadline - 1, "subheadline");
  fit(b, sizeof body - 1, "body");
  std::memset(headline, 0, sizeof headline);
  std::memset(subheadline, 0, sizeof subheadline);
  std::memset(body, 0, sizeof body);
  std::memcpy(headline, h.data(), h.size());
  std::memcpy(subheadline, s.data(), s.size());
  std::memcpy(body, b.data(), b.size());
}

void NewsPaperSparteNode::DeleteArticle(uint16_t n) {
  if (articles.empty()) fatal("Trying to delete Article without one left NewsPaperSparteNode::DeleteArticle");
  if (n >= articles.size()) fatal("Invalid article specified NewsPaperSparteNode::DeleteArticle");
  // The articles behind n move down by one, so indexes kept from before the call no longer match
  // them.
  articles.erase(articles.begin() + n);
}

NewspaperArticleNode* NewsPaperNode::NewArticle(int16_t section, const Date& date, int16_t key, int16_t days) {
  if (section < 0 || section >= kPaperSections) fatal("Invalid Sparte Specified NewsPaperNode::AddArticle");
  NewsPaperSparteNode& s = sections[section];
  // A full section is not fatal: on the null return both Add methods drop the new article without
  // a message.
  if (s.articles.size() >= size_t(kArticlesPerSection)) return nullptr;
  auto a = std::unique_ptr<NewspaperArticleNode>(new (std::nothrow) NewspaperArticleNode);
  if (!a) fatal("Error allocating memory for new NewspaperArticle");
  CopyDate(a->date, date);
  a->key = key;
  a->days = days;
  a->placed = 0;
  s.articles.push_back(std::move(a));
  // The section owns the article. The pointer stays good while the list grows, because the list
  // holds pointers and not the articles themselves.
  return s.articles.back().get();
}

void NewsPaperNode::AddArticle(int16_t section, const Date& date, const char* text, int16_t image_id, uint8_t side,
                               uint8_t frame, int16_t key, int16_t days) {
  NewspaperArticleNode* a = NewArticle(section, date, key, days);
  if (!a) return;
  // -1 stands for no picture and a positive number is loaded as one. The -2 that
  // AddArticleWithImage stores for a picture handed in is refused here.
  if (image_id == 0 || image_id < -1) fatal("Invalid ImageID specified");
  a->image_id = image_id;
  if (image_id > 0) a->picture.load(image_id);
  a->side = side == 0 ? (random(100) < 50 ? 1 : 2) : side;
  // Frame 1 asks for a drawn style: a draw of 20 gives 2, 50 gives 3 and 80 gives 0. Other values
  // are stored as given.
  if (frame == 1) {
    const int32_t r = random(100);
    a->frame = r < 33 ? 2 : r < 66 ? 3 : 0;
  } else {
    a->frame = frame;
  }
  a->SetText(text);
}

void NewsPaperNode::AddArticleWithImage(int16_t section, const Date& date, const char* text, const image* picture,
                                        uint8_t side, uint8_t frame, int16_t key, int16_t days) {
  NewspaperArticleNode* a = NewArticle(section, date, key, days);
  if (!a) return;
  if (picture) {
    a->picture.copy(*picture);
    a->image_id = -2;
  } else {
    a->image_id = -1;
  }
  a->side = side == 0 ? (random(100) < 50 ? 1 : 2) : side;
  // Stored as given; frame 1 does not start a draw here as it does in AddArticle.
  a->frame = frame;
  a->SetText(text);
}

void NewsPaperNode::DeleteArticleByKey(int16_t section, int16_t key) {
  // Unlike DeleteArticle, a bad section or an unknown key is ignored instead of being fatal.
  if (section < 0 || section >= kPaperSections) return;
  auto& list = sections[section].articles;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->key == key) {
      // Only the first article with the key goes. Key -1 is shared by the articles without a key,
      // so passing it removes the first of those.
      list.erase(list.begin() + long(i));
      return;
    }
}

void NewsPaperNode::NextDay() {
  const Date today = GameStatus ? GameStatus->date : Date();
  for (NewsPaperSparteNode& s : sections) {
    for (auto& a : s.articles)
      if (today.IsLater(a->date)) a->days = int16_t(a->days - 1);
    // Runs backwards so that an erase moves only articles already checked. An article with a key
    // stays even when its days have run out and has to be deleted explicitly.
    for (size_t i = s.articles.size(); i-- > 0;)
      if (s.articles[i]->days < 1 && s.articles[i]->key == -1) s.articles.erase(s.articles.begin() + long(i));
  }
}

bool NewsPaperNode::SaveGameState(std::FILE* file) {
  for (NewsPaperSparteNode& s : sections) {
    // Brought up to date before writing, because LoadGameState reads as many articles as this
    // count says. The order of record, then block and picture for each article, must match there.
    s.record.count = s.Count();
    if (!WriteGuardedBlock(file, s.record)) return false;
    for (auto& a : s.articles)
      if (!WriteGuardedBlock(file, *a) || a->picture.write(file) != 1) return false;
  }
  return true;
}

bool NewsPaperNode::LoadGameState(std::FILE* file) {
  for (int si = 0; si < kPaperSections; ++si) {
    NewsPaperSparteNode& s = sections[si];
    // Sections are replaced as they are read, so a false return can leave the newspaper partly
    // loaded.
    if (!ReadGuardedBlock(file, s.record, block_name("newspaper.section", si))) return false;
    s.articles.clear();
    // A loaded section has no pages: they exist only while the newspaper is shown.
    s.record.pages = 0;
    for (uint16_t k = 0; k < s.record.count; ++k) {
      auto a = std::unique_ptr<NewspaperArticleNode>(new (std::nothrow) NewspaperArticleNode);
      if (!a) fatal("Out of Memory");
      if (!ReadGuardedBlock(file, *a, block_name("newspaper.section", si, ".article", k))) return false;
      // Taken before the read, so that the failure note and the listing name the picture's start
      // and the size follows from the difference.
      const long at = std::ftell(file);
      const block_name picture("newspaper.section", si, ".image", k);
      if (a->picture.read(file) != 1) {
        note_load_failure(at, picture.str() + ": not an image record");
        return false;
      }
      if (block_hook()) list_block(at, size_t(std::ftell(file) - at), picture, "");
      // The article joins the section only after its block and picture have both been read.
      s.articles.push_back(std::move(a));
    }
  }
  return true;
}
