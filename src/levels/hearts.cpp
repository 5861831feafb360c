#include "levels/hearts.hpp"

#include "core/adverts.hpp"
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {
namespace {

// Missing user data reads as 0 hearts, so the panel then shows its out-of-hearts text.
int32_t Hearts() {
  UserData* u = UserData::Instance();
  return u ? u->hak : 0;
}

// Sets the full count rather than adding to it, and changes it before HakGonder is called.
void Refill() {
  if (UserData* u = UserData::Instance()) u->hak = kMaxHearts;
  if (DBManager* db = DBManager::Instance()) db->HakGonder();
}

bool English() { return LoginManager::instance && LoginManager::instance->languageIndex == 0; }

}  // namespace

// With 5 icons and a count of 3, the first three turn red and the other two black. A count above
// the number of icons turns them all red.
void ColourHearts(const std::vector<ObjRef>& icons, int32_t count) {
  for (size_t i = 0; i < icons.size(); ++i)
    SetColor(icons[i], static_cast<int32_t>(i) < count ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 0, 1});
}

// ---------------------------------------------------------------- HakPanel

HakPanel::HakPanel() {
  Operation("StartPanel", [this] { StartPanel(); });
  Operation("clickRewarded", [this] { clickRewarded(); });
}

void HakPanel::StartPanel() {
  const int32_t c = Hearts();
  ColourHearts(haks, c);
  SetActive(hakAlButon, c < kMaxHearts);
  SetActive(t1, c < kMaxHearts);
  SetActive(t2, c >= kMaxHearts);
  SetText(header, Str(c <= 0 ? "levels.out_of_hearts" : "levels.more_hearts", !English()));
}

void HakPanel::clickRewarded() {
  if (!RewardedReady()) {
    DenemeRewarded();
    return;
  }
  // The advert finishes later, when the panel may already be destroyed; the Ref then tests false
  // and the callback does nothing.
  engine::Ref<HakPanel> self(this);
  ShowRewarded([self](bool completed) {
    if (self) self->CompleteMethod(completed);
  });
}

void HakPanel::DenemeRewarded() { Grant(); }

void HakPanel::CompleteMethod(bool completed) {
  if (completed) Grant();
}

void HakPanel::Grant() {
  Refill();
  PlayAnimation(ObjRef(gameObject()), "SablonAcil");
  // Run after the refill so the icons, button and header show the new count.
  StartPanel();
}

void HakPanel::Inspect(engine::Inspector& out) const { out.Field("hearts", Hearts()); }

// ---------------------------------------------------------------- getNewHearts

getNewHearts::getNewHearts() {
  // Without an argument the index is 1, the value that refills. A given argument must start with a
  // number, as std::stoi throws otherwise.
  Operation("clickRewarded", [this](const engine::Args& a) { clickRewarded(a.empty() ? 1 : std::stoi(a[0])); });
}

void getNewHearts::clickRewarded(int32_t ind) {
  // Kept in a member because the advert's callback reports only whether it was completed.
  rekindex = ind;
  if (!RewardedReady()) {
    DenemeRewarded();
    return;
  }
  engine::Ref<getNewHearts> self(this);
  ShowRewarded([self](bool completed) {
    if (self) self->CompleteMethod(completed);
  });
}

void getNewHearts::DenemeRewarded() {
  if (rekindex == 1) Refill();
}

void getNewHearts::CompleteMethod(bool completed) {
  if (!completed) return;
  // The invite panel closes after a completed advert whatever rekindex holds; only the refill
  // depends on it.
  if (LoginManager::instance) SetActive(LoginManager::instance->invitePanel, false);
  if (rekindex == 1) Refill();
}

void getNewHearts::Inspect(engine::Inspector& out) const { out.Field("rekindex", rekindex); }

// ---------------------------------------------------------------- switches

void HakCheck::Awake() {
  user = UserData::Instance();
  lm = LoginManager::instance;
}

void HakCheck::Update() {
  // A missing user counts as having no hearts, so the objects are shown.
  const bool none = (user ? user->hak : 0) <= 0;
  for (auto& g : gos) SetActive(g, none);
}

void ResHakHandler::Update() { SetActive(hakButon, Hearts() <= 0); }

}  // namespace hf
