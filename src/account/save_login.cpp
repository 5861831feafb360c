// The controller's save and load of the local save file.
#include "account/save_kull.hpp"
#include "core/auth_manager.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"

namespace hf {

void LoginManager::SaveLogin() {
  if (dataFolder.empty()) return;
  SaveKull r;
  if (kept_) {
    // A guest sign-up is under way: the account it replaces stays saved.
    r.savedUsername = kept_->name;
    r.savedEmail = kept_->local;
    r.savedPassword = kept_->password;
  } else if (auth) {
    r.savedUsername = auth->userNameIP;
    r.savedEmail = auth->regUserName;
    r.savedPassword = auth->passwordIP;
  }
  if (user) r.userid = user->userId;
  r.yeniOyuncus = yeniOyuncu;
  r.isSoundsOnS = isSoundsOn;
  r.proPicInd2 = proPicInd;
  r.girisRekSayac = girisReklamSayac;
  r.rateSayac = rateSayac;
  r.toplamPuan = toplamPuan;
  r.offlineHak = offlineHak;
  r.ses = ses;
  r.music = music;
  r.isDuelInvite = isDuelInviteOn;
  r.newMailind = newMailind;
  keystore::FileKeyStore keys(dataFolder / keystore::FileKeyStore::kFileName);
  if (!r.savedPassword.value_or("").empty()) unopenedPassword_.clear();
  StoreSave(SaveFile::In(dataFolder), r, keys, unopenedPassword_);
}

void LoginManager::LoadLogin() {
  if (dataFolder.empty()) return;
  keystore::FileKeyStore keys(dataFolder / keystore::FileKeyStore::kFileName);
  std::optional<LoadedSave> loaded = LoadSave(SaveFile::In(dataFolder), keys);
  if (!loaded) return;
  const SaveKull& r = loaded->record;
  unopenedPassword_ = loaded->unopenedPassword;
  if (auth) {
    auth->userNameIP = r.savedUsername.value_or("");
    auth->regUserName = r.savedEmail.value_or("");
    auth->passwordIP = r.savedPassword.value_or("");
  }
  if (user) user->userId = r.userid.value_or("");
  yeniOyuncu = r.yeniOyuncus;
  isSoundsOn = r.isSoundsOnS;
  proPicInd = r.proPicInd2;
  girisReklamSayac = r.girisRekSayac;
  rateSayac = r.rateSayac;
  toplamPuan = r.toplamPuan;
  offlineHak = r.offlineHak;
  ses = r.ses;
  music = r.music;
  isDuelInviteOn = r.isDuelInvite;
  newMailind = r.newMailind;
  // A password found in clear is written back protected at once.
  if (loaded->passwordWasPlain) SaveLogin();
}

}  // namespace hf
