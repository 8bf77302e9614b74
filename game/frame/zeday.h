// The day loop: the end of a player's turn, the daily, monthly and yearly updates of every game
// object, the day change and the month-end statements. What the loop shows goes through a presenter
// (the screens in play, a recording or nothing in headless runs); each call it makes can be named to
// a trace sink (none in play).
#pragma once

#include <cstdint>
#include <functional>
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

inline constexpr int16_t kIncomeStatementMenu = 40;
inline constexpr int16_t kAssetStatementMenu = 32;
inline constexpr int16_t kAssetSheetMenu = 28;
inline constexpr int16_t kStatementPicture = 84;
inline constexpr int16_t kStandardPicture = 76;
inline constexpr int16_t kColourNegative = 244;
inline constexpr int16_t kColourPositive = 253;

// What the loop and the statements show. The default forms show nothing and return at once.
class day_presenter {
 public:
  virtual ~day_presenter() = default;
  virtual void play_film(int16_t /*film*/, const char* /*sample*/, int16_t /*restore*/) {}
  // Draws the picture with its palette into the first work picture and shows it on the next page.
  virtual void show_picture(int16_t /*picture*/) {}
  // A statement over picture 84 until a click.
  virtual void show_statement(const statement& /*s*/) {}
  virtual void message_screen(int16_t /*picture*/, int16_t /*picture2*/, int16_t /*title*/, int16_t /*text*/) {}
  virtual void fade_out() {}
  // The map's quarter pictures changed during the day are rendered again.
  virtual void regenerate_pics() {}
};

// Records what would be shown, one line each ("film 22 TAGEND2 1", "picture 76", "menu 40",
// "message 68 69 542 543", "fade", "regenerate"), and the statements.
class day_recorder : public day_presenter {
 public:
  std::vector<std::string> shown;
  std::vector<statement> statements;
  void play_film(int16_t film, const char* sample, int16_t restore) override;
  void show_picture(int16_t picture) override;
  void show_statement(const statement& s) override;
  void message_screen(int16_t picture, int16_t picture2, int16_t title, int16_t text) override;
  void fade_out() override { shown.push_back("fade"); }
  void regenerate_pics() override { shown.push_back("regenerate"); }
};

// The presenter the loop uses; null restores the one that shows nothing.
void set_day_presenter(day_presenter* presenter);
day_presenter& current_day_presenter();

// Receives "call NAME [SLOT]" for each call the loop makes and "turn S D.M.YYYY" at each pass.
using day_trace_sink = std::function<void(const std::string& record)>;
void set_day_trace(day_trace_sink sink);
// Names a call to the sink: "call NAME" and the slot when slot >= 0.
void day_trace_call(const char* name, int slot);

// The event switches: constants in the game, only the day tool sets them.
struct event_switches {
  bool loss = false;
  bool tax_audit = false;
  bool police_raid = false;
  uint16_t police_raid_variant = 0;
  bool election = false;
  bool stock_swing = false;
  bool disaster = false;
  bool festival = false;
};
void set_event_switches(const event_switches& switches);

// Ends the current player's turn and plays on until a present human player's turn (or game over).
void NextDay();

// The choices of the clock's box.
enum class turn_end : uint8_t { cancel, day, week };
// Cancel keeps the turn; day ends it; week makes the player absent until the start of the next
// week, then ends it. True when the turn was ended.
bool EndTurn(turn_end choice);

// The month end of the current player: the income statement, the asset statement with the debt
// rule, and the bankruptcy.
void MonthEndStatements();
// The year's asset statement of the current player.
void YearEndStatement();
// previous = current, current = the value now, the change of this month = current - previous.
void UpdateAssetHistory();

// The statement menus of the current player as data.
statement FillIncomeStatement();
// Applies the debt rule to the current player (item 1016).
statement FillAssetStatement();
statement FillYearAssetStatement();
statement FillAssetSheet();

// The debt rule on the money and debt state: the new state, item 1016's general text (0 emptied,
// -1 untouched) and the report text to add (0 none).
struct debt_step {
  int16_t state = 0;
  int16_t text = -1;
  int16_t report = 0;
};
debt_step DebtRule(int32_t money, int16_t state);

// A signed sum shown as a signed 32-bit amount, saturated at the limits.
int32_t SaturatedAmount(int64_t v);
