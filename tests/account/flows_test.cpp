// The account flows: warnings, sign-up, log-in, the two renames through the
// name index, and the deletion of the account.
#include <functional>
#include <regex>

#include "account/credentials.hpp"
#include "account/save_kull.hpp"
#include "accounts_fixture.hpp"
#include "core/screen.hpp"
#include "core/spawn_manager_config.hpp"

namespace hf {
namespace {

const std::string kDomain = "@harfiyen.invalid";

class FlowsTest : public testing::AccountsFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    guestUid = user->userId;
    guestName = user->username;
    ASSERT_FALSE(guestUid.empty());
  }

  struct Credentials {
    std::string name, password, local;
    bool operator==(const Credentials&) const = default;
  };
  Credentials Held() { return {am->userNameIP, am->passwordIP, am->regUserName}; }

  bool SignInAt(const std::string& email, const std::string& password) {
    std::promise<auth::AuthResult> got;
    accounts->SignIn(email, password, [&](const auth::AuthResult& r) { got.set_value(r); });
    return got.get_future().get().ok();
  }

  // Making an account elsewhere signed it in here: the guest signs in again.
  void BackToTheGuest() {
    ASSERT_TRUE(SignInAt(am->regUserName + kDomain, am->passwordIP + "zudivu"));
    Advance(0.5);
    ASSERT_EQ(user->userId, guestUid);
    ASSERT_EQ(user->username, guestName);
  }

  std::string guestUid, guestName;
};

TEST_F(FlowsTest, EmailLocalPartConvertsTypedNames) {
  struct Case {
    const char* name;
    const char* local;
  };
  const Case cases[] = {{"Ali Veli", "alixveli"}, {"a.b", "ax.xb"},   {"Ece,Nur", "ecewnur"},
                        {"Can(1)", "can1"},       {"()", ""},         {"Çağrı Öz", "çağrıxöz"},
                        {"x+y-z/w", "x+y-z/w"},   {"Δέλτα", "δέλτα"}, {"a<b>\"c\"", "abc"}};
  for (const Case& c : cases) EXPECT_EQ(EmailLocalPart(c.name, "en"), c.local) << c.name;
  EXPECT_EQ(EmailLocalPart("IŞIK", "tr"), "ışık") << "the locale's lower-casing";
  EXPECT_EQ(EmailLocalPart("IŞIK", "en"), "işik");
}

TEST_F(FlowsTest, ACredentialSettingIsTheSameForEveryInstallation) {
  EXPECT_EQ(CurrentAccountSettings().PasswordSuffix, "zudivu");
  EXPECT_EQ(CurrentAccountSettings().EmailDomain, kDomain);
}

TEST_F(FlowsTest, LogInWarningsCallNothing) {
  struct Case {
    std::string name, password;
    int warning;
  };
  const std::vector<Case> cases = {{"()", "secret1", 3}, {"Ali", "", 4}, {"", "secret1", 3}, {"SELF", "secret1", 5}};
  for (const Case& c : cases) {
    const Credentials before = Held();
    Type(lm->u2, c.name == "SELF" ? user->username : c.name);
    Type(lm->p2, c.password);
    lm->Login();
    Advance(0.5);
    EXPECT_TRUE(WarningShown()) << c.name;
    EXPECT_EQ(handler->uyariindex, c.warning) << c.name;
    EXPECT_EQ(WarningTextShown(), WarningText(c.warning)) << c.name;
    EXPECT_EQ(Held(), before) << "the typed name is put back: " << c.name;
    EXPECT_EQ(CurrentUid(), guestUid);
    handler->UyariKapa();
    Advance(0.3);
    EXPECT_FALSE(WarningShown());
  }
}

TEST_F(FlowsTest, OfflineLogInAndRenameShowWarningSix) {
  engine->internetReachability = engine::Reachability::NotReachable;
  const std::vector<std::function<void(LoginManager&)>> flows = {[](LoginManager& m) { m.Login(); },
                                                                 [](LoginManager& m) { m.ChangeName(); }};
  for (const auto& flow : flows) {
    Type(lm->u1, "Yeni");
    Type(lm->p1, "secret1");
    Type(lm->u2, "Yeni");
    Type(lm->p2, "secret1");
    flow(*lm);
    Advance(0.5);
    EXPECT_EQ(handler->uyariindex, 6);
    EXPECT_EQ(WarningTextShown(), "İnternet bağlantınız yok, internet\nerişiminizi açın ve oyunu yeniden başlatın.");
    Advance(3);
    EXPECT_EQ(user->username, guestName) << "nothing changes";
  }
}

