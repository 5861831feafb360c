// The application controller's facade: its creation, its inspection, the
// helpers every part shares, and the members that forward to the parts.
#include "core/login_manager.hpp"

#include "core/db_manager.hpp"
#include "core/installers.hpp"
#include "core/part_forward.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {

// The operations of the subsystems and of the main scene's hub, with their parts.
LoginManager::LoginManager() { Installers<LoginManager>::Run(*this); }

bool LoginManager::RunShared(const std::string& name, const engine::Args& args) {
  if (HasOperation(name)) return RunOperation(name, args);
  if (DB && DB->HasOperation(name)) return DB->RunOperation(name, args);
  return false;
}

void LoginManager::CloseAllPanels() {
  for (engine::GameObject* g : engine::engine().FindGameObjectsWithTag("ClosePanel")) g->SetActive(false);
}

// ----- the members whose work a part does (core/controller_parts.hpp), by
// the file the work is in; without its part (none installed) a member does nothing
// account/account_flows.cpp and account/save_login.cpp
void LoginManager::NewUser() { return Forward(accountsPart, &parts::Accounts::NewUser); }
void LoginManager::SignupSucceeded() { return Forward(accountsPart, &parts::Accounts::SignupSucceeded); }
void LoginManager::SignupFailed(const std::string& error) {
  return Forward(accountsPart, &parts::Accounts::SignupFailed, error);
}
void LoginManager::SavedSignInDone(bool signedIn, bool refused) {
  return Forward(accountsPart, &parts::Accounts::SavedSignInDone, signedIn, refused);
}
void LoginManager::Signin() { return Forward(accountsPart, &parts::Accounts::Signin); }
void LoginManager::Login() { return Forward(accountsPart, &parts::Accounts::Login); }
void LoginManager::LogSuccessCheck() { return Forward(accountsPart, &parts::Accounts::LogSuccessCheck); }
void LoginManager::AutoLogin() { return Forward(accountsPart, &parts::Accounts::AutoLogin); }
void LoginManager::ChangeName() { return Forward(accountsPart, &parts::Accounts::ChangeName); }
void LoginManager::UsernameGuncelle() { return Forward(accountsPart, &parts::Accounts::UsernameGuncelle); }
void LoginManager::SignupSuccess(bool isOk) { return Forward(accountsPart, &parts::Accounts::SignupSuccess, isOk); }
void LoginManager::DeleteAccount() { return Forward(accountsPart, &parts::Accounts::DeleteAccount); }
void LoginManager::DeleteAccount2() { return Forward(accountsPart, &parts::Accounts::DeleteAccount2); }
void LoginManager::DeleteAccount3() { return Forward(accountsPart, &parts::Accounts::DeleteAccount3); }
void LoginManager::TextTemizle() { return Forward(accountsPart, &parts::Accounts::TextTemizle); }
void LoginManager::SaveLogin() { return Forward(accountsPart, &parts::Accounts::SaveLogin); }
void LoginManager::LoadLogin() { return Forward(accountsPart, &parts::Accounts::LoadLogin); }
// duel/room_gate.cpp and duel/invites.cpp, duel/duel_left.cpp
void LoginManager::RegisterRoomOperations() { return Forward(duelsPart, &parts::Duels::RegisterRoomOperations); }
bool LoginManager::UpdateLockCovers() { return Forward(duelsPart, &parts::Duels::UpdateLockCovers); }
void LoginManager::CreateRoom() { return Forward(duelsPart, &parts::Duels::CreateRoom); }
void LoginManager::SendOnline() { return Forward(duelsPart, &parts::Duels::SendOnline); }
void LoginManager::OpenListenRoom() { return Forward(duelsPart, &parts::Duels::OpenListenRoom); }
void LoginManager::CloseListenRoom() { return Forward(duelsPart, &parts::Duels::CloseListenRoom); }
void LoginManager::CheckQuizOn() { return Forward(duelsPart, &parts::Duels::CheckQuizOn); }
void LoginManager::OnApplicationFocus(bool focus) {
  return Forward(duelsPart, &parts::Duels::OnApplicationFocus, focus);
}
void LoginManager::VsAc() { return Forward(duelsPart, &parts::Duels::VsAc); }
void LoginManager::Lobby() { return Forward(duelsPart, &parts::Duels::Lobby); }
void LoginManager::InviteReceived() { return Forward(duelsPart, &parts::Duels::InviteReceived); }
void LoginManager::InviteEnd() { return Forward(duelsPart, &parts::Duels::InviteEnd); }
void LoginManager::AnswerInvite(bool isAccepted) { return Forward(duelsPart, &parts::Duels::AnswerInvite, isAccepted); }
void LoginManager::DuelInviteRejected() { return Forward(duelsPart, &parts::Duels::DuelInviteRejected); }
void LoginManager::CancelInvite() { return Forward(duelsPart, &parts::Duels::CancelInvite); }
bool LoginManager::DuelStartUnderWay() const { return Forward(duelsPart, &parts::Duels::DuelStartUnderWay); }
void LoginManager::DuelStarting() { return Forward(duelsPart, &parts::Duels::DuelStarting); }
void LoginManager::SetStatus(bool open) { return Forward(duelsPart, &parts::Duels::SetStatus, open); }
void LoginManager::CheckAvailable() { return Forward(duelsPart, &parts::Duels::CheckAvailable); }
void LoginManager::MakeAvailable() { return Forward(duelsPart, &parts::Duels::MakeAvailable); }
void LoginManager::RejectAllinvites() { return Forward(duelsPart, &parts::Duels::RejectAllinvites); }
void LoginManager::OpDuelLeft() { return Forward(duelsPart, &parts::Duels::OpDuelLeft); }
void LoginManager::ChangeState() { return Forward(duelsPart, &parts::Duels::ChangeState); }
void LoginManager::RegisterDuelResultOperations() {
  return Forward(duelsPart, &parts::Duels::RegisterDuelResultOperations);
}
// social/news.cpp
void LoginManager::Notice() { return Forward(bannerPart, &parts::Banner::Notice); }
void LoginManager::NoticeOff() { return Forward(bannerPart, &parts::Banner::NoticeOff); }
void LoginManager::ShowNotice(const std::string& kind, const std::string& second, const std::string& third) {
  return Forward(bannerPart, &parts::Banner::ShowNotice, kind, second, third);
}
// ui/interstitial.cpp and ui/prompts.cpp, ui/settings_manager.cpp
void LoginManager::ShowintAd() { return Forward(promptsPart, &parts::Prompts::ShowintAd); }
void LoginManager::ShowintAd2() { return Forward(promptsPart, &parts::Prompts::ShowintAd2); }
void LoginManager::Complete() { return Forward(promptsPart, &parts::Prompts::Complete); }
void LoginManager::RegisterPromptOperations() {
  return Forward(promptsPart, &parts::Prompts::RegisterPromptOperations);
}
void LoginManager::StartupPrompts() { return Forward(promptsPart, &parts::Prompts::StartupPrompts); }
void LoginManager::RateGame(int32_t n) { return Forward(promptsPart, &parts::Prompts::RateGame, n); }
void LoginManager::RekTick() { return Forward(promptsPart, &parts::Prompts::RekTick); }
void LoginManager::muzikAyar() { return Forward(promptsPart, &parts::Prompts::muzikAyar); }
// scenes/main_hub.cpp
void LoginManager::Awake() { return Forward(hubPart, &parts::Hub::Awake); }
void LoginManager::Start() { return Forward(hubPart, &parts::Hub::Start); }
void LoginManager::OnDestroy() { return Forward(hubPart, &parts::Hub::OnDestroy); }
void LoginManager::SetScreen() { return Forward(hubPart, &parts::Hub::SetScreen); }
void LoginManager::Update() { return Forward(hubPart, &parts::Hub::Update); }
void LoginManager::LoginCheck() { return Forward(hubPart, &parts::Hub::LoginCheck); }
void LoginManager::StartingInfos() { return Forward(hubPart, &parts::Hub::StartingInfos); }
void LoginManager::UpdateCheck() { return Forward(hubPart, &parts::Hub::UpdateCheck); }
void LoginManager::UpdateChecking() { return Forward(hubPart, &parts::Hub::UpdateChecking); }
void LoginManager::StartingLoggedAnim() { return Forward(hubPart, &parts::Hub::StartingLoggedAnim); }
void LoginManager::PauseTime() { return Forward(hubPart, &parts::Hub::PauseTime); }
void LoginManager::test() { return Forward(hubPart, &parts::Hub::test); }

