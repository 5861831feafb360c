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

void ReviewScreens::OpenReview() {
  if (menu) {
    SetActive(menu->mainMenu, false);
  }
  SetActive(reviewPanel, true);
  if (UserData* u = UserData::Instance()) u->gameState = GameState::MainScene;
  Refresh();
}

void ReviewScreens::CloseReview() {
  SetActive(reviewPanel, false);
  if (menu) menu->BackToMenu();
}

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
  if (words.empty()) return;
  SetActive(reviewPanel, false);
  SetActive(puzzle->quizPanel, true);
  reviewing_ = true;
  puzzle->StartReview(std::move(words), std::move(keys), 0.5f);
}

void ReviewScreens::ToggleSpokenWords() {
  if (ReviewDeck* d = deck.get()) d->SetSpokenWords(!d->spokenWords);
  Refresh();
}

void ReviewScreens::OpenRecap() {
  SetActive(recapPanel, true);
  Refresh();
}

void ReviewScreens::CloseRecap() { SetActive(recapPanel, false); }

void ReviewScreens::SayRow(int i) {
  ReviewDeck* d = deck.get();
  if (!d) return;
  const auto& entries = d->Recap().Entries();
  const int at = rowsFrom_ + i;
  if (at < 0 || at >= static_cast<int>(entries.size())) return;
  const bool was = d->spokenWords;
  d->spokenWords = true;  // the speaker is asked for: it speaks even when solved words stay silent
  d->Say(entries[static_cast<size_t>(at)].word);
  d->spokenWords = was;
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

engine::Button* Action(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& label,
                       engine::Ref<ReviewScreens> s, void (ReviewScreens::*op)(), Color colour = palette::Accent) {
  return MakeButton(
      parent, name, pos, size, label,
      [s, op] {
        if (s) (s.get()->*op)();
      },
      colour);
}

}  // namespace

