#include "levels/level_handler.hpp"

#include <algorithm>

#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "levels/level_catalogue.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

bool EnglishNow() { return LoginManager::instance && LoginManager::instance->languageIndex == 0; }

std::string TimeText(int n) { return std::to_string(levels::TimeSeconds(n)); }

}  // namespace

LevelHandler::LevelHandler()
    : LevelAdları(levels::TurkishNames()), LevelAdlarıEn(levels::EnglishNames()), headerStrings(levels::PageNames()) {
  Operation("SetInfos", [this] { SetInfos(); });
  Operation("LevelData", [this] { LevelData(); });
  Operation("LevelDataRes", [this] { LevelDataRes(); });
  Operation("Basla", [this] { Basla(); });
  // Without an argument the map moves one page forward. std::stoi throws if the argument isn't a
  // number.
  Operation("NextLevel", [this](const engine::Args& a) { NextLevel(a.empty() ? 1 : std::stoi(a[0])); });
}

void LevelHandler::Awake() {
  user = UserData::Instance();
  RefreshLanguage();
}

void LevelHandler::RefreshLanguage() { isEng = EnglishNow(); }

void LevelHandler::SetInfos() {
  RefreshLanguage();
  // The arrows keep the page within the catalogue; a page asked for from
  // elsewhere is brought back into it.
  pageIndex = std::clamp(pageIndex, 0, levels::kPageCount - 1);
  const int p = pageIndex;
  const int L = user ? user->level : 0;
  if (p < static_cast<int>(colors.size())) {
    SetColor(header, colors[p]);
    for (auto& b : levelButtons) SetColor(b, colors[p]);
  }
  for (int i = 0; i < 10; ++i) {
    const int row = 10 * p + i;
    if (i < static_cast<int>(levelInfo.size())) SetText(levelInfo[i], LevelAdlarıEn[row]);
    if (i < static_cast<int>(levelInfo2.size())) SetText(levelInfo2[i], "(" + LevelAdları[row] + ")");
  }
  SetText(headerText, headerStrings[p]);
  SetText(headerLevel, Str("levels.page_range", !isEng, {std::to_string(10 * p + 1), std::to_string(10 * p + 10)}));

  auto mark = [&](int i, const std::string& number, bool done, bool locked) {
    if (i < static_cast<int>(levelNo.size())) SetText(levelNo[i], number);
    if (i < static_cast<int>(doneImages.size())) SetActive(doneImages[i], done);
    if (i < static_cast<int>(lockImages.size())) SetActive(lockImages[i], locked);
  };
  for (int i = 0; i < 10; ++i) {
    if (p < levelIndex) {
      mark(i, "", true, false);
    } else if (p > levelIndex) {
      mark(i, "", false, true);
    } else if (i < L % 10) {
      mark(i, "", true, false);
    } else if (i == L % 10) {
      mark(i, std::to_string(L + 1), false, false);
    } else {
      mark(i, "", false, true);
    }
  }
  if (p == levels::kPageCount - 1) {
    SetActive(buttonRight, false);
    SetActive(buttonLeft, true);
  } else {
    SetActive(buttonRight, true);
    SetActive(buttonLeft, p != 0);
  }
}

void LevelHandler::LevelData() {
  const int n = (user ? user->level : 0) + 1;
  if (n > levels::kLevelCount) {
    log::Info("LevelData: every level is done");
    return;
  }
  soruSayisi = levels::QuestionCount(n);
  SetText(levelHeader, Str("levels.panel_header", !isEng, {std::to_string(n), LevelAdlarıEn[n - 1], LevelAdları[n - 1]}));
  SetText(levelTimeInfo, Str("levels.time_info", !isEng, {TimeText(n), std::to_string(soruSayisi)}));
}

void LevelHandler::LevelDataRes() {
  RefreshLanguage();
  const int n = (user ? user->level : 0) + 1;
  if (n > levels::kLevelCount) return;
  const std::string s = Str("puzzle.level_header", !isEng, {std::to_string(n), LevelAdları[n - 1]});
  if (kategorii) kategorii->text = s;
  if (info1) info1->text = s;
  if (info2)
    info2->text = Str("levels.time_line", !isEng, {TimeText(n)});
}

void LevelHandler::Basla() {
  const int L = user ? user->level : 0;
  const bool allDone = L >= levels::kLevelCount;
  SetActive(baslaButon, !allDone);
  SetActive(sonLevel, allDone);
  // At L = 150 levelIndex becomes 15, one past the last page, so page 14 counts as an earlier page
  // and is drawn fully done. pageIndex has to stop at 14, because it picks the page to draw.
  levelIndex = L / 10;
  pageIndex = allDone ? levels::kPageCount - 1 : L / 10;
  SetInfos();
}

void LevelHandler::NextLevel(int32_t ind) {
  pageIndex += ind;
  SetActive(buttonLeft, false);
  SetActive(buttonRight, false);
  Defer<&LevelHandler::SetInfos>(this, 0.5);
}

void LevelHandler::Inspect(engine::Inspector& out) const {
  out.Field("soruSayisi", soruSayisi);
  out.Field("levelIndex", levelIndex);
  out.Field("pageIndex", pageIndex);
  out.Field("isEng", isEng);
  out.Field("timeLimits", timeLimits);
}

// ---------------------------------------------------------------- Levelicon

Levelicon::Levelicon() {
  // Picture names 0 to 25, in the order of the indexes that IconIndex returns.
  for (int i = 0; i <= 25; ++i) icons.push_back("levelicon/" + std::to_string(i));
  Operation("Beginicon", [this] { Beginicon(); });
}

void Levelicon::Beginicon() {
  UserData* u = UserData::Instance();
  // The next level's row. Without user data it is row 0, whose icon is 2.
  const int row = u ? u->level : 0;
  const int index = levels::IconIndex(row);
  if (index < 0 || index >= static_cast<int>(icons.size())) return;
  for (auto& i : icon) SetSprite(i, icons[index]);
}

void Levelicon::Update() {
  UserData* u = UserData::Instance();
  if (!u) return;
  // The two conditions are opposites, so exactly one button is on. Without user data both keep
  // their state.
  SetActive(hakButon, u->hak <= 0);
  SetActive(playButon, u->hak > 0);
}

void Levelicon::Inspect(engine::Inspector& out) const {
  std::vector<std::string> shown;
  for (auto& i : icon) {
    auto* img = ImageOf(i);
    // An entry without an image adds an empty string, so positions still match the icon list.
    shown.push_back(img ? img->sprite : "");
  }
  out.Field("icon", shown);
}

// ---------------------------------------------------------------- PuzzleEndingHandler

PuzzleEndingHandler::PuzzleEndingHandler() {
  Operation("mainClick", [this] { mainClick(); });
  Operation("resClick", [this] { resClick(); });
}

void PuzzleEndingHandler::mainClick() {
  // mainGO and resGO share one panel, so each click turns the other off.
  SetActive(mainGO, true);
  SetActive(resGO, false);
  SetActive(panel, true);
}

void PuzzleEndingHandler::resClick() {
  SetActive(mainGO, false);
  SetActive(resGO, true);
  SetActive(panel, true);
}

}  // namespace hf
