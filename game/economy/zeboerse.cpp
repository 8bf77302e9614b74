// The stock market and the portfolios.
#include "game/economy/zeboerse.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

namespace {

// Builds the market, steps it once a day and books the trades of the portfolios against it. A
// market is filled once, from the text table or from a saved game, and a portfolio is sized by its
// stock count afterwards, so the market has to come first. NextDay sets every stock's tendency,
// moves the courses and then feeds their mean to the index. A purchase or sale changes the holding
// and the stock's held and offered counts together, then the player's money, month figures and
// reports. Broken rules end in a fatal error, while a failed block read or write returns false.
inline constexpr int16_t kStockTable = 3;

// The abort keeps the noreturn promise however fatal_error is declared, so callers need no path
// after it.
[[noreturn]] void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
  std::abort();
}

// Share counts and values are worked out in 64 bits and capped here, so a sum past 4294967295
// stays at that limit instead of wrapping to a small number.
uint32_t saturated(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

}  // namespace

// ---------------------------------------------------------------- one stock

void STOCKNODE::Init(const char* stock_name, int16_t low_course, int16_t high_course, int16_t start_course,
                     uint32_t shares) {
  // Clearing the whole field and copying one byte less than its size leaves a terminator even when
  // the name is cut at 39 characters.
  std::memset(name, 0, sizeof name);
  std::strncpy(name, stock_name, sizeof name - 1);
  low = low_course;
  high = high_course;
  course = start_course;
  total = shares;
  offered = 0;
  held = 0;
}

// The old course goes to the front of the history before the new one is set, and the oldest entry
// drops out. The step scales with the course: x is course / 750, so at 750 a drawn step of 12 adds
// 12 and at 1500 it adds 24. Fractions are cut toward zero.
void STOCKNODE::CALCULATE(int16_t v) {
  std::memmove(history + 1, history, sizeof history - sizeof history[0]);
  history[0] = course;
  if (v != 0) {
    course = v;
  } else {
    const float x = float(course) / 100.0f / 5.0f / 1.5f;
    int32_t c = course;
    // Below 100 the course is only pushed up, and from about 1740 (1.15 times the course above
    // 2000) only down. Both branches also overwrite the tendency, so the turn carries on into the
    // following days.
    if (course < 100) {
      tendency = 1;
      c += int32_t(x * float(random(25)));
    } else if (int16_t(int32_t(course * 1.15)) > 2000) {
      tendency = 3;
      c -= int32_t(x * float(random(25)));
    } else {
      // With random(n) giving 0 to n - 1, the steps run from -1..12 for tendency 0 over -2..8,
      // -2..2 and -7..2 to -12..1 for tendency 4, so rise and fall mirror each other.
      int32_t s = 0;
      switch (tendency) {
        case 0: s = random(14) - 1; break;
        case 1: s = random(11) - 2; break;
        case 2: s = random(5) - 2; break;
        case 3: s = 2 - random(10); break;
        case 4: s = 1 - random(14); break;
        default:
          SET_ERROR_LOCATION();
          fatal_error("Unzulässige Tendenz %u bei STOCKNODE::CALCULATE", unsigned(tendency));
      }
      c += int32_t(x * float(s));
    }
    // The test is made on the 32-bit value, before the narrowing to 16 bits could hide an
    // overflow. Zero is refused too, as purchases divide by the course.
    if (c <= 0 || c > 32767) {
      SET_ERROR_LOCATION();
      fatal_error("Illegal stock-value %d", int(c));
    }
    course = int16_t(c);
  }
  if (course > high) high = course;
  if (course < low) low = course;
  if (held > total) fatal("Error recalculating sharesavailable");
  // Each day 0 to 14 percent of the shares nobody holds come up for sale: with 10000 in total and
  // 2000 held, at most 8000 * 14 / 100 = 1120. This keeps offered within total - held.
  offered = uint32_t(uint64_t(total - held) * uint32_t(random(15)) / 100);
}

