// The controller's save and load of the local save file.
#include "account/account_flows.hpp"
#include "account/save_kull.hpp"
#include "core/auth_manager.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"

namespace hf {

void AccountFlows::SaveLogin() {
  if (lm_.dataFolder.empty()) return;
  SaveKull r;
  if (kept_) {
    // A guest sign-up is under way: the account it replaces stays saved.
    r.savedUsername = kept_->name;
    r.savedEmail = kept_->local;
    r.savedPassword = kept_->password;
  } else if (lm_.auth) {
    r.savedUsername = lm_.auth->userNameIP;
    r.savedEmail = lm_.auth->regUserName;
    r.savedPassword = lm_.auth->passwordIP;
  }
  if (lm_.user) r.userid = lm_.user->userId;
  r.yeniOyuncus = lm_.yeniOyuncu;
  r.isSoundsOnS = lm_.isSoundsOn;
  r.proPicInd2 = lm_.proPicInd;
  r.girisRekSayac = lm_.girisReklamSayac;
  r.rateSayac = lm_.rateSayac;
  r.toplamPuan = lm_.toplamPuan;
  r.offlineHak = lm_.offlineHak;
  r.ses = lm_.ses;
  r.music = lm_.music;
  r.isDuelInvite = lm_.isDuelInviteOn;
  r.newMailind = lm_.newMailind;
  keystore::FileKeyStore keys(lm_.dataFolder / keystore::FileKeyStore::kFileName);
  if (!r.savedPassword.value_or("").empty()) unopenedPassword_.clear();
  StoreSave(SaveFile::In(lm_.dataFolder), r, keys, unopenedPassword_);
}

void AccountFlows::LoadLogin() {
  if (lm_.dataFolder.empty()) return;
  keystore::FileKeyStore keys(lm_.dataFolder / keystore::FileKeyStore::kFileName);
  std::optional<LoadedSave> loaded = LoadSave(SaveFile::In(lm_.dataFolder), keys);
  if (!loaded) return;
  const SaveKull& r = loaded->record;
  unopenedPassword_ = loaded->unopenedPassword;
  if (lm_.auth) {
    lm_.auth->userNameIP = r.savedUsername.value_or("");
    lm_.auth->regUserName = r.savedEmail.value_or("");
    lm_.auth->passwordIP = r.savedPassword.value_or("");
  }
  if (lm_.user) lm_.user->userId = r.userid.value_or("");
  lm_.yeniOyuncu = r.yeniOyuncus;
  lm_.isSoundsOn = r.isSoundsOnS;
  lm_.proPicInd = r.proPicInd2;
  lm_.girisReklamSayac = r.girisRekSayac;
  lm_.rateSayac = r.rateSayac;
  lm_.toplamPuan = r.toplamPuan;
  lm_.offlineHak = r.offlineHak;
  lm_.ses = r.ses;
  lm_.music = r.music;
  lm_.isDuelInviteOn = r.isDuelInvite;
  lm_.newMailind = r.newMailind;
  // A password found in clear is written back protected at once.
  if (loaded->passwordWasPlain) SaveLogin();
}

}  // namespace hf
