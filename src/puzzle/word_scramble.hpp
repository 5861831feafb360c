#pragma once
// The puzzle controller: question banks and word selection, the scramble and
// the letter tiles, the answer check with scoring and jokers, and the
// question countdown. One per main scene, reached through `main`.
//
// Modes: `quizType`, a QuizType (puzzle/quiz_type.hpp).
#include "puzzle/quiz_type.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/ui.hpp"
#include "puzzle/question_file.hpp"
#include "puzzle/word.hpp"

namespace hf {

class CharObject;
class LoginManager;
class UserData;

class WordScramble : public engine::ComponentOf<WordScramble> {
 public:
  HF_COMPONENT_NAME(WordScramble)
  WordScramble();
  WordScramble(const WordScramble&) = delete;

  // The live controller, how tiles and other screens reach it.
  static inline engine::Ref<WordScramble> main;

  // The campaign's levels: `level` 0 to kLevelCount - 1 has a next level.
  static constexpr int32_t kLevelCount = 150;

  // ----- question bank and word selection
  QuizType quizType = QuizType::Level;
  std::string jsonName;    // name of the file loaded last
  std::string jsonString;  // its raw text
  QuestionFile SoruDB;     // the file of the current question
  QuestionFile SoruDB2;    // scratch file while the duel's word line is built
  std::vector<int32_t> list1;
  std::vector<int32_t> list2;
  bool secondList = false;
  bool isListDone = false;
  int32_t soruSayisi = 0;
  int32_t soruSayac = 0;
  std::vector<int32_t> SoruDurum = std::vector<int32_t>(5, 0);
  std::array<int32_t, 5> duelSkor{};
  int32_t duelDogruSayisi = 0;
  int32_t currentWord = 0;
  Word eklenecekKelime;
  std::vector<Word> words = std::vector<Word>(1);
  std::string kelimeler;
  std::vector<engine::Ref<engine::GameObject>> besliIcons;  // 5
  std::vector<engine::Ref<engine::GameObject>> onluIcons;   // 10
  std::string defaultSprite = "mark/empty";

  // ----- scramble and letter tiles
  engine::Ref<CharObject> tileTemplate;
  engine::Ref<engine::GameObject> container;
  engine::Ref<engine::GameObject> bgRect;
  std::vector<engine::Ref<CharObject>> charObjects;
  engine::Ref<CharObject> firstSelected;
  float space = 200;
  float lerpSpeed = 5;
  float b = 1;
  bool updt = false;
  engine::Ref<engine::AudioSource> dagil, click, swipe, done;

  // ----- answer check, scoring and jokers
  std::string wordx;
  engine::Ref<engine::GameObject> cont, cont2, bg;
  engine::Ref<engine::Text> kategorii;
  engine::Ref<engine::GameObject> katGO;
  engine::Ref<engine::Text> kat2;
  engine::Ref<engine::Button> katJoker;    // the meaning joker
  engine::Ref<engine::Text> katDuelP;      // its cost label
  engine::Ref<engine::Button> anlamJoker;  // the category joker
  engine::Ref<engine::Text> katDuelP1;     // its label, then the category
  engine::Ref<engine::Button> pasJoker;
  std::string dogruSprite = "mark/right";
  std::string yanlisSprite = "mark/wrong";
  engine::Ref<engine::Animation> anim;  // the puzzle panel's animation player

  // ----- countdown
  float timeLimit = 0;
  int32_t zamansayaç = 0;
  engine::Ref<engine::Text> süreText;
  int32_t sureBonusu = 0;

  // ----- mode starts and ends: the screens they show and hide
  engine::Ref<engine::GameObject> quizPanel;  // the puzzle panel itself
  bool isEng = false;                          // English texts
  std::vector<engine::Ref<engine::GameObject>> iconGOs;  // 3 mode marks
  engine::Ref<engine::GameObject> levelimage;
  engine::Ref<engine::GameObject> başarıPanel;  // level result: success
  engine::Ref<engine::GameObject> basariSon, basariDevam;
  engine::Ref<engine::GameObject> failedPanel;  // level result: failure
  engine::Ref<engine::GameObject> marathonPanel;
  engine::Ref<engine::GameObject> oyunSonuDuel;  // the duel result panel
  engine::Ref<engine::Text> info1, info2;