ReviewScreens* BuildReviewScreens(GameObject* stage, WordScramble* puzzle, MenuController* menu, bool turkish) {
  auto& e = engine::engine();
  auto S = [turkish](const char* key) { return Str(key, turkish); };

  // The deck, with the voice that says the words.
  GameObject* holder = e.CreateObject("ReviewDeck", stage);
  auto* voice = holder->AddComponent<engine::AudioSource>();
  voice->clip = "voice";
  auto* deck = holder->AddComponent<ReviewDeck>();
  deck->voice = voice;

  GameObject* sHolder = e.CreateObject("ReviewScreens", stage);
  auto* s = sHolder->AddComponent<ReviewScreens>();
  engine::Ref<ReviewScreens> sr(s);
  s->turkish = turkish;
  s->puzzle = puzzle;
  s->menu = menu;
  s->deck = deck;

  // ----- the countdown's tick in the last ten seconds
  if (puzzle && puzzle->quizPanel) {
    GameObject* tick = e.CreateObject("CountdownTick", puzzle->quizPanel.get());
    auto* src = tick->AddComponent<engine::AudioSource>();
    src->clip = "tick";
    puzzle->tickSound = src;
  }

  // ----- the puzzle tells the deck how each word went
  // (and the player's streaks)
  if (puzzle) {
    engine::Ref<ReviewDeck> d(deck);
    engine::Ref<RecordWatcher> w(stage->GetComponent<RecordWatcher>());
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
    puzzle->reviewEnded = [sr] {
      ReviewScreens* self = sr.get();
      if (!self || !self->puzzle) return;
      SetActive(self->puzzle->quizPanel, false);
      SetActive(self->reviewPanel, true);
      SetActive(self->recapPanel, true);
      self->Refresh();
    };
  }

  // ----- main menu: the review button under the player strip
  if (menu && menu->mainMenu) {
    auto* b = Action(menu->mainMenu.get(), "ReviewButton", {-520, 180}, {300, 80}, S("review.review"), sr,
                     &ReviewScreens::OpenReview, palette::Panel);
    s->reviewButtonLabel = b->gameObject()->Find("Text");
  }

  // ----- the review panel
  GameObject* panel = MakeFullPanel(stage, "ReviewPanel", palette::Background);
  s->reviewPanel = panel;
  panel->AddComponent<BackClosable>()->onBack = [sr] {
    if (sr) sr->CloseReview();
  };
  GameObject* header = MakePanel(panel, "header", {0, 300}, {1420, 100}, palette::PanelLight);
  auto* title = MakeText(header, "Title", {0, 0}, {700, 80}, S("review.review"), 52, palette::Text);
  title->bold = true;
  auto* back = Action(header, "ReviewBack", {-640, 0}, {90, 80}, "", sr, &ReviewScreens::CloseReview, palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {56, 56}, "back");
  s->reviewDueToday = MakeText(panel, "reviewDueToday", {-380, 190}, {560, 60}, "", 40, palette::Text)->gameObject();
  s->reviewDueTomorrow =
      MakeText(panel, "reviewDueTomorrow", {-380, 130}, {560, 50}, "", 32, palette::Muted)->gameObject();
  MakeText(panel, "reviewNote", {-380, 40}, {560, 110},
           S("review.words_you_missed_solved"),
           26, palette::Muted);
  GameObject* list = MakePanel(panel, "reviewList", {330, -20}, {700, 520}, palette::Panel);
  MakeText(list, "reviewListTitle", {0, 215}, {640, 50}, S("review.due_today"), 30,
           palette::Accent);
  for (int i = 0; i < ReviewScreens::kRows; ++i) {
    const std::string k = "[" + std::to_string(i) + "]";
    s->reviewRows.emplace_back(MakeText(list, "reviewRows" + k, {0, 160.f - 44.f * static_cast<float>(i)},
                                        {640, 42}, "", 28, palette::Text)
                                   ->gameObject());
  }
  s->reviewEmpty = MakeText(list, "reviewEmpty", {0, 0}, {640, 120},
                            S("review.no_words_to_review"), 34, palette::Muted)
                       ->gameObject();
  s->reviewStart = Action(panel, "ReviewStart", {-380, -110}, {380, 96}, S("review.start"), sr,
                          &ReviewScreens::StartReview)
                       ->gameObject();
  auto* speech = Action(panel, "SpokenWordsButton", {-380, -240}, {480, 80},
                        S("review.spoken_words_off"), sr, &ReviewScreens::ToggleSpokenWords,
                        palette::PanelLight);
  s->spokenWordsLabel = speech->gameObject()->Find("Text");
  panel->SetActive(false);

  // ----- the recap of a round
  Modal recap = MakeModal(stage, "RecapPanel", {1180, 660});
  s->recapPanel = recap.root;
  s->recapTitle = MakeText(recap.window, "recapTitle", {0, 280}, {1000, 60},
                           S("review.words_of_this_round"), 40, palette::Accent)
                      ->gameObject();
  for (int i = 0; i < ReviewScreens::kRows; ++i) {
    const std::string k = "[" + std::to_string(i) + "]";
    const float y = 215.f - 46.f * static_cast<float>(i);
    s->recapMarks.emplace_back(MakeImage(recap.window, "recapMarks" + k, {-530, y}, {36, 36}, "mark/empty")->gameObject());
    s->recapRows.emplace_back(MakeText(recap.window, "recapRows" + k, {-20, y}, {940, 42}, "", 28, palette::Text,
                                       engine::TextAnchor::MiddleLeft)
                                  ->gameObject());
    auto* say = MakeButton(recap.window, "recapSay" + k, {530, y}, {60, 42}, "",
                           [sr, i] {
                             if (sr) sr->SayRow(i);
                           },
                           palette::PanelLight);
    MakeImage(say->gameObject(), "Icon", {0, 0}, {32, 32}, "sound/on");
    s->recapSay.push_back(say->gameObject());
    s->recapRows.back()->SetActive(false);
  }
  Action(recap.window, "RecapClose", {0, -275}, {300, 80}, S("review.close"), sr, &ReviewScreens::CloseRecap,
         palette::PanelLight);
  recap.root->SetActive(false);

  // ----- under the level result panels: the missed word, the round's words
  if (puzzle && puzzle->failedPanel) {
    GameObject* strip = MakePanel(puzzle->failedPanel.get(), "MissedStrip", {0, -314}, {900, 84}, palette::Panel);
    s->missedWord = MakeText(strip, "missedWord", {-110, 0}, {640, 60}, "", 30, palette::Text)->gameObject();
    Action(strip, "FailRecapButton", {330, 0}, {200, 64}, S("review.words"), sr, &ReviewScreens::OpenRecap,
           palette::PanelLight);
  }
  if (puzzle && puzzle->başarıPanel) {
    GameObject* strip = MakePanel(puzzle->başarıPanel.get(), "RecapStrip", {0, -310}, {900, 84}, palette::Panel);
    s->successRecap = MakeText(strip, "successRecap", {-110, 0}, {640, 60}, "", 30, palette::Text)->gameObject();
    Action(strip, "WinRecapButton", {330, 0}, {200, 64}, S("review.words"), sr, &ReviewScreens::OpenRecap,
           palette::PanelLight);
  }
  if (puzzle && puzzle->marathonPanel) {
    // On the run's end view only, between its count and the two bests (the
    // start view has its rules there, and no run of its own to list).
    GameObject* end = puzzle->marathonPanel->Find("son");
    Action(end ? end : puzzle->marathonPanel.get(), "MarathonRecapButton", {0, 55}, {260, 70},
           S("review.words"), sr, &ReviewScreens::OpenRecap, palette::Panel);
  }
  if (puzzle && puzzle->oyunSonuDuel) {
    Action(puzzle->oyunSonuDuel.get(), "DuelRecapButton", {560, 300}, {240, 80}, S("review.words"), sr,
           &ReviewScreens::OpenRecap, palette::Panel);
  }
  return s;
}

}  // namespace hf::scenes
