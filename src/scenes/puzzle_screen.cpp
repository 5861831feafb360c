#include "scenes/puzzle_screen.hpp"

#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/widgets.hpp"
#include "ui/settings_manager.hpp"

namespace hf::scenes {

namespace {

// Lays its picture along the row from the frame rectangle of the layout.
constexpr float kRowY = -35.f;
// A tile is narrower than the closest the tiles ever stand (150 apart in a
// solved row), so tiles never overlap.
constexpr float kTileSize = 140.f;
constexpr float kSolvedSpacing = 150.f;

// The row's frame follows the tiles: it is centred on the row and as long as
// the row plus a margin, whatever the row's length and scale (the layout's
// frame rectangle only says where the row stands). Without tiles it keeps
// the proportions of the layout's rectangle.
class FrameAlongRow : public engine::ComponentOf<FrameAlongRow> {
 public:
  HF_COMPONENT_NAME(FrameAlongRow)
  engine::Ref<WordScramble> puzzle;
  void Update() override {
    GameObject* g = gameObject();
    GameObject* holder = g->parent();
    if (!holder) return;
    WordScramble* ws = puzzle.get();
    GameObject* row = ws ? ws->container.get() : nullptr;
    const size_t n = ws ? ws->charObjects.size() : 0;
    if (!row || n == 0) {
      const Vec2 upright = holder->rect.sizeDelta;
      g->rect.sizeDelta = {upright.y * 7.6f, upright.x * 1.7f};
      g->rect.setAnchoredPosition({0, 0});
      return;
    }
    const float scale = row->rect.localScale.x;
    const float step = ws->space * ws->b * scale;
    const float m = static_cast<float>((n - 1) / 2);
    const float first = row->rect.position.x - m * step;
    const float last = row->rect.position.x + (static_cast<float>(n - 1) - m) * step;
    const float tile = kTileSize * scale;
    g->rect.sizeDelta = {last - first + tile * 1.5f, tile * 1.3f};
    g->rect.setAnchoredPosition({(first + last) / 2 - holder->rect.position.x, 0});
  }
};

// The solved highlight stands centred behind the solved row.
class HighlightOnRow : public engine::ComponentOf<HighlightOnRow> {
 public:
  HF_COMPONENT_NAME(HighlightOnRow)
  engine::Ref<WordScramble> puzzle;
  void Update() override {
    WordScramble* ws = puzzle.get();
    GameObject* row = ws ? ws->container.get() : nullptr;
    const size_t n = ws ? ws->charObjects.size() : 0;
    if (!row || n == 0) return;
    const float m = static_cast<float>((n - 1) / 2);
    const float centre = (static_cast<float>(n - 1) / 2 - m) * kSolvedSpacing * row->rect.localScale.x;
    gameObject()->rect.position.x = row->rect.position.x + centre;
  }
};

engine::AudioSource* MakeSound(GameObject* parent, const std::string& name, const std::string& clip) {
  GameObject* g = engine::engine().CreateObject(name, parent);
  auto* a = g->AddComponent<engine::AudioSource>();
  a->clip = clip;
  return a;
}

// A row of progress marks centred on x = 0.
// A duel's question marks start as "wrong" until each question is played;
// those not reached yet are drawn faint, so that they do not read as
// failures. Only how they are drawn changes, never their pictures.
class DuelMarksFaint : public engine::ComponentOf<DuelMarksFaint> {
 public:
  HF_COMPONENT_NAME(DuelMarksFaint)
  engine::Ref<WordScramble> puzzle;
  static constexpr Color kFaint{0.55f, 0.6f, 0.75f, 0.3f};
  void Update() override {
    WordScramble* ws = puzzle.get();
    if (!ws) return;
    std::vector<engine::Image*> marks;
    for (auto& m : ws->besliIcons)
      if (m) marks.push_back(m->GetComponent<engine::Image>());
    reached_.resize(marks.size(), false);
    const bool duel = ws->quizType == QuizType::Duel;
    bool allWrong = true;
    for (engine::Image* img : marks) allWrong = allWrong && img && img->sprite == ws->yanlisSprite;
    // A duel begins with every mark "wrong": nothing is reached yet.
    if (!duel || allWrong) std::fill(reached_.begin(), reached_.end(), false);
    for (size_t i = 0; i < marks.size(); ++i) {
      if (!marks[i]) continue;
      if (duel && marks[i]->sprite != ws->yanlisSprite) reached_[i] = true;
      marks[i]->color = duel && !reached_[i] ? kFaint : Color::White();
    }
  }

