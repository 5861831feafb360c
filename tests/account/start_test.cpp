// Start-up: the first guest, a restart on the same data folder, the save
// file the controller writes and reads, the version check, focus changes.
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "account/password_protect.hpp"
#include "account/save_kull.hpp"
#include "accounts_fixture.hpp"
#include "core/screen.hpp"

namespace hf {
namespace {

// The account service as a slow device or network has it: account creations
// wait until the test lets them through (the creation itself, not only its
// answer); everything else goes straight to the embedded service.
class SlowCreation : public auth::AccountService {
 public:
  explicit SlowCreation(auth::AccountService& real) : real_(real) {}
  void CreateAccount(std::string email, std::string password, auth::Completion done) override {
    waiting_.push_back({std::move(email), std::move(password), std::move(done)});
  }
  // The waiting creations reach the service now.
  void LetThrough() {
    for (auto& w : waiting_) real_.CreateAccount(std::move(w.email), std::move(w.password), std::move(w.done));
    waiting_.clear();
  }
  size_t waiting() const { return waiting_.size(); }
  void SignIn(std::string email, std::string password, auth::Completion done) override {
    real_.SignIn(std::move(email), std::move(password), std::move(done));
  }
  void SignOut() override { real_.SignOut(); }
  std::optional<auth::Account> CurrentAccount() const override { return real_.CurrentAccount(); }
  auth::SubscriptionId SubscribeStateChanged(auth::StateHandler handler) override {
    return real_.SubscribeStateChanged(std::move(handler));
  }
  void Unsubscribe(auth::SubscriptionId id) override { real_.Unsubscribe(id); }
  void Reauthenticate(auth::EmailCredential credential, auth::Completion done) override {
    real_.Reauthenticate(std::move(credential), std::move(done));
  }
  void ChangeEmail(std::string new_email, auth::Completion done) override {
    real_.ChangeEmail(std::move(new_email), std::move(done));
  }
  void ChangePassword(std::string new_password, auth::Completion done) override {
    real_.ChangePassword(std::move(new_password), std::move(done));
  }
  void DeleteAccount(auth::Completion done) override { real_.DeleteAccount(std::move(done)); }
  bool Settle(std::chrono::milliseconds deadline) override { return real_.Settle(deadline); }
  void Shutdown(std::chrono::milliseconds deadline) override { real_.Shutdown(deadline); }

