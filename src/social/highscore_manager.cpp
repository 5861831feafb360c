#include "social/highscore_manager.hpp"

#include <cmath>
#include <cstdint>
#include <memory>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "social/board_texts.hpp"

namespace hf {
namespace {

constexpr Board kBoards[] = {
    {1, "Scores", "Level", "boards.title.1"},    {2, "Scores", "DuelPuan", "boards.title.2"},
    {3, "Scores", "DuelSeri", "boards.title.3"}, {4, "Scores", "DuelRekor", "boards.title.4"},
    {5, "Scores", "Maraton", "boards.title.5"},  {6, "Dailies/", "Today", "boards.title.6"},
    {7, "Dailies/", "Today", "boards.title.7"},
};

// A whole number stored in a record, or nothing when the value is not one.
std::optional<int64_t> WholeNumber(const db::Value& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    // 12.0 counts as 12, while 12.5 gives nothing. The limit stays below 2 to the 53rd, about
    // 9.007e15, up to which a double holds each whole number exactly.
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// The rows of one query, handed to the frame thread as a whole.
struct Rows {
  // Parallel lists: entry i of each belongs to the same player.
  std::vector<std::string> players, points;
  std::vector<int32_t> icons;
};

}  // namespace

const Board* FindBoard(int number) {
  if (number < 1 || number > 7) return nullptr;
  return &kBoards[number - 1];
}

std::string BoardRowText(int board, int64_t v, int64_t duels, bool english) {
  const std::string n = std::to_string(v);
  switch (board) {
    case 1:
      return Str("boards.row.level", !english, {n});
    case 2:
      return Str("boards.row.duel_points", !english,
                 {(v >= 1 ? "+" : "") + n, std::to_string(duels), std::to_string(duels - v)});
    case 3:
      return Str("boards.row.streak", !english, {n});
    case 4:
      return Str("boards.row.points", !english, {n});
    case 5:
    case 6:
    case 7:
      return Str(v == 1 ? "boards.row.one_word" : "boards.row.words", !english, {n});
    default:
      return n;
  }
}

HighscoreManager::HighscoreManager() {
  Operation("Temizle", [this](const engine::Args& a) {
    int32_t ind = 0;
    if (!a.empty()) {
      // stoi throws for text without a leading number and for a number too large for an int.
      try {
        ind = std::stoi(a[0]);
      } catch (const std::exception&) {
        ind = 0;  // not a board: the screen is only reset
      }
    }
    Temizle(ind);
  });
  Operation("ClickLevel", [this] { ClickLevel(); });
  Operation("ClickDuel", [this] { ClickDuel(); });
  Operation("ClickDuelSeri", [this] { ClickDuelSeri(); });
  Operation("ClickDuelRekor", [this] { ClickDuelRekor(); });
  Operation("ClickMaraton", [this] { ClickMaraton(); });
  Operation("ClickMaratonToday", [this] { ClickMaratonToday(); });
  Operation("ClickMaratonYesterday", [this] { ClickMaratonYesterday(); });
  Operation("textsSetter", [this] { textsSetter(); });
}

void HighscoreManager::Awake() {
  if (!so) so = &SpawnManagerConfig::Default();
  if (!DB) DB = DBManager::Instance();
  if (!user) user = UserData::Instance();
}

void HighscoreManager::Temizle(int32_t ind) {
  // A reset makes every earlier opening's answer stale.
  ++opening_;
  CancelDeferred<&HighscoreManager::textsSetter>(this);
  for (auto* b : {&LevelB, &DuelB, &MarathonB}) SetInteractable(*b, true);
  SetActive(yanMarGO, false);
  SetActive(yanDuelGO, false);
  for (auto& b : yanButonDuel) SetInteractable(b, true);
  for (auto& b : yanButonMar) SetInteractable(b, true);
  players.clear();
  points.clear();
  icons.clear();
  seviyeler.clear();
  for (size_t i = 0; i < 10; ++i) {
    if (i < names.size()) SetText(names[i], "");
    if (i < scores.size()) SetText(scores[i], "");
    if (i < profileIcons.size()) {
      SetSprite(profileIcons[i], bos);
      SetColor(profileIcons[i], engine::Color{1, 1, 1, 0.18f});
      if (engine::GameObject* g = profileIcons[i].get(); g && !g->children().empty()) g->children()[0]->SetActive(false);
    }
  }
  switch (ind) {
    case 1: ClickLevel(); break;
    case 2: ClickDuel(); break;
    case 3: ClickDuelSeri(); break;
    case 4: ClickDuelRekor(); break;
    case 5: ClickMaraton(); break;
    case 6: ClickMaratonToday(); break;
    case 7: ClickMaratonYesterday(); break;
    default: break;
  }
}

void HighscoreManager::ClickLevel() { Open(1); }
void HighscoreManager::ClickDuel() { Open(2); }
void HighscoreManager::ClickDuelSeri() { Open(3); }
void HighscoreManager::ClickDuelRekor() { Open(4); }
void HighscoreManager::ClickMaraton() { Open(5); }
void HighscoreManager::ClickMaratonToday() { Open(6); }
void HighscoreManager::ClickMaratonYesterday() { Open(7); }

void HighscoreManager::Open(int32_t number) {
  const Board* b = FindBoard(number);
  if (!b) return;
  board_ = number;
  // 1. The board's own buttons cannot be pressed while it is open.
  if (number == 1) SetInteractable(LevelB, false);
  if (number >= 2 && number <= 4) {
    SetInteractable(DuelB, false);
    if (static_cast<size_t>(number - 2) < yanButonDuel.size()) SetInteractable(yanButonDuel[number - 2], false);
  }
  if (number >= 5) {
    SetInteractable(MarathonB, false);
    if (static_cast<size_t>(number - 5) < yanButonMar.size()) SetInteractable(yanButonMar[number - 5], false);
  }
  // 2.
  parent = b->parent;
  if (number == 6 || number == 7) {
    if (!DB) DB = DBManager::Instance();
    parent += DB ? (number == 6 ? DB->todaysDate : DB->days[0]) : std::string();
  }
  order = b->order;
  // 3. The language is taken when the level board opens; the others keep it.
  if (number == 1) isEng = LoginManager::instance && LoginManager::instance->languageIndex == 0;
  // 4.
  SetText(titleText, Str(b->title, !isEng));
  // 5.
  HighScores(number);
}

void HighscoreManager::HighScores(int32_t ind) {
  log::Info("1111111");
  const uint64_t opening = ++opening_;
  Defer<&HighscoreManager::textsSetter>(this, 1.0);
  if (!DB) DB = DBManager::Instance();
  // Boards 6 and 7 need a day key: without one there is no table to rank.
  if (!DB || !DB->rootsOpen || parent.empty() || parent.back() == '/') return;
  const std::string key = order;
  const bool english = isEng;
  engine::Ref<HighscoreManager> self(this);
  auto* frames = &engine::engine().Queue();
  DB->appDatabase.Child(parent).OrderByChild(key).LimitToLast(10).Get(
      [self, frames, opening, ind, key, english, this](const db::ReadResult& r) {
        if (!r.ok()) {
          log::Info("faulted");
          return;
        }
        auto rows = std::make_shared<Rows>();
        for (const db::Snapshot& child : r.snapshot.Children()) {
          log::Info("22222222222");
          const db::Snapshot name = child.Child("Name");
          const std::optional<int64_t> profile = WholeNumber(child.Child("Profile").GetValue());
          const std::optional<int64_t> value = WholeNumber(child.Child(key).GetValue());
          std::optional<int64_t> duels = int64_t{0};
          if (ind == 2) duels = WholeNumber(child.Child("DuelSayısı").GetValue());
          if (!name.Exists() || !profile || !value || !duels) {
            // A damaged record loses its own row only: the better players
            // after it in the answer are still shown.
            log::Warning("Leaderboard: record " + child.Key() + " has no whole-number '" + key +
                         "', 'Profile' or 'DuelSayısı', or no 'Name'; its row is left out");
            continue;
          }
          log::Info("333333333333");
          std::string text = BoardRowText(ind, *value, *duels, english);
          log::Info("44444444444444");
          rows->players.push_back(db::ToText(name.GetValue()));
          rows->points.push_back(std::move(text));
          // A picture index out of range shows the default picture.
          rows->icons.push_back(*profile >= 0 && *profile <= INT32_MAX ? static_cast<int32_t>(*profile) : -1);
        }
        frames->Post([self, opening, rows, this] {
          if (!self || opening != opening_.load()) return;  // a later opening has begun
          for (size_t i = 0; i < rows->players.size(); ++i) {
            players.push_back(rows->players[i]);
            points.push_back(rows->points[i]);
            icons.push_back(rows->icons[i]);
          }
        });
      });
}

void HighscoreManager::textsSetter() {
  // The smaller size is taken, so unequal lists are not read past their end. With three rows,
  // names[0] shows players[2], the highest, and names[2] shows players[0].
  const size_t n = std::min<size_t>(std::min(players.size(), points.size()), 10);
  for (size_t i = 0; i < n; ++i) {
    if (i < names.size()) SetText(names[i], players[n - 1 - i]);
    if (i < scores.size()) SetText(scores[i], points[n - 1 - i]);
  }
  const size_t m = std::min<size_t>(icons.size(), 10);
  // Without a configuration of its own the screen takes its pictures from the default one.
  const SpawnManagerConfig& config = so ? *so : SpawnManagerConfig::Default();
  for (size_t i = 0; i < m && i < profileIcons.size(); ++i) {
    SetSprite(profileIcons[i], config.Avatar(icons[m - 1 - i]));
    SetColor(profileIcons[i], engine::Color::White());
    if (engine::GameObject* g = profileIcons[i].get(); g && !g->children().empty()) g->children()[0]->SetActive(true);
  }
}

void HighscoreManager::Inspect(engine::Inspector& out) const {
  out.Field("board", board_);
  out.Field("parent", parent);
  out.Field("order", order);
  out.Field("isEng", isEng);
  out.Field("players", players);
  out.Field("points", points);
  out.Field("icons", icons);
}

}  // namespace hf
