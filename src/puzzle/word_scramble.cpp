// The controller's set-up, per-frame loop, script operations and inspection.
#include "puzzle/word_scramble.hpp"

#include "core/installers.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/db_manager.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"

namespace hf {

namespace {

// Accepts an argument only when all of it is a number that fits: "12" passes, while "12x", an
// empty text or a missing argument fail. `out` may already have been written when the result is
// false, so callers must use it only on success.
bool ParseInt(const engine::Args& args, size_t i, int32_t& out) {
  if (i >= args.size()) return false;
  const std::string& a = args[i];
  auto [ptr, ec] = std::from_chars(a.data(), a.data() + a.size(), out);
  return ec == std::errc() && ptr == a.data() + a.size();
}

// The end pointer must have moved and must stand at the terminator, which refuses both an empty
// argument and trailing characters.
bool ParseFloat(const engine::Args& args, size_t i, float& out) {
  if (i >= args.size()) return false;
  char* end = nullptr;
  out = std::strtof(args[i].c_str(), &end);
  return end && *end == '\0' && end != args[i].c_str();
}

// Shared by the two word fields in Inspect, so both have the same shape.
nlohmann::json WordJson(const Word& w) {
  return {{"word", w.word}, {"kategori", w.kategori}, {"anlam", w.anlam}};
}

}  // namespace

WordScramble::WordScramble() {
  Installers<WordScramble>::Run(*this);
  Operation("startGame", [this] { startGame(); });
  Operation("SetLists", [this] { SetLists(); });
  Operation("ShowScramble", [this](const engine::Args& a) {
    int32_t index = 0;
    if (!ParseInt(a, 0, index)) {
      log::Error("WordScramble.ShowScramble needs a question index");
      return;
    }
    ShowScramble(index);
  });
  Operation("UnSelect", [this] { UnSelect(); });
  Operation("Swap", [this](const engine::Args& a) {
    int32_t x = 0, y = 0;
    if (!ParseInt(a, 0, x) || !ParseInt(a, 1, y)) {
      log::Error("WordScramble.Swap needs two row positions");
      return;
    }
    Swap(x, y);
  });
  Operation("RepositionObject", [this] { RepositionObject(); });
  Operation("CheckWord", [this] { CheckWord(); });
  Operation("Rep2", [this] { Rep2(); });
  Operation("ReviewEnd", [this] { ReviewEnd(); });
  // Keys as the window gives them: "KeyPress letter a", "KeyPress left|right|confirm".
  Operation("KeyPress", [this](const engine::Args& a) {
    using K = engine::Engine::GameKey;
    if (a.empty()) return;
    if (a[0] == "left") KeyPress(K::Left, 0);
    else if (a[0] == "right") KeyPress(K::Right, 0);
    else if (a[0] == "confirm") KeyPress(K::Confirm, 0);
    else if (a[0] == "letter" && a.size() > 1 && !a[1].empty()) KeyPress(K::Letter, static_cast<unsigned char>(a[1][0]));
    else log::Error("WordScramble.KeyPress needs letter X, left, right or confirm");
  });
  Operation("KatipucuKatGoster", [this] { KatipucuKatGoster(); });
  Operation("KatipucuGoster", [this] { KatipucuGoster(); });
  Operation("KatipucuGoster2", [this] { KatipucuGoster2(); });
  Operation("PasGec", [this] { PasGec(); });
  Operation("Oyunbitti", [this] { Oyunbitti(); });
  Operation("OyunSonuDuell", [this] { OyunSonuDuell(); });
  Operation("DuelLeft", [this] { DuelLeft(); });
  Operation("StartLevel", [this] { StartLevel(); });
  Operation("RestartLevel", [this] { RestartLevel(); });
  Operation("ResSuccess", [this] { ResSuccess(); });
  Operation("StartGameLater", [this](const engine::Args& a) { StartGameLater(a.empty() ? 0.5f : std::stof(a[0])); });
  Operation("StartMarathon", [this](const engine::Args& a) { StartMarathon(a.empty() ? 1.0f : std::stof(a[0])); });
  Operation("StartDuel", [this] { StartDuel(); });
  Operation("MarathonAnim", [this] { MarathonAnim(); });
  Operation("MarathonAnim2", [this] { MarathonAnim2(); });
  Operation("ShowAd", [this] { ShowAd(); });

  // Script and test set-up of a question without the mode starts: the mode,
  // the pool of seconds, the duel board, and the puzzle panel shown.
  Operation("SetQuizType", [this](const engine::Args& a) {
    int32_t t = 0;
    const bool mode = ParseInt(a, 0, t) && t >= static_cast<int32_t>(QuizType::Level) &&
                      t <= static_cast<int32_t>(QuizType::Review);
    if (!mode) {
      log::Error("WordScramble.SetQuizType needs 1 (level), 2 (marathon), 3 (duel) or 4 (review)");
      return;
    }
    quizType = static_cast<QuizType>(t);
  });
  Operation("SetTimeLimit", [this](const engine::Args& a) {
    float s = 0;
    if (!ParseFloat(a, 0, s)) {
      log::Error("WordScramble.SetTimeLimit needs seconds");
      return;
    }
    timeLimit = s;
  });
  Operation("SetDuelBoard", [](const engine::Args& a) {
    std::vector<int32_t> board;
    for (size_t i = 0; i < a.size(); ++i) {
      int32_t v = 0;
      if (!ParseInt(a, i, v)) {
        log::Error("WordScramble.SetDuelBoard needs whole numbers");
        return;
      }
      board.push_back(v);
    }
    if (auto* db = DBManager::Instance()) {
      std::lock_guard guard(db->listsLock);
      db->quizInfos = board;
    }
  });
  Operation("ShowPuzzlePanel", [this] {
    if (quizPanel) quizPanel->SetActive(true);
  });
}

// Publishes this controller as `main`, through which the automation code finds it, and connects
// the keyboard. `lm` must be fetched before the language is read from it.
void WordScramble::Awake() {
  main = this;
  lm = LoginManager::instance;
  user = UserData::Instance();
  isListDone = false;
  secondList = false;
  // Without a login manager this is false, and texts such as the review header then appear in
  // Turkish.
  isEng = lm && lm->languageIndex == 0;
  // The handler is kept by the engine and can be called later than this method, so it holds a Ref
  // and tests it before each call instead of capturing a bare `this`.
  engine::Ref<WordScramble> self(this);
  engine::engine().SetGameKeyHandler([self](engine::Engine::GameKey k, char32_t c) {
    return self && self->KeyPress(k, c);
  });
}

void WordScramble::OnDestroy() {
  // Another controller may have run Awake in the meantime and taken over both `main` and the key
  // handler; the old one must then leave them alone.
  if (main.get() == this) {
    main.reset();
    engine::engine().SetGameKeyHandler({});
  }
}

// Advances the tile layout and two short animations, then recolours the tiles. Each animation is
// driven by a remaining time that other code sets and this method counts down to zero.
void WordScramble::Update() {
  if (updt) RepositionObject();
  const float dt = static_cast<float>(engine::engine().time().deltaTime);
  // The scale falls in a straight line from 1.3 to 1 over kPulseSeconds, passing 1.15 half-way.
  // The second condition also brings back a text left at another scale when no pulse is running.
  if (pulseLeft > 0 || (süreText && süreText->gameObject()->rect.localScale.x != 1.f)) {
    pulseLeft = std::max(0.f, pulseLeft - dt);
    const float s = 1.f + 0.3f * pulseLeft / kPulseSeconds;
    if (süreText) süreText->gameObject()->rect.localScale = {s, s, 1};
  }
  if (popLeft > 0) {
    popLeft = std::max(0.f, popLeft - dt);
    // Half a sine wave: tiles start at normal size, reach 1.08 at half time and shrink again. The
    // frame in which popLeft reaches 0 still runs this, and that returns them to size 1.
    const float s = 1.f + 0.08f * std::sin(3.14159265f * (1.f - popLeft / kPopSeconds));
    for (auto& t : charObjects)
      if (t) t->gameObject()->rect.localScale = {s, s, 1};
  }
  // The tile under the keyboard cursor is tinted.
  for (size_t i = 0; i < charObjects.size(); ++i) {
    CharObject* t = charObjects[i].get();
    if (!t || !t->image) continue;
    // Written on each frame, so a colour put directly on the image lasts only until the next
    // Update; a lasting change belongs in normalColor. A selected tile is not tinted even under
    // the cursor.
    t->image->color = static_cast<int32_t>(i) == keyCursor && !t->isSelected ? cursorColor : t->normalColor;
  }
}

// Read afresh from UserData at each call, with level 0 when there is none.
int32_t WordScramble::PlayerLevel() const {
  UserData* u = UserData::Instance();
  return u ? u->level : 0;
}

// Slots whose tile is gone are skipped, so the result can be shorter than charObjects and its
// positions then no longer match the row.
std::u16string WordScramble::Row() const {
  std::u16string row;
  row.reserve(charObjects.size());
  for (auto& t : charObjects)
    if (t) row.push_back(t->character);
  return row;
}

// Logs in any case; the hook is an addition here, unlike the hooks below, which replace the
// built-in behaviour.
void WordScramble::BankError(const std::string& what) {
  log::Error(what);
  if (hooks.bankError) hooks.bankError(what);
}

// An installed hook takes over completely, and LevelCompletion then does not run.
void WordScramble::LevelCompleted() {
  if (hooks.levelComplete)
    hooks.levelComplete();
  else
    LevelCompletion();
}

void WordScramble::Oyunbitti() {
  if (hooks.oyunbitti) {
    hooks.oyunbitti();
  } else if (quizType == QuizType::Review) {
    ReviewNext();
  } else if (quizType == QuizType::Marathon) {
    MarathonTimeUp();
  } else if (quizType == QuizType::Level) {
    LevelTimeUp();
  } else {
    SetActive(cont2, true);
    OyunSonuDuell();
  }
}

void WordScramble::OyunSonuDuell() {
  if (hooks.oyunSonuDuell)
    hooks.oyunSonuDuell();
  else
    DuelEnd();
}

// Reports the controller's state under fixed field names without changing it. References that may
// be empty are tested before being followed, so it can be called before the scene is fully
// connected.
void WordScramble::Inspect(engine::Inspector& out) const {
  out.Field("quizType", quizType);
  out.Field("countdownTicks", countdownTicks);
  out.Field("keyCursor", keyCursor);
  out.Field("jsonName", jsonName);
  out.Field("jsonString", jsonString);
  // Gives only a summary of a bank; "entries" counts the refused ones too, so the playable number
  // is entries minus refused.
  auto file = [&](const char* name, const QuestionFile& f) {
    auto& in = out.Object(name);
    in.Field("name", f.name());
    in.Field("valid", f.valid());
    in.Field("entries", static_cast<int32_t>(f.size()));
    in.Field("refused", static_cast<int32_t>(f.refusedCount()));
  };
  file("SoruDB", SoruDB);
  file("SoruDB2", SoruDB2);
  out.Field("list1", list1);
  out.Field("list2", list2);
  out.Field("secondList", secondList);
  out.Field("isListDone", isListDone);
  out.Field("soruSayisi", soruSayisi);
  out.Field("soruSayac", soruSayac);
  out.Field("SoruDurum", SoruDurum);
  out.Field("duelSkor", std::vector<int32_t>(duelSkor.begin(), duelSkor.end()));
  out.Field("duelDogruSayisi", duelDogruSayisi);
  out.Field("currentWord", currentWord);
  out.RawJson("eklenecekKelime", WordJson(eklenecekKelime).dump());
  nlohmann::json ws = nlohmann::json::array();
  for (auto& w : words) ws.push_back(WordJson(w));
  out.RawJson("words", ws.dump());
  out.Field("kelimeler", kelimeler);
  // Empty references stay in the list as null, which keeps each icon at its own index.
  auto objects = [](const std::vector<engine::Ref<engine::GameObject>>& v) {
    std::vector<const engine::GameObject*> o;
    for (auto& r : v) o.push_back(r.get());
    return o;
  };
  out.Field("besliIcons", objects(besliIcons));
  out.Field("onluIcons", objects(onluIcons));
  out.Field("defaultSprite", defaultSprite);

  out.Field("tileTemplate", tileTemplate ? tileTemplate->gameObject() : nullptr);
  out.Field("container", container.get());
  out.Field("bgRect", bgRect.get());
  std::vector<std::string> letters;
  // A missing tile is shown as an empty text, so positions here match the row, whereas Row()
  // closes the gap.
  for (auto& t : charObjects) letters.push_back(t ? puzzle::ToUtf8(t->character) : "");
  out.Field("charObjects", letters);
  // Given as a row position, with -1 when no tile is selected.
  out.Field("firstSelected", firstSelected ? firstSelected->index : -1);
  out.Field("space", space);
  out.Field("lerpSpeed", lerpSpeed);
  out.Field("b", b);
  out.Field("updt", updt);

  out.Field("wordx", wordx);
  out.Field("cont", cont.get());
  out.Field("cont2", cont2.get());
  out.Field("bg", bg.get());
  out.Field("kategorii", kategorii ? kategorii->gameObject() : nullptr);
  out.Field("katGO", katGO.get());
  out.Field("kat2", kat2 ? kat2->gameObject() : nullptr);
  out.Field("katJoker", katJoker ? katJoker->gameObject() : nullptr);
  out.Field("katDuelP", katDuelP ? katDuelP->gameObject() : nullptr);
  out.Field("anlamJoker", anlamJoker ? anlamJoker->gameObject() : nullptr);
  out.Field("katDuelP1", katDuelP1 ? katDuelP1->gameObject() : nullptr);
  out.Field("pasJoker", pasJoker ? pasJoker->gameObject() : nullptr);
  out.Field("dogruSprite", dogruSprite);
  out.Field("yanlisSprite", yanlisSprite);

  out.Field("timeLimit", timeLimit);
  out.Field("zamansayaç", zamansayaç);
  out.Field("süreText", süreText ? süreText->gameObject() : nullptr);
  out.Field("sureBonusu", sureBonusu);

  out.Field("quizPanel", quizPanel.get());
  out.Field("isEng", isEng);
  out.Field("iconGOs", objects(iconGOs));
  out.Field("levelimage", levelimage.get());
  out.Field("başarıPanel", başarıPanel.get());
  out.Field("basariSon", basariSon.get());
  out.Field("basariDevam", basariDevam.get());
  out.Field("failedPanel", failedPanel.get());
  out.Field("marathonPanel", marathonPanel.get());
  out.Field("oyunSonuDuel", oyunSonuDuel.get());
  out.Field("info1", info1 ? info1->gameObject() : nullptr);
  out.Field("info2", info2 ? info2->gameObject() : nullptr);
}

}  // namespace hf
