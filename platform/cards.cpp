// The card registry and ZEMO_CARDS: which sound cards are plugged in, with which jumpers. One clock
// device runs the cards' timed events (a DSP's block end).
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

// Keeps a registry of card models by lower-case name and the list of cards plugged in. A settings
// text is parsed into models and jumpers, and each model's registered function then builds its
// card. Models must be registered before a text naming them is parsed. The plugged cards are
// shared with the clock device, so code that touches them holds the hardware lock.
std::map<std::string, CardPlug>& models() {
  // Built on first use, so a model can register during static initialisation whatever the order of
  // the files.
  static std::map<std::string, CardPlug> m;
  return m;
}
// Never destroyed: the cards stay plugged in while the statics they use go away at exit.
std::vector<std::unique_ptr<Card>>& g_cards = *new std::vector<std::unique_ptr<Card>>;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    // Trailing blanks add no word, so every word has a first character, which parse_cards() relies
    // on.
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Ports (A, P, E, W) and the memory segment (M) are hexadecimal.
bool hex_jumper(char j) { return j == 'A' || j == 'P' || j == 'E' || j == 'W' || j == 'M'; }

bool parse_number(const std::string& digits, int base, uint32_t& out) {
  // Six digits at most keep the value within 32 bits in either base. A jumper letter with no
  // number fails here.
  if (digits.empty() || digits.size() > 6) return false;
  uint32_t v = 0;
  for (char c : digits) {
    // Letters count only in base 16: "220" gives 0x220 there, and "2F" is refused in base 10.
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
    if (d < 0) return false;
    v = v * uint32_t(base) + uint32_t(d);
  }
  out = v;
  return true;
}

void init_cards() {
  bus::add_clock_device(bus::ClockDevice{[] {
                                           HwLock lk(hw_mutex());
                                           // Stays at this value, meaning no event, when no card
                                           // is plugged in.
                                           uint64_t next = UINT64_MAX;
                                           for (auto& c : g_cards) next = std::min(next, c->next_event());
                                           return next;
                                         },
                                         [](uint64_t t) {
                                           HwLock lk(hw_mutex());
                                           for (auto& c : g_cards)
                                             if (c->next_event() <= t) c->at(t);
                                         }});
  const char* env = std::getenv("ZEMO_CARDS");
  // The default applies only when the variable is unset; set but empty, it plugs in no cards.
  set_cards(env ? env : kDefaultCards);
}
// After the DMA controllers and the mix.
const bus::BootStep g_cards_step{"cards", 20, &init_cards};

}  // namespace

void add_card_model(const char* name, CardPlug plug) {
  if (name && plug) models()[lower(name)] = plug;
}

bool card_model_known(std::string_view name) { return models().count(lower(name)) != 0; }

bool parse_cards(std::string_view text, std::vector<CardSettings>& out, std::string& error) {
  out.clear();
  size_t start = 0;
  // At the end of the text start becomes size + 1, which ends the loop. Empty entries, as after a
  // closing semicolon, are skipped.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> w = words(text.substr(start, end - start));
    start = end + 1;
    if (w.empty()) continue;
    CardSettings c;
    c.model = lower(w[0]);
    // Only "none" by itself is skipped; with settings after it, it is looked up as a model.
    if (c.model == "none" && w.size() == 1) continue;
    if (!card_model_known(c.model)) {
      error = "unknown card \"" + w[0] + "\"";
      return false;
    }
    for (size_t i = 1; i < w.size(); ++i) {
      const char j = char(std::toupper(static_cast<unsigned char>(w[i][0])));
      uint32_t v;
      if (!std::isalpha(static_cast<unsigned char>(j)) || !parse_number(w[i].substr(1), hex_jumper(j) ? 16 : 10, v)) {
        error = "bad setting \"" + w[i] + "\" of " + c.model;
        return false;
      }
      c.jumpers[j] = v;
    }
    out.push_back(std::move(c));
  }
  return true;
}

void set_cards(std::string_view text) {
  std::vector<CardSettings> cards;
  std::string error;
  // Parsed before anything is unplugged, and every model is then known to be registered for the
  // lookup below.
  if (!parse_cards(text, cards, error)) bus::fatal("ZEMO_CARDS: %s", error.c_str());
  HwLock lk(hw_mutex());
  // Takes the old cards' sound up to now while their sources still exist. It locks the same mutex
  // again, which works because that is recursive.
  mix_now();
  g_cards.clear();
  dma::reset();
  // The position in the text becomes the card's number; skipped entries do not count.
  for (size_t i = 0; i < cards.size(); ++i) g_cards.push_back(models()[cards[i].model](cards[i], int(i)));
}

void sync_cards(uint64_t t) {
  HwLock lk(hw_mutex());
  for (auto& c : g_cards) c->sync(t);
}

int card_count() {
  HwLock lk(hw_mutex());
  return int(g_cards.size());
}

}  // namespace pc::sound
