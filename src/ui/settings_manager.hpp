#pragma once
// The settings panel's component: sound-effects and music levels, all sound
// on or off, the language (the other main scene), the version line with its
// indicators and the drawing of the duel-invitation switch. The values live
// in the application controller and reach the save file at once.
#include <filesystem>
#include <optional>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

// The sliders' range, the mixer's levels: silent to full.
inline constexpr float kMinLevel = engine::AudioMixer::kSilentLevel;
inline constexpr float kMaxLevel = engine::AudioMixer::kFullLevel;
// A level inside the range; a value that is no number is full level.
float ClampLevel(float decibels);

class SettingsManager : public engine::ComponentOf<SettingsManager> {
 public:
  HF_COMPONENT_NAME(SettingsManager)
  SettingsManager();
  SettingsManager(const SettingsManager&) = delete;

  ObjRef guncel;       // the installed version is the published one
  ObjRef guncelDegil;  // the installed version is not the published one
  ObjRef duelb1;       // the invitation switch drawn as off
  ObjRef duelb2;       // the invitation switch drawn as on
  engine::Ref<engine::Text> version;
  engine::AudioMixer* audioM = nullptr;  // the mixer with "vSes" and "vMus"
  // The label and icon of the sound on/off button, kept in step with the setting.
  engine::Ref<engine::Text> sesLabel;
  ObjRef sesIcon;

  // The panel is shown: the version line, its indicators and the switch.
  void OnEnable() override;
  void UpdateSettings();
  // The sliders, with their new value (decibels).
  void ses(float v);
  void music(float v);
  // The sound on/off button.
  void clickSounds();
  // The language buttons: the other main scene loads.
  void PlayTurkish();
  void PlayEnglish();
  // The invitation switch: on or off, through the controller's invitation
  // status; the panel draws the new state.
  void SetInvitations(bool open);

  void Inspect(engine::Inspector& out) const override;

 private:
  void Play(const std::string& scene, const std::string& language);
};

// The language the player chose last ("tr" or "en"), kept in the data
// folder beside the save file; nothing when none was chosen or the file is
// not one of ours.
std::optional<std::string> StoredLanguage(const std::filesystem::path& dataFolder);
// Keeps the choice; false when it could not be written.
bool StoreLanguage(const std::filesystem::path& dataFolder, const std::string& language);

// Whether the first level's lesson was seen on this device (kept beside the
// language choice), and keeping that it was; false when it could not be kept.
bool FirstLessonSeen(const std::filesystem::path& dataFolder);
bool RememberFirstLesson(const std::filesystem::path& dataFolder);

}  // namespace hf
