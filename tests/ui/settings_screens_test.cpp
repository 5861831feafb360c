// The settings panel, the start-up promotions, the rating prompt and the
// house adverts as the main scene builds them, pressed as a player would.
#include <algorithm>
#include <string>
#include <vector>

#include "../support/main_scene_fixture.hpp"
#include "account/save_kull.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "ui/prompts.hpp"
#include "ui/screen_utilities.hpp"
#include "ui/settings_manager.hpp"

namespace hf {
namespace {

// Runs the complete main scene and presses its controls through automation scripts, then compares
// what is visible with the fields, the save file, the mixer and the database. The names in the
// scripts are object names from the scene, so renaming an object there breaks these tests.
class SettingsScreensTest : public testing::MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    // Loads the Turkish scene and runs three seconds, so each test begins after start-up has
    // settled.
    Start();
  }
  // Closed panels are inactive, and a plain search for active objects would not tell a hidden one
  // from one that does not exist.
  engine::GameObject* Obj(const std::string& name) { return engine->FindIncludingInactive(name); }
  bool Shown(const std::string& name) {
    engine::GameObject* g = Obj(name);
    // Visibility counts the parents too: a control whose own flag is on but whose panel is closed
    // is not shown. A missing object counts as not shown as well.
    return g && g->activeInHierarchy();
  }
  SaveKull Saved() {
    std::string error;
    std::optional<SaveKull> k = SaveFile::Read(SaveFile::In(folder.path()), &error);
    EXPECT_TRUE(k) << error;
    return k.value_or(SaveKull{});
  }
  float Mixer(const std::string& name) {
    float v = 1;
    EXPECT_TRUE(engine::AudioMixer::Main().GetFloat(name, v)) << name;
    return v;
  }
  size_t Opened(const std::string& url) {
    // Counts every opening since the engine was made, so a test that opens an address repeatedly
    // has to compare with an earlier count.
    const auto& urls = engine->OpenedUrls();
    return static_cast<size_t>(std::count(urls.begin(), urls.end(), url));
  }
};

TEST_F(SettingsScreensTest, TheSlidersSetTheirOwnLevelWhileDraggedAndTheSwitchesDrawTheirState) {
  Run("click SettingsButton\nwait 0.5\n");
  EXPECT_TRUE(Shown("SettingsPanel"));
  const float effectsBefore = Mixer("vSes");
  // One drag has to reach three places: the field, the mixer and the save file. The effects level
  // is compared with its value from before the drag.
  Run("drag sliderMusic -30\n");
  EXPECT_FLOAT_EQ(lm->music, -30);
  EXPECT_FLOAT_EQ(Mixer("vMus"), -30);
  EXPECT_FLOAT_EQ(Mixer("vSes"), effectsBefore) << "the music slider leaves the effects alone";
  EXPECT_FLOAT_EQ(Saved().music, -30);
  Run("drag sliderSes -12.5\n");
  EXPECT_FLOAT_EQ(lm->ses, -12.5f);
  EXPECT_FLOAT_EQ(Mixer("vSes"), -12.5f);
  EXPECT_FLOAT_EQ(Saved().ses, -12.5f);

  // The label is read before and after the click, so the test sees the switch redraw itself and
  // not just the flag change.
  Run("expect text sesButon \"Açık\"\nclick sesButon\nexpect text sesButon \"Kapalı\"\n");
  EXPECT_FALSE(lm->isSoundsOn);
  EXPECT_EQ(engine::AudioMixer::Main().masterVolume, 0);
  EXPECT_FALSE(Saved().isSoundsOnS);

  // The invitation switch: a new player's is drawn off, pressed on, pressed
  // off again.
  ASSERT_FALSE(lm->isDuelInviteOn);
  EXPECT_TRUE(Shown("duelb1"));
  EXPECT_FALSE(Shown("duelb2"));
  // The switch is two buttons of which one is visible: duelb1 while invitations are off, duelb2
  // while they are on. Each press swaps them, so the next press has to go to the other name.
  Run("click duelb1\n");
  EXPECT_TRUE(lm->isDuelInviteOn);
  EXPECT_TRUE(Saved().isDuelInvite);
  EXPECT_TRUE(Shown("duelb2"));
  EXPECT_FALSE(Shown("duelb1"));
  Run("click duelb2\n");
  EXPECT_FALSE(lm->isDuelInviteOn);
  EXPECT_FALSE(Saved().isDuelInvite);
  EXPECT_TRUE(Shown("duelb1"));
  EXPECT_FALSE(Shown("duelb2"));

  Run("click SettingsPanelClose\n");
  EXPECT_FALSE(Shown("SettingsPanel"));
}