 private:
  std::vector<bool> reached_;
};

// The keyboard cursor is a bright frame round its tile, unlike a selected
// tile (which changes its face): it follows the tile as the row moves.
class KeyCursorFrame : public engine::ComponentOf<KeyCursorFrame> {
 public:
  HF_COMPONENT_NAME(KeyCursorFrame)
  engine::Ref<WordScramble> puzzle;
  ObjRef frame;
  void Update() override {
    WordScramble* ws = puzzle.get();
    GameObject* f = frame.get();
    if (!ws || !f) return;
    const int32_t at = ws->keyCursor;
    CharObject* tile = at >= 0 && at < static_cast<int32_t>(ws->charObjects.size())
                           ? ws->charObjects[static_cast<size_t>(at)].get()
                           : nullptr;
    const bool on = tile && ws->AcceptsTaps() && tile->gameObject()->activeInHierarchy();
    if (f->activeSelf() != on) f->SetActive(on);
    if (!on) return;
    f->rect.position = tile->gameObject()->rect.position;
  }
};

// Keeps a layer of marks where the row is, at the row's scale.
class FollowsRow : public engine::ComponentOf<FollowsRow> {
 public:
  HF_COMPONENT_NAME(FollowsRow)
  engine::Ref<WordScramble> puzzle;
  void Update() override {
    WordScramble* ws = puzzle.get();
    GameObject* row = ws ? ws->container.get() : nullptr;
    if (!row) return;
    gameObject()->rect.position = row->rect.position;
    gameObject()->rect.localScale = row->rect.localScale;
  }
};

// The first level's lesson, shown once on this device: which two tiles to
// tap (ringed), and that letters, arrows and Space play too. It stands beside
// the row, which plays on (the first level's pool is ample); the first swap,
// its control or leaving the level end it. The back key keeps its one
// meaning in a level: it asks before leaving.
class FirstLesson : public engine::ComponentOf<FirstLesson> {
 public:
  HF_COMPONENT_NAME(FirstLesson)
  engine::Ref<WordScramble> puzzle;
  ObjRef lesson;
  std::vector<ObjRef> rings;
  // Seen already on this device (read once, when the screen is built).
  bool seen = false;

  void Update() override {
    WordScramble* ws = puzzle.get();
    if (!ws) return;
    if (showing_) {
      if (ws->Row() != rowAtStart_ || !IsActive(ws->quizPanel) || !lesson || !lesson->activeSelf()) End();
      else PlaceRings();
      return;
    }
    UserData* u = UserData::Instance();
    if (seen || !u || u->level != 0 || ws->quizType != QuizType::Level || ws->charObjects.size() < 2 || !ws->AcceptsTaps() ||
        ws->words.empty())
      return;
    Begin();
  }
  void End() {
    if (!showing_) return;
    showing_ = false;
    seen = true;
    SetActive(lesson, false);
    for (auto& r : rings) SetActive(r, false);
    if (!LoginManager::dataFolder.empty() && !RememberFirstLesson(LoginManager::dataFolder))
      log::Warning("the first lesson could not be remembered");
  }
  void Inspect(engine::Inspector& out) const override {
    out.Field("seen", seen);
    out.Field("showing", showing_);
    out.Field("first", first_);
    out.Field("second", second_);
  }