const char* STOCKNODE::GetTendencyText() {
  static const char* const kSymbols[5] = {"\x18\x18", "\x18", "\x1a", "\x19", "\x19\x19"};
  if (tendency > 4) fatal("Illegal Stock-Tendency");
  // The text is built in the node's own buffer, which is also saved with it, and the next call on
  // the same node writes it anew. The longest symbol has two characters, well within the five
  // bytes.
  std::memset(tendencyText, 0, sizeof tendencyText);
  std::strcpy(tendencyText, kSymbols[tendency]);
  return tendencyText;
}

void STOCKNODE::BuyShares(uint32_t n) {
  // The sum is formed in 64 bits so that a large n cannot wrap past the test. Callers limit n to
  // the offer first; reaching either error means the counts no longer agree.
  if (uint64_t(held) + n > total) fatal("Data-inconsistency buying shares 1");
  if (n > offered) fatal("Data-inconsistency buying shares 2");
  held += n;
  offered -= n;
}

void STOCKNODE::SellShares(uint32_t n) {
  if (n > held) fatal("Data-inconsistency selling shares 1");
  held -= n;
  // Sold shares can be bought back at once, until the next daily step draws a new offer.
  offered += n;
}

void STOCKNODE::CreateShares(uint32_t n) {
  // Total and held grow together, so the number of unheld shares and the offer stay as they were:
  // 1000 in total with 200 held becomes 1001 with 201, still 800 unheld.
  total += n;
  held += n;
}

// ---------------------------------------------------------------- the market

StockMarketNode::~StockMarketNode() { initialised = false; }

void StockMarketNode::need_initialised() const {
  if (!initialised) fatal("Stockmarket not initialised");
}

void StockMarketNode::LoadInitialValues() {
  if (initialised) fatal("Impossible to LoadInitialValues for an initialised StockMarket");
  dax.reset(new (std::nothrow) STOCKNODE);
  if (!dax) fatal("Error allocting memory for dax-data");
  // The index uses the same node type but has no shares, so its offer stays 0 on every daily step.
  dax->Init("DAX", 0, 1000, 500, 0);
  const text& table = EconomyText(kStockTable);
  std::vector<STOCKNODE> stocks;
  try {
    stocks.resize(size_t(table.count()));
  } catch (const std::bad_alloc&) {
    fatal("Error allocting memory for stock-data");
  }
  std::string name;
  for (int16_t i = 0; i < table.count(); ++i) {
    const char* line = table.get(int16_t(i + 1));
    // The buffer is as long as the whole line plus a terminator, so the unbounded name conversion
    // cannot run past it. The suppressed %*c takes the separator after the name and does not count
    // toward the five results.
    name.assign(std::strlen(line) + 1, '\0');
    uint16_t low = 0, high = 0, course = 0;
    unsigned long total = 0;
    const int got = std::sscanf(line, "%[^\x15] %*c %hu %hu %hu %lu", name.data(), &low, &high, &course, &total);
    // A course must be a positive 16-bit one and the shares a 32-bit count.
    if (got < 5 || course == 0 || course > 32767 || total > 0xFFFFFFFFul) {
      SET_ERROR_LOCATION();
      fatal_error("Error reading InitialStockData %u", unsigned(i + 1));
    }
    TrimRight(name.data());
    stocks[size_t(i)].Init(name.c_str(), int16_t(low), int16_t(high), int16_t(course), uint32_t(total));
    stocks[size_t(i)].tendency = 2;
  }
  stocks_ = std::move(stocks);
  mood_ = MOOD_NORMAL;
  // The flag must be set before the loop, because NextDay refuses an uninitialised market. The 60
  // steps fill the whole history with real courses, the starting one ending up in the last
  // element, so that charts have data from the first day.
  initialised = true;
  for (int i = 0; i < kStockHistory; ++i) NextDay();
}