TEST_F(SettingsScreensTest, TheInvitationSwitchClosesAndReopensTheOwnRoom) {
  // The level has to be set before CreateRoom; this test needs the room that a player of level 10
  // gets.
  user->level = 10;
  lm->CreateRoom();
  Advance(1.5);
  const std::string id = RoomData::Instance()->myRoomid;
  ASSERT_FALSE(id.empty()) << "a signed-in player of level 10 has a room";
  const std::string state = "Main/Rooms/" + id + "/State";
  ASSERT_EQ(Read(state), db::Value(5)) << "a new player takes no invitations: the room is busy";
  // A State of 0 is an open room and 5 a busy one. The short wait after the click gives the
  // database write time to arrive before it is read.
  Run("click SettingsButton\nwait 0.5\nclick duelb1\nwait 0.2\n");
  EXPECT_EQ(Read(state), db::Value(0));
  EXPECT_TRUE(Saved().isDuelInvite);
  Run("click duelb2\nwait 0.2\n");
  EXPECT_EQ(Read(state), db::Value(5)) << "no invitations: the room is busy";
  EXPECT_FALSE(Saved().isDuelInvite);
  // The third press shows that closing is not final: the same room opens again.
  Run("click duelb1\nwait 0.2\n");
  EXPECT_EQ(Read(state), db::Value(0));
  EXPECT_TRUE(Saved().isDuelInvite);
}

TEST_F(SettingsScreensTest, TheEnglishButtonLoadsTheEnglishSceneWithThePlayerAsHeWas) {
  // A value set in memory only. Finding 3 again after the scene change shows that the running
  // player was carried over and not loaded afresh.
  user->hak = 3;
  const std::string uid = CurrentUid();
  ASSERT_FALSE(uid.empty());
  Run("click SettingsButton\nwait 0.5\nclick EnglishButton\nwait 3\n");
  // Loading a scene replaces its components, so the fixture's pointers have to be fetched again
  // before lm is used.
  Take();
  EXPECT_EQ(lm->languageIndex, 0);
  EXPECT_EQ(user->hak, 3);
  EXPECT_EQ(CurrentUid(), uid);
  EXPECT_EQ(user->userId, uid);
  // The choice is also kept in the data folder. The index is 0 for English and 1 for Turkish.
  EXPECT_EQ(StoredLanguage(folder.path()), "en");
  Run("click SettingsButton\nwait 0.5\n"
      "expect text SettingsTitle \"Settings\"\nexpect text sesButon \"On\"\n"
      "expect text TurkishButton \"Türkçe\"\n");
  EXPECT_EQ(GetText(Obj("version")), "Version: " + lm->updateIndex2);
  Run("click TurkishButton\nwait 3\n");
  Take();
  EXPECT_EQ(lm->languageIndex, 1);
  EXPECT_EQ(StoredLanguage(folder.path()), "tr");
}

