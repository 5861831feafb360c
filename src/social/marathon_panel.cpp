#include "social/marathon_panel.hpp"

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {

MaratonHandler::MaratonHandler() {
  Operation("GirisInfo", [this](const engine::Args& a) {
    // The entry view shows the player's best of today unless told otherwise.
    UserData* u = UserData::Instance();
    // Without an argument the score is todayR, or 0 while there is no UserData.
    GirisInfo(a.empty() ? (u ? u->todayR : 0) : std::stoi(a[0]));
  });
  Operation("MaratonSon", [this](const engine::Args& a) { MaratonSon(a.empty() ? 0 : std::stoi(a[0])); });
}

void MaratonHandler::SetScore(int32_t puan) {
  const bool english = LoginManager::instance && LoginManager::instance->languageIndex == 0;
  SetText(puant, Str(puan == 1 ? "social.marathon_words.one" : "social.marathon_words.many", !english, {std::to_string(puan)}));
}

void MaratonHandler::GirisInfo(int32_t puan) {
  if (DBManager* db = DBManager::Instance()) db->MarathonInfo();
  SetActive(son, false);
  SetActive(ilk, true);
  SetScore(puan);
}

void MaratonHandler::MaratonSon(int32_t puan) {
  if (DBManager* db = DBManager::Instance()) db->MarathonInfo();
  SetActive(son, true);
  SetActive(ilk, false);
  SetScore(puan);
}

void MaratonHandler::Update() {
  DBManager* db = DBManager::Instance();
  if (!db) return;
  std::string best, today;
  {
    // The database callbacks write both lines under this lock, so they are copied out here and the
    // labels are set after it is released.
    std::lock_guard lock(db->listsLock);
    best = db->marBest;
    today = db->marToday;
  }
  SetText(iBest, best);
  SetText(sBest, best);
  SetText(iDay, today);
  SetText(sDay, today);
}

void MaratonHandler::Inspect(engine::Inspector& out) const { out.Field("puant", GetText(puant)); }

TecrubePanel::TecrubePanel() {
  Operation("Marathon", [this] { Marathon(); });
  Operation("Deul", [this] { Deul(); });
}

void TecrubePanel::Marathon() {
  SetActive(t1, false);
  SetActive(t2, true);
}

void TecrubePanel::Deul() {
  SetActive(t1, true);
  SetActive(t2, false);
}

}  // namespace hf