void StockMarketNode::NextDay() {
  need_initialised();
  for (STOCKNODE& s : stocks_) {
    // In a boom about three stocks in four get a new tendency, and about three in four of those
    // the strongest rise; a crash mirrors this. In a normal market about one in four is redrawn,
    // with 10, 30, 20, 30 and 10 percent for tendencies 0 to 4. The others keep theirs.
    if (mood_ == MOOD_BOOM) {
      if (random(100) < 75) s.tendency = random(99) < 75 ? 0 : 1;
    } else if (mood_ == MOOD_CRASH) {
      if (random(99) < 75) s.tendency = random(99) < 75 ? 4 : 3;
    } else if (random(99) < 25) {
      const int32_t r = random(100);
      s.tendency = r < 10 ? 0 : r < 40 ? 1 : r < 60 ? 2 : r < 90 ? 3 : 4;
    }
  }
  // Every course is at least 1 and fits 16 bits, so the mean does too. It can't be 0, which
  // CALCULATE would take as the order for a random step.
  int64_t sum = 0;
  for (STOCKNODE& s : stocks_) {
    s.CALCULATE(0);
    sum += s.course;
  }
  // Without stocks the index keeps its course.
  dax->CALCULATE(stocks_.empty() ? dax->course : int16_t(sum / int64_t(stocks_.size())));
  // The mood is tested for its end after the courses have moved, so a boom or crash shapes at
  // least one daily step and then lasts about four on average.
  if (mood_ != MOOD_NORMAL && random(100) < 25) mood_ = MOOD_NORMAL;
}

// The argument is a MarketMood, 0 to 2, not a stock's tendency of 0 to 4.
void StockMarketNode::SetTendency(int16_t tendency) {
  need_initialised();
  if (tendency < MOOD_BOOM || tendency > MOOD_CRASH) fatal("Illegal Stockmarket-Tendency");
  mood_ = uint8_t(tendency);
}

const char* StockMarketNode::GetTendencyText(const char* boom, const char* crash, const char* normal) const {
  need_initialised();
  switch (mood_) {
    case MOOD_BOOM: return boom;
    case MOOD_CRASH: return crash;
    case MOOD_NORMAL: return normal;
    default: fatal("Illegal Stockmarket-Tendency");
  }
}

STOCKNODE& StockMarketNode::GetStock(uint16_t id) {
  need_initialised();
  if (id >= stocks_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal stock-id %u", unsigned(id));
  }
  // The reference stays good while the market lives, as the vector is replaced only before
  // initialisation.
  return stocks_[id];
}

STOCKNODE& StockMarketNode::GetDax() {
  need_initialised();
  return *dax;
}

bool StockMarketNode::LoadGameState(std::FILE* file) {
  if (initialised) fatal("Impossible to load Stockmarket-data due to initialised stockmarket");
  if (!file) fatal("Illegal file-handle loading stockmarket");
  StockMarketHeader h;
  if (!ReadGuardedBlock(file, h, "stock_market")) return false;
  // One stock record takes 184 bytes as sync lays it out. The count is tested before the vector is
  // sized by it.
  if (!CountFits(file, h.count, 184, "stock_market")) return false;
  std::vector<STOCKNODE> stocks(h.count);
  for (uint16_t i = 0; i < h.count; ++i)
    if (!ReadGuardedBlock(file, stocks[i], block_name("stock_market", -1, ".stock", i))) return false;
  std::unique_ptr<STOCKNODE> node(new (std::nothrow) STOCKNODE);
  if (!node) fatal("Error allocting memory for dax-data");
  if (!ReadGuardedBlock(file, *node, "stock_market.dax")) return false;
  // Everything is read into locals and moved in only when the last block has arrived, so a false
  // return leaves the market as it was. The order is header, stocks, index, the same as in saving.
  stocks_ = std::move(stocks);
  dax = std::move(node);
  mood_ = h.mood;
  initialised = true;
  return true;
}

bool StockMarketNode::SaveGameState(std::FILE* file) {
  if (!initialised) fatal("Error saving an unitialised Stockmarket");
  if (!file) fatal("Illegal file-handle saving stockmarket");
  StockMarketHeader h;
  h.initialised = 1;
  h.mood = mood_;
  h.count = GetStockCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (STOCKNODE& s : stocks_)
    if (!WriteGuardedBlock(file, s)) return false;
  return WriteGuardedBlock(file, *dax);
}

// ---------------------------------------------------------------- portfolios