TEST_F(SettingsScreensTest, TheRatingButtonsRateLaterOrNever) {
  struct Case {
    const char* button;
    int32_t rateSayac;  // stored afterwards: 100 or more is never asked again
    // Each case starts from 7. RateNow and RateNever both add 100 and end at 107, so only the
    // opened address tells them apart; RateLater stays below 100 and falls back to 0.
    bool opensRating;
  } cases[] = {{"RateNow", 107, true}, {"RateLater", 0, false}, {"RateNever", 107, false}};
  for (const Case& c : cases) {
    // After RateNow the counter stands at 107, and RateGame(0) would then not open the prompt for
    // the next case.
    lm->rateSayac = 7;
    lm->RateGame(0);  // the prompt comes up
    // Opening the prompt has just set the counter to 0, so 7 is put back to make the button's own
    // effect visible.
    lm->rateSayac = 7;
    Advance(0.5);
    ASSERT_TRUE(Shown("ratePanel")) << c.button;
    const size_t before = Opened(links::kRate);
    Run(std::string("click ") + c.button + "\n");
    EXPECT_FALSE(Shown("ratePanel")) << c.button;
    EXPECT_EQ(lm->rateSayac, c.rateSayac) << c.button;
    EXPECT_EQ(Saved().rateSayac, c.rateSayac) << c.button;
    EXPECT_EQ(Opened(links::kRate) - before, c.opensRating ? 1u : 0u) << c.button;
  }
}

TEST_F(SettingsScreensTest, APromotionTakesThePlayerToItsModeOrToTheLevelsThatOpenIt) {
  auto show = [&](int i) {
    // Picks the panel, then RekTick makes a promotion due at once, so the start-up step shows
    // panel i without going through six starts.
    lm->girisRekind = i;
    lm->RekTick();
    lm->StartupPrompts();
    Advance(0.5);
    // A failed assertion returns from this lambda only; the test goes on and reports the steps
    // that follow.
    ASSERT_TRUE(Shown("girisRekPanels[" + std::to_string(i) + "]"));
  };
  // Below level 5 the marathon is locked: the levels come up instead.
  ASSERT_LT(user->level, 5);
  show(0);
  Run("click PromoGo[0]\n");
  EXPECT_FALSE(Shown("girisRekPanels[0]"));
  EXPECT_TRUE(Shown("LevelMap"));
  EXPECT_FALSE(Shown("marathonPanel"));
  Run("call MenuController.BackToMenu\n");

  // Level 5 is the first at which the marathon opens, so the same button now leads to its panel.
  user->level = 5;
  Advance(0.2);  // the lock covers follow the level
  show(0);
  Run("click PromoGo[0]\n");
  EXPECT_TRUE(Shown("marathonPanel"));
  Run("call MenuController.BackToMenu\n");

  // The invitation opens the sharing address; closing does nothing else.
  show(2);
  Run("click PromoGo[2]\n");
  EXPECT_EQ(Opened(links::kInvite), 1u);
  EXPECT_FALSE(Shown("girisRekPanels[2]"));
  // Closing, unlike going, has to leave the player on the main menu.
  show(1);
  Run("click PromoClose[1]\n");
  EXPECT_FALSE(Shown("girisRekPanels[1]"));
  EXPECT_TRUE(Shown("MainMenu"));
}

TEST_F(SettingsScreensTest, EachOpeningOfTheHouseAdvertsShowsExactlyOne) {
  auto* mgr = lm->altRekPanel->GetComponent<AltRekManager>();
  ASSERT_NE(mgr, nullptr);
  ASSERT_EQ(mgr->gos.size(), 3u);
  Run("click SettingsButton\nwait 0.5\n");
  auto shownAdverts = [&] {
    // Reads the advert's own flag and not its visibility. Once the panel is closed nothing in it
    // is visible, and only the own flag shows whether the advert was really reset.
    return std::count_if(mgr->gos.begin(), mgr->gos.end(), [](const ObjRef& g) { return g && g->activeSelf(); });
  };
  // Even rounds close with the panel's close control and odd ones with the OK button, three times
  // each.
  for (int round = 0; round < 6; ++round) {
    Run("click AltRekButton\nwait 0.5\n");
    EXPECT_TRUE(Shown("altRekPanel"));
    EXPECT_EQ(shownAdverts(), 1) << "round " << round;
    // Either control closes the panel and forgets the advert.
    Run(round % 2 ? "click altRekOk\n" : "click altRekPanelClose\n");
    EXPECT_FALSE(Shown("altRekPanel"));
    EXPECT_EQ(shownAdverts(), 0) << "round " << round;
  }
}

