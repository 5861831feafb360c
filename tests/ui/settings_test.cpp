// The settings component: sound levels, the sound switch, the version line
// and its indicators, the invitation switch's drawing, and every value in the
// save file at once.
#include <cmath>
#include <fstream>
#include <limits>

#include "../support/game_fixture.hpp"
#include "../support/temp_folder.hpp"
#include "account/save_kull.hpp"
#include "core/screen.hpp"
#include "platform/engine/ui.hpp"
#include "ui/settings_manager.hpp"

namespace hf {
namespace {

// Each test gets a newly built settings panel and a temporary save folder, acts through sm or lm,
// and then compares the places that must agree: the fields in lm, the mixer, the sliders and the
// save file read back from disk. The mixer and LoginManager::dataFolder are shared by the whole
// process, so SetUp and TearDown put them in a known state around each test. Several tests run a
// table of cases on one fixture, so state carries over from case to case.
class SettingsTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    engine::AudioMixer::Main().Reset();
    GameFixture::SetUp();
    LoginManager::dataFolder = folder.path();
    lm->updateIndex2 = "2.3.0";
    engine::GameObject* panel = engine->CreateObject("SettingsPanel");
    // The panel is hidden before the component is added, because showing it triggers a refresh,
    // and sm's references are filled in only below.
    panel->SetActive(false);
    sm = panel->AddComponent<SettingsManager>();
    sm->audioM = &engine::AudioMixer::Main();
    sm->guncel = engine->CreateObject("guncel", panel);
    sm->guncelDegil = engine->CreateObject("guncelDegil", panel);
    sm->duelb1 = engine->CreateObject("duelb1", panel);
    sm->duelb2 = engine->CreateObject("duelb2", panel);
    sm->version = engine->CreateObject("version", panel)->AddComponent<engine::Text>();
    // s points at the fields inside lm, so the assignment at the end of the loop hands each new
    // slider to lm.
    for (auto* s : {&lm->sliderSes, &lm->sliderMusic}) {
      engine::GameObject* o = engine->CreateObject(s == &lm->sliderSes ? "sliderSes" : "sliderMusic");
      auto* slider = o->AddComponent<engine::Slider>();
      slider->minValue = kMinLevel;
      slider->maxValue = kMaxLevel;
      *s = o;
    }
  }
  void TearDown() override {
    LoginManager::dataFolder.clear();
    GameFixture::TearDown();
    engine::AudioMixer::Main().Reset();
  }
  // Reads from disk on each call, so it shows what was really written. A failed read is reported
  // and yields a default SaveKull, and the test carries on.
  SaveKull Saved() {
    std::string error;
    std::optional<SaveKull> k = SaveFile::Read(SaveFile::In(folder.path()), &error);
    EXPECT_TRUE(k) << error;
    return k.value_or(SaveKull{});
  }
  float Mixer(const std::string& name) {
    // NaN equals nothing, itself included, so a lookup that leaves v unwritten cannot satisfy a
    // later comparison.
    float v = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(engine::AudioMixer::Main().GetFloat(name, v)) << name;
    return v;
  }
  void SetPublished(const std::string& v) {
    // The lock ends with this function, so it is not held when the panel is refreshed afterwards.
    std::lock_guard lock(dbm->listsLock);
    dbm->currentVersion = v;
  }
  float SliderValue(const ObjRef& o) { return o->GetComponent<engine::Slider>()->value(); }

  testing::TempFolder folder;
  SettingsManager* sm = nullptr;
};

TEST_F(SettingsTest, TogglingSoundTwiceWritesTheFileEachTimeAndEndsAtFullVolume) {
  ASSERT_TRUE(lm->isSoundsOn);
  sm->clickSounds();
  EXPECT_FALSE(lm->isSoundsOn);
  EXPECT_EQ(engine::AudioMixer::Main().masterVolume, 0.f);
  EXPECT_FALSE(Saved().isSoundsOnS) << "the first toggle is in the file at once";
  sm->clickSounds();
  EXPECT_TRUE(lm->isSoundsOn);
  EXPECT_EQ(engine::AudioMixer::Main().masterVolume, 1.f);
  EXPECT_TRUE(Saved().isSoundsOnS) << "and so is the second";
}