void PortfolioStockNode::AddShares(uint32_t n, int16_t course) {
  if (n == 0 || course <= 0) fatal("Error buying shares");
  const uint64_t sum = uint64_t(averagePrice) * shares + uint64_t(course) * n;
  // The average is weighted by shares and cut to a whole number: 10 at 100 and 30 at 200 give 7000
  // / 40 = 175. As n is at least 1, the divisor is never 0.
  averagePrice = uint16_t(sum / (uint64_t(n) + shares));
  shares = saturated(uint64_t(shares) + n);
}

void PortfolioStockNode::RemoveShares(uint32_t n) {
  // The caller must keep n within the shares, since the subtraction is unsigned. A partial sale
  // leaves the average price alone.
  shares -= n;
  if (shares == 0) averagePrice = 0;
}

void PortfolioNode::need_initialised() const {
  if (!initialised) fatal("Error manipulating uninitialised portfolio");
}

const PortfolioStockNode& PortfolioNode::holding(uint16_t stock) const {
  need_initialised();
  if (stock >= holdings_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal stocknr (%u) information on portfoliostock", unsigned(stock));
  }
  return holdings_[stock];
}

void PortfolioNode::Init() {
  try {
    // Old holdings are dropped. Without a market the portfolio is empty but counts as initialised.
    holdings_.assign(StockMarket ? StockMarket->GetStockCount() : 0, PortfolioStockNode{});
  } catch (const std::bad_alloc&) {
    fatal("Error reallocating PortfolioStcokNodes");
  }
  initialised = true;
}

uint32_t PortfolioNode::BuyShares(uint16_t stock, uint32_t wanted) {
  need_initialised();
  if (stock >= holdings_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal stocknr %u manipulating portfoliostock", unsigned(stock));
  }
  STOCKNODE& s = StockMarket->GetStock(stock);
  const uint16_t player = CurrentPlayer() & 3;
  PlayerNode* p = Player[player];
  // The order is cut to the offer, then to the money: 300 wanted at 40 with 10000 in hand cost
  // 12000, so 10000 / 40 = 250 are bought. Returning on 0 keeps AddShares from its fatal error.
  uint32_t n = wanted < s.offered ? wanted : s.offered;
  const uint32_t course = uint32_t(s.course);
  const uint32_t money = uint32_t(p->GetGeld());
  if (uint64_t(money) < uint64_t(n) * course) n = money / course;
  if (n == 0) return 0;
  holdings_[stock].AddShares(n, s.course);
  s.BuyShares(n);
  const uint32_t cost = n * course;   // at most the money: within 32 bits
  p->SubGeld(int32_t(cost));
  p->month[MC_SHARE_PURCHASES] += cost;
  if (Reports[player]) {
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 174, ReportTexts.get(174), "%s"),
                                  OutFormatGeld1(int32_t(cost)));
    Reports[player]->AddFormatted(3, Today(), checked_format(kReportTextsId, 176, ReportTexts.get(176), "%u %s %u"),
                                  unsigned(n), s.name, unsigned(course));
  }
  return n;
}

uint32_t PortfolioNode::SellShares(uint16_t stock, uint32_t wanted) {
  need_initialised();
  if (stock >= holdings_.size()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal stocknr %u manipulating portfoliostock", unsigned(stock));
  }
  STOCKNODE& s = StockMarket->GetStock(stock);
  const uint16_t player = CurrentPlayer() & 3;
  PlayerNode* p = Player[player];
  PortfolioStockNode& h = holdings_[stock];
  // More than is held sells the whole holding, which also keeps RemoveShares and the stock's own
  // check within range.
  const uint32_t n = wanted < h.shares ? wanted : h.shares;
  if (n == 0) return 0;
  h.RemoveShares(n);
  s.SellShares(n);
  const uint32_t proceeds = saturated(uint64_t(n) * uint32_t(s.course));
  p->AddGeld(int32_t(proceeds));
  p->month[MC_SHARE_SALES] += proceeds;
  if (Reports[player]) {
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 175, ReportTexts.get(175), "%s"),
                                  OutFormatGeld1(int32_t(proceeds)));
    Reports[player]->AddFormatted(3, Today(), checked_format(kReportTextsId, 177, ReportTexts.get(177), "%u %s %u"),
                                  unsigned(n), s.name, unsigned(s.course));
  }
  return n;
}

