// The question display, the letter tiles, their row layout and the swaps.
#include <algorithm>

#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

namespace {

// Row layout by number of tiles: spacing factor, container and frame x,
// frame size and container scale. Rows of other lengths keep the last one.
struct RowLayout {
  // Multiplied with `space` in RepositionObject to give the distance between neighbouring tiles.
  float b;
  float containerX;
  float frameX;
  float frameW, frameH;
  float scale;
};

// Ordered by length without gaps, because LayoutFor turns the tile count straight into an index; a
// new row must keep that order and the limits there.
constexpr RowLayout kRows[] = {
    /* 4 */ {1.f, -100.f, -25.f, 105.f, 105.f, 1.f},
    /* 5 */ {1.f, 0.f, 0.f, 120.f, 140.f, 1.f},
    /* 6 */ {1.f, -100.f, -24.f, 130.f, 160.f, 1.f},
    /* 7 */ {0.95f, 0.f, 0.f, 125.f, 175.f, 0.9f},
    /* 8 */ {0.95f, -75.f, -18.f, 115.f, 165.f, 0.75f},
    /* 9 */ {0.92f, 0.f, 0.f, 110.f, 180.f, 0.7f},
    /* 10 */ {0.92f, -62.f, -12.f, 103.f, 180.f, 0.65f},
    /* 11 */ {0.9f, 0.f, 0.f, 100.f, 190.f, 0.6f},
    /* 12..15 */ {0.9f, -50.f, -8.f, 91.f, 190.f, 0.55f},
};
constexpr float kRowY = -35.f;
constexpr float kSolvedSpacing = 150.f;

// Four tiles give index 0, eleven give 7, and 12 to 15 are all capped to 8, the shared last row.
// Other counts give null, and the caller then leaves frame and container as they are.
const RowLayout* LayoutFor(size_t n) {
  if (n < 4 || n > 15) return nullptr;
  return &kRows[std::min<size_t>(n - 4, 8)];
}

}  // namespace

void WordScramble::ShowScramble(int32_t index) {
  // The previous question's tiles go.
  charObjects.clear();
  firstSelected.reset();
  if (container) {
    auto children = container->children();
    for (auto* c : children) engine::engine().Destroy(c);
  }
  rowClosed_ = false;
  keyCursor = -1;
  // The solved mark of the previous word goes with its tiles.
  if (cont) cont->SetActive(false);

  const bool review = quizType == QuizType::Review;
  const Word* w = !review ? SoruDB.Entry(index)
                  : index >= 0 && index < static_cast<int32_t>(reviewWords.size()) ? &reviewWords[static_cast<size_t>(index)]
                                                                                 : nullptr;
  if (!w) {
    if (timeRoutine_) StopRoutine(timeRoutine_);
    timeRoutine_ = 0;
    updt = false;
    BankError(review ? "Review word " + std::to_string(index + 1) + " is not in the round"
                     : "Question file " + SoruDB.name() + ", entry " + std::to_string(index) + ": " +
                           SoruDB.Problem(index) + "; no question is shown");
    return;
  }
  eklenecekKelime = *w;
  if (quizType == QuizType::Level && (PlayerLevel() + 1) % 10 == 0) eklenecekKelime.kategori = "Karışık Kelimeler";
  if (words.empty()) words.resize(1);
  words[0] = eklenecekKelime;

  if (wordEvents.shown) {
    const std::string key = review ? (static_cast<size_t>(index) < reviewKeys.size() ? reviewKeys[static_cast<size_t>(index)] : std::string())
                                   : SoruDB.name() + "-" + std::to_string(index);
    wordEvents.shown(key, words[0]);
  }
  if (review) {
    ReviewHeader();
  } else if (quizType == QuizType::Level) {
    if (hooks.levelTexts)
      hooks.levelTexts();
    else
      LevelHeader();
  } else if (quizType == QuizType::Marathon) {
    if (hooks.marathonTexts)
      hooks.marathonTexts();
    else
      MarathonHeader();
  } else {
    DuelQuestionTexts();
  }

  auto chars = puzzle::Characters(words[0].word);
  const std::u16string sequence = puzzle::Scramble(chars.value_or(std::u16string()));

  if (!tileTemplate || !container) {
    log::Error("WordScramble has no tile template or container; the tiles are not shown");
    return;
  }
  for (char16_t c : sequence) {
    engine::GameObject* g = engine::engine().Instantiate(*tileTemplate->gameObject(), container.get());
    g->name = "CharObject";
    auto* tile = g->GetComponent<CharObject>();
    if (!tile) {
      engine::engine().Destroy(g);
      log::Error("The tile template carries no CharObject");
      return;
    }
    tile->isSelected = false;
    tile->index = static_cast<int32_t>(charObjects.size());
    charObjects.push_back(tile->Init(c));
  }

  if (dagil) dagil->Play();
  updt = true;
  StartTimeLimit();
}

