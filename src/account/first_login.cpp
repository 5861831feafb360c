#include "account/first_login.hpp"

#include <algorithm>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/ui.hpp"
#include "social/profile.hpp"

namespace hf {
namespace {

// Gives 0 for a missing argument, for text that does not start with a number and for a value too
// large for int. Trailing text is ignored, so "7a" gives 7.
int32_t IntArg(const engine::Args& a) {
  if (a.empty()) return 0;
  try {
    return std::stoi(a[0]);
  } catch (...) {
    return 0;
  }
}

std::vector<const engine::GameObject*> Objects(const std::vector<ObjRef>& refs) {
  std::vector<const engine::GameObject*> out;
  for (const auto& r : refs) out.push_back(r.get());
  return out;
}

// An index outside the list gives a reference to a shared empty ObjRef, so callers can pass the
// result on without checking the range themselves.
const ObjRef& At(const std::vector<ObjRef>& v, int32_t i) {
  static const ObjRef none;
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[i] : none;
}

}  // namespace

const std::string& WarningText(int index) {
  // Warnings 0 and 1 have no text; the rest read the same in both scenes.
  static const char* const keys[] = {
      nullptr,
      nullptr,
      "account.warning.name_taken",
      "account.warning.no_name",
      "account.warning.no_password",
      "account.warning.same_name",
      "account.warning.offline",
  };
  static const std::string empty;
  return index >= 0 && index < 7 && keys[index] ? Str(keys[index], true) : empty;
}

// ------------------------------------------------------------ firstLogHandler

firstLogHandler::firstLogHandler() {
  Operation("ResimSec", [this](const engine::Args& a) { ResimSec(IntArg(a)); });
  Operation("ResimAc", [this] { ResimAc(); });
  Operation("Back", [this] { Back(); });
  Operation("UyariAc", [this](const engine::Args& a) { UyariAc(IntArg(a)); });
  Operation("UyariAc2", [this] { UyariAc2(); });
  Operation("UyariKapa", [this] { UyariKapa(); });
  Operation("UyariKapa2", [this] { UyariKapa2(); });
  Operation("ProfilAc", [this] { ProfilAc(); });
  Operation("ProfilBilgi", [this] { ProfilBilgi(); });
}

void firstLogHandler::Awake() {
  user = UserData::Instance();
  so = &SpawnManagerConfig::Default();
}

void firstLogHandler::OnEnable() { PlayAnimation(ObjRef(gameObject()), "ilgGiris"); }

void firstLogHandler::Update() {
  if (!user) return;
  if (so) SetSprite(profile, so->Avatar(user->profilePic));
  SetText(username, user->username);
  // With 9 hearts the button can be used; at 10 it is disabled.
  SetInteractable(hak1, user->hak < 10);
}

void firstLogHandler::ResimSec(int32_t i) {
  if (!user) return;
  user->profilePic = i;
  ResimAc();
}

void firstLogHandler::ResimAc() {
  // All frames are cleared first, so at most one stays lit. A picture outside 0 to 15 leaves none
  // lit.
  for (auto& k : kareler) SetActive(k, false);
  if (user && user->profilePic >= 0 && user->profilePic < 16) SetActive(At(kareler, user->profilePic), true);
}

void firstLogHandler::Back() {
  if (DBManager* db = DBManager::Instance()) db->ProfilResmiGuncelle();
  LoginManager* lm = LoginManager::instance;
  if (lm) lm->SaveLogin();
  if (user && user->level >= 10 && lm) {
    // The duel room carries the picture too (the lobby's own operation).
    if (DBManager* db = DBManager::Instance(); db && db->HasOperation(OperationName<&DBManager::UpdateRoompic>()))
      db->RunOperation(OperationName<&DBManager::UpdateRoompic>());
  }
}

void firstLogHandler::UyariAc(int32_t i) {
  for (auto& g : uyariGOs) SetActive(g, false);
  uyariindex = i;
  Defer<&firstLogHandler::UyariAc2>(this, 0.4);
}

void firstLogHandler::UyariAc2() {
  // Warnings 2 to 6 share page 2 and differ only in text: index 5 opens page 2 with text 5. Pages
  // 0 and 1 open without a text being set.
  SetActive(At(uyariGOs, std::min(uyariindex, 2)), true);
  for (auto& h : headers) SetActive(h, false);
  if (uyariindex >= 2 && uyariindex <= 6) SetText(uyariText, WarningText(uyariindex));
}

void firstLogHandler::UyariKapa() {
  LoginManager* lm = LoginManager::instance;
  PlayAnimation(ObjRef(gameObject()), lm && lm->isProfileOn ? "ProfilAc" : "ilkKayitGeri");
  for (auto& g : uyariGOs) SetActive(g, false);
  for (auto& p : panels) SetActive(p, false);
  PlayAnimation(At(uyariGOs, uyariindex), "TekKapan");
  Defer<&firstLogHandler::UyariKapa2>(this, 0.25);
}

void firstLogHandler::UyariKapa2() {
  SetActive(At(panels, uyariindex), true);
  SetActive(At(headers, uyariindex), true);
  SetActive(At(uyariGOs, uyariindex), false);
}

void firstLogHandler::OpenHearts() {
  LoginManager* lm = LoginManager::instance;
  if (!lm || !lm->HakPanel) return;
  lm->HakPanel->SetAsLastSibling();  // over this panel
  lm->HakPanel->SetActive(true);
}

void firstLogHandler::LogIn() {
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  lm->Login();
  // No warning opened: the attempt is under way, back to the profile.
  if (uyariindex == 1) UyariKapa();
}

void firstLogHandler::ConfirmDelete() {
  UyariKapa();
  if (LoginManager* lm = LoginManager::instance) lm->DeleteAccount();
}

void firstLogHandler::ProfilAc() { Defer<&firstLogHandler::ProfilBilgi>(this, 1.7); }

void firstLogHandler::ProfilBilgi() {
  // The profile screen, when it is up, shows the player as the editor left
  // it; a hidden one fills itself when it is shown.
  if (auto* profile = engine::engine().FindObjectOfType<ProfilManager>()) profile->Fill();
}

void firstLogHandler::Inspect(engine::Inspector& out) const {
  out.Field("uyariindex", uyariindex);
  out.Field("kareler", Objects(kareler));
  out.Field("uyariGOs", Objects(uyariGOs));
  out.Field("panels", Objects(panels));
  out.Field("headers", Objects(headers));
}

// ------------------------------------------------------------ FlagSelect

FlagSelect::FlagSelect() { Operation("Click", [this] { Click(); }); }

void FlagSelect::Awake() {
  user = UserData::Instance();
  so = &SpawnManagerConfig::Default();
}

void FlagSelect::Click() {
  if (user) user->profilePic = flagIndex;
  // The chosen flag is this button's own picture.
  const engine::Image* own = gameObject() ? gameObject()->GetComponent<engine::Image>() : nullptr;
  // If the button has no image, the old flag picture stays, but the index is still stored and the
  // panel still opens.
  if (own) SetSprite(selectFlag, own->sprite);
  SetActive(selectPanel, true);
}

void FlagSelect::Inspect(engine::Inspector& out) const { out.Field("flagIndex", flagIndex); }

// ------------------------------------------------------------ FlagSelectPanel

FlagSelectPanel::FlagSelectPanel() {
  Operation("Click", [this](const engine::Args& a) { Click(IntArg(a)); });
  Operation("HideBlock", [this] { HideBlock(); });
  Operation("Confirm", [this] { Confirm(); });
}

void FlagSelectPanel::Click(int32_t i) {
  SetActive(blockPanel, true);
  if (i >= 0 && i <= 5) {
    for (auto& b : contButtons) SetInteractable(b, true);
    SetInteractable(At(contButtons, i), false);
  }
  for (auto& p : contPanels) SetActive(p, false);
  SetActive(At(contPanels, i), true);
  Defer<&FlagSelectPanel::HideBlock>(this, 0.5);
}

void FlagSelectPanel::HideBlock() { SetActive(blockPanel, false); }

void FlagSelectPanel::Confirm() {
  if (DBManager* db = DBManager::Instance()) db->ProfilResmiGuncelle();
}

void FlagSelectPanel::Inspect(engine::Inspector& out) const {
  out.Field("contButtons", Objects(contButtons));
  out.Field("contPanels", Objects(contPanels));
  out.Field("blockPanel", blockPanel.get());
}

// ------------------------------------------------------------ LoginIcon, IconDurum

LoginIcon::LoginIcon() { Operation("Click", [this] { Click(); }); }

void LoginIcon::Click() {
  if (LoginManager* lm = LoginManager::instance) lm->proPicInd = iconIndex;
}

void LoginIcon::Inspect(engine::Inspector& out) const { out.Field("iconIndex", iconIndex); }

void IconDurum::OnEnable() {
  // The picture's visibility is decided on the first activation only; later ones leave it as it
  // is.
  if (shown_) return;
  shown_ = true;
  LoginManager* lm = LoginManager::instance;
  if (engine::Image* img = ImageOf(proPic)) img->SetEnabled(lm && lm->proPicInd >= 0);
}

void IconDurum::Update() {
  LoginManager* lm = LoginManager::instance;
  // A negative proPicInd means no icon is chosen, so the button is hidden. It is checked every
  // frame, so a click on a LoginIcon shows up without any call between the two classes.
  SetActive(changeButon, lm && lm->proPicInd >= 0);
}

}  // namespace hf