uint32_t PortfolioNode::GetShares(uint16_t stock) const { return holding(stock).shares; }
uint16_t PortfolioNode::GetAveragePrice(uint16_t stock) const { return holding(stock).averagePrice; }

uint32_t PortfolioNode::GetStockValue(uint16_t stock) const {
  return saturated(uint64_t(holding(stock).shares) * uint32_t(StockMarket->GetStock(stock).course));
}

uint32_t PortfolioNode::GetTotalShares() const {
  need_initialised();
  uint64_t n = 0;
  for (const PortfolioStockNode& h : holdings_) n += h.shares;
  return saturated(n);
}

uint32_t PortfolioNode::GetValue() const {
  need_initialised();
  uint64_t v = 0;
  for (uint16_t i = 0; i < holdings_.size(); ++i)
    if (holdings_[i].shares) v += uint64_t(holdings_[i].shares) * uint32_t(StockMarket->GetStock(i).course);
  return saturated(v);
}

void PortfolioNode::AddRandomShares(uint32_t amount) {
  need_initialised();
  if (holdings_.empty()) return;
  // One share of a random stock is created at a time until 1000 or less is left: 2500 with draws
  // at 900 goes to 1600, then 700, and stops. The rest is dropped, and no money or offer changes.
  while (amount > 1000) {
    const uint16_t id = uint16_t(random(int32_t(holdings_.size())));
    STOCKNODE& s = StockMarket->GetStock(id);
    // The amount is unsigned: a course above the rest ends the loot.
    if (uint32_t(s.course) > amount) break;
    s.CreateShares(1);
    holdings_[id].AddShares(1, s.course);
    amount -= uint32_t(s.course);
  }
}

void PortfolioNode::TakeOverPortfolio(const PortfolioNode& other) {
  need_initialised();
  // The shares are booked at today's course, not at what the other owner paid. The other portfolio
  // and the stocks' held counts stay untouched, so the caller has to empty the source.
  for (uint16_t i = 0; i < holdings_.size() && i < other.holdings_.size(); ++i)
    if (other.holdings_[i].shares) holdings_[i].AddShares(other.holdings_[i].shares, StockMarket->GetStock(i).course);
}

void PortfolioNode::Clear() {
  // The number of holdings and the flag stay, so the portfolio remains usable. Nothing is given
  // back to the market.
  for (PortfolioStockNode& h : holdings_) h = PortfolioStockNode{};
}

bool PortfolioNode::LoadGameState(std::FILE* file, int index) {
  if (!file) fatal("Illegal filehandle loading portfolio");
  PortfolioHeader h;
  if (!ReadGuardedBlock(file, h, block_name("portfolio", index))) return false;
  const uint16_t stocks = StockMarket ? StockMarket->GetStockCount() : 0;
  // The market must be in place before its portfolios are read. A different stock count is fatal
  // rather than a false return, since holdings are matched to stocks by index alone.
  if (h.count != stocks) {
    SET_ERROR_LOCATION();
    fatal_error("Error loading portfolio: Illegal StockAmount %hu", h.count);
  }
  std::vector<PortfolioStockNode> holdings(h.count);
  for (uint16_t i = 0; i < h.count; ++i)
    if (!ReadRecord(file, holdings[i], block_name("portfolio", index, ".holding", i))) return false;
  holdings_ = std::move(holdings);
  initialised = true;
  return true;
}

bool PortfolioNode::SaveGameState(std::FILE* file) {
  if (!file) fatal("Illegal filehandle saving portfolio");
  if (!initialised) fatal("Error saving uninitialised portfolio");
  PortfolioHeader h;
  h.initialised = 1;
  h.count = GetCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (PortfolioStockNode& s : holdings_)
    if (!WriteRecord(file, s)) return false;
  return true;
}

void zeboerse_InitGlobalData() {}
void zeboerse_ExitGlobalData() {}