// The first tile tapped is only remembered; the second triggers the swap. Swap runs before the two
// Select calls because it needs both row positions, and it is UnSelect, not this method, that
// forgets the first tile.
void WordScramble::Select(CharObject* tile) {
  if (!tile) return;
  if (CharObject* first = firstSelected.get()) {
    Swap(first->index, tile->index);
    first->Select();
    tile->Select();
  } else {
    if (click) click->Play();
    firstSelected = tile;
  }
}

void WordScramble::UnSelect() { firstSelected.reset(); }

// Exchanges two row positions, keeps each tile's own index in step, and ends by checking the word.
// Positions outside the row change nothing and are logged, which matters because scripts can pass
// any number through the Swap operation.
void WordScramble::Swap(int32_t indexA, int32_t indexB) {
  const auto n = static_cast<int32_t>(charObjects.size());
  if (indexA < 0 || indexB < 0 || indexA >= n || indexB >= n) {
    log::Warning("Swap of row positions " + std::to_string(indexA) + " and " + std::to_string(indexB) +
                 " outside a row of " + std::to_string(n));
    return;
  }
  std::swap(charObjects[static_cast<size_t>(indexA)], charObjects[static_cast<size_t>(indexB)]);
  // The row positions follow at once, so a tap before the next frame swaps
  // the tiles the player sees.
  for (int32_t i : {indexA, indexB}) {
    if (CharObject* t = charObjects[static_cast<size_t>(i)].get()) {
      t->index = i;
      t->gameObject()->SetAsLastSibling();
    }
  }
  if (swipe) swipe->Play();
  CheckWord();
}

// Runs from Update on each frame while `updt` is set, sliding the tiles a fraction of the way
// towards their places. Swaps therefore only reorder charObjects, and the movement follows from
// here.
void WordScramble::RepositionObject() {
  const size_t n = charObjects.size();
  if (n == 0) return;
  // Reset first, so a row length without a layout uses plain spacing instead of the factor of an
  // earlier word.
  b = 1;
  if (const RowLayout* row = LayoutFor(n)) {
    if (bgRect) {
      bgRect->rect.position = {row->frameX, kRowY, 0};
      bgRect->rect.sizeDelta = {row->frameW, row->frameH};
    }
    if (container) {
      container->rect.position = {row->containerX, kRowY, 0};
      container->rect.localScale = {row->scale, row->scale, 1};
    }
    b = row->b;
  }
  // The middle tile sits at offset 0. Five tiles give m = 2 and offsets -2 to 2; four give m = 1
  // and offsets -1 to 2, half a step off centre, which the negative containerX of the 4, 6, 8 and
  // 10 rows counteracts.
  const int m = static_cast<int>((n - 1) / 2);
  // Clamped so that a long frame lands exactly on the target instead of overshooting: a speed of
  // 10 gives 0.16 of the distance at 0.016 s, but 0.2 s would give 2 and is cut to 1.
  const float t = std::clamp(lerpSpeed * static_cast<float>(engine::engine().time().deltaTime), 0.f, 1.f);
  for (size_t i = 0; i < n; ++i) {
    CharObject* tile = charObjects[i].get();
    if (!tile) continue;
    engine::GameObject* g = tile->gameObject();
    if (auto* o = g->GetComponent<engine::Outline>()) o->SetEnabled(false);
    if (auto* s = g->GetComponent<engine::Shadow>()) s->SetEnabled(true);
    const float tx = static_cast<float>(static_cast<int>(i) - m) * space * b;
    auto& p = g->rect.position;
    p.x += (tx - p.x) * t;
    p.y += (0.f - p.y) * t;
    tile->index = static_cast<int32_t>(i);
  }
}