  LoginManager* lm = nullptr;
  UserData* user = nullptr;

  // Where the puzzle hands over to the mode ends and headers. Unset, the
  // game's own ends run (StartLevel … in modes.cpp); a hook that is set takes
  // that step over (the puzzle's own tests observe the hand-overs this way).
  struct Hooks {
    std::function<void()> levelComplete;  // the last question of a level was solved
    std::function<void()> oyunbitti;      // time is up
    std::function<void()> oyunSonuDuell;  // the player's duel is over
    std::function<void()> levelTexts;     // header texts of a level question
    std::function<void()> marathonTexts;  // header texts of a marathon question
    // A question could not be prepared from its bank (already logged).
    std::function<void(const std::string&)> bankError;
  } hooks;

  // ----- what a round teaches: told of every word as it goes (the review
  // deck and the recaps listen; unset, nobody is told). `key` names the
  // word's bank entry ("3-42").
  struct WordEvents {
    std::function<void(QuizType quizType)> roundBegins;
    std::function<void(const std::string& key, const Word& word)> shown;
    std::function<void()> solved;  // the word on screen was solved
    std::function<void()> passed;  // passed with the joker
    std::function<void()> timeUp;  // the time ran out on it
  } wordEvents;

  // ----- what the puzzle tells the subsystems above it, set by their
  // installers as each puzzle is made (as the word events serve the review
  // deck); unset, nobody is told.
  struct Above {
    // The player's duel round is over, the points handed over and the result
    // panel shown: the results are exchanged and the result screen filled.
    std::function<void(WordScramble& puzzle)> duelRoundOver;
    // The player left a running duel (the puzzle is already stopped): the
    // booking closes and the room hears of it.
    std::function<void(WordScramble& puzzle)> duelLeft;
    // Level 10 is reached: the duel opens (a signed-in player gets a room).
    std::function<void(WordScramble& puzzle)> duelUnlocked;
    // A level or marathon has ended: the interstitial advert may come.
    std::function<void(WordScramble& puzzle)> advertBreak;
  } above;

  // ----- a review round: the given words in order, each with its meaning
  // shown and its own kReviewSeconds; no heart taken, nothing scored. A word
  // that runs out of time is missed and the next one follows. `reviewEnded`
  // runs a second after the last word.
  static constexpr float kReviewSeconds = 60.f;
  std::vector<Word> reviewWords;
  std::vector<std::string> reviewKeys;
  std::function<void()> reviewEnded;
  void StartReview(std::vector<Word> words, std::vector<std::string> keys, float delay);
  void ReviewEnd();

  // ----- game feel: in the last ten seconds every new second pulses the
  // countdown and ticks; a solved word's tiles pop. Timers run on the game
  // clock.
  static constexpr float kPulseSeconds = 0.35f;
  static constexpr float kPopSeconds = 0.4f;
  engine::Ref<engine::AudioSource> tickSound;
  int32_t countdownTicks = 0;  // ticks sounded so far
  float pulseLeft = 0;
  float popLeft = 0;

  // ----- keyboard and drag play, through the same taps as a finger's
  // The row position under the keyboard cursor; -1 before the first key.
  int32_t keyCursor = -1;
  engine::Color cursorColor = engine::Color::Rgb(0xFF, 0xE0, 0x8A);
  // A letter taps the next tile after the cursor that holds it (not the one
  // already selected); the arrows move the cursor; confirm taps the tile
  // under it. False when the row takes no key now.
  bool KeyPress(engine::Engine::GameKey key, char32_t letter);
  // A tile dragged onto another: the two are swapped as two taps would.
  void DragSwap(CharObject* from, CharObject* onto);

