#include "scenes/review_screens.hpp"

#include <cmath>
#include <cstdio>

#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "learning/calendar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "puzzle/word_scramble.hpp"
#include "review/review_deck.hpp"
#include "scenes/duel_result_screens.hpp"
#include "scenes/menu_screens.hpp"
#include "scenes/widgets.hpp"
#include "social/news.hpp"

namespace hf::scenes {

namespace {

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

std::string WordCount(bool turkish, int n) {
  return Str(n == 1 ? "review.word_count.one" : "review.word_count.many", turkish, {std::to_string(n)});
}
}  // namespace

ReviewScreens::ReviewScreens() {
  Operation("OpenReview", [this] { OpenReview(); });
  Operation("CloseReview", [this] { CloseReview(); });
  Operation("StartReview", [this] { StartReview(); });
  Operation("ToggleSpokenWords", [this] { ToggleSpokenWords(); });
  Operation("OpenRecap", [this] { OpenRecap(); });
  Operation("CloseRecap", [this] { CloseRecap(); });
}

// The panel is activated before Refresh because Refresh fills the review rows only while that
// panel is active. The main menu is hidden only when a menu was given.
void ReviewScreens::OpenReview() {
  if (menu) {
    SetActive(menu->mainMenu, false);
  }
  SetActive(reviewPanel, true);
  if (UserData* u = UserData::Instance()) u->gameState = GameState::MainScene;
  Refresh();
}

// Hides the panel itself, since the controller's BackToMenu is reached only when there is a menu.
void ReviewScreens::CloseReview() {
  SetActive(reviewPanel, false);
  if (menu) menu->BackToMenu();
}

// Turns the deck's due round into a puzzle round. The two vectors run in parallel: keys[i] is the
// deck key of words[i], so anything that skips or reorders one must do the same to the other.
void ReviewScreens::StartReview() {
  ReviewDeck* d = deck.get();
  if (!d || !puzzle) return;
  std::vector<Word> words;
  std::vector<std::string> keys;
  for (const auto& rc : d->DueRound()) {
    Word w;
    w.word = rc.card.word;
    w.anlam = rc.card.anlam;
    w.kategori = rc.card.kategori;
    words.push_back(std::move(w));
    keys.push_back(rc.key);
  }
  // With nothing due the review panel stays up and no round begins. The test has to come before
  // the panels are switched, or the player would face an empty puzzle.
  if (words.empty()) return;
  SetActive(reviewPanel, false);
  SetActive(puzzle->quizPanel, true);
  reviewing_ = true;
  puzzle->StartReview(std::move(words), std::move(keys), 0.5f);
}

// Goes through SetSpokenWords rather than writing the field, unlike SayRow, which changes the
// field only for the length of one call.
void ReviewScreens::ToggleSpokenWords() {
  if (ReviewDeck* d = deck.get()) d->SetSpokenWords(!d->spokenWords);
  Refresh();
}

void ReviewScreens::OpenRecap() {
  SetActive(recapPanel, true);
  Refresh();
}

void ReviewScreens::CloseRecap() { SetActive(recapPanel, false); }

void ReviewScreens::RoundEnded() {
  if (!puzzle) return;
  SetActive(puzzle->quizPanel, false);
  SetActive(reviewPanel, true);
  SetActive(recapPanel, true);
  Refresh();
}

void ReviewScreens::SayRow(int i) {
  ReviewDeck* d = deck.get();
  if (!d) return;
  const auto& entries = d->Recap().Entries();
  const int at = rowsFrom_ + i;
  if (at < 0 || at >= static_cast<int>(entries.size())) return;
  d->Say(entries[static_cast<size_t>(at)].word, /*asked=*/true);
}

void ReviewScreens::Refresh() {
  ReviewDeck* d = deck.get();
  if (!d) return;
  const auto n = d->Counts();
  SetText(reviewButtonLabel, Str("review.review", turkish) + (n.today > 0 ? "  (" + std::to_string(n.today) + ")" : ""));
  if (IsActive(reviewPanel)) {
    SetText(reviewDueToday, (Str("review.today_label", turkish) + " ") + "<color=yellow>" +
                                WordCount(turkish, n.today) + "</color>");
    SetText(reviewDueTomorrow, (Str("review.tomorrow_label", turkish) + " ") +
                                   WordCount(turkish, n.tomorrow));
    const auto due = d->DueRound();
    for (int i = 0; i < kRows && i < static_cast<int>(reviewRows.size()); ++i) {
      const bool on = i < static_cast<int>(due.size());
      SetActive(reviewRows[static_cast<size_t>(i)], on);
      if (on)
        SetText(reviewRows[static_cast<size_t>(i)], due[static_cast<size_t>(i)].card.word + "  <color=yellow>" +
                                                        due[static_cast<size_t>(i)].card.anlam + "</color>");
    }
    SetActive(reviewEmpty, due.empty());
    SetActive(reviewStart, !due.empty());
    SetText(spokenWordsLabel, (Str("review.spoken_words_label", turkish) + " ") +
                                  (d->spokenWords ? Str("review.on", turkish) : Str("review.off", turkish)));
  }
  // The recap: the round's last kRows words.
  const auto& entries = d->Recap().Entries();
  rowsFrom_ = std::max(0, static_cast<int>(entries.size()) - kRows);
  if (IsActive(recapPanel)) {
    for (int i = 0; i < kRows && i < static_cast<int>(recapRows.size()); ++i) {
      const int at = rowsFrom_ + i;
      const bool on = at < static_cast<int>(entries.size());
      SetActive(recapRows[static_cast<size_t>(i)], on);
      if (static_cast<size_t>(i) < recapMarks.size()) SetActive(recapMarks[static_cast<size_t>(i)], on);
      if (static_cast<size_t>(i) < recapSay.size()) SetActive(recapSay[static_cast<size_t>(i)], on);
      if (!on) continue;
      const auto& e = entries[static_cast<size_t>(at)];
      const std::string how = e.solved ? Str("review.solved", turkish) : Str("review.missed", turkish);
      // When the word is in the deck: the day it comes back.
      std::string back;
      if (const learning::Card* c = d->Deck().Find(e.key))
        back = "  " + (Str("review.next_review_label", turkish) + " ") + learning::DayText(c->dueDay);
      SetText(recapRows[static_cast<size_t>(i)], "<color=" + std::string(e.solved ? "lime" : "red") + ">" + e.word +
                                                     "</color>  " + e.anlam + "  <color=cyan>" + how + ", " +
                                                     Seconds(e.seconds) + "</color>" + back);
      if (auto* img = recapMarks[static_cast<size_t>(i)] ? recapMarks[static_cast<size_t>(i)]->GetComponent<engine::Image>() : nullptr)
        img->sprite = e.solved ? "mark/right" : "mark/wrong";
    }
  }
  if (const learning::RecapEntry* m = d->Recap().LastMissed()) {
    SetText(missedWord, (Str("review.missed_word_label", turkish) + " ") + "<color=yellow>" + m->word +
                            "</color> = " + m->anlam);
  } else {
    SetText(missedWord, Str("review.no_word_missed_this", turkish));
  }
  const int solved = static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.solved; }));
  SetText(successRecap, (Str("review.solved_label", turkish) + " ") + "<color=lime>" + std::to_string(solved) + "/" +
                            std::to_string(entries.size()) + "</color>");
}