// Sets the finished row in place at once, without sliding. `updt` has to be cleared, or the next
// Update would pull the tiles back to the play spacing. With five tiles the positions run from
// -300 to 300 in steps of 150.
void WordScramble::SolvedPlacement() {
  updt = false;
  if (done) done->Play();
  if (bg) bg->SetActive(true);
  const size_t n = charObjects.size();
  const int m = n == 0 ? 0 : static_cast<int>((n - 1) / 2);
  for (size_t i = 0; i < n; ++i) {
    CharObject* tile = charObjects[i].get();
    if (!tile) continue;
    engine::GameObject* g = tile->gameObject();
    if (auto* s = g->GetComponent<engine::Shadow>()) s->SetEnabled(false);
    g->rect.position.x = static_cast<float>(static_cast<int>(i) - m) * kSolvedSpacing;
    g->rect.position.y = 0;
    tile->index = static_cast<int32_t>(i);
  }
}

}  // namespace hf

namespace hf {

namespace {
// Folds only A to Z; any other letter, such as a Turkish one, is compared exactly as it is.
char32_t Lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }
}  // namespace

bool WordScramble::KeyPress(engine::Engine::GameKey key, char32_t letter) {
  using K = engine::Engine::GameKey;
  const auto n = static_cast<int32_t>(charObjects.size());
  if (n == 0 || !AcceptsTaps() || countdownHeld_ || (quizPanel && !quizPanel->activeInHierarchy())) return false;
  switch (key) {
    case K::Left:
      keyCursor = keyCursor <= 0 ? n - 1 : keyCursor - 1;
      return true;
    case K::Right:
      keyCursor = keyCursor < 0 || keyCursor >= n - 1 ? 0 : keyCursor + 1;
      return true;
    case K::Confirm: {
      if (keyCursor < 0 || keyCursor >= n) keyCursor = 0;
      CharObject* t = charObjects[static_cast<size_t>(keyCursor)].get();
      if (t) t->Select();
      return t != nullptr;
    }
    case K::Letter: {
      const char32_t want = Lower(letter);
      for (int32_t step = 1; step <= n; ++step) {
        const int32_t i = ((keyCursor < 0 ? -1 : keyCursor) + step) % n;
        CharObject* t = charObjects[static_cast<size_t>(i)].get();
        if (!t || t->isSelected || Lower(t->character) != want) continue;
        keyCursor = i;
        t->Select();
        return true;
      }
      return false;
    }
  }
  return false;
}

void WordScramble::DragSwap(CharObject* from, CharObject* onto) {
  if (!from || !onto || from == onto || !AcceptsTaps()) return;
  // A tile selected before the drag is let go first, so that exactly the two
  // dragged tiles swap.
  if (CharObject* first = firstSelected.get(); first && first != from) first->Select();
  // A tile that is already selected is not tapped again, as a second tap would let it go before
  // the swap. The order matters too: `from` must be the remembered tile when `onto` is selected.
  if (!from->isSelected) from->Select();
  onto->Select();
}

}  // namespace hf
