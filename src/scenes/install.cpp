#include "scenes/install.hpp"

#include <memory>

#include "account/install.hpp"
#include "core/installers.hpp"
#include "core/login_manager.hpp"
#include "duel/install.hpp"
#include "levels/install.hpp"
#include "scenes/main_hub.hpp"
#include "social/install.hpp"
#include "ui/install.hpp"

namespace hf {

void InstallSubsystems() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallLevels();
  InstallSocial();
  InstallAccount();
  InstallDuel();
  InstallUi();
  Installers<LoginManager>::Add([](LoginManager& lm) {
    lm.hubPart = std::make_unique<MainHub>(lm);
    lm.Operation("CreateRoom", [&lm] { lm.CreateRoom(); });
    lm.Operation("ShowintAd", [&lm] { lm.ShowintAd(); });
    lm.Operation("ShowintAd2", [&lm] { lm.ShowintAd2(); });
    lm.Operation("Complete", [&lm] { lm.Complete(); });
    lm.Operation("SetScreen", [&lm] { lm.SetScreen(); });
    lm.Operation("LoginCheck", [&lm] { lm.LoginCheck(); });
    lm.Operation("StartingInfos", [&lm] { lm.StartingInfos(); });
    lm.Operation("UpdateCheck", [&lm] { lm.UpdateCheck(); });
    lm.Operation("UpdateChecking", [&lm] { lm.UpdateChecking(); });
    lm.Operation("StartingLoggedAnim", [&lm] { lm.StartingLoggedAnim(); });
    lm.Operation("CloseAllPanels", [&lm] { lm.CloseAllPanels(); });
    lm.Operation("PauseTime", [&lm] { lm.PauseTime(); });
    lm.Operation("test", [&lm] { lm.test(); });
    lm.Operation("SaveLogin", [&lm] { lm.SaveLogin(); });
    lm.Operation("muzikAyar", [&lm] { lm.muzikAyar(); });
    lm.Operation("NewUser", [&lm] { lm.NewUser(); });
    lm.Operation("Signin", [&lm] { lm.Signin(); });
    lm.Operation("Login", [&lm] { lm.Login(); });
    lm.Operation("AutoLogin", [&lm] { lm.AutoLogin(); });
    lm.Operation("ChangeName", [&lm] { lm.ChangeName(); });
    lm.Operation("UsernameGuncelle", [&lm] { lm.UsernameGuncelle(); });
    lm.Operation("LogSuccessCheck", [&lm] { lm.LogSuccessCheck(); });
    lm.Operation("DeleteAccount", [&lm] { lm.DeleteAccount(); });
    lm.Operation("DeleteAccount2", [&lm] { lm.DeleteAccount2(); });
    lm.Operation("DeleteAccount3", [&lm] { lm.DeleteAccount3(); });
    lm.Operation("TextTemizle", [&lm] { lm.TextTemizle(); });
    // ----- adverts, prompts and settings
    lm.RegisterPromptOperations();
    // ----- the login banner
    lm.Operation("Notice", [&lm] { lm.Notice(); });
    lm.Operation("NoticeOff", [&lm] { lm.NoticeOff(); });
    lm.RegisterRoomOperations();
    lm.RegisterDuelResultOperations();
  });
}

}  // namespace hf
