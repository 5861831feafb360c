#include "ui/settings_manager.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "ui/args.hpp"
#include "ui/controller_prompts.hpp"

namespace hf {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLanguageFile = "language";

}  // namespace

SettingsManager::SettingsManager() {
  Operation("UpdateSettings", [this] { UpdateSettings(); });
  Operation("ses", [this](const engine::Args& a) {
    if (auto v = ui::NumberArg<float>(a)) ses(*v);
  });
  Operation("music", [this](const engine::Args& a) {
    if (auto v = ui::NumberArg<float>(a)) music(*v);
  });
  Operation("clickSounds", [this] { clickSounds(); });
  Operation("PlayTurkish", [this] { PlayTurkish(); });
  Operation("PlayEnglish", [this] { PlayEnglish(); });
}

float ClampLevel(float decibels) {
  // Tested first because clamp's comparisons are all false for a NaN, which would pass through
  // unchanged. Other values go to the nearest end: -100 becomes -80 and 6 becomes 0.
  if (std::isnan(decibels)) return kMaxLevel;
  return std::clamp(decibels, kMinLevel, kMaxLevel);
}

void ControllerPrompts::muzikAyar() {
  // Levels from a damaged save file are brought into the sliders' range.
  lm_.ses = ClampLevel(lm_.ses);
  lm_.music = ClampLevel(lm_.music);
  if (lm_.sliderMusic)
    if (auto* s = lm_.sliderMusic->GetComponent<engine::Slider>()) s->SetValueWithoutNotify(lm_.music);
  if (lm_.sliderSes)
    if (auto* s = lm_.sliderSes->GetComponent<engine::Slider>()) s->SetValueWithoutNotify(lm_.ses);
  // The stored levels reach the mixer with the slider positions, so that a
  // restart sounds as the player left it.
  engine::AudioMixer& mixer = engine::AudioMixer::Main();
  mixer.SetFloat("vSes", lm_.ses);
  mixer.SetFloat("vMus", lm_.music);
  mixer.masterVolume = lm_.isSoundsOn ? 1.f : 0.f;
}

void SettingsManager::OnEnable() { UpdateSettings(); }

void SettingsManager::UpdateSettings() {
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  const bool english = lm->languageIndex == 0;
  if (version) version->text = Str("settings.version", !english, {lm->updateIndex2});
  std::string published;
  if (lm->DB) {
    std::lock_guard lock(lm->DB->listsLock);
    published = lm->DB->currentVersion;
  }
  // A version not read yet counts as different.
  const bool current = !published.empty() && published == lm->updateIndex2;
  SetActive(guncelDegil, !current);
  SetActive(guncel, current);
  SetActive(duelb2, lm->isDuelInviteOn);
  SetActive(duelb1, !lm->isDuelInviteOn);
  if (sesLabel) {
    sesLabel->text = Str(lm->isSoundsOn ? "settings.on" : "settings.off", !english);
  }
  SetSprite(sesIcon, lm->isSoundsOn ? "sound/on" : "sound/off");
}

void SettingsManager::ses(float v) {
  v = ClampLevel(v);
  if (audioM) audioM->SetFloat("vSes", v);
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  // Stored before muzikAyar, which takes the level from the controller; the other way round, the
  // old level would go back to the main mixer and the slider.
  lm->ses = v;
  lm->muzikAyar();
  lm->SaveLogin();
}

void SettingsManager::music(float v) {
  v = ClampLevel(v);
  if (audioM) audioM->SetFloat("vMus", v);
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  lm->music = v;
  lm->muzikAyar();
  lm->SaveLogin();
}

void SettingsManager::clickSounds() {
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  lm->isSoundsOn = !lm->isSoundsOn;
  // Muting touches only the master volume, so both levels stay as they were for when sound is
  // switched on again.
  engine::AudioMixer::Main().masterVolume = lm->isSoundsOn ? 1.f : 0.f;
  lm->SaveLogin();
  UpdateSettings();
}

void SettingsManager::PlayTurkish() { Play("MainSceneTr", "tr"); }

void SettingsManager::PlayEnglish() { Play("MainSceneEn", "en"); }

void SettingsManager::Play(const std::string& scene, const std::string& language) {
  // An empty data folder skips the write. A failed write only costs the choice at the next start,
  // as the scene loads anyway.
  if (!LoginManager::dataFolder.empty() && !StoreLanguage(LoginManager::dataFolder, language))
    log::Warning("the language choice could not be kept for the next start");
  engine::engine().LoadScene(scene);
}

void SettingsManager::SetInvitations(bool open) {
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  // The controller's invitation status also opens or closes the duel room;
  // a build without the duel screens keeps the choice alone.
  if (!lm->RunOperation(OperationName<&LoginManager::SetStatus>(), {open ? "true" : "false"})) {
    lm->isDuelInviteOn = open;
    lm->SaveLogin();
  }
  UpdateSettings();
}

void SettingsManager::Inspect(engine::Inspector& out) const {
  out.Field("guncel", guncel.get());
  out.Field("guncelDegil", guncelDegil.get());
  out.Field("duelb1", duelb1.get());
  out.Field("duelb2", duelb2.get());
  out.Field("version", version ? version->text : std::string());
  float v = 0;
  if (audioM && audioM->GetFloat("vSes", v)) out.Field("vSes", v);
  if (audioM && audioM->GetFloat("vMus", v)) out.Field("vMus", v);
  out.Field("masterVolume", engine::AudioMixer::Main().masterVolume);
  // Where the sliders' knobs stand.
  if (LoginManager* lm = LoginManager::instance) {
    for (auto [name, obj] : {std::pair{"sliderSes", &lm->sliderSes}, std::pair{"sliderMusic", &lm->sliderMusic}})
      if (*obj)
        if (auto* s = (*obj)->GetComponent<engine::Slider>()) out.Field(name, s->value());
  }
}

std::optional<std::string> StoredLanguage(const fs::path& dataFolder) {
  std::ifstream in(dataFolder / kLanguageFile);
  std::string language;
  // A missing or zero-length file gives nothing without a log line; only a wrong word is logged.
  // getline drops the newline that StoreLanguage writes, so the comparison sees the bare word.
  if (!in || !std::getline(in, language)) return std::nullopt;
  if (language != "tr" && language != "en") {
    log::Info("the language file holds no language of ours; Turkish it is");
    return std::nullopt;
  }
  return language;
}

bool StoreLanguage(const fs::path& dataFolder, const std::string& language) {
  // Written beside and renamed over, so a cut-off write leaves the old choice.
  const fs::path path = dataFolder / kLanguageFile;
  const fs::path tmp = dataFolder / (std::string(kLanguageFile) + ".tmp");
  {
    std::ofstream out(tmp, std::ios::trunc);
    // Flushed and checked because a buffered write can seem to succeed and fail only when it is
    // passed on. Leaving the block closes the file before it is renamed.
    if (!(out << language << '\n') || !out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

}  // namespace hf

namespace hf {

namespace {
constexpr const char* kFirstLessonFile = "first-lesson";
}

bool FirstLessonSeen(const fs::path& dataFolder) {
  std::error_code ec;
  return !dataFolder.empty() && fs::exists(dataFolder / kFirstLessonFile, ec);
}

bool RememberFirstLesson(const fs::path& dataFolder) {
  if (dataFolder.empty()) return false;
  std::ofstream out(dataFolder / kFirstLessonFile, std::ios::trunc);
  out << "seen\n";
  return static_cast<bool>(out);
}

}  // namespace hf