  // ----- operations
  void startGame();
  void SetLists();
  void ShowScramble(int32_t index);
  void Select(CharObject* tile);
  void UnSelect();
  void Swap(int32_t indexA, int32_t indexB);
  void RepositionObject();
  void CheckWord();
  void Rep2();
  // Runs the step of a word solved less than a second ago at once (a solved
  // level completes even when the player leaves meanwhile). False when no
  // solve is waiting.
  bool FinishPendingSolve();
  void KatipucuKatGoster();  // category joker
  void KatipucuGoster();     // meaning joker
  void KatipucuGoster2();    // shows the meaning box
  void PasGec();             // pass joker
  // Handed over to the mode ends.
  void LevelCompleted();
  void Oyunbitti();
  void OyunSonuDuell();
  // The duel's end: the results handed to the duel result screen.
  void DuelEnd();
  // Leaving a running duel (its control on the puzzle screen).
  void DuelLeft();
  // The running duel's puzzle stops where it is: no countdown, no checks,
  // the panel hidden.
  void StopDuel();

  // ----- mode starts and ends
  void StartLevel();
  void RestartLevel();
  void ResSuccess();
  void StartGameLater(float delay);
  void StartMarathon(float delay);
  // The player's side of a duel: five board questions, 100 seconds.
  void StartDuel();
  void MarathonAnim();
  void MarathonAnim2();
  void ShowAd();
  // The header texts of a level or marathon question.
  void LevelHeader();
  void MarathonHeader();

  // The question countdown of the current question (one at a time).
  void StartTimeLimit();
  // One frame of the countdown: runs the pool down by `dt` and shows it.
  // True when the shown seconds reached 0.
  bool TickTimeLimit(double dt);
  // A question over the running puzzle holds it until it is answered: the
  // pool does not run, the row is hidden (a held puzzle is no time to think)
  // and takes no keys. Holding twice is holding once.
  void HoldCountdown(bool held);
  bool CountdownHeld() const { return countdownHeld_; }

  // Whether the next level start plays the other five questions of the
  // failed attempt (false: it draws anew).
  bool RetryPlaysOtherHalf() const { return isListDone && !secondList && !list2.empty(); }

  // Whether a tap may select a tile: not after a solve or time-up until the
  // next question is shown.
  bool AcceptsTaps() const { return !rowClosed_; }
  // The row as it reads now.
  std::u16string Row() const;
  // The value of duel question k in state s (20k, 15k, 10k, 5k).
  static int32_t DuelValue(int32_t k, int32_t s);

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  engine::Routine TimeLimit();
  engine::Routine CheckRoutine();
  bool LoadInto(int number, QuestionFile& into);
  void BankError(const std::string& what);
  void DuelQuestionTexts();
  void SetIcon(std::vector<engine::Ref<engine::GameObject>>& icons, int i, const std::string& sprite);
  int32_t DuelState() const;
  void SetKategoriiValue(int32_t value);
  bool DuelQuestionOpen() const;
  void SolvedPlacement();
  void ShowJokers(bool on);
  int32_t PlayerLevel() const;

  void LevelCompletion();
  void ReviewHeader();
  void ReviewNext();
  void ClearCountdown();
  void TakeHeart();
  void LevelTimeUp();
  void MarathonTimeUp();
  int32_t marathonWords_ = 0;  // the run's words, for the end panel

  engine::RoutineId timeRoutine_ = 0;
  engine::RoutineId checkRoutine_ = 0;
  // The row takes no taps and counts no solve: from a solve or time-up to
  // the next question.
  bool rowClosed_ = false;
  bool countdownHeld_ = false;
};

// Whole seconds of a countdown: the nearest whole number, a half going to the
// even neighbour (0.5 gives 0, 1.5 gives 2, 2.5 gives 2).
int32_t RoundHalfEven(double seconds);

}  // namespace hf
