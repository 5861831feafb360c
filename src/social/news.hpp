#pragma once
// The news panel (its rows and its two views), the login banner and the
// watcher that raises the banner when the player beats one of their own
// numbers in play.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class DBManager;
class LoginManager;
class UserData;

// The 15 English title names by title index, "Novice" … "Litterateur".
const std::vector<std::string>& EnglishTitleNames();

// One kind of the login banner, "1".."10", with its texts.
struct NoticeKind {
  const char* kind;
  int icon;  // 0 duel, 1 game record, 2 level
  // Texts by their keys in the string tables.
  const char* title;
  // The label line; nullptr: the banner's second text (noticeIndex3); "": none.
  const char* label;
  // True when the greeting names noticeIndex2 rather than noticeIndex3.
  bool greetsIndex2;
  const char* headline;
};
// The table row of `kind`, or nullptr for any other text.
const NoticeKind* FindNoticeKind(const std::string& kind);
const std::array<NoticeKind, 10>& NoticeKinds();

// The news panel's rows: four columns of five.
class EventHandler : public engine::ComponentOf<EventHandler> {
 public:
  HF_COMPONENT_NAME(EventHandler)
  EventHandler();
  DBManager* db = nullptr;
  LoginManager* lm = nullptr;
  std::vector<ObjRef> days, leads, duels, titles;  // 5 each; row i is day i
  std::vector<std::string> headerStringsEn;
  std::vector<std::string> headerStrings;
  // Fills the rows from the database component's copies.
  void StartingInfos();
  void Awake() override;
  void Inspect(engine::Inspector& out) const override;
};

// The news panel's two views: recent events (duels view) and record holders.
class NoticeEvents : public engine::ComponentOf<NoticeEvents> {
 public:
  HF_COMPONENT_NAME(NoticeEvents)
  NoticeEvents();
  DBManager* db = nullptr;
  LoginManager* lm = nullptr;
  // The records view's content, one row per record kind.
  std::vector<ObjRef> images, texts, records;
  std::vector<std::string> sprites;
  std::vector<engine::Color> colors;
  ObjRef infoText;
  std::vector<std::string> ilkText;  // 10 headlines, one per notice kind
  ObjRef duelPanel, recordPanel;
  ObjRef duelButton, recordButton;
  void MainStart();
  void NoticeStart();
  void DuelsPanel();
  void RecordsPanel();
  void RecordTexts();
  // Reads the best of each board into the records view's rows.
  void LoadRecords();
  void Awake() override;
  void Inspect(engine::Inspector& out) const override;
};

// The news panel's third view: this run's announcements, the banner's lines
// each with its kind's headline, newest first. It stands where the panel's
// other two views stand and gives way to them.
class UstBilgiManager : public engine::ComponentOf<UstBilgiManager> {
 public:
  HF_COMPONENT_NAME(UstBilgiManager)
  static constexpr size_t kLines = 6;
  DBManager* DB = nullptr;
  ObjRef t1, t2, t3, t4, t5, t6;  // the lines
  ObjRef tgiris, tson;            // the view's heading; the line shown while there is none
  NoticeEvents* notices = nullptr;
  ObjRef view, tab;
  // The view's tab: the other views go, this one shows.
  void Show();
  void Awake() override;
  void Update() override;
};

// The login banner's texts and picture.
class LoginNoticeHolder : public engine::ComponentOf<LoginNoticeHolder> {
 public:
  HF_COMPONENT_NAME(LoginNoticeHolder)
  LoginNoticeHolder();
  LoginManager* lm = nullptr;
  std::vector<std::string> icons;  // 0 duel, 1 game record, 2 level
  ObjRef üstBilgiImage;
  ObjRef üstBilgi1, üstBilgi2, üstBilgi3;
  // Fills the banner for the controller's noticeIndex.
  void NoticeStart();
  void Awake() override;
};

// Watches the player's own numbers and raises the banner when one of them
// is beaten in play: a new title ("7"), a new best duel score ("4"), a new
// best win streak ("3"), a new best marathon ever ("8") or of today ("9").
// Numbers that change outside play (a record loaded at sign-in, the day's
// entry restored) are taken as they are, silently. It also keeps this run's
// two streaks, told of every word by the puzzle: words solved in a row
// ("10", at every kAnswerStreakStep-th) and levels completed in a row
// ("6", at every kLevelStreakStep-th); a pass or a time-up ends the first,
// a level's time-up the second. And it tells the player who has just become
// the game's highest-level player ("5") or the holder of the most duel
// points ("2"): the first of the records, the runner-up where the player
// stood before.
class RecordWatcher : public engine::ComponentOf<RecordWatcher> {
 public:
  HF_COMPONENT_NAME(RecordWatcher)
  static constexpr int32_t kAnswerStreakStep = 10;
  static constexpr int32_t kLevelStreakStep = 3;
  void Update() override;
  // The puzzle's word events.
  void RoundBegins(int32_t quizType);
  void WordSolved();
  void WordMissed();  // passed with the joker
  void WordTimeUp();
  int32_t answerStreak = 0, levelStreak = 0;
  void Inspect(engine::Inspector& out) const override;

 private:
  struct Seen {
    std::string userId;
    int32_t seviyeKat = 0, duelRecord = 0, duelSeri = 0, maraton = 0, todayR = 0;
  };
  bool started_ = false;
  Seen seen_;
  // Reads the two best records by `key`; announces `kind` when the player's
  // record (now `now`, one more than before) is the best and the runner-up
  // stands at the player's value before: a record just taken, not one held.
  void CheckGameRecord(const char* key, const std::string& kind, int32_t now);
  int32_t quizType_ = 0;
  int32_t duelPoints_ = 0;
  int32_t level_ = -1;  // the level seen last in play
};

}  // namespace hf
