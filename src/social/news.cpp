#include "social/news.hpp"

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
#include "platform/engine/ui.hpp"
#include "social/board_texts.hpp"
#include "social/login_banner.hpp"

namespace hf {
namespace {

bool English() { return LoginManager::instance && LoginManager::instance->languageIndex == 0; }

const std::array<NoticeKind, 10> kKinds{{
    {"1", 0, "news.banner.new_duel", nullptr, true, "news.headline.1"},
    {"2", 1, "news.banner.game_record", "news.label.2", false, "news.headline.2"},
    {"3", 1, "news.banner.game_record", "news.label.3", false, "news.headline.3"},
    {"4", 1, "news.banner.game_record", "news.label.4", false, "news.headline.4"},
    {"5", 1, "news.banner.game_record", "news.label.5", false, "news.headline.5"},
    {"6", 1, "news.banner.game_record", "news.label.6", false, "news.headline.6"},
    {"7", 2, "news.banner.new_level", nullptr, true, "news.headline.7"},
    {"8", 1, "news.banner.game_record", "news.label.8", false, "news.headline.8"},
    {"9", 2, "news.banner.game_record", "", false, "news.headline.9"},
    {"10", 1, "news.banner.game_record", "news.label.10", false, "news.headline.10"},
}};

// The boards the records view lists, in its row order, with the banner kind
// whose label names the record.
struct RecordRow {
  int board;
  const char* kind;
};
// Board numbers and banner kinds are separate: board 1 takes its label from kind "5", board 5 from
// kind "8". Use only kinds with a non-null label here, because LoadRecords hands the label
// straight to SetText.
constexpr RecordRow kRecordRows[] = {{1, "5"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "8"}};

}  // namespace

const std::vector<std::string>& EnglishTitleNames() {
  static const std::vector<std::string> names{"Novice",   "Beginner", "Elementary", "Intermediate", "Advanced",
                                              "Proficient", "Fluent", "Superior",   "Native",       "Master",
                                              "Expert",   "Bilingual", "Scholar",   "Linguist",     "Litterateur"};
  return names;
}

const std::array<NoticeKind, 10>& NoticeKinds() { return kKinds; }

// The pointer leads into the constant table, so it stays valid for the whole run. The "0" that
// NoticeOff stores matches no row and gives nullptr.
const NoticeKind* FindNoticeKind(const std::string& kind) {
  for (const NoticeKind& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

// ---------------------------------------------------------------- rows

EventHandler::EventHandler() {
  Operation("StartingInfos", [this] { StartingInfos(); });
  headerStringsEn = EnglishTitleNames();
  headerStrings = {"Acemi", "Yeniyetme", "Çırak", "Vasat", "Kalburüstü", "Usta", "Uzman", "Alim", "Üstad", "Dahi"};
}

void EventHandler::Awake() {
  db = DBManager::Instance();
  lm = LoginManager::instance;
}

void EventHandler::StartingInfos() {
  if (!db) db = DBManager::Instance();
  if (!lm) lm = LoginManager::instance;
  if (!db) return;
  std::vector<std::string> dayKeys = db->days, leadLines, duelLines, titleLines;
  std::vector<int32_t> titleNumbers;
  {
    std::lock_guard lock(db->listsLock);
    leadLines = db->leads;
    duelLines = db->duels;
    titleLines = db->titles;
    titleNumbers = db->titlesNo;
  }
  auto at = [](const auto& v, size_t i) { return i < v.size() ? v[i] : typename std::decay_t<decltype(v)>::value_type{}; };
  for (size_t i = 0; i < 5; ++i) {
    if (i < days.size()) SetText(days[i], at(dayKeys, i) + ":");
    if (i < leads.size()) SetText(leads[i], at(leadLines, i));
    if (i < duels.size()) SetText(duels[i], at(duelLines, i));
    const int32_t n = at(titleNumbers, i);
    const std::string title = n >= 0 && static_cast<size_t>(n) < headerStringsEn.size() ? headerStringsEn[n] : "";
    // A slot nobody has filled reads as index 0: it shows nothing, not
    // "Novice" beside no name.
    const std::string line = at(titleLines, i);
    if (i < titles.size()) SetText(titles[i], line.empty() ? "" : line + "<color=cyan> " + title + " </color>");
  }
  const bool english = lm ? lm->languageIndex == 0 : English();
  if (!days.empty()) SetText(days[0], Str("news.yesterday", !english));
}

// Reports the text the labels show now, which can be older than DBManager's lists until
// StartingInfos runs again.
void EventHandler::Inspect(engine::Inspector& out) const {
  std::vector<std::string> d, l, du, t;
  for (auto& o : days) d.push_back(GetText(o));
  for (auto& o : leads) l.push_back(GetText(o));
  for (auto& o : duels) du.push_back(GetText(o));
  for (auto& o : titles) t.push_back(GetText(o));
  out.Field("days", d);
  out.Field("leads", l);
  out.Field("duels", du);
  out.Field("titles", t);
}

// ---------------------------------------------------------------- views

NoticeEvents::NoticeEvents() {
  Operation("MainStart", [this] { MainStart(); });
  Operation("NoticeStart", [this] { NoticeStart(); });
  Operation("DuelsPanel", [this] { DuelsPanel(); });
  Operation("RecordsPanel", [this] { RecordsPanel(); });
  Operation("RecordTexts", [this] { RecordTexts(); });
  Operation("LoadRecords", [this] { LoadRecords(); });
}

void NoticeEvents::Awake() {
  db = DBManager::Instance();
  lm = LoginManager::instance;
  const bool english = lm ? lm->languageIndex == 0 : English();
  ilkText.clear();
  for (const NoticeKind& k : kKinds) ilkText.push_back(Str(k.headline, !english));
}

void NoticeEvents::MainStart() {
  LoadRecords();
  Defer<&NoticeEvents::NoticeStart>(this, 1.0);
}

void NoticeEvents::NoticeStart() {
  SetActive(duelPanel, true);
  SetActive(recordPanel, false);
  SetInteractable(duelButton, false);
  SetInteractable(recordButton, true);
  const bool english = lm ? lm->languageIndex == 0 : English();
  SetText(infoText, Str("news.recent_events", !english));
}

void NoticeEvents::DuelsPanel() {
  SetInteractable(duelButton, false);
  SetInteractable(recordButton, true);
  PlayAnimation(ObjRef(gameObject()), "NoticeGiris");
  Defer<&NoticeEvents::NoticeStart>(this, 1.0);
}

void NoticeEvents::RecordsPanel() {
  SetInteractable(duelButton, true);
  SetInteractable(recordButton, false);
  PlayAnimation(ObjRef(gameObject()), "NoticeGiris");
  Defer<&NoticeEvents::RecordTexts>(this, 1.0);
}

void NoticeEvents::RecordTexts() {
  const bool english = lm ? lm->languageIndex == 0 : English();
  SetText(infoText, Str("news.record_holders", !english));
  SetActive(duelPanel, false);
  SetActive(recordPanel, true);
}

void NoticeEvents::LoadRecords() {
  if (!db) db = DBManager::Instance();
  const bool english = lm ? lm->languageIndex == 0 : English();
  for (size_t i = 0; i < std::size(kRecordRows); ++i) {
    const NoticeKind* kind = FindNoticeKind(kRecordRows[i].kind);
    if (i < texts.size() && kind && kind->label) SetText(texts[i], Str(kind->label, !english));
  }
  if (!db || !db->rootsOpen) return;
  engine::Ref<NoticeEvents> self(this);
  auto* frames = &engine::engine().Queue();
  for (size_t i = 0; i < std::size(kRecordRows); ++i) {
    const Board* b = FindBoard(kRecordRows[i].board);
    const std::string key = b->order;
    const int number = b->number;
    db->appDatabase.Child(b->parent).OrderByChild(key).LimitToLast(1).Get(
        [self, frames, i, key, number, english](const db::ReadResult& r) {
          if (!r.ok()) {
            log::Info("faulted");
            return;
          }
          auto children = r.snapshot.Children();
          if (children.empty()) return;
          const db::Snapshot& best = children.back();
          const db::Value& v = best.Child(key).GetValue();
          const db::Value& s = best.Child("DuelSayısı").GetValue();
          const db::Value& p = best.Child("Profile").GetValue();
          if (!best.HasChild("Name") || !v.is_number_integer() || (number == 2 && !s.is_number_integer())) {
            log::Warning("Records view: record " + best.Key() + " has no 'Name' or no whole-number '" + key + "'");
            return;
          }
          std::string line = "<color=lime>" + db::ToText(best.Child("Name").GetValue()) + "</color>   " +
                             BoardRowText(number, v.get<int64_t>(), number == 2 ? s.get<int64_t>() : 0, english);
          const int32_t picture =
              p.is_number_integer() && p.get<int64_t>() >= 0 && p.get<int64_t>() <= INT32_MAX ? static_cast<int32_t>(p.get<int64_t>()) : 15;
          frames->Post([self, i, line, picture] {
            NoticeEvents* me = self.get();
            if (!me) return;
            if (i < me->records.size()) SetText(me->records[i], line);
            if (i < me->images.size()) SetSprite(me->images[i], SpawnManagerConfig::Default().Avatar(picture));
          });
        });
  }
}

void NoticeEvents::Inspect(engine::Inspector& out) const {
  out.Field("ilkText", ilkText);
  out.Field("infoText", GetText(infoText));
  std::vector<std::string> r;
  for (auto& o : records) r.push_back(GetText(o));
  out.Field("records", r);
}

// ---------------------------------------------------------------- banner

LoginNoticeHolder::LoginNoticeHolder() {
  Operation("NoticeStart", [this] { NoticeStart(); });
  // The order is fixed by the icon numbers in kKinds, which index this list.
  icons = {"trophy", "star", "levelicon/2"};
}

void LoginNoticeHolder::Awake() { lm = LoginManager::instance; }

void LoginNoticeHolder::NoticeStart() {
  if (!lm) lm = LoginManager::instance;
  if (!lm) return;
  const NoticeKind* k = FindNoticeKind(lm->noticeIndex);
  if (!k) return;
  const bool english = lm->languageIndex == 0;
  if (static_cast<size_t>(k->icon) < icons.size()) SetSprite(üstBilgiImage, icons[k->icon]);
  SetText(üstBilgi1, Str(k->title, !english));
  const std::string label = !k->label ? lm->noticeIndex3 : *k->label ? Str(k->label, !english) : std::string();
  SetText(üstBilgi2, label);
  SetText(üstBilgi3, Str("news.congratulations", !english, {k->greetsIndex2 ? lm->noticeIndex2 : lm->noticeIndex3}));
}

void LoginBanner::Notice() {
  DBManager* db = lm_.DB ? lm_.DB : DBManager::Instance();
  if (db && !db->noticeOn) {
    db->noticeOn = true;
    if (lm_.üstBilgiGO)
      if (auto* holder = lm_.üstBilgiGO->GetComponent<LoginNoticeHolder>()) holder->NoticeStart();
    SetActive(lm_.üstBilgiGO, true);
    PlayAnimation(lm_.üstBilgiGO, "DavetKrono");
  }
  Defer<&LoginManager::NoticeOff>(&lm_, 5.0);
}

void LoginBanner::NoticeOff() {
  lm_.noticeIndex = "0";
  SetActive(lm_.üstBilgiGO, false);
  if (DBManager* db = lm_.DB ? lm_.DB : DBManager::Instance()) db->noticeOn = false;
}

void LoginBanner::ShowNotice(const std::string& kind, const std::string& second, const std::string& third) {
  DBManager* db = lm_.DB ? lm_.DB : DBManager::Instance();
  // Every announcement is kept for the news panel, shown on the banner or not.
  if (const NoticeKind* k = FindNoticeKind(kind)) {
    auto& lines = lm_.noticeHeadlines;
    lines.insert(lines.begin(), Str(k->headline, lm_.languageIndex != 0) + third);
    if (lines.size() > UstBilgiManager::kLines) lines.resize(UstBilgiManager::kLines);
  }
  // One banner at a time: a second event while one is up is not announced.
  if (db && db->noticeOn) return;
  lm_.noticeIndex = kind;
  lm_.noticeIndex2 = second;
  lm_.noticeIndex3 = third;
  Notice();
}

// ---------------------------------------------------------------- announcements

void UstBilgiManager::Awake() { DB = DBManager::Instance(); }

void UstBilgiManager::Show() {
  if (notices) {
    CancelDeferred<&NoticeEvents::NoticeStart>(notices);
    CancelDeferred<&NoticeEvents::RecordTexts>(notices);
    SetActive(notices->duelPanel, false);
    SetActive(notices->recordPanel, false);
    SetInteractable(notices->duelButton, true);
    SetInteractable(notices->recordButton, true);
  }
  SetActive(view, true);
  Update();
}

void UstBilgiManager::Update() {
  // Another view shown: this one goes.
  if (notices && (IsActive(notices->duelPanel) || IsActive(notices->recordPanel))) SetActive(view, false);
  const bool shown = IsActive(view);
  SetInteractable(tab, !shown);
  if (!shown) return;
  const LoginManager* lm = LoginManager::instance;
  const std::vector<std::string> none;
  const std::vector<std::string>& lines = lm ? lm->noticeHeadlines : none;
  const std::array<const ObjRef*, kLines> rows{&t1, &t2, &t3, &t4, &t5, &t6};
  for (size_t i = 0; i < kLines; ++i) SetText(*rows[i], i < lines.size() ? lines[i] : std::string());
  const bool turkish = !lm || lm->languageIndex != 0;
  SetText(tgiris, Str("news.this_runs_announcements", turkish));
  SetText(tson, lines.empty() ? Str("news.no_announcements", turkish) : std::string());
}

// ---------------------------------------------------------------- watcher

void RecordWatcher::Update() {
  UserData* u = UserData::Instance();
  LoginManager* lm = LoginManager::instance;
  if (!u) return;
  const Seen now{u->userId, u->seviyeKat, u->duelRecord, u->duelSeri, u->maraton, u->todayR};
  const GameState s = u->gameState;
  const bool inPlay = s == GameState::QuizLevel || s == GameState::QuizDuel || s == GameState::Gameplay ||
                      s == GameState::Quickgame || s == GameState::Result || s == GameState::EndGame ||
                      s == GameState::ResDuel;
  if (!started_ || !inPlay || now.userId != seen_.userId || now.userId.empty() || !lm) {
    if (now.userId != seen_.userId) answerStreak = levelStreak = 0;
    started_ = true;
    seen_ = now;
    level_ = u->level;
    duelPoints_ = u->duelPoints;
    return;
  }
  const int32_t pointsBefore = duelPoints_;
  duelPoints_ = u->duelPoints;
  const bool levelDone = level_ >= 0 && u->level == level_ + 1 && quizType_ == 1;
  level_ = u->level;
  if (levelDone) ++levelStreak;
  const std::string name = u->username;
  auto value = [&](int32_t v) { return name + " (" + std::to_string(v) + ")"; };
  // The most telling change of the frame is announced; the banner shows one at a time.
  if (now.seviyeKat > seen_.seviyeKat) {
    lm->ShowNotice("7", name, u->seviyeText);
  } else if (now.maraton > seen_.maraton) {
    lm->ShowNotice("8", name, value(now.maraton));
  } else if (now.todayR > seen_.todayR) {
    lm->ShowNotice("9", name, value(now.todayR));
  } else if (now.duelRecord > seen_.duelRecord) {
    lm->ShowNotice("4", name, value(now.duelRecord));
  } else if (now.duelSeri > seen_.duelSeri) {
    lm->ShowNotice("3", name, value(now.duelSeri));
  } else if (levelDone && levelStreak % kLevelStreakStep == 0) {
    lm->ShowNotice("6", name, value(levelStreak));
  }
  // A completed level is one more; a duel won is one point more than before
  // the duel (its start booked the loss, the verdict gave two back).
  if (levelDone) CheckGameRecord("Level", "5", u->level);
  if (u->duelPoints == pointsBefore + 2) CheckGameRecord("DuelPuan", "2", u->duelPoints);
  seen_ = now;
}

void RecordWatcher::CheckGameRecord(const char* key, const std::string& kind, int32_t now) {
  DBManager* db = DBManager::Instance();
  const UserData* u = UserData::Instance();
  if (!db || !db->rootsOpen || !u || u->userId.empty()) return;
  const std::string uid = u->userId, name = u->username;
  const std::string field = key;
  // Read after the player's own write of the value, on the same connection.
  db->appDatabase.Child("Scores").OrderByChild(field).LimitToLast(2).Get(
      [db, uid, name, field, kind, now](const db::ReadResult& r) {
        if (!r.ok()) return;
        const std::vector<db::Snapshot> top = r.snapshot.Children();
        if (top.size() < 2 || top.back().Key() != uid) return;
        const std::optional<int32_t> second = db::ToInt32(top.front().Child(field).GetValue());
        // Taken just now: the runner-up stands where the player stood before.
        if (!second || *second != now - 1) return;
        db->ToFrame([kind, name, now] {
          if (LoginManager* lm = LoginManager::instance) lm->ShowNotice(kind, name, name + " (" + std::to_string(now) + ")");
        });
      });
}

void RecordWatcher::RoundBegins(int32_t quizType) { quizType_ = quizType; }

void RecordWatcher::WordSolved() {
  ++answerStreak;
  if (answerStreak % kAnswerStreakStep != 0) return;
  const UserData* u = UserData::Instance();
  LoginManager* lm = LoginManager::instance;
  if (!u || !lm || u->userId.empty()) return;
  lm->ShowNotice("10", u->username, u->username + " (" + std::to_string(answerStreak) + ")");
}

void RecordWatcher::WordMissed() { answerStreak = 0; }

void RecordWatcher::WordTimeUp() {
  answerStreak = 0;
  if (quizType_ == 1) levelStreak = 0;
}

void RecordWatcher::Inspect(engine::Inspector& out) const {
  out.Field("answerStreak", answerStreak);
  out.Field("levelStreak", levelStreak);
}

}  // namespace hf