 private:
  struct Waiting {
    std::string email, password;
    auth::Completion done;
  };
  auth::AccountService& real_;
  std::vector<Waiting> waiting_;
};

class StartTest : public testing::AccountsFixture {
 protected:
  std::unique_ptr<SlowCreation> slow;  // outlives the run (see its test)
  std::string SaveBytes() {
    std::ifstream in(SaveFile::In(folder.path()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(StartTest, FirstStartMakesOneGuestWithAFreshRecord) {
  Start();
  EXPECT_TRUE(std::regex_match(user->username, std::regex("Misafir[1-9][0-9]{0,3}"))) << user->username;
  EXPECT_EQ(am->userNameIP, user->username);
  EXPECT_TRUE(std::regex_match(am->regUserName, std::regex(user->username + "[1-9][0-9]{0,3}"))) << am->regUserName;
  EXPECT_TRUE(std::regex_match(am->passwordIP, std::regex("[A-Za-z0-9]{16}")));
  ASSERT_FALSE(user->userId.empty());
  EXPECT_EQ(user->userId, CurrentUid());
  db::Value scores = Read("Main/Scores");
  ASSERT_EQ(scores.size(), 1u) << scores.dump();
  EXPECT_EQ(Read("Main/Scores/" + user->userId),
            (db::Value{{"Name", user->username}, {"Profile", 15}, {"Hak", 5}, {"Level", 0}, {"DuelPuan", 0},
                       {"DuelRekor", 0}, {"DuelSayısı", 0}, {"DuelSeri", 0}, {"Maraton", 0}}));
  EXPECT_EQ(user->hak, 5);
  EXPECT_EQ(lm->LoginStatus, 1);
  EXPECT_FALSE(lm->isLogComplete) << "taken by the frame loop";
  // The account service knows the guest under its e-mail and suffixed password.
  EXPECT_TRUE(ServiceAccepts(am->regUserName + "@harfiyen.invalid", am->passwordIP + "zudivu"));

  // Written 2 s after the sign-up; the password is not in the file.
  const std::string bytes = SaveBytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(am->passwordIP), std::string::npos);
  std::optional<SaveKull> raw = SaveFile::Read(SaveFile::In(folder.path()));
  ASSERT_TRUE(raw);
  EXPECT_TRUE(IsProtected(raw->savedPassword.value_or("")));
  EXPECT_EQ(raw->savedUsername, user->username);
  EXPECT_EQ(raw->savedEmail, am->regUserName);
  EXPECT_EQ(raw->userid, user->userId);
  EXPECT_TRUE(raw->yeniOyuncus);
}

TEST_F(StartTest, EnglishGuestsAreGuestsWithAFreshPasswordEach) {
  Start("MainSceneEn");
  std::vector<std::string> passwords;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::regex_match(user->username, std::regex("Guest[1-9][0-9]{0,3}"))) << user->username;
    EXPECT_TRUE(std::regex_match(am->regUserName, std::regex(user->username + "[1-9][0-9]{0,3}")));
    EXPECT_TRUE(std::regex_match(am->passwordIP, std::regex("[A-Za-z0-9]{16}")));
    for (const std::string& p : passwords) EXPECT_NE(p, am->passwordIP);
    passwords.push_back(am->passwordIP);
    // Signed out with nothing saved to sign in with: the next guest.
    am->regUserName.clear();
    am->passwordIP.clear();
    accounts->SignOut();
    lm->NewUser();
    Advance(1);
  }
  EXPECT_EQ(Read("Main/Scores").size(), 4u);
}

TEST_F(StartTest, NoGuestWhileOneIsBeingMade) {
  Start("MainSceneTr", 0.5);
  ASSERT_EQ(Read("Main/Scores").size(), 1u);
  accounts->HoldCompletions(true);
  // Signed out with nothing saved to sign in with: a guest is due.
  am->regUserName.clear();
  am->passwordIP.clear();
  accounts->SignOut();
  lm->NewUser();
  lm->NewUser();
  accounts->HoldCompletions(false);
  accounts->ReleaseHeld();
  Advance(3);
  EXPECT_EQ(Read("Main/Scores").size(), 2u) << "the first guest's record and one new one";
}

TEST_F(StartTest, TheMenusFirstFrameShowsThePlayerStrip) {
  // The frame that builds the main scene is drawn before any component has
  // had an Update: the strip and the heart count are filled already.
  struct Case {
    const char* scene;
    const char* name;
  };
  for (const Case c : {Case{"MainSceneTr", "Misafir"}, Case{"MainSceneEn", "Guest"}}) {
    SCOPED_TRACE(c.scene);
    engine->LoadScene(c.scene);
    Advance(1.0 / 60);
    Run("expect active MainMenu true\n"
        "expect text playerName \"" + std::string(c.name) + "\"\n"
        "expect text playerLevel \"Level 0  <color=yellow>Novice</color>\"\n"
        "expect text heartCount \"0/10\"\n");
    Close();  // the next case is another run
    Open();
  }
}

TEST_F(StartTest, TheMenuIsUpWhileTheGuestIsBeingMadeAndTheRecordFollows) {
  // The account service takes its time (the guest's password is hashed off
  // the frame thread): the menu is there and answers meanwhile.
  // Kept by the fixture: the game holds on to its account service until the
  // run is closed.
  slow = std::make_unique<SlowCreation>(*accounts);
  services().accounts = slow.get();
  Start("MainSceneTr", 1.0);
  ASSERT_EQ(slow->waiting(), 1u) << "the guest's sign-up is under way";
  Run("expect active MainMenu true\n"
      "expect text playerName \"" + user->username + "\"\n"
      "expect text heartCount \"0/10\"\n");
  EXPECT_TRUE(std::regex_match(user->username, std::regex("Misafir[1-9][0-9]{0,3}"))) << user->username;
  EXPECT_TRUE(user->userId.empty());
  EXPECT_EQ(lm->LoginStatus, 0);
  EXPECT_FALSE(lm->logSuccess);
  // What needs the account before it exists changes only this run's state:
  // a refill of hearts, a level started.
  Run("click HeartsButton\n"
      "call HakPanel.clickRewarded\n"
      "expect get UserData.hak 10\n");
  Advance(1);
  EXPECT_TRUE(Read("Main/Scores").is_null()) << "nothing is written under a record that does not exist yet: "
                                             << Read("Main/Scores").dump();
  EXPECT_FALSE(WarningShown());
  const std::string guest = user->username;

  slow->LetThrough();
  Advance(3);
  EXPECT_EQ(slow->waiting(), 0u) << "one guest only";
  ASSERT_FALSE(user->userId.empty());
  EXPECT_EQ(user->userId, CurrentUid());
  EXPECT_EQ(lm->LoginStatus, 1);
  EXPECT_EQ(user->username, guest);
  EXPECT_EQ(user->hak, 5) << "a new account starts with 5 hearts";
  const db::Value scores = Read("Main/Scores");
  ASSERT_EQ(scores.size(), 1u) << scores.dump();
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Name"), db::Value(guest));
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Hak"), db::Value(5));
  Run("expect text heartCount \"5/10\"\n");
}

TEST_F(StartTest, AGuestThatCannotBeMadeLeavesTheMenuAndTheNextStartMakesOne) {
  accounts->FailNext(auth::AccountOp::Create);
  Start();
  EXPECT_EQ(lm->LoginStatus, 3);
  EXPECT_TRUE(user->userId.empty());
  EXPECT_FALSE(accounts->CurrentAccount().has_value());
  EXPECT_TRUE(Read("Main/Scores").is_null()) << Read("Main/Scores").dump();
  EXPECT_FALSE(WarningShown()) << "a refused sign-up shows no warning";
  Run("expect active MainMenu true\n"
      "click LevelsButton\n");
  Advance(1);
  EXPECT_EQ(Read("Main/Scores").size(), 0u) << "still one try per start";

  Restart();
  EXPECT_EQ(lm->LoginStatus, 1);
  ASSERT_FALSE(user->userId.empty());
  EXPECT_EQ(user->userId, CurrentUid());
  EXPECT_EQ(Read("Main/Scores").size(), 1u);
  EXPECT_EQ(user->hak, 5);
}

TEST_F(StartTest, ARestartKeepsTheAccountTheProgressAndTheSound) {
  Start();
  const std::string uid = user->userId, name = user->username, password = am->passwordIP;
  // Some play: level 1 done, a heart spent; the sound set lower and muted.
  user->level = 1;
  dbm->SendLevel("Level", 1);
  user->hak = 4;
  dbm->HakGonder();
  lm->ses = -12.5f;
  lm->music = -30;
  lm->isSoundsOn = false;
  lm->SaveLogin();

  Restart();
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(user->username, name);
  EXPECT_EQ(user->level, 1);
  EXPECT_EQ(user->hak, 4);
  EXPECT_TRUE(lm->logSuccess);
  EXPECT_EQ(am->passwordIP, password);
  EXPECT_EQ(lm->ses, -12.5f);
  EXPECT_EQ(lm->music, -30.f);
  EXPECT_FALSE(lm->isSoundsOn);
  EXPECT_EQ(engine::AudioMixer::Main().masterVolume, 0.f) << "applied at start";
  EXPECT_EQ(Read("Main/Scores").size(), 1u) << "no second guest";
}

TEST_F(StartTest, APlainSavedPasswordIsTakenAndWrittenBackProtected) {
  SaveKull plain;
  plain.savedUsername = "Ali Veli";
  plain.savedEmail = "alixveli";
  plain.savedPassword = "gizli123";
  plain.isSoundsOnS = true;
  ASSERT_TRUE(SaveFile::Write(SaveFile::In(folder.path()), plain));
  MakeAccount("alixveli@harfiyen.invalid", "gizli123zudivu");  // signed in: no guest is made
  Start("MainSceneTr", 0.1);
  EXPECT_EQ(am->passwordIP, "gizli123");
  EXPECT_EQ(am->userNameIP, "Ali Veli");
  EXPECT_EQ(am->regUserName, "alixveli");
  std::optional<SaveKull> raw = SaveFile::Read(SaveFile::In(folder.path()));
  ASSERT_TRUE(raw);
  EXPECT_TRUE(IsProtected(raw->savedPassword.value_or("")));
  EXPECT_EQ(SaveBytes().find("gizli123"), std::string::npos);
}

TEST_F(StartTest, APasswordWhoseKeyIsLostReadsAsEmpty) {
  Start();
  ASSERT_FALSE(am->passwordIP.empty());
  Close();
  std::filesystem::remove(folder.path() / "save.key");
  Open();
  Start();
  EXPECT_EQ(am->passwordIP, "");
  EXPECT_FALSE(am->userNameIP.empty()) << "the rest of the file is read";
}

TEST_F(StartTest, DamagedOrForeignSaveFilesAreNoFile) {
  const std::vector<std::string> files = {std::string(), std::string("\x00\x01\x00\x00\x00\xff", 6),
                                          std::string(600, '\xff'), "not a save file at all"};
  for (const std::string& bytes : files) {
    {
      std::ofstream f(SaveFile::In(folder.path()), std::ios::binary | std::ios::trunc);
      f << bytes;
    }
    Start("MainSceneTr", 0.1);
    EXPECT_TRUE(lm->yeniOyuncu) << "configured default stands";
    EXPECT_EQ(lm->proPicInd, -1);
    EXPECT_TRUE(lm->isSoundsOn);
    Advance(2.5);
    EXPECT_TRUE(SaveFile::Read(SaveFile::In(folder.path()))) << "replaced by the next write";
    accounts->SignOut();  // the next run makes its own guest and writes again
    Close();
    Open();
  }
}

TEST_F(StartTest, TheVersionCheckComparesWithThePublishedText) {
  struct Case {
    std::string published;
    bool panel;
  };
  for (const Case& c : {Case{HARFIYEN_VERSION, false}, Case{"0.0.1-old", true}}) {
    Write("Main/Settings/Versiyon", c.published);
    std::filesystem::remove(SaveFile::In(folder.path()));
    // The first run's guest is saved as it is made: only the check writes from here.
    Start("MainSceneTr", 1.0);
    std::filesystem::remove(SaveFile::In(folder.path()));
    Advance(0.6);  // 1.5 s after the scene start: the check
    EXPECT_EQ(IsActive(lm->updatePanel), c.panel) << c.published;
    // A matching version writes the save file at once.
    EXPECT_EQ(std::filesystem::exists(SaveFile::In(folder.path())), !c.panel) << c.published;
    Close();
    Open();
  }
}

TEST_F(StartTest, AMatchingVersionRunsTheStartUpPromptStepOnce) {
  Write("Main/Settings/Versiyon", HARFIYEN_VERSION);
  Start("MainSceneTr", 0.1);
  int prompts = 0;
  lm->Operation("StartupPrompts", [&prompts] { ++prompts; });
  Advance(5);
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(lm->IsInvoking("UpdateChecking"));
}

TEST_F(StartTest, TheServicesAccountWinsOverTheSavedUserId) {
  SaveKull saved;
  saved.userid = "stale-id";
  ASSERT_TRUE(SaveFile::Write(SaveFile::In(folder.path()), saved));
  const std::string uid = MakeAccount("ece@harfiyen.invalid", "secret1zudivu");
  Write("Main/Scores/" + uid, db::Value{{"Name", "Ece"}, {"Level", 12}});
  Start();
  EXPECT_EQ(user->userId, uid);
  EXPECT_EQ(user->username, "Ece");
  EXPECT_EQ(user->level, 12);
  EXPECT_EQ(lm->LoginStatus, 1);
  EXPECT_TRUE(lm->logSuccess);
  EXPECT_EQ(Read("Main/Scores").size(), 1u) << "no guest beside a signed-in account";
}

TEST_F(StartTest, TheVersionCheckWaitsForTheVersion) {
  Start("MainSceneTr", 0.1);
  {
    std::lock_guard lock(dbm->listsLock);
    dbm->currentVersion.clear();
  }
  Advance(1.5);
  EXPECT_TRUE(lm->IsInvoking("UpdateChecking")) << "asks again 2 s later";
  EXPECT_FALSE(IsActive(lm->updatePanel));
}

TEST_F(StartTest, OfflineAtOneSecondShowsTheOfflinePanel) {
  engine->internetReachability = engine::Reachability::NotReachable;
  Start("MainSceneTr", 0.9);
  EXPECT_FALSE(IsActive(lm->deviceOffPanel));
  Advance(0.2);
  EXPECT_TRUE(IsActive(lm->deviceOffPanel));
  EXPECT_EQ(GetText(ObjRef(lm->deviceOffPanel->FindDeep("Text"))), WarningText(6));
}

TEST_F(StartTest, StartingInfosRetriesUntilTheDatesAreKnown) {
  Start("MainSceneTr", 0.1);
  dbm->DBready = false;
  Advance(2.0);
  EXPECT_TRUE(lm->IsInvoking("StartingInfos"));
  dbm->DBready = true;
  Advance(1.0);
  EXPECT_FALSE(lm->IsInvoking("StartingInfos"));
}

// The server time is read on the database's thread, but the day keys made
// from it belong to the frame thread: the answer is handed over and they
// change when the frame takes it, never under a frame-thread reader. The
// reads below run while the service answers; under ThreadSanitizer
// (scripts/sanitize tsan) a day key written on the service's thread is a
// reported race with them.
TEST_F(StartTest, TheDayKeysChangeOnTheFrameThreadOnly) {
  Start();
  ASSERT_TRUE(dbm->DBready);
  dbm->todaysDate.clear();
  dbm->days.assign(5, "");
  dbm->tarih = 0;
  dbm->DBready = false;
  dbm->setTimeNew();  // the server time asked again
  std::set<std::string> read;
  for (int i = 0; i < 20000; ++i) read.insert(dbm->todaysDate);
  database->Settle();  // the service has answered
  read.insert(dbm->todaysDate);
  EXPECT_EQ(read, std::set<std::string>{""}) << "a day key changed outside the frame thread";
  EXPECT_FALSE(dbm->DBready);
  Advance(1.0 / 60);  // the frame takes the answer
  EXPECT_TRUE(dbm->DBready);
  EXPECT_EQ(dbm->tarih, 1709294400000);
  EXPECT_EQ(dbm->todaysDate, "01-03-2024");
  EXPECT_EQ(dbm->days, (std::vector<std::string>{"29-02-2024", "28-02-2024", "27-02-2024", "26-02-2024", "25-02-2024"}));
}

TEST_F(StartTest, ASecondControllerGoesAndTheFirstStays) {
  Start();
  LoginManager* first = lm;
  lm->proPicInd = 3;  // not in the file
  engine::GameObject* g = engine->CreateObject("LoginManager2");
  g->AddComponent<LoginManager>();
  Advance(0.1);
  EXPECT_EQ(LoginManager::instance, first);
  EXPECT_EQ(engine->FindIncludingInactive("LoginManager2"), nullptr);
  EXPECT_EQ(first->proPicInd, 3) << "the save file was not read again";
}

TEST_F(StartTest, FocusChangesActFromLevelTenWhenArmed) {
  Start();
  user->gameState = GameState::QuizDuel;
  lm->isFocusOn = true;
  user->level = 9;
  engine->SetFocus(false);
  EXPECT_EQ(user->gameState, GameState::QuizDuel) << "below level 10 nothing happens";
  user->level = 10;
  lm->isFocusOn = false;
  engine->SetFocus(false);
  EXPECT_EQ(user->gameState, GameState::QuizDuel) << "not armed";
  lm->isFocusOn = true;
  engine->SetFocus(false);
  EXPECT_EQ(user->gameState, GameState::MainScene) << "the duel is left";
}

TEST_F(StartTest, SmallScreenActions) {
  Start("MainSceneTr", 0.1);
  engine->screenWidth = 2160;
  engine->screenHeight = 1080;
  lm->SetScreen();
  EXPECT_EQ(lm->canvas->GetComponent<engine::CanvasScaler>()->referenceResolution.x, 1440);
  lm->firstLog->tag = "ClosePanel";
  lm->firstLog->SetActive(true);
  lm->updatePanel->tag = "ClosePanel";
  lm->updatePanel->SetActive(true);
  lm->CloseAllPanels();
  EXPECT_FALSE(lm->firstLog->activeSelf());
  EXPECT_FALSE(lm->updatePanel->activeSelf());
  lm->PauseTime();
  EXPECT_EQ(engine->time().timeScale, 0);
}

}  // namespace
}  // namespace hf