TEST_F(SettingsTest, EachSliderSetsItsOwnParameterAndStoresTheLevel) {
  struct Case {
    const char* operation;
    std::string value;
    float stored;
  };
  // The order matters, since levels carry over: ses stays at -12.5 through both music cases, and
  // music is at kMinLevel when "15" takes ses to kMaxLevel.
  const Case cases[] = {
      {"ses", "-12.5", -12.5f},
      {"music", "-30", -30.f},
      {"music", "-200", kMinLevel},  // below the range: silent
      {"ses", "15", kMaxLevel},      // above it: full
  };
  for (const Case& c : cases) {
    const bool effects = std::string(c.operation) == "ses";
    const char* own = effects ? "vSes" : "vMus";
    const char* other = effects ? "vMus" : "vSes";
    // Both values of the other channel are taken before the operation, so a change that leaks
    // across is seen.
    const float otherBefore = Mixer(other);
    const float otherField = effects ? lm->music : lm->ses;
    ASSERT_TRUE(sm->RunOperation(c.operation, {c.value})) << c.operation;
    EXPECT_EQ(Mixer(own), c.stored) << c.operation << " " << c.value;
    EXPECT_EQ(Mixer(other), otherBefore) << c.operation << " leaves " << other << " alone";
    EXPECT_EQ(effects ? lm->ses : lm->music, c.stored);
    EXPECT_EQ(effects ? lm->music : lm->ses, otherField);
    EXPECT_EQ(SliderValue(effects ? lm->sliderSes : lm->sliderMusic), c.stored) << "muzikAyar moved the slider";
    const SaveKull k = Saved();
    EXPECT_EQ(effects ? k.ses : k.music, c.stored) << c.operation;
    // A save writes both levels, so the untouched one must reach the file with the value lm holds.
    EXPECT_EQ(effects ? k.music : k.ses, otherField);
  }
}

TEST_F(SettingsTest, ASliderValueThatIsNoNumberChangesNothing) {
  lm->ses = -7;
  // "-3dB" begins with a valid number, so reading only the leading part would store -3. The
  // operation still returns true, which therefore does not mean that a level changed.
  for (const std::string& bad : {std::string("loud"), std::string(""), std::string("-3dB")})
    EXPECT_TRUE(sm->RunOperation("ses", {bad}));
  EXPECT_EQ(lm->ses, -7);
  // The -7 was set in memory only, so a file here could come only from a rejected value being
  // saved.
  EXPECT_FALSE(std::filesystem::exists(SaveFile::In(folder.path())));
}

TEST_F(SettingsTest, MuzikAyarPutsTheStoredValuesOnTheSlidersAndTheListener) {
  int notified = 0;
  lm->sliderMusic->GetComponent<engine::Slider>()->onValueChanged.AddListener([&](float) { ++notified; });
  lm->ses = -20;
  lm->music = -45;
  lm->isSoundsOn = false;
  lm->muzikAyar();
  EXPECT_EQ(SliderValue(lm->sliderSes), -20);
  EXPECT_EQ(SliderValue(lm->sliderMusic), -45);
  EXPECT_EQ(Mixer("vSes"), -20);
  EXPECT_EQ(Mixer("vMus"), -45);
  // Switching sound off acts on the master volume alone; both channel levels stay at their stored
  // values.
  EXPECT_EQ(engine::AudioMixer::Main().masterVolume, 0.f);
  EXPECT_EQ(notified, 0) << "putting a value on a slider is not the player moving it";

  // Levels from a damaged file are brought back into the range.
  lm->ses = std::numeric_limits<float>::quiet_NaN();
  lm->music = -1e9f;
  lm->muzikAyar();
  // NaN lies on neither side of the range and ends at full level, while -1e9 is below it and ends
  // at the minimum. The corrected values replace those in lm.
  EXPECT_EQ(lm->ses, kMaxLevel);
  EXPECT_EQ(lm->music, kMinLevel);
}