 private:
  void Begin() {
    WordScramble* ws = puzzle.get();
    showing_ = true;
    rowAtStart_ = ws->Row();
    // The first place that is wrong, and a tile further on with its letter.
    const std::string& word = ws->words[0].word;
    first_ = 0;
    second_ = 1;
    for (size_t i = 0; i < rowAtStart_.size() && i < word.size(); ++i) {
      if (rowAtStart_[i] == static_cast<char16_t>(static_cast<unsigned char>(word[i]))) continue;
      for (size_t j = i + 1; j < rowAtStart_.size(); ++j)
        if (rowAtStart_[j] == static_cast<char16_t>(static_cast<unsigned char>(word[i]))) {
          first_ = static_cast<int>(i);
          second_ = static_cast<int>(j);
          break;
        }
      break;
    }
    SetActive(lesson, true);
    PlaceRings();
  }
  void PlaceRings() {
    WordScramble* ws = puzzle.get();
    const int at[2] = {first_, second_};
    for (size_t k = 0; k < rings.size() && k < 2; ++k) {
      GameObject* r = rings[k].get();
      const size_t i = static_cast<size_t>(at[k]);
      CharObject* tile = i < ws->charObjects.size() ? ws->charObjects[i].get() : nullptr;
      if (!r || !tile) continue;
      r->SetActive(tile->gameObject()->activeInHierarchy());  // not while a question hides the row
      r->rect.position = tile->gameObject()->rect.position;
    }
  }
  bool showing_ = false;
  std::u16string rowAtStart_;
  int first_ = 0, second_ = 1;
};

std::vector<engine::Ref<GameObject>> MakeMarks(GameObject* parent, const std::string& field, int count, float y,
                                               float step, float size) {
  std::vector<engine::Ref<GameObject>> marks;
  const float x0 = -step * static_cast<float>(count - 1) / 2.f;
  for (int i = 0; i < count; ++i) {
    auto* img = MakeImage(parent, field + "[" + std::to_string(i) + "]", {x0 + step * static_cast<float>(i), y},
                          {size, size}, "mark/empty");
    marks.emplace_back(img->gameObject());
  }
  return marks;
}

CharObject* MakeTileTemplate(GameObject* parent) {
  GameObject* t = MakeObject(parent, "tileTemplate", {0, 0}, {kTileSize, kTileSize});
  auto* face = t->AddComponent<engine::Image>();
  face->sprite = "tile";
  face->color = Color::White();
  auto* letter = MakeText(t, "Text", {0, 0}, {kTileSize, kTileSize}, "", 88, palette::Background);
  letter->bold = true;
  letter->bestFit = false;
  letter->gameObject()->rect.Stretch();
  letter->gameObject()->GetComponent<engine::Text>()->wrap = false;
  auto* outline = t->AddComponent<engine::Outline>();
  outline->effectColor = Color{0, 0, 0, 0.6f};
  t->AddComponent<engine::Shadow>();
  auto* tile = t->AddComponent<CharObject>();
  t->SetActive(false);
  return tile;
}

// The controller lives beside the panel so that hiding the panel never
// stops its countdown or checks; its sounds are its children.
WordScramble* BuildController(GameObject* canvas) {
  GameObject* holder = engine::engine().CreateObject("WordScramble", canvas);
  auto* ws = holder->AddComponent<WordScramble>();
  ws->dagil = MakeSound(holder, "dagil", "appear");
  ws->click = MakeSound(holder, "click", "select");
  ws->swipe = MakeSound(holder, "swipe", "swap");
  ws->done = MakeSound(holder, "done", "solved");
  return ws;
}

// The header: the mode marks and the level badge in the top left corner,
// the category, the countdown and the question marks.
void BuildHeader(GameObject* panel, WordScramble* ws) {
  constexpr int kModeMarks = 3;
  constexpr float kModeMarkX = -700, kModeMarkStep = 50;
  for (int i = 0; i < kModeMarks; ++i)
    ws->iconGOs.emplace_back(MakeImage(panel, "iconGOs[" + std::to_string(i) + "]",
                                       {kModeMarkX + kModeMarkStep * static_cast<float>(i), 320}, {44, 44},
                                       i == kModeMarks - 1 ? "trophy" : "star")
                                 ->gameObject());
  ws->levelimage = MakeImage(panel, "levelimage", {-690, 255}, {64, 64}, "levelicon/0")->gameObject();
  ws->kategorii = MakeText(panel, "kategorii", {0, 292}, {1100, 72}, "", 44, palette::Text);
  ws->süreText = MakeText(panel, "süreText", {640, 292}, {170, 90}, "", 60, Color{0, 1, 0, 1});
  ws->süreText->bold = true;
  ws->besliIcons = MakeMarks(panel, "besliIcons", 5, 222, 84, 58);
  ws->onluIcons = MakeMarks(panel, "onluIcons", 10, 222, 76, 52);
  for (auto& m : ws->onluIcons) m->SetActive(false);
  panel->AddComponent<DuelMarksFaint>()->puzzle = ws;
}

// The meaning box under the marks, hidden until a word's meaning is shown.
void BuildMeaningBox(GameObject* panel, WordScramble* ws) {
  GameObject* katGO = MakePanel(panel, "katGO", {0, 150}, {1100, 78}, palette::Panel);
  ws->katGO = katGO;
  ws->kat2 = MakeText(katGO, "kat2", {0, 0}, {1060, 70}, "", 38, palette::Text);
  katGO->SetActive(false);
}

// The row: its frame, the solved highlight, then the tiles on top; and the
// mark of a solved word under it.
void BuildRow(GameObject* panel, WordScramble* ws) {
  // The layout sizes bgRect as a frame standing on its side (its width is
  // the row's height); the picture inside lies along the row.
  GameObject* bgRect = MakeObject(panel, "bgRect", {0, kRowY}, {120, 140});
  auto* frame = MakeImage(bgRect, "frame", {0, 0}, {0, 0}, "frame", palette::PanelLight);
  frame->gameObject()->AddComponent<FrameAlongRow>()->puzzle = ws;
  ws->bgRect = bgRect;
  auto* solvedBg = MakeImage(panel, "bg", {0, kRowY}, {90, 100}, "bg/solved", palette::Good);
  ws->bg = solvedBg->gameObject();
  ws->bg->AddComponent<HighlightOnRow>()->puzzle = ws;
  ws->bg->SetActive(false);
  ws->container = MakeObject(panel, "container", {0, kRowY}, {100, 100});
  ws->tileTemplate = MakeTileTemplate(panel);

  // Between the row and the jokers, clear of both.
  auto* right = MakeImage(panel, "cont", {0, -155}, {90, 90}, "mark/right");
  ws->cont = right->gameObject();
  ws->cont->SetActive(false);
}

// The duel's jokers along the bottom: an icon and, beside it, the label.
void BuildJokers(GameObject* panel, WordScramble* ws) {
  using Step = void (WordScramble::*)();
  const struct {
    const char* name;
    float x, width;
    const char* icon;
    engine::Ref<engine::Button> WordScramble::*button;
    // The label beside the icon (none on the pass joker).
    const char* label;
    float labelWidth;
    int fontSize;
    engine::Ref<engine::Text> WordScramble::*labelField;
    std::vector<Step> steps;
  } jokers[] = {
      {"anlamJoker", -390, 400, "joker/category", &WordScramble::anlamJoker, "katDuelP1", 280, 30,
       &WordScramble::katDuelP1, {&WordScramble::KatipucuKatGoster}},
      {"katJoker", 60, 360, "joker/meaning", &WordScramble::katJoker, "katDuelP", 240, 32, &WordScramble::katDuelP,
       {&WordScramble::KatipucuGoster, &WordScramble::KatipucuGoster2}},
      {"pasJoker", 430, 124, "joker/pass", &WordScramble::pasJoker, nullptr, 0, 0, nullptr, {&WordScramble::PasGec}},
  };
  engine::Ref<WordScramble> ctl(ws);
  for (const auto& j : jokers) {
    auto* button = MakeButton(panel, j.name, {j.x, -262}, {j.width, 112}, "", {}, palette::PanelLight, "button");
    MakeImage(button->gameObject(), "Icon", {-j.width / 2 + 62, 0}, {92, 92}, j.icon);
    ws->*j.button = button;
    if (j.label)
      ws->*j.labelField =
          MakeText(button->gameObject(), j.label, {52, 0}, {j.labelWidth, 104}, "", j.fontSize, palette::Text);
    button->onClick.AddListener([ctl, steps = j.steps] {
      for (Step step : steps)
        if (ctl) (ctl.get()->*step)();
    });
    button->gameObject()->SetActive(false);
  }
}

// Shown with a solved word: it takes the taps until the next question.
void BuildSolvedBlocker(GameObject* panel, WordScramble* ws) {
  auto* blocker = MakeImage(panel, "cont2", {0, 0}, {0, 0}, "panel/flat", Color::Clear());
  blocker->gameObject()->rect.Stretch();
  blocker->raycastTarget = true;
  ws->cont2 = blocker->gameObject();
  ws->cont2->SetActive(false);
}

// Marks over the row (the keyboard cursor's frame, the lesson's rings) in
// a layer that follows the row, whose own children are its tiles only.
// Returns the layer over the row.
GameObject* BuildRowMarks(GameObject* panel, WordScramble* ws) {
  GameObject* marks = MakeObject(panel, "RowMarks", {0, kRowY}, {100, 100});
  marks->AddComponent<FollowsRow>()->puzzle = ws;
  // The cursor's layer lies under the row: its plate shows as a bright rim
  // round the tile, whose face stays as it is.
  GameObject* under = MakeObject(panel, "RowUnder", {0, kRowY}, {100, 100});
  under->AddComponent<FollowsRow>()->puzzle = ws;
  under->SetSiblingIndex(ws->container->GetSiblingIndex());
  auto* cursor = panel->AddComponent<KeyCursorFrame>();
  cursor->puzzle = ws;
  cursor->frame = MakeImage(under, "KeyCursor", {0, 0}, {kTileSize + 28, kTileSize + 28}, "panel/round",
                            Color::Rgb(0x4C, 0xC9, 0xF0))
                      ->gameObject();
  cursor->frame->SetActive(false);
  return marks;
}

// The first level's lesson, over the place the duel's jokers take, with its
// two rings in the layer over the row.
void BuildFirstLesson(GameObject* panel, WordScramble* ws, GameObject* marks, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* lesson = MakePanel(panel, "FirstLesson", {0, -230}, {1240, 150}, palette::PanelLight);
  MakeText(lesson, "Text", {-140, 28}, {920, 56}, S("puzzle.tap_the_two_marked"), 34, palette::Text)->bold = true;
  MakeText(lesson, "Keys", {-140, -30}, {920, 46}, S("puzzle.the_keyboard_plays_too"), 28, palette::Muted);
  auto* fl = panel->AddComponent<FirstLesson>();
  fl->puzzle = ws;
  fl->lesson = lesson;
  fl->seen = FirstLessonSeen(LoginManager::dataFolder);
  engine::Ref<FirstLesson> flr(fl);
  MakeButton(lesson, "FirstLessonSkip", {480, 0}, {220, 80}, S("puzzle.got_it"), [flr] {
    if (flr) flr->End();
  });
  for (int k = 0; k < 2; ++k) {
    GameObject* ring = MakeImage(marks, "LessonRing[" + std::to_string(k) + "]", {0, 0},
                                 {kTileSize + 30, kTileSize + 30}, "ring", palette::Accent)
                           ->gameObject();
    ring->SetActive(false);
    fl->rings.emplace_back(ring);
  }
  lesson->SetActive(false);
}

}  // namespace

WordScramble* BuildPuzzleScreen(GameObject* canvas, bool turkish) {
  WordScramble* ws = BuildController(canvas);
  GameObject* panel = MakeFullPanel(canvas, "QuizPanel", palette::Background);
  ws->quizPanel = panel;
  ws->anim = panel->AddComponent<engine::Animation>();
  BuildHeader(panel, ws);
  BuildMeaningBox(panel, ws);
  BuildRow(panel, ws);
  BuildJokers(panel, ws);
  BuildSolvedBlocker(panel, ws);
  GameObject* marks = BuildRowMarks(panel, ws);
  BuildFirstLesson(panel, ws, marks, turkish);
  panel->SetActive(false);
  return ws;
}

}  // namespace hf::scenes
