#include "review/review_deck.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/services.hpp"
#include "core/user_data.hpp"
#include "learning/calendar.hpp"
#include "learning/deck_store.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/speech/speech.hpp"

namespace hf {

namespace {
constexpr const char* kSpeechFile = "spoken_words.txt";
constexpr int64_t kDayMs = 86400000;

int64_t SystemMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The whole first argument must be a number: for "3x" stol uses 1 of 2 characters, so it is
// refused. stol throws on text without digits or on overflow, which also ends as false. On failure
// out is left as it was.
bool ParseInt(const engine::Args& a, int32_t& out) {
  if (a.empty()) return false;
  try {
    size_t used = 0;
    const long v = std::stol(a[0], &used);
    if (used != a[0].size() || v < -100000 || v > 100000) return false;
    out = static_cast<int32_t>(v);
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

bool StoredSpokenWords(const std::string& dataFolder) {
  std::ifstream in(std::filesystem::path(dataFolder) / kSpeechFile);
  std::string word;
  if (!(in >> word)) return true;
  return word != "off";
}

ReviewDeck::ReviewDeck() {
  Operation("ShiftDays", [this](const engine::Args& a) {
    int32_t n = 0;
    if (!ParseInt(a, n)) {
      log::Error("ReviewDeck.ShiftDays needs a whole number of days");
      return;
    }
    ShiftDays(n);
  });
  Operation("SpokenWordsOn", [this] { SetSpokenWords(true); });
  Operation("SpokenWordsOff", [this] { SetSpokenWords(false); });
  Operation("Say", [this](const engine::Args& a) {
    std::string text;
    // Arguments are joined again with single spaces, so a phrase of several words is said as one.
    for (const auto& w : a) text += (text.empty() ? "" : " ") + w;
    Say(text);
  });
}

ReviewDeck::~ReviewDeck() = default;

void ReviewDeck::Awake() {
  main = this;
  spokenWords = StoredSpokenWords(engine::engine().DataFolder().string());
  if (auth::AccountService* accounts = services().accounts) {
    // Only counted here; the frame thread looks at the count.
    subscribedTo_ = accounts;
    signInSubscription_ = accounts->SubscribeStateChanged([signIns = signIns_, accounts] {
      if (!accounts->CurrentUserId().empty()) ++*signIns;
    });
  }
}

void ReviewDeck::OnDestroy() {
  if (main.get() == this) main.reset();
  // Only from the service still in use: one already gone runs no handler.
  if (signInSubscription_ != 0 && services().accounts && services().accounts == subscribedTo_)
    services().accounts->Unsubscribe(signInSubscription_);
  signInSubscription_ = 0;
  subscribedTo_ = nullptr;
}

double ReviewDeck::Now() const { return engine::engine().time().time; }

int32_t ReviewDeck::Today() const {
  // The sum needs 64 bits: a shift of 30 days is already 2,592,000,000 ms, more than an int32_t
  // holds.
  const int64_t ms = SystemMs() + static_cast<int64_t>(dayShift) * kDayMs;
  return learning::DayNumber(learning::LocalNow(ms));
}

void ReviewDeck::Update() {
  db::Database* database = services().database;
  if (!database) return;
  if (!store_) store_ = std::make_unique<learning::DeckStore>(*database);
  UserData* u = UserData::Instance();
  const std::string uid = u ? u->userId : std::string();
  if (!loadStarted_ || uid != loadedUid_) {
    deck_.Clear();
    loadedUid_ = uid;
    loadStarted_ = true;
    signInsAtLoad_ = signIns_->load();
    store_->Load(uid);
  } else if (store_->Failed() && signIns_->load() != signInsAtLoad_) {
    // Refused, and the service has signed in since the read began: read the
    // deck again for the account now signed in. The words recorded
    // meanwhile stay in the deck and are played over the stored cards.
    auth::AccountService* accounts = services().accounts;
    if (accounts && accounts->CurrentUserId() == uid) {
      log::Info("review deck: read again after the sign-in");
      signInsAtLoad_ = signIns_->load();
      store_->Load(uid);
    }
  }
  store_->TakeLoaded(deck_);
}

void ReviewDeck::RoundBegins(QuizType quizType) { recap_.Begin(static_cast<int>(quizType)); }

void ReviewDeck::WordShown(const std::string& key, const std::string& word, const std::string& anlam,
                           const std::string& kategori) {
  recap_.Show(key, word, anlam, kategori, Now());
}

void ReviewDeck::Settle(const learning::RecapEntry& e) {
  // A word without a key has no card to be recorded under.
  if (e.key.empty()) return;
  if (store_)
    store_->Record(deck_, e.key, e.word, e.anlam, e.kategori, e.outcome, Today());
  else
    deck_.Record(e.key, e.word, e.anlam, e.kategori, e.outcome, Today());
}

void ReviewDeck::WordSolved() {
  const learning::RecapEntry* e = recap_.Solve(Now());
  if (!e) return;
  Settle(*e);
  Say(e->word);
}

void ReviewDeck::WordPassed() {
  // Settled when the round ends (it may still be solved when it comes back).
  recap_.Pass(Now());
}

void ReviewDeck::WordTimeUp() {
  const learning::RecapEntry* e = recap_.TimeUp(Now());
  if (e) Settle(*e);
  // In a review the round goes on; elsewhere the round is over, and a passed
  // word never solved is missed too.
  if (recap_.QuizType() == static_cast<int>(QuizType::Review)) return;
  for (const auto& other : recap_.Entries())
    if (other.passed && !other.solved && &other != e) Settle(other);
}

std::vector<ReviewDeck::RoundCard> ReviewDeck::DueRound() const {
  std::vector<RoundCard> out;
  // The cards are copied, so a round keeps them as they were even while its answers change the
  // deck.
  for (const std::string& key : deck_.Due(Today(), kRoundCards))
    if (const learning::Card* c = deck_.Find(key)) out.push_back({key, *c});
  return out;
}

bool ReviewDeck::Say(const std::string& word, bool asked) {
  if ((!spokenWords && !asked) || word.empty()) return false;
  speech::Result r = speech::Synthesise(word);
  if (!r.ok()) {
    log::Info("The word is not said: " + r.error);
    return false;
  }
  lastSpoken = word;
  lastSpokenSeconds = r.audio.Seconds();
  ++spokenCount;
  if (voice) {
    voice->samplesRate = r.audio.sampleRate;
    voice->samples = std::make_shared<const std::vector<int16_t>>(std::move(r.audio.samples));
    voice->Play();
  }
  return true;
}

void ReviewDeck::SetSpokenWords(bool on) {
  // The setting applies at once, even if writing the file then fails.
  spokenWords = on;
  const auto file = engine::engine().DataFolder() / kSpeechFile;
  std::ofstream out(file, std::ios::trunc);
  out << (on ? "on" : "off") << '\n';
  if (!out) log::Warning("The spoken-words setting could not be kept in " + file.string());
}

void ReviewDeck::Inspect(engine::Inspector& out) const {
  const int32_t today = Today();
  const learning::DueCounts n = deck_.Counts(today);
  out.Field("dayShift", dayShift);
  out.Field("today", learning::DayText(today));
  out.Field("deckSize", static_cast<int32_t>(deck_.Size()));
  out.Field("dueToday", n.today);
  out.Field("dueTomorrow", n.tomorrow);
  out.Field("spokenWords", spokenWords);
  out.Field("lastSpoken", lastSpoken);
  out.Field("lastSpokenSeconds", lastSpokenSeconds);
  out.Field("spokenCount", spokenCount);
  std::vector<std::string> due;
  for (const auto& key : deck_.Due(today)) due.push_back(deck_.Find(key)->word);
  out.Field("dueWords", due);
  // Every card: its word's next due day, as a date.
  auto& cards = out.Object("cards");
  for (const auto& [key, c] : deck_.Cards()) cards.Field(key, c.word + " " + learning::DayText(c.dueDay));
  std::vector<std::string> recap;
  // Whatever is not solved is listed as missed, including a passed word that may still come back.
  for (const auto& e : recap_.Entries()) recap.push_back(e.word + (e.solved ? " solved" : " missed"));
  out.Field("recap", recap);
}

}  // namespace hf
