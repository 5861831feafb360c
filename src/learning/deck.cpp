/*
 * Holds the review cards in memory and converts them to and from JSON. Record and Review both go
 * through Apply, which grades the outcome, asks the scheduler for the new memory and sets the next
 * due day; Record can add a card, Review cannot. Due and Counts compare dueDay with a day passed
 * in by the caller, so nothing here reads a clock.
 */
#include "learning/deck.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace hf::learning {

nlohmann::json ToValue(const Card& c) {
  return {{"kelime", c.word},       {"tr", c.anlam},     {"kategori", c.kategori},
          {"S", c.memory.stability}, {"D", c.memory.difficulty},
          {"last", c.lastDay},      {"due", c.dueDay},   {"reviews", c.reviews},
          {"lapses", c.lapses}};
}

namespace {
bool ReadText(const nlohmann::json& v, const char* key, std::string& out, std::string* error) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) {
    if (error) *error = std::string("\"") + key + "\" is not a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}
bool ReadNumber(const nlohmann::json& v, const char* key, double lo, double hi, double& out,
                std::string* error) {
  auto it = v.find(key);
  // The finite test is needed because NaN compares false with both bounds and would otherwise pass
  // as in range.
  if (it == v.end() || !it->is_number() || !std::isfinite(it->get<double>()) ||
      it->get<double>() < lo || it->get<double>() > hi) {
    if (error) *error = std::string("\"") + key + "\" is not a number in range";
    return false;
  }
  out = it->get<double>();
  return true;
}
// Accepts 3.0 as 3 and refuses 3.5. The range is checked before the cast, so the value fits
// int32_t.
bool ReadInt(const nlohmann::json& v, const char* key, int32_t lo, int32_t hi, int32_t& out,
             std::string* error) {
  double d = 0;
  if (!ReadNumber(v, key, lo, hi, d, error)) return false;
  if (d != std::floor(d)) {
    if (error) *error = std::string("\"") + key + "\" is not a whole number";
    return false;
  }
  out = static_cast<int32_t>(d);
  return true;
}
}  // namespace

std::optional<Card> CardFromValue(const nlohmann::json& v, std::string* error) {
  if (!v.is_object()) {
    if (error) *error = "not an object";
    return std::nullopt;
  }
  Card c;
  // Leaves ample room in int32_t for the day sums and differences made in Apply.
  constexpr int32_t kFar = 100000000;
  // The chain stops at the first failure, so error names the first bad field. The lower bound on S
  // keeps stability above zero, as the scheduler divides by it.
  if (!ReadText(v, "kelime", c.word, error) || !ReadText(v, "tr", c.anlam, error) ||
      !ReadText(v, "kategori", c.kategori, error) ||
      !ReadNumber(v, "S", 0.001, 1e6, c.memory.stability, error) ||
      !ReadNumber(v, "D", 1, 10, c.memory.difficulty, error) ||
      !ReadInt(v, "last", -kFar, kFar, c.lastDay, error) || !ReadInt(v, "due", -kFar, kFar, c.dueDay, error) ||
      !ReadInt(v, "reviews", 0, kFar, c.reviews, error) || !ReadInt(v, "lapses", 0, kFar, c.lapses, error))
    return std::nullopt;
  if (c.word.empty()) {
    if (error) *error = "\"kelime\" is empty";
    return std::nullopt;
  }
  return c;
}

std::string CardKey(int bank, int index) { return std::to_string(bank) + "-" + std::to_string(index); }

// A new word missed on day 100 gets a stability of 0.4872 days from the default weights; the
// interval is raised to the minimum of 1, so it falls due on day 101.
void Deck::Apply(Card& c, Outcome outcome, int32_t today) const {
  const Grade g = GradeOf(outcome);
  if (c.reviews == 0) {
    c.memory = scheduler_.First(g);
  } else {
    // Reads lastDay before it is overwritten below. If the device's date went backwards, the gap
    // counts as 0 days.
    c.memory = scheduler_.Next(c.memory, std::max(0, today - c.lastDay), g);
  }
  c.lastDay = today;
  c.dueDay = today + scheduler_.IntervalDays(c.memory.stability);
  ++c.reviews;
  if (g == Grade::Again) ++c.lapses;
}

std::optional<Card> Deck::Record(const std::string& key, const std::string& word, const std::string& anlam,
                                 const std::string& kategori, Outcome outcome, int32_t today) {
  auto it = cards_.find(key);
  if (it == cards_.end()) {
    if (!EntersDeck(outcome)) return std::nullopt;
    it = cards_.emplace(key, Card{}).first;
  }
  Card& c = it->second;
  // Rewritten on each recording, so a changed meaning or category replaces the stored one.
  c.word = word;
  c.anlam = anlam;
  c.kategori = kategori;
  Apply(c, outcome, today);
  return c;
}

bool Deck::Review(const std::string& key, Outcome outcome, int32_t today) {
  auto it = cards_.find(key);
  if (it == cards_.end()) return false;
  Apply(it->second, outcome, today);
  return true;
}

// The pairs point at the map's own keys, which stay put while this const method runs. Keys compare
// as text, so among cards due on the same day "3-10" comes before "3-9".
std::vector<std::string> Deck::Due(int32_t today, std::size_t limit) const {
  std::vector<std::pair<int32_t, const std::string*>> due;
  for (const auto& [key, c] : cards_)
    if (c.dueDay <= today) due.emplace_back(c.dueDay, &key);
  // Keys come in order from the map, so a stable sort by day keeps them so.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(std::min(limit, due.size()));
  for (const auto& d : due) {
    // Cut only after sorting, so a limit keeps the longest overdue cards.
    if (out.size() >= limit) break;
    out.push_back(*d.second);
  }
  return out;
}

DueCounts Deck::Counts(int32_t today) const {
  DueCounts n;
  for (const auto& [key, c] : cards_) {
    if (c.dueDay <= today) ++n.today;
    else if (c.dueDay == today + 1) ++n.tomorrow;
  }
  return n;
}

// The pointer refers to the card inside the map: adding other cards leaves it valid, Clear does
// not.
const Card* Deck::Find(const std::string& key) const {
  auto it = cards_.find(key);
  return it == cards_.end() ? nullptr : &it->second;
}

void Deck::Put(const std::string& key, Card card) { cards_[key] = std::move(card); }

}  // namespace hf::learning