// Refreshing every frame lets the labels follow the deck without the deck having to announce its
// changes. The cost is that Refresh, with its DueRound call while the review panel is open, must
// stay cheap.
void ReviewScreens::Update() {
  ReviewDeck* d = deck.get();
  if (!d) return;
  Refresh();
}

void ReviewScreens::Inspect(engine::Inspector& out) const {
  out.Field("turkish", turkish);
  out.Field("reviewing", reviewing_);
}

namespace {

// Makes a button that runs one ReviewScreens method. The listener keeps a Ref and tests it on each
// click, so a button that outlives the screens does nothing.
engine::Button* Action(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& label,
                       engine::Ref<ReviewScreens> s, void (ReviewScreens::*op)(), Color colour = palette::Accent) {
  return MakeButton(
      parent, name, pos, size, label,
      [s, op] {
        if (s) (s.get()->*op)();
      },
      colour);
}

// What every panel's builder of the review screens works with.
struct ReviewBuild {
  GameObject* stage = nullptr;
  WordScramble* puzzle = nullptr;
  MenuController* menu = nullptr;
  ReviewScreens* s = nullptr;
  engine::Ref<ReviewScreens> sr;
  bool turkish = true;
  std::string S(const char* key) const { return Str(key, turkish); }
};

// The deck, with the voice that says the words.
ReviewDeck* BuildDeck(GameObject* stage) {
  GameObject* holder = engine::engine().CreateObject("ReviewDeck", stage);
  auto* voice = holder->AddComponent<engine::AudioSource>();
  voice->clip = "voice";
  auto* deck = holder->AddComponent<ReviewDeck>();
  deck->voice = voice;
  return deck;
}

// The countdown's tick in the last ten seconds.
void BuildCountdownTick(WordScramble* puzzle) {
  if (!puzzle || !puzzle->quizPanel) return;
  GameObject* tick = engine::engine().CreateObject("CountdownTick", puzzle->quizPanel.get());
  auto* src = tick->AddComponent<engine::AudioSource>();
  src->clip = "tick";
  puzzle->tickSound = src;
}

// The puzzle tells the deck how each word went (and the record watcher the
// player's streaks); the end of a review round goes to the screens.
void ConnectPuzzle(const ReviewBuild& b, ReviewDeck* deck) {
  WordScramble* puzzle = b.puzzle;
  if (!puzzle) return;
  engine::Ref<ReviewDeck> d(deck);
  engine::Ref<RecordWatcher> w(b.stage->GetComponent<RecordWatcher>());
  puzzle->wordEvents.roundBegins = [d, w](QuizType q) {
    if (d) d->RoundBegins(q);
    if (w) w->RoundBegins(static_cast<int32_t>(q));
  };
  puzzle->wordEvents.shown = [d](const std::string& key, const Word& w) {
    if (d) d->WordShown(key, w.word, w.anlam, w.kategori);
  };
  puzzle->wordEvents.solved = [d, w] {
    if (d) d->WordSolved();
    if (w) w->WordSolved();
  };
  puzzle->wordEvents.passed = [d, w] {
    if (d) d->WordPassed();
    if (w) w->WordMissed();
  };
  puzzle->wordEvents.timeUp = [d, w] {
    if (d) d->WordTimeUp();
    if (w) w->WordTimeUp();
  };
  puzzle->reviewEnded = [sr = b.sr] {
    if (sr) sr->RoundEnded();
  };
}

// The main menu's review button, under the player strip.
void BuildReviewButton(const ReviewBuild& b) {
  if (!b.menu || !b.menu->mainMenu) return;
  auto* button = Action(b.menu->mainMenu.get(), "ReviewButton", {-520, 180}, {300, 80}, b.S("review.review"), b.sr,
                        &ReviewScreens::OpenReview, palette::Panel);
  b.s->reviewButtonLabel = button->gameObject()->Find("Text");
}

// The review panel's header: the title, and the way back to the menu.
void BuildReviewHeader(const ReviewBuild& b, GameObject* panel) {
  GameObject* header = MakePanel(panel, "header", {0, 300}, {1420, 100}, palette::PanelLight);
  MakeText(header, "Title", {0, 0}, {700, 80}, b.S("review.review"), 52, palette::Text)->bold = true;
  auto* back = Action(header, "ReviewBack", {-640, 0}, {90, 80}, "", b.sr, &ReviewScreens::CloseReview,
                      palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {56, 56}, "back");
}

// The review panel's left column, top to bottom: the counts of today and
// tomorrow, a note on the deck, the start and the spoken-words switch.
void BuildReviewColumn(const ReviewBuild& b, GameObject* panel) {
  constexpr float kX = -380;
  struct Slot {
    float y, height;
  };
  constexpr Slot kToday{190, 60}, kTomorrow{130, 50}, kNote{40, 110}, kStart{-110, 96}, kSpoken{-240, 80};
  b.s->reviewDueToday =
      MakeText(panel, "reviewDueToday", {kX, kToday.y}, {560, kToday.height}, "", 40, palette::Text)->gameObject();
  b.s->reviewDueTomorrow =
      MakeText(panel, "reviewDueTomorrow", {kX, kTomorrow.y}, {560, kTomorrow.height}, "", 32, palette::Muted)
          ->gameObject();
  MakeText(panel, "reviewNote", {kX, kNote.y}, {560, kNote.height}, b.S("review.words_you_missed_solved"), 26,
           palette::Muted);
  b.s->reviewStart = Action(panel, "ReviewStart", {kX, kStart.y}, {380, kStart.height}, b.S("review.start"), b.sr,
                            &ReviewScreens::StartReview)
                         ->gameObject();
  auto* speech = Action(panel, "SpokenWordsButton", {kX, kSpoken.y}, {480, kSpoken.height},
                        b.S("review.spoken_words_off"), b.sr, &ReviewScreens::ToggleSpokenWords, palette::PanelLight);
  b.s->spokenWordsLabel = speech->gameObject()->Find("Text");
}

// The words due today, one row each, or a line saying there are none.
void BuildDueList(const ReviewBuild& b, GameObject* panel) {
  GameObject* list = MakePanel(panel, "reviewList", {330, -20}, {700, 520}, palette::Panel);
  MakeText(list, "reviewListTitle", {0, 215}, {640, 50}, b.S("review.due_today"), 30, palette::Accent);
  constexpr ListRows kRows{{0, 160}, 44};
  for (int i = 0; i < ReviewScreens::kRows; ++i) {
    b.s->reviewRows.emplace_back(
        MakeText(list, IndexedName("reviewRows", i), kRows.At(i), {640, 42}, "", 28, palette::Text)->gameObject());
  }
  b.s->reviewEmpty =
      MakeText(list, "reviewEmpty", {0, 0}, {640, 120}, b.S("review.no_words_to_review"), 34, palette::Muted)
          ->gameObject();
}

// The review panel from the main menu; the back key closes it.
void BuildReviewPanel(const ReviewBuild& b) {
  GameObject* panel = MakeFullPanel(b.stage, "ReviewPanel", palette::Background);
  b.s->reviewPanel = panel;
  panel->AddComponent<BackClosable>()->onBack = [sr = b.sr] {
    if (sr) sr->CloseReview();
  };
  BuildReviewHeader(b, panel);
  BuildReviewColumn(b, panel);
  BuildDueList(b, panel);
  panel->SetActive(false);
}

// The recap of a round: a row per word with its mark and a speaker that
// says it again.
void BuildRecap(const ReviewBuild& b) {
  Modal recap = MakeModal(b.stage, "RecapPanel", {1180, 660});
  b.s->recapPanel = recap.root;
  b.s->recapTitle =
      MakeText(recap.window, "recapTitle", {0, 280}, {1000, 60}, b.S("review.words_of_this_round"), 40, palette::Accent)
          ->gameObject();
  // Each row: the mark, the word's line, the speaker.
  constexpr ListRows kRows{{0, 215}, 46};
  constexpr float kMarkX = -530, kLineX = -20, kSayX = 530;
  for (int i = 0; i < ReviewScreens::kRows; ++i) {
    const float y = kRows.At(i).y;
    b.s->recapMarks.emplace_back(
        MakeImage(recap.window, IndexedName("recapMarks", i), {kMarkX, y}, {36, 36}, "mark/empty")->gameObject());
    b.s->recapRows.emplace_back(MakeText(recap.window, IndexedName("recapRows", i), {kLineX, y}, {940, 42}, "", 28,
                                         palette::Text, engine::TextAnchor::MiddleLeft)
                                    ->gameObject());
    auto* say = MakeButton(
        recap.window, IndexedName("recapSay", i), {kSayX, y}, {60, 42}, "",
        [sr = b.sr, i] {
          if (sr) sr->SayRow(i);
        },
        palette::PanelLight);
    MakeImage(say->gameObject(), "Icon", {0, 0}, {32, 32}, "sound/on");
    b.s->recapSay.push_back(say->gameObject());
    b.s->recapRows.back()->SetActive(false);
  }
  Action(recap.window, "RecapClose", {0, -275}, {300, 80}, b.S("review.close"), b.sr, &ReviewScreens::CloseRecap,
         palette::PanelLight);
  recap.root->SetActive(false);
}

// A strip under a level result's card, clear of it and of the screen's
// bottom edge: a line (returned) and the control that opens the round's
// words, side by side.
GameObject* BuildResultStrip(const ReviewBuild& b, GameObject* result, const std::string& name,
                             const std::string& lineName, const std::string& buttonName) {
  constexpr float kY = -306;
  GameObject* strip = MakePanel(result, name, {0, kY}, {900, 72}, palette::Panel);
  GameObject* line = MakeText(strip, lineName, {0, 0}, {640, 56}, "", 30, palette::Text)->gameObject();
  auto* button = Action(strip, buttonName, {0, 0}, {200, 56}, b.S("review.words"), b.sr, &ReviewScreens::OpenRecap,
                        palette::PanelLight);
  LayoutRow({line, button->gameObject()}, {0, 0}, 20);
  return line;
}

// Under the level results: the missed word, or the count solved.
void BuildResultStrips(const ReviewBuild& b) {
  WordScramble* puzzle = b.puzzle;
  if (puzzle->failedPanel)
    b.s->missedWord =
        BuildResultStrip(b, puzzle->failedPanel.get(), "MissedStrip", "missedWord", "FailRecapButton");
  if (puzzle->başarıPanel)
    b.s->successRecap =
        BuildResultStrip(b, puzzle->başarıPanel.get(), "RecapStrip", "successRecap", "WinRecapButton");
}

// On the marathon's end view only (the start view has no run of its own to
// list), last in its row of controls, as large as the others.
void BuildMarathonWords(const ReviewBuild& b) {
  if (!b.puzzle->marathonPanel) return;
  GameObject* end = b.puzzle->marathonPanel->Find("son");
  GameObject* view = end ? end : b.puzzle->marathonPanel.get();
  std::vector<engine::Button*> row;
  for (const char* name : {"MarathonAgain", "MarathonMenu"})
    if (GameObject* g = view->Find(name); g && g->GetComponent<engine::Button>())
      row.push_back(g->GetComponent<engine::Button>());
  const GameObject* first = row.empty() ? nullptr : row.front()->gameObject();
  auto* words = Action(view, "MarathonRecapButton", {0, 0}, {260, first ? first->rect.sizeDelta.y : 70},
                       b.S("review.words"), b.sr, &ReviewScreens::OpenRecap, palette::PanelLight);
  if (!first) return;
  row.push_back(words);
  UniformRow(row, {0, first->rect.anchoredPosition().y}, 40);
}

// In the duel result's row of controls, after its own.
void BuildDuelWords(const ReviewBuild& b) {
  if (!b.puzzle->oyunSonuDuel) return;
  auto* words = Action(b.puzzle->oyunSonuDuel.get(), "DuelRecapButton", {0, 0}, {240, 64}, b.S("review.words"),
                       b.sr, &ReviewScreens::OpenRecap, palette::PanelLight);
  AddResultControl(b.puzzle->oyunSonuDuel.get(), words->gameObject());
}

}  // namespace

ReviewScreens* BuildReviewScreens(GameObject* stage, WordScramble* puzzle, MenuController* menu, bool turkish) {
  ReviewDeck* deck = BuildDeck(stage);
  GameObject* holder = engine::engine().CreateObject("ReviewScreens", stage);
  auto* s = holder->AddComponent<ReviewScreens>();
  s->turkish = turkish;
  s->puzzle = puzzle;
  s->menu = menu;
  s->deck = deck;
  const ReviewBuild b{stage, puzzle, menu, s, engine::Ref<ReviewScreens>(s), turkish};

  BuildCountdownTick(puzzle);
  ConnectPuzzle(b, deck);
  BuildReviewButton(b);
  BuildReviewPanel(b);
  BuildRecap(b);
  // Where else the round's words open.
  if (puzzle) {
    BuildResultStrips(b);
    BuildMarathonWords(b);
    BuildDuelWords(b);
  }
  return s;
}

}  // namespace hf::scenes
