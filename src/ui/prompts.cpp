// The start-up promotions, the rating prompt, the house adverts, the link
// buttons and quitting.
#include "ui/prompts.hpp"

#include <algorithm>
#include <cstdint>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "ui/args.hpp"
#include "ui/controller_prompts.hpp"

namespace hf {

// ----- the controller's prompts

void ControllerPrompts::RegisterPromptOperations() {
  lm_.Operation("StartupPrompts", [this] { StartupPrompts(); });
  lm_.Operation("RekTick", [this] { RekTick(); });
  lm_.Operation("RateGame", [this](const engine::Args& a) {
    if (auto n = ui::NumberArg<int32_t>(a))
      RateGame(*n);
    else
      log::Warning("RateGame needs one whole number");
  });
}

void ControllerPrompts::StartupPrompts() {
  if (lm_.girisReklamSayac >= 5) {
    if (lm_.girisRekind >= 0 && lm_.girisRekind < static_cast<int32_t>(lm_.girisRekPanels.size()))
      SetActive(lm_.girisRekPanels[static_cast<size_t>(lm_.girisRekind)], true);
    lm_.girisReklamSayac = 0;
    lm_.girisRekind = lm_.girisRekind + 1 > 2 ? 0 : lm_.girisRekind + 1;
  } else {
    const int32_t before = lm_.girisReklamSayac++;
    if (before == 3 && lm_.rateSayac <= 99) SetActive(lm_.ratePanel, true);
  }
  lm_.SaveLogin();
}

void ControllerPrompts::RateGame(int32_t n) {
  // Summed without running over: a huge count still means "never ask again".
  lm_.rateSayac = static_cast<int32_t>(std::clamp<int64_t>(int64_t{lm_.rateSayac} + n, INT32_MIN, INT32_MAX));
  if (lm_.rateSayac <= 99) {
    SetActive(lm_.ratePanel, true);
    lm_.rateSayac = 0;
  }
  lm_.SaveLogin();
}

void ControllerPrompts::RekTick() {
  lm_.girisReklamSayac = 200;
  lm_.SaveLogin();
}

// ----- house adverts

void AltRekManager::Bind() { Operation("ShowAltRek", [this] { ShowAltRek(); }); }

void AltRekManager::ShowAltRek() {
  if (gos.empty()) return;
  const int i = engine::engine().RandomRange(0, static_cast<int>(gos.size()));
  SetActive(gos[static_cast<size_t>(i)], true);
}

void AltRekManager::Inspect(engine::Inspector& out) const {
  std::vector<bool> shown;
  for (const ObjRef& g : gos) shown.push_back(IsActive(g));
  out.Field("shown", shown);
}

// ----- links

void LinkAc::Bind() { Operation("Click", [this] { Click(); }); }

void LinkAc::Click() {
  if (link.empty()) return;
  engine::engine().OpenURL(link);
}

void LinkAc::Inspect(engine::Inspector& out) const { out.Field("link", link); }

// ----- quitting

void QuitGame::Bind() { Operation("click", [this] { click(); }); }

void QuitGame::click() {
  LeaveGame();
  engine::engine().Quit();
}

void QuitGame::LeaveGame() {
  LoginManager* lm = LoginManager::instance;
  DBManager* db = lm ? lm->DB : nullptr;
  // The room and feed operations belong to the duel and news components;
  // whichever of the database component and the controller has one runs it.
  auto run = [&](const std::string& name, const engine::Args& args = {}) {
    if (db && db->RunOperation(name, args)) return;
    if (lm && lm->RunOperation(name, args)) return;
    log::Info("QuitGame: no " + name + " on this build");
  };
  run("CloseListenRoom");
  run("CloseListenOPRoom");
  run("CloseListenNotices");
  if (RoomData* room = RoomData::Instance(); room && !room->myRoomid.empty())
    run("RemoveRoomSpecific", {room->myRoomid});
  if (lm) lm->SaveLogin();
}

}  // namespace hf