TEST_F(FlowsTest, RenameWarningsThreeFourFive) {
  struct Case {
    std::function<void(LoginManager&)> flow;
    std::string name, password;
    int warning;
  };
  const auto change = [](LoginManager& m) { m.ChangeName(); };
  const auto rename = [](LoginManager& m) { m.UsernameGuncelle(); };
  const std::vector<Case> cases = {
      {change, "", "secret1", 3}, {change, "Ayşe", "", 4}, {change, "SELF", "secret1", 5},
      {rename, "", "", 3},        {rename, "SELF", "", 5},
      // a name never carries markup into the texts it is shown in
      {change, "Ali<color=red>X", "secret1", 3}, {rename, "Ali<b>", "", 3}, {rename, "a>b", "", 3},
  };
  for (const Case& c : cases) {
    Type(lm->u1, c.name == "SELF" ? user->username : c.name);
    Type(lm->p1, c.password);
    c.flow(*lm);
    Advance(0.5);
    EXPECT_EQ(handler->uyariindex, c.warning) << c.name;
    EXPECT_EQ(WarningTextShown(), WarningText(c.warning));
    EXPECT_FALSE(dbm->IsInvoking("UserNotExists")) << "no name check";
    EXPECT_EQ(lm->LoginStatus, 1);
    handler->UyariKapa();
    Advance(0.3);
  }
  EXPECT_EQ(WarningText(3), "Kullanıcı adı eksik,\nlütfen bir kullanıcı adı belirleyin...");
  EXPECT_EQ(WarningText(4), "Şifre eksik,\nlütfen bir şifre belirleyin...");
  EXPECT_EQ(WarningText(5), "Zaten bu kullanıcı adını kullanıyorsunuz,\nfarklı bir kullanıcı adı deneyin...");
}

TEST_F(FlowsTest, ClosingAWarningReturnsToItsPage) {
  handler->UyariAc(5);
  Advance(0.45);
  EXPECT_TRUE(handler->uyariGOs[2]->activeSelf()) << "every warning shares page 2";
  EXPECT_FALSE(handler->headers[5]->activeSelf());
  handler->UyariKapa();
  EXPECT_FALSE(handler->panels[5]->activeSelf());
  Advance(0.3);
  EXPECT_TRUE(handler->panels[5]->activeSelf());
  EXPECT_TRUE(handler->headers[5]->activeSelf());
  EXPECT_FALSE(handler->uyariGOs[5]->activeSelf());
}

TEST_F(FlowsTest, SignUpRefusalsAreSilent) {
  struct Case {
    std::string name, password;
    bool offline;
  };
  const std::vector<Case> cases = {
      {"", "secret1", false}, {"Ayşe", "", false}, {"Çağrıöztürkşe", "secret1", false}, {"Ayşe", "secret1", true},
      {"Ali<b>X", "secret1", false}, {"x>y", "secret1", false}};
  for (const Case& c : cases) {
    engine->internetReachability = c.offline ? engine::Reachability::NotReachable : engine::Reachability::ViaLocalArea;
    const Credentials before = Held();
    const int warningBefore = handler->uyariindex;
    Type(lm->u1, c.name);
    Type(lm->p1, c.password);
    lm->Signin();
    Advance(1);
    EXPECT_EQ(Held(), before) << c.name;
    EXPECT_FALSE(WarningShown()) << c.name;
    EXPECT_EQ(handler->uyariindex, warningBefore);
    EXPECT_EQ(CurrentUid(), guestUid);
    EXPECT_EQ(Read("Main/Scores").size(), 1u);
  }
}

TEST_F(FlowsTest, SignUpWithAChosenName) {
  Type(lm->u1, "Ali Veli");
  Type(lm->p1, "secret1");
  lm->Signin();
  Advance(1);
  const std::string uid = CurrentUid();
  ASSERT_NE(uid, guestUid);
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(lm->LoginStatus, 1);
  EXPECT_EQ(Read("Main/Scores/" + uid + "/Name"), "Ali Veli");
  EXPECT_EQ(Read("Main/Scores/" + uid + "/Hak"), 5);
  EXPECT_EQ(am->regUserName, "alixveli");
  EXPECT_TRUE(ServiceAccepts("alixveli" + kDomain, "secret1zudivu"));
  EXPECT_TRUE(Read("Main/UserCheck").is_null()) << "names given at sign-up are not indexed";

  // The same name again collides at the service: status 3, nothing else.
  Type(lm->u1, "Ali Veli");
  Type(lm->p1, "other12");
  lm->Signin();
  Advance(1);
  EXPECT_EQ(lm->LoginStatus, 3);
  EXPECT_EQ(CurrentUid(), uid);
  EXPECT_FALSE(WarningShown());
}