TEST_F(SettingsScreensTest, TheQuitButtonWritesTheSaveFileAndEndsTheGame) {
  lm->girisReklamSayac = 2;  // not written yet
  Run("click SettingsButton\nwait 0.5\nclick QuitButton\n");
  EXPECT_FALSE(engine->QuitRequested()) << "it asks first";
  Run("click QuitConfirmYes\n");
  EXPECT_TRUE(engine->QuitRequested());
  EXPECT_EQ(Saved().girisRekSayac, 2);
}

TEST_F(SettingsScreensTest, TheQuitButtonRemovesTheOwnRoom) {
  user->level = 10;
  lm->CreateRoom();
  Advance(1.5);
  const std::string id = RoomData::Instance()->myRoomid;
  ASSERT_FALSE(id.empty());
  ASSERT_FALSE(Read("Main/Rooms/" + id).is_null());
  Run("click SettingsButton\nwait 0.5\nclick QuitButton\nclick QuitConfirmYes\n");
  EXPECT_TRUE(engine->QuitRequested());
  EXPECT_TRUE(Read("Main/Rooms/" + id).is_null()) << "nobody is invited into a room whose owner has left";
}

TEST_F(SettingsScreensTest, ADuelStartingClosesThePanelsAndPrompts) {
  // The panels are opened on top of one another, so closing them has to work on all of them and
  // not just the last one.
  Run("click SettingsButton\nwait 0.5\nclick AltRekButton\n");
  // Adding 0 opens the rating prompt as long as the counter is below 100.
  lm->RateGame(0);
  lm->RekTick();
  lm->StartupPrompts();
  Advance(0.5);
  const char* panels[] = {"SettingsPanel", "altRekPanel", "ratePanel", "girisRekPanels[0]"};
  for (const char* p : panels) ASSERT_TRUE(Shown(p)) << p;
  // Called directly in place of a real duel; the main menu has to survive it.
  lm->CloseAllPanels();
  for (const char* p : panels) EXPECT_FALSE(Shown(p)) << p;
  EXPECT_TRUE(Shown("MainMenu"));
}

TEST_F(SettingsScreensTest, OverRealStartsTheRatingComesFourthAndAPromotionSixth) {
  // The step runs once the published version is known to be this build's.
  Write("Main/Settings/Versiyon", db::Value(lm->updateIndex2));
  auto shown = [&] {
    std::string what;
    if (Shown("ratePanel")) what += "rate";
    for (int i = 0; i < 3; ++i)
      if (Shown("girisRekPanels[" + std::to_string(i) + "]")) what += "promo" + std::to_string(i);
    return what;
  };
  std::vector<std::string> seen;
  // The start made by SetUp came before the version was written and does not count. Starts 1 to 7
  // therefore take the counter to 4 for the rating and 6 for the promotion, which sets it to 0,
  // and the seventh leaves 1.
  for (int start = 1; start <= 7; ++start) {
    // The whole run is torn down and built again, so the counter can only come back through the
    // save file.
    Restart();
    seen.push_back(shown());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", "", "rate", "", "promo0", ""}));
  EXPECT_EQ(Saved().girisRekSayac, 1);
}

TEST_F(SettingsScreensTest, TheScreensCarryNoConfigurationFault) {
  ASSERT_TRUE(lm->canvas);
  // The check covers hidden children too, so panels that are closed after start-up are included.
  EXPECT_TRUE(ReportConfigurationErrors(*lm->canvas).empty());
}

}  // namespace
}  // namespace hf
