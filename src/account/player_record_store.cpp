// The player record "Main/Scores/<uid>" and the name index "Main/UserCheck".
#include "account/player_record_store.hpp"

#include <charconv>

#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// A record number as the record load reads it: the value's text parsed as a
// 32-bit signed integer. Nothing when the text is not such a number.
std::optional<int32_t> ParseInt(const db::Value& v) {
  std::string text = db::ToText(v);
  int32_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The record names the player otherwise than the save file (the name was
// changed elsewhere while the game was closed): the new name is kept, so the
// main screen says so this once.
void NoteRenameWhileAway(const std::string& recordName) {
  AuthManager* a = AuthManager::Existing();
  if (!a || a->userNameIP.empty() || recordName.empty() || recordName == a->userNameIP) return;
  log::Info("the record's name is not the saved one: " + a->userNameIP + " -> " + recordName);
  a->userNameIP = recordName;
  if (LoginManager* lm = LoginManager::instance) {
    lm->renamedTo = recordName;
    lm->SaveLogin();
  }
}

}  // namespace

void PlayerRecordStore::GetUserInformation() {
  if (LoginManager::instance) LoginManager::instance->LoginStatus = 1;
  auto record = db_.PlayerRecord();
  if (!record) return;
  // The sign-in at start reads the record of the account the save file
  // kept, under the name it kept; a later read (a log-in from the form)
  // has its name as typed, which says nothing of a rename.
  const bool startRead = !startNameChecked_;
  startNameChecked_ = true;
  record->Get([this, startRead](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    if (!r.snapshot.Exists()) return;
    // Parsed here, stored on the frame thread, then the flag.
    struct Loaded {
      std::optional<std::string> name;
      std::optional<int32_t> profile, hak, level, duelPuan, duelRekor, duelSeri, duelSayisi, maraton;
    } l;
    const auto& s = r.snapshot;
    if (s.HasChild("Name")) l.name = db::ToText(s.Child("Name").GetValue());
    auto num = [&](const char* key, std::optional<int32_t>& into) {
      if (!s.HasChild(key)) return;
      into = ParseInt(s.Child(key).GetValue());
      if (!into) log::Warning(std::string("Player record: '") + key + "' is not a whole number");
    };
    num("Profile", l.profile);
    num("Hak", l.hak);
    num("Level", l.level);
    num("DuelPuan", l.duelPuan);
    num("DuelRekor", l.duelRekor);
    num("DuelSeri", l.duelSeri);
    num("DuelSayısı", l.duelSayisi);
    num("Maraton", l.maraton);
    db_.ToFrame([l, startRead] {
      UserData* u = UserData::Instance();
      if (!u) return;
      if (l.name && startRead) NoteRenameWhileAway(*l.name);
      if (l.name) u->username = *l.name;
      if (l.profile) u->profilePic = *l.profile;
      if (l.hak) u->hak = *l.hak;
      if (l.level) u->level = *l.level;
      if (l.duelPuan) u->duelPoints = *l.duelPuan;
      if (l.duelRekor) u->duelRecord = *l.duelRekor;
      if (l.duelSeri) u->duelSeri = *l.duelSeri;
      if (l.duelSayisi) u->duelSayisi = *l.duelSayisi;
      if (l.maraton) u->maraton = *l.maraton;
      if (LoginManager::instance) LoginManager::instance->logSuccess = true;
    });
  });
}

void PlayerRecordStore::CreateUser(const std::string& name) {
  startNameChecked_ = true;
  UserData* u = UserData::Instance();
  if (!u) return;
  if (auto record = db_.PlayerRecord()) {
    db::Value update = db::Value::object();
    update["Name"] = name;
    update["Profile"] = u->profilePic;
    update["Hak"] = 5;
    update["Level"] = 0;
    update["DuelPuan"] = 0;
    update["DuelRekor"] = 0;
    update["DuelSayısı"] = 0;
    update["DuelSeri"] = 0;
    update["Maraton"] = 0;
    record->UpdateChildren(std::move(update));
  }
  u->username = name;
  u->hak = 5;
  u->level = 0;
  // A first start may know today's key before the account exists: the new
  // player is listed in today's marathon table now, not at the next start.
  db_.GetDailyUserRecord();
  log::Info("Kullanıcı başarıyla oluşturuldu, login sahnesine yönlendiriliyorsunuz...");
  if (LoginManager::instance) LoginManager::instance->LoginStatus = 1;
}

void PlayerRecordStore::ProfilResmiGuncelle() {
  if (auto record = db_.PlayerRecord()) record->Child("Profile").Set(UserData::Instance()->profilePic);
}

void PlayerRecordStore::SendDuelScore() {
  auto record = db_.PlayerRecord();
  if (!record) return;
  UserData* u = UserData::Instance();
  db::Value update = db::Value::object();
  update["DuelPuan"] = u->duelPoints;
  update["DuelSeri"] = u->duelSeri;
  update["DuelSayısı"] = u->duelSayisi;
  record->UpdateChildren(std::move(update));
}

void PlayerRecordStore::DeleteAccount() {
  if (auto record = db_.PlayerRecord()) record->Remove();
}

}  // namespace hf
