// The game's invariants.
#include "game/frame/zeinvar.h"

#include "game/city/citycheck.h"

#include "game/crime/zekrimi.h"
#include "game/economy/zecheck.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"

namespace {

// Opening balance plus the journal, per slot and account.
int64_t expected[4][2];

// Matches the player by record address at the moment of the booking, so after a reload the
// bookings still reach the right slot once Player points to the new records. An address held by no
// slot changes nothing. Account 0 is money and 1 is black money, the columns Start fills.
void journal(const PlayerNode& player, int account, int64_t amount) {
  for (int s = 0; s < 4; ++s)
    if (Player[s] == &player) expected[s][account & 1] += amount;
}

// Keeps the order of discovery and one entry per name, so ten employees with a bad activity give a
// single "employee_activity".
void add_unique(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return;
  names.push_back(name);
}

int32_t labourers_in_game() {
  int32_t n = LabourMarket ? LabourMarket->GetCount() : 0;
  for (int p = 0; p < HumanCount(); ++p)
    if (Employees[p]) n += Employees[p]->GetEmployeeCount();
  return n;
}

}  // namespace

std::vector<std::string> CheckInvariants(int32_t labourers) {
  std::vector<std::string> failed = CheckEconomyInvariants(labourers);
  for (const std::string& f : CheckCityInvariants()) add_unique(failed, f);
  for (int p = 0; p < HumanCount(); ++p) {
    const PlayerActivitiesNode* a = Activities[p];
    if (Employees[p] && a)
      for (uint16_t i = 0; i < Employees[p]->GetEmployeeCount(); ++i) {
        // State 'E' obliges the labourer to name an activity in this player's own list; a negative
        // FindActivityNr means there is none.
        const LabourerNode& l = Employees[p]->GetEmployeeData(i);
        if (l.state == 'E' && a->FindActivityNr(l.activityId) < 0) add_unique(failed, "employee_activity");
      }
    if (Fleet[p] && a)
      for (uint16_t i = 0; i < Fleet[p]->GetCount(); ++i) {
        const Fahrzeug& v = Fleet[p]->GetFahrzeug(i);
        if (v.state == 'E' && a->FindActivityNr(v.activityId) < 0) add_unique(failed, "vehicle_activity");
      }
  }
  return failed;
}

void InvariantChecker::Start() {
  for (int s = 0; s < 4; ++s) {
    expected[s][0] = Player[s] ? Player[s]->GetGeld() : 0;
    expected[s][1] = Player[s] ? Player[s]->GetSchwarzgeld() : 0;
  }
  labourers_ = labourers_in_game();
  CopyDate(last_, GameStatus->date);
  // The journal goes in after the opening balances are read, so it adds just the bookings that
  // follow them.
  MoneyJournal = journal;
}

void InvariantChecker::Stop() { MoneyJournal = nullptr; }

std::vector<std::string> InvariantChecker::Check() {
  ++checked_;
  std::vector<std::string> failed = CheckInvariants(labourers_);
  for (int s = 0; s < 4; ++s) {
    if (!Player[s]) continue;
    const int64_t money = expected[s][0], black = expected[s][1];
    // The sum is held in 64 bits: 2147483647 plus 1 becomes 2147483648 and fails the range test
    // instead of overflowing.
    if (money < INT32_MIN || money > INT32_MAX || money != Player[s]->GetGeld()) add_unique(failed, "money");
    if (black < INT32_MIN || black > INT32_MAX || black != Player[s]->GetSchwarzgeld()) add_unique(failed, "black_money");
  }
  Date next;
  last_.Plus(1, next);
  if (!GameStatus->date.IsEqual(next)) add_unique(failed, "date_step");
  // Follows the game's date even after a failed step, so one jump is reported by one Check and not
  // by the later ones.
  CopyDate(last_, GameStatus->date);
  for (const std::string& n : failed) {
    bool known = false;
    for (const invariant_failure& f : failures_) known |= f.name == n;
    if (!known) failures_.push_back({n, GameStatus->date});
  }
  return failed;
}