void LoginManager::Inspect(engine::Inspector& out) const {
  out.Field("languageIndex", languageIndex);
  out.Field("updateIndex2", updateIndex2);
  out.Field("LoginStatus", LoginStatus.load());
  out.Field("renamedTo", renamedTo);
  out.Field("logSuccess", logSuccess.load());
  out.Field("isLogComplete", isLogComplete.load());
  out.Field("isFocusOn", isFocusOn);
  out.Field("newNotice", newNotice);
  out.Field("yeniOyuncu", yeniOyuncu);
  out.Field("updatePanel", updatePanel.get());
  out.Field("deviceOffPanel", deviceOffPanel.get());
  out.Field("firstLog", firstLog.get());
  out.Field("yeniisim", yeniisim);
  out.Field("isProfileOn", isProfileOn);
  out.Field("noticeIndex", noticeIndex);
  out.Field("noticeIndex2", noticeIndex2);
  out.Field("noticeIndex3", noticeIndex3);
  out.Field("gameLevel", gameLevel);
  out.Field("levelString", levelString);
  out.Field("levelTimeLimit", levelTimeLimit);
  out.Field("reklamSayaç", reklamSayaç);
  out.Field("interstitialDue", interstitialDue);
  out.Field("girisReklamSayac", girisReklamSayac);
  out.Field("rateSayac", rateSayac);
  out.Field("girisRekind", girisRekind);
  out.Field("toplamPuan", toplamPuan);
  out.Field("offlineHak", offlineHak);
  out.Field("newMailind", newMailind);
  out.Field("proPicInd", proPicInd);
  out.Field("isSoundsOn", isSoundsOn);
  out.Field("isDuelInviteOn", isDuelInviteOn);
  out.Field("ses", ses);
  out.Field("music", music);
}

}  // namespace hf
