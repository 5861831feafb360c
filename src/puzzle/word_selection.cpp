// Which bank and which entries each mode plays, and the draw of the lists.
#include <algorithm>
#include <mutex>

#include "core/db_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

namespace {

// A duel board value covers two files' worth of entries: 0 to 89 points into the first file of a
// pair, 90 to 179 into the second.
constexpr int kEntriesRead = 90;   // entries 0..89 of every file
constexpr int kDuelQuestions = 5;

bool Contains(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Appends to `list` a value of [a, b) it does not hold yet.
void DrawDistinct(std::vector<int32_t>& list, int a, int b) {
  // The range must hold a value the list lacks, or the loop would never end. The callers leave
  // room: 5 of 10 for a level, 10 of 90 for a mixed level, 3 of 90 for a marathon block.
  auto& e = engine::engine();
  int32_t r = 0;
  do {
    r = e.RandomRange(a, b);
  } while (Contains(list, r));
  list.push_back(r);
}

// Levels count from 0 here, so 9, 19 and so on up to 149 are the mixed ones, which players see as
// 10, 20 and 150.
bool MixedLevel(int32_t level) { return (level + 1) % 10 == 0; }

}  // namespace

// Each load overwrites jsonString and jsonName, whichever QuestionFile it fills; after a duel's
// first question they describe the file of the fifth board word, not SoruDB.
bool WordScramble::LoadInto(int number, QuestionFile& into) {
  into = QuestionFile::Load(number, &jsonString);
  jsonName = std::to_string(number);
  return into.valid();
}

void WordScramble::ShowJokers(bool on) {
  for (auto* j : {katJoker.get(), anlamJoker.get(), pasJoker.get()})
    if (j) j->gameObject()->SetActive(on);
}

void WordScramble::SetIcon(std::vector<engine::Ref<engine::GameObject>>& icons, int i, const std::string& sprite) {
  if (i < 0 || i >= static_cast<int>(icons.size()) || !icons[static_cast<size_t>(i)]) return;
  if (auto* img = icons[static_cast<size_t>(i)]->GetComponent<engine::Image>()) img->sprite = sprite;
}

void WordScramble::startGame() {
  const int32_t L = PlayerLevel();
  if (cont2) cont2->SetActive(false);
  auto showIcons = [this](std::vector<engine::Ref<engine::GameObject>>& icons, bool on) {
    for (size_t i = 0; i < icons.size(); ++i) {
      if (!icons[i]) continue;
      icons[i]->SetActive(on);
      if (on) SetIcon(icons, static_cast<int>(i), defaultSprite);
    }
  };

  if (quizType == QuizType::Review) {
    ShowJokers(false);
    timeLimit = kReviewSeconds;
    if (bg) bg->SetActive(false);
    if (soruSayac < 0 || soruSayac >= static_cast<int32_t>(reviewWords.size())) {
      ReviewEnd();
      return;
    }
    currentWord = soruSayac;
    ShowScramble(soruSayac);
    return;
  }
  if (quizType == QuizType::Level) {
    ShowJokers(false);
    if (soruSayac == 0) {
      if (L < 0 || L >= kLevelCount) {
        BankError("No level " + std::to_string(L + 1) + " to play: the campaign has " + std::to_string(kLevelCount));
        return;
      }
      LoadInto(L / 10 + 1, SoruDB);
      if (!MixedLevel(L)) {
        timeLimit = L + 1 > 9 ? 45.f : 60.f;
        showIcons(onluIcons, false);
        showIcons(besliIcons, true);
      } else {
        timeLimit = 100.f;
        showIcons(besliIcons, false);
        showIcons(onluIcons, true);
      }
    }
  } else if (quizType == QuizType::Marathon) {
    ShowJokers(false);
    if (soruSayac == 0) LoadInto(soruSayisi / 3 < 9 ? soruSayisi / 3 + 1 : 10, SoruDB);
  } else {
    ShowJokers(true);
    if (anim) anim->Play("QuizDuelRes");
    if (soruSayac == 0) {
      std::vector<int32_t> board;
      if (auto* db = DBManager::Instance()) {
        std::lock_guard guard(db->listsLock);
        board = db->quizInfos;
      }
      if (board.size() < static_cast<size_t>(kDuelQuestions)) {
        BankError("The duel board holds " + std::to_string(board.size()) + " questions; " +
                  std::to_string(kDuelQuestions) + " are needed");
        return;
      }
      for (int i = 0; i < kDuelQuestions; ++i) {
        if (board[static_cast<size_t>(i)] < 0 || board[static_cast<size_t>(i)] >= 2 * kEntriesRead) {
          BankError("The duel board's question " + std::to_string(i + 1) + " is " +
                    std::to_string(board[static_cast<size_t>(i)]) + ", outside 0 to 179");
          return;
        }
      }
      list1.assign(board.begin(), board.begin() + kDuelQuestions);
    }
  }
  if (bg) bg->SetActive(false);
  SetLists();
}

void WordScramble::SetLists() {
  const int32_t L = PlayerLevel();
  int32_t index = 0;

  if (quizType == QuizType::Marathon) {
    if (soruSayac == 0) {
      list1.clear();
      for (int i = 0; i < 3; ++i) DrawDistinct(list1, 0, kEntriesRead);
    }
    if (soruSayac < 0 || soruSayac >= static_cast<int32_t>(list1.size())) {
      BankError("Marathon question " + std::to_string(soruSayac) + " is not in its block of three");
      return;
    }
    index = list1[static_cast<size_t>(soruSayac)];
  } else if (quizType == QuizType::Level) {
    if (isListDone && secondList && list2.empty()) {
      // A mixed level has no other half: its restart plays a fresh draw.
      log::Info("Level " + std::to_string(L + 1) + " has no second half; drawing its questions anew");
      secondList = false;
      isListDone = false;
    }
    if (!isListDone) {
      list1.clear();
      list2.clear();
      isListDone = true;
      if (!MixedLevel(L)) {
        soruSayisi = 5;
        const int base = (L % 10) * 10;
        for (int i = 0; i < 5; ++i) DrawDistinct(list1, base, base + 10);
        for (int v = base; v < base + 10; ++v)
          if (!Contains(list1, v)) list2.push_back(v);
      } else {
        soruSayisi = 10;
        for (int i = 0; i < 10; ++i) DrawDistinct(list1, 0, kEntriesRead);
      }
    }
    const auto& list = secondList ? list2 : list1;
    if (soruSayac < 0 || soruSayac >= static_cast<int32_t>(list.size())) {
      BankError("Level question " + std::to_string(soruSayac + 1) + " is not in the level's list of " +
                std::to_string(list.size()));
      return;
    }
    index = list[static_cast<size_t>(soruSayac)];
  } else {
    if (list1.size() < static_cast<size_t>(kDuelQuestions)) {
      BankError("The duel has no board of five questions");
      return;
    }
    if (SoruDurum.size() < static_cast<size_t>(kDuelQuestions)) SoruDurum.resize(kDuelQuestions, 0);
    soruSayisi += 1;
    if (duelDogruSayisi == 4 && pasJoker) pasJoker->gameObject()->SetActive(false);
    auto next = [this] { soruSayac = soruSayac >= kDuelQuestions ? 1 : soruSayac + 1; };
    next();
    if (soruSayisi > kDuelQuestions) {
      int tried = 0;
      while (SoruDurum[static_cast<size_t>(soruSayac - 1)] > 0) {
        if (++tried >= kDuelQuestions) {
          BankError("The duel has no open question left");
          return;
        }
        next();
      }
    }
    const int k = soruSayac;
    SetIcon(besliIcons, k - 1, defaultSprite);
    const int32_t v = list1[static_cast<size_t>(k - 1)];
    LoadInto(v < kEntriesRead ? 2 * k - 1 : 2 * k, SoruDB);
    if (soruSayisi == 1) {
      for (int i = 0; i < kDuelQuestions; ++i) {
        const int32_t c = list1[static_cast<size_t>(i)];
        LoadInto(c < kEntriesRead ? 2 * i + 1 : 2 * i + 2, SoruDB2);
        const int entry = c < kEntriesRead ? c : c - kEntriesRead;
        const Word* w = SoruDB2.Entry(entry);
        if (!w)
          log::Error("Question file " + SoruDB2.name() + ", entry " + std::to_string(entry) + ": " +
                     SoruDB2.Problem(entry));
        kelimeler += (w ? w->word : std::string("?")) + (i < kDuelQuestions - 1 ? ", " : "</color>");
        duelSkor[static_cast<size_t>(i)] = 0;
        SoruDurum[static_cast<size_t>(i)] = 0;
      }
    }
    index = v;
  }

  if (index >= kEntriesRead) index -= kEntriesRead;
  currentWord = index;
  ShowScramble(index);
}

}  // namespace hf