// The longest name a sign-up takes: twelve letters (thirteen are refused).
TEST_F(FlowsTest, SignUpTakesATwelveLetterName) {
  const std::string name = "Çağrıöztürkş";  // twelve letters, more bytes
  Type(lm->u1, name);
  Type(lm->p1, "secret1");
  lm->Signin();
  Advance(1);
  const std::string uid = CurrentUid();
  ASSERT_NE(uid, guestUid) << "a twelve-letter name is taken";
  EXPECT_EQ(Read("Main/Scores/" + uid + "/Name"), name);
}

TEST_F(FlowsTest, AFailedLogInRestoresAllThreeCredentials) {
  MakeAccount("ece" + kDomain, "rightpwzudivu");
  BackToTheGuest();
  lm->SaveLogin();
  const Credentials before = Held();
  Type(lm->u2, "Ece");
  Type(lm->p2, "wrongpw");
  lm->Login();
  EXPECT_EQ(am->regUserName, "ece") << "the attempt's credentials while it runs";
  Advance(0.5);
  EXPECT_EQ(lm->LoginStatus, 4);
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(CurrentUid(), guestUid) << "the guest stays signed in";
  EXPECT_FALSE(WarningShown());
  EXPECT_TRUE(Field(lm->u2).empty());
  Advance(4);
  std::optional<SaveKull> saved = SaveFile::Read(SaveFile::In(folder.path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->savedEmail, before.local) << "a failed attempt is not saved";
}

TEST_F(FlowsTest, ALogInLoadsTheRecordAndIsSavedAfterFourSeconds) {
  const std::string uid = MakeAccount("alixveli" + kDomain, "secret1zudivu");
  Write("Main/Scores/" + uid, db::Value{{"Name", "Ali Veli"}, {"Hak", 7}, {"Level", 23}, {"Profile", 4}});
  BackToTheGuest();
  Type(lm->u2, "Ali Veli");
  Type(lm->p2, "secret1");
  lm->Login();
  Advance(1);
  EXPECT_EQ(CurrentUid(), uid);
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(user->level, 23);
  EXPECT_EQ(user->hak, 7);
  EXPECT_TRUE(lm->logSuccess);
  EXPECT_NE(SaveFile::Read(SaveFile::In(folder.path()))->savedEmail, "alixveli") << "not before 4 s";
  Advance(3.1);
  std::optional<SaveKull> saved = SaveFile::Read(SaveFile::In(folder.path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->savedEmail, "alixveli");
  EXPECT_EQ(saved->savedUsername, "Ali Veli");
  EXPECT_EQ(saved->userid, uid);
}

TEST_F(FlowsTest, ARenameToATakenNameInEitherShapeIsRefused) {
  struct Case {
    std::string path;
    db::Value value;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {"Main/UserCheck/Zeynep K/uidX", "Zeynep K", "Zeynep K"},  // added by a rename
      {"Main/UserCheck/zeynepk", "Zeynep K", "zeynepk"},         // written by the rebuild
  };
  for (const Case& c : cases) {
    Write(c.path, c.value);
    const db::Value index = Read("Main/UserCheck");
    Type(lm->u1, c.typed);
    Type(lm->p1, "secret1");
    lm->ChangeName();
    Advance(2.1);
    EXPECT_EQ(handler->uyariindex, 2) << c.typed;
    Advance(0.5);
    EXPECT_EQ(WarningTextShown(), "Bu kullanıcı adı alınmış,\nfarklı bir adla tekrar deneyin...");
    Advance(3);
    EXPECT_EQ(user->username, guestName);
    EXPECT_EQ(Read("Main/Scores/" + guestUid + "/Name"), guestName);
    EXPECT_EQ(Read("Main/UserCheck"), index) << "nothing written";
    handler->UyariKapa();
    Advance(0.3);
  }
}

TEST_F(FlowsTest, RenameToAliBesideTheRebuiltAliAndTheAccountMoves) {
  Write("Main/Scores/other", db::Value{{"Name", "ali"}, {"Level", 3}});
  Write("Main/Scores/third", db::Value{{"Name", "Öz Can!"}});
  lm->test();
  Advance(0.1);
  EXPECT_EQ(Read("Main/UserCheck/ali"), "ali");
  EXPECT_EQ(Read("Main/UserCheck/özcan"), "Öz Can!");

  Type(lm->u1, "Ali");
  Type(lm->p1, "yenisifre");
  lm->ChangeName();
  Advance(2.1);
  EXPECT_EQ(user->username, "Ali");
  EXPECT_EQ(am->userNameIP, "Ali");
  EXPECT_EQ(am->passwordIP, "yenisifre");
  EXPECT_EQ(am->regUserName, "ali");
  EXPECT_EQ(Read("Main/Scores/" + guestUid + "/Name"), "Ali");
  EXPECT_TRUE(Field(lm->u1).empty());
  EXPECT_TRUE(Field(lm->p1).empty());
  Advance(2.1);
  EXPECT_EQ(Read("Main/UserCheck/Ali/" + guestUid), "Ali");
  EXPECT_EQ(Read("Main/UserCheck/ali"), "ali") << "the rebuilt entry stays";
  // The account's e-mail and password followed the new name.
  EXPECT_TRUE(ServiceAccepts("ali" + kDomain, "yenisifrezudivu"));
  std::optional<SaveKull> saved = SaveFile::Read(SaveFile::In(folder.path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->savedUsername, "Ali");
  EXPECT_EQ(saved->savedEmail, "ali");

  // A name-only rename keeps the password; both names stay reserved.
  Type(lm->u1, "Ali Veli");
  lm->UsernameGuncelle();
  Advance(6);
  EXPECT_EQ(user->username, "Ali Veli");
  EXPECT_EQ(am->passwordIP, "yenisifre");
  EXPECT_EQ(Read("Main/UserCheck/Ali Veli/" + guestUid), "Ali Veli");
  EXPECT_EQ(Read("Main/UserCheck/Ali/" + guestUid), "Ali");
  EXPECT_TRUE(ServiceAccepts("alixveli" + kDomain, "yenisifrezudivu"));
}

TEST_F(FlowsTest, AMoveTheServiceRefusesKeepsTheAccountsCredentials) {
  MakeAccount("ali" + kDomain, "whatever1");  // another account holds the e-mail
  BackToTheGuest();
  const std::string local = am->regUserName;
  Type(lm->u1, "Ali");
  Type(lm->p1, "yenisifre");
  lm->ChangeName();
  Advance(6);
  EXPECT_EQ(user->username, "Ali") << "the name is free in the index";
  EXPECT_EQ(am->regUserName, local) << "the e-mail could not move: the kept local part is the account's";
  EXPECT_TRUE(ServiceAccepts(local + kDomain, "yenisifrezudivu"));
  EXPECT_EQ(SaveFile::Read(SaveFile::In(folder.path()))->savedEmail, local);
}

TEST_F(FlowsTest, ARenameAnswerLaterThanTwoSecondsCountsAsTaken) {
  database->HoldCompletions(true);
  Type(lm->u1, "Yavaş");
  Type(lm->p1, "secret1");
  lm->ChangeName();
  Advance(2.1);
  EXPECT_EQ(handler->uyariindex, 2);
  database->HoldCompletions(false);
  database->ReleaseHeld();
  Advance(3);
  EXPECT_EQ(user->username, guestName);
  EXPECT_FALSE(dbm->isRegistirationOK) << "the late answer belongs to no check";
}

TEST_F(FlowsTest, DeletingTheAccountEndsWithOneNewGuest) {
  engine->LoadScene("MainSceneEn");  // whichever language is active
  Advance(0.5);
  Take();
  const std::string oldEmail = am->regUserName + kDomain, oldPassword = am->passwordIP + "zudivu";
  Write("Main/UserCheck/" + guestName + "/" + guestUid, guestName);
  lm->DeleteAccount();
  EXPECT_TRUE(dbm->isUserDeleted);
  Advance(0.1);
  EXPECT_TRUE(Read("Main/Scores/" + guestUid).is_null()) << "the record goes first";
  Advance(3.8);
  EXPECT_EQ(engine->ActiveScene(), "MainSceneEn");
  Advance(0.2);
  EXPECT_EQ(engine->ActiveScene(), "MainSceneTr");
  EXPECT_EQ(CurrentUid(), "") << "signed out";
  Advance(1.2);  // the new scene's sign-in check
  Take();
  const std::string uid = CurrentUid();
  ASSERT_FALSE(uid.empty());
  EXPECT_NE(uid, guestUid);
  EXPECT_FALSE(dbm->isUserDeleted);
  EXPECT_TRUE(std::regex_match(user->username, std::regex("Misafir[0-9]+")));
  db::Value scores = Read("Main/Scores");
  ASSERT_EQ(scores.size(), 1u) << scores.dump();
  EXPECT_TRUE(scores.contains(uid));
  EXPECT_EQ(user->level, 0);
  EXPECT_EQ(user->hak, 5);
  Advance(5);
  EXPECT_EQ(Read("Main/Scores").size(), 1u) << "exactly one guest";
  EXPECT_EQ(Read("Main/UserCheck/" + guestName + "/" + guestUid), guestName) << "a given-up name stays reserved";
  // The old account is gone at the service too.
  EXPECT_FALSE(SignInAt(oldEmail, oldPassword));
}

TEST_F(FlowsTest, WithoutAUserIdNothingIsWrittenUnderTheRecord) {
  const db::Value scores = Read("Main/Scores");
  user->userId.clear();
  user->profilePic = 3;
  dbm->ProfilResmiGuncelle();
  dbm->yeniisim = "Yeni";
  dbm->isRegistirationOK = true;
  dbm->UserNotExists();
  dbm->DeleteAccount();
  Advance(2.5);
  EXPECT_EQ(Read("Main/Scores"), scores);
  EXPECT_TRUE(Read("Main/UserCheck").is_null());
}

TEST_F(FlowsTest, PicturesAndFlagsReachTheRecordOnlyWhenStored) {
  lm->firstLog->SetActive(true);
  Run("click ResimSec[7]\n");
  Advance(0.1);
  EXPECT_TRUE(handler->kareler[7]->activeSelf());
  EXPECT_EQ(ImageOf(handler->profile)->sprite, "avatar/7");
  EXPECT_EQ(Read("Main/Scores/" + guestUid + "/Profile"), 15);
  handler->Back();
  EXPECT_EQ(Read("Main/Scores/" + guestUid + "/Profile"), 7);

  auto* flags = engine->FindIncludingInactive("FlagSelectPanel");
  flags->SetActive(true);
  auto* panel = flags->GetComponentInChildren<FlagSelectPanel>(true);
  panel->Click(3);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(panel->contButtons[i]->GetComponent<engine::Button>()->interactable, i != 3) << i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(panel->contPanels[i]->activeSelf(), i == 3) << i;
  EXPECT_TRUE(panel->blockPanel->activeSelf());
  Advance(0.6);
  EXPECT_FALSE(panel->blockPanel->activeSelf());
  panel->Click(7);
  EXPECT_TRUE(panel->contPanels[7]->activeSelf());
  EXPECT_FALSE(panel->contButtons[3]->GetComponent<engine::Button>()->interactable) << "the tabs stay";
  auto* fs = panel->contPanels[7]->GetComponentInChildren<FlagSelect>(true);
  fs->Click();
  Advance(0.05);
  EXPECT_EQ(user->profilePic, fs->flagIndex);
  EXPECT_EQ(ImageOf(handler->profile)->sprite, SpawnManagerConfig::Default().Avatar(fs->flagIndex))
      << "shown before any confirmation";
  handler->ResimAc();
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(handler->kareler[i]->activeSelf());
  panel->Confirm();
  EXPECT_EQ(Read("Main/Scores/" + guestUid + "/Profile"), fs->flagIndex);

  // The icon indicator: the change button only once an icon is picked.
  auto* durum = lm->firstLog->GetComponentInChildren<IconDurum>(true);
  ASSERT_NE(durum, nullptr);
  EXPECT_EQ(lm->proPicInd, 7) << "a picture button is also an icon button";
  EXPECT_TRUE(durum->changeButon->activeSelf());
  lm->proPicInd = -1;
  Advance(0.05);
  EXPECT_FALSE(durum->changeButon->activeSelf());
  EXPECT_FALSE(ImageOf(durum->proPic)->enabled) << "no icon when the panel first showed";

  user->hak = 9;
  Advance(0.05);
  EXPECT_TRUE(handler->hak1->GetComponent<engine::Button>()->interactable);
  user->hak = 10;
  Advance(0.05);
  EXPECT_FALSE(handler->hak1->GetComponent<engine::Button>()->interactable);
}

}  // namespace
}  // namespace hf