TEST_F(SettingsTest, TheVersionLineAndIndicatorsFollowTheLanguageAndThePublishedVersion) {
  struct Case {
    int32_t languageIndex;
    std::string published;
    std::string line;
    bool current;
  };
  // The line shows the running version even when 2.4.0 is published, and the indicator depends on
  // equality, not on which version is newer.
  const Case cases[] = {
      {1, "", "Versiyon: 2.3.0", false},  // not read yet
      {0, "", "Version: 2.3.0", false},
      {0, "2.3.0", "Version: 2.3.0", true},
      {1, "2.3.0", "Versiyon: 2.3.0", true},
      {1, "2.4.0", "Versiyon: 2.3.0", false},
      {0, "2.3.0 ", "Version: 2.3.0", false},  // exact text only
  };
  for (const Case& c : cases) {
    lm->languageIndex = c.languageIndex;
    SetPublished(c.published);
    sm->gameObject()->SetActive(true);  // showing the panel refreshes it
    EXPECT_EQ(sm->version->text, c.line);
    EXPECT_EQ(IsActive(sm->guncel), c.current) << "'" << c.published << "'";
    EXPECT_EQ(IsActive(sm->guncelDegil), !c.current) << "'" << c.published << "'";
    // Hidden again so that the next case's SetActive(true) is a real change and refreshes the
    // panel.
    sm->gameObject()->SetActive(false);
  }
}

TEST_F(SettingsTest, TheInvitationSwitchIsDrawnAsTheStoredState) {
  sm->gameObject()->SetActive(true);
  // The panel stays shown here, so each redraw comes from the explicit UpdateSettings call, and
  // the sequence covers both directions.
  for (bool on : {true, false, true}) {
    lm->isDuelInviteOn = on;
    sm->UpdateSettings();
    EXPECT_EQ(IsActive(sm->duelb2), on);
    EXPECT_EQ(IsActive(sm->duelb1), !on);
  }
}

TEST_F(SettingsTest, TheInvitationSwitchKeepsTheChoiceInTheSaveFile) {
  sm->gameObject()->SetActive(true);
  // Whatever the starting state, this order includes a switch from off to on and one back, each
  // checked in the file before the next.
  for (bool open : {false, true, false}) {
    sm->SetInvitations(open);
    EXPECT_EQ(lm->isDuelInviteOn, open);
    EXPECT_EQ(Saved().isDuelInvite, open);
    EXPECT_EQ(IsActive(sm->duelb2), open);
    EXPECT_EQ(IsActive(sm->duelb1), !open);
  }
}

TEST_F(SettingsTest, TheLanguageChoiceIsKeptBesideTheSaveFile) {
  EXPECT_FALSE(StoredLanguage(folder.path())) << "nothing chosen yet";
  ASSERT_TRUE(StoreLanguage(folder.path(), "en"));
  EXPECT_EQ(StoredLanguage(folder.path()), "en");
  ASSERT_TRUE(StoreLanguage(folder.path(), "tr"));
  EXPECT_EQ(StoredLanguage(folder.path()), "tr");
  {
    // The name must match the file StoreLanguage writes, or "tr" would still be read back.
    // Truncation leaves just these four bytes, and the enclosing block closes the stream so they
    // are on disk before the read.
    std::ofstream damaged(folder.path() / "language", std::ios::trunc);
    damaged << "\x01\x02zz";
  }
  EXPECT_FALSE(StoredLanguage(folder.path())) << "a file that is not ours is no choice";
}

}  // namespace
}  // namespace hf
