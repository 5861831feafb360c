#pragma once
// The level screen: the catalogue, the map page by page, and the texts that
// introduce a level before and during play.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

class UserData;

class LevelHandler : public engine::ComponentOf<LevelHandler> {
 public:
  HF_COMPONENT_NAME(LevelHandler)
  LevelHandler();
  LevelHandler(const LevelHandler&) = delete;

  // Catalogue.
  std::vector<std::string> LevelAdları;
  std::vector<std::string> LevelAdlarıEn;
  std::vector<std::string> headerStrings;
  std::vector<int32_t> timeLimits{60, 45, 45, 60, 45, 40, 30, 30, 25, 20, 20};
  std::vector<engine::Color> colors;
  int32_t soruSayisi = 0;
  int32_t levelIndex = 0;
  int32_t pageIndex = 0;
  bool isEng = false;
  UserData* user = nullptr;

  // Map page.
  engine::Ref<engine::GameObject> header;
  std::vector<engine::Ref<engine::GameObject>> levelButtons;  // 10
  std::vector<engine::Ref<engine::GameObject>> levelInfo;     // 10 texts
  std::vector<engine::Ref<engine::GameObject>> levelInfo2;    // 10 texts
  engine::Ref<engine::GameObject> headerText;
  engine::Ref<engine::GameObject> headerLevel;
  std::vector<engine::Ref<engine::GameObject>> levelNo;  // 10 texts
  std::vector<engine::Ref<engine::GameObject>> doneImages;
  std::vector<engine::Ref<engine::GameObject>> lockImages;
  engine::Ref<engine::GameObject> buttonLeft;
  engine::Ref<engine::GameObject> buttonRight;
  engine::Ref<engine::GameObject> baslaButon;
  engine::Ref<engine::GameObject> sonLevel;
  // Level panel.
  engine::Ref<engine::GameObject> levelHeader;
  engine::Ref<engine::GameObject> levelTimeInfo;
  // The puzzle controller's level texts, which a restart fills.
  engine::Ref<engine::Text> kategorii, info1, info2;

  void Awake() override;
  void SetInfos();
  void LevelData();
  void LevelDataRes();
  void Basla();
  void NextLevel(int32_t ind);
  void Inspect(engine::Inspector& out) const override;

 private:
  void RefreshLanguage();
};

// Shows the next level's icon on the level panel, and the get-hearts button
// while the player has no hearts.
class Levelicon : public engine::ComponentOf<Levelicon> {
 public:
  HF_COMPONENT_NAME(Levelicon)
  Levelicon();
  engine::Ref<engine::GameObject> levelGO;
  engine::Ref<engine::GameObject> hakButon;
  // Shown only with a heart to spend; "get hearts" takes its place at 0.
  engine::Ref<engine::GameObject> playButon;
  std::vector<engine::Ref<engine::GameObject>> icon;  // 2 pictures
  std::vector<std::string> icons;                     // by icon index
  std::vector<std::string> iconsEn;
  void Beginicon();
  void OnEnable() override { Update(); }
  void Update() override;
  void Inspect(engine::Inspector& out) const override;
};

// Both confirmation panels of a finished puzzle: back to the menu, or again.
class PuzzleEndingHandler : public engine::ComponentOf<PuzzleEndingHandler> {
 public:
  HF_COMPONENT_NAME(PuzzleEndingHandler)
  PuzzleEndingHandler();
  engine::Ref<engine::GameObject> mainGO;
  engine::Ref<engine::GameObject> resGO;
  engine::Ref<engine::GameObject> panel;
  void mainClick();
  void resClick();
};

}  // namespace hf
