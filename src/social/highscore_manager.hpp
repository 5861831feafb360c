#pragma once
// The leaderboards screen: three tabs (level, duel, marathon), the side
// buttons of the duel and marathon tabs, and ten ranked rows.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

struct SpawnManagerConfig;
class DBManager;
class UserData;

class HighscoreManager : public engine::ComponentOf<HighscoreManager> {
 public:
  HF_COMPONENT_NAME(HighscoreManager)
  HighscoreManager();
  HighscoreManager(const HighscoreManager&) = delete;

  const SpawnManagerConfig* so = nullptr;
  DBManager* DB = nullptr;
  UserData* user = nullptr;
  std::vector<ObjRef> names, scores;  // 10 each, row 0 the top
  std::vector<ObjRef> profileIcons;   // 10; each one's first child is its frame
  ObjRef LevelB, DuelB, MarathonB;
  ObjRef titleText;
  std::vector<ObjRef> yanButonDuel, yanButonMar;  // 3 each
  ObjRef yanDuelGO, yanMarGO;
  // The rows collected from the last query, in the order received.
  std::vector<std::string> players, points;
  std::vector<int32_t> icons;
  std::vector<int32_t> seviyeler;
  int32_t lbIndeks = 0, startIndeks = 0;
  bool isAllLead = false;
  std::string bos = "avatar/empty";  // the picture of a row without a player
  bool isEng = false;
  std::string order, parent;

  // Resets the screen, then opens board `ind` (1..7).
  void Temizle(int32_t ind);
  void ClickLevel();
  void ClickDuel();
  void ClickDuelSeri();
  void ClickDuelRekor();
  void ClickMaraton();
  void ClickMaratonToday();
  void ClickMaratonYesterday();
  void HighScores(int32_t ind);
  void textsSetter();

  void Awake() override;
  void Inspect(engine::Inspector& out) const override;

  // The number of the board opened last (0: none yet).
  int32_t openBoard() const { return board_; }

 private:
  void Open(int32_t board);
  int32_t board_ = 0;
  // Counts the openings, so that a late answer to an earlier one is dropped.
  std::atomic<uint64_t> opening_{0};
};

}  // namespace hf
