#include "platform/engine/ui.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf::engine {

void Text::Inspect(Inspector& out) const {
  out.Field("text", text);
  out.Field("fontSize", fontSize);
}

void Image::Inspect(Inspector& out) const {
  out.Field("sprite", sprite);
  out.Field("fillAmount", fillAmount);
}

bool Button::Press() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void Button::Inspect(Inspector& out) const { out.Field("interactable", interactable); }

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes start with the bits 10, so counting the other bytes counts
  // characters: é is C3 A9, where C3 counts and A9 does not.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
// The byte length of the first `chars` characters of a UTF-8 text.
size_t BytesOfFirst(const std::string& s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the character after the last wanted one, so that no character
      // is split: "aéb" with chars 2 gives 3, the offset of b.
      if (n == chars) return i;
      ++n;
    }
  }
  return s.size();
}
}  // namespace

void InputField::SetTextAsTyped(const std::string& typed) {
  std::string t = typed;
  if (characterLimit > 0 && Utf8Length(t) > static_cast<size_t>(characterLimit))
    t = t.substr(0, BytesOfFirst(t, characterLimit));
  if (t != text) {
    text = t;
    onValueChanged.Invoke(text);
  }
  // Runs even when the text stayed the same, unlike onValueChanged.
  onEndEdit.Invoke(text);
}

std::string InputField::DisplayText() const {
  if (contentType != ContentType::Password) return text;
  return std::string(Utf8Length(text), '*');
}

void InputField::Inspect(Inspector& out) const {
  // A password field shows its mask, never the typed secret.
  out.Field("text", contentType == ContentType::Password ? DisplayText() : text);
  out.Field("characterLimit", characterLimit);
  out.Field("interactable", interactable);
}

void Slider::SetValue(float v) {
  // std::clamp needs its lower bound first, so the two ends are sorted; with minValue 10 and
  // maxValue 0, a v of 12 becomes 10.
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (v == value_) return;
  value_ = v;
  onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void Slider::Inspect(Inspector& out) const {
  out.Field("value", value_);
  out.Field("minValue", minValue);
  out.Field("maxValue", maxValue);
}

void Animation::Play(const std::string& name) {
  current = name;
  startedAt = Engine::Current().time().unscaledTime;
  ++playCount;
  history.push_back(name);
  // The 65th name pushes out the oldest.
  if (history.size() > 64) history.erase(history.begin());
}

// isPlaying reads a negative start time as stopped.
void Animation::Stop() { startedAt = -1; }

void Animation::OnEnable() { enabledAt = Engine::Current().time().unscaledTime; }

bool Animation::isPlaying() const {
  // With startedAt 3 and length 0.5 this holds until the unscaled time reaches 3.5.
  return startedAt >= 0 && Engine::Current().time().unscaledTime - startedAt < length;
}

void Animation::Inspect(Inspector& out) const {
  out.Field("current", current);
  out.Field("playCount", playCount);
  out.Field("history", history);
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  ++playCount;
  // Plays are counted, so two made before the front end looks are taken as two; a stop is a flag,
  // so repeated stops merge into one.
  ++pendingPlays_;
  playing_ = true;
}

void AudioSource::Stop() {
  playing_ = false;
  pendingStop_ = true;
}

bool AudioSource::TakePlayRequest() {
  if (pendingPlays_ == 0) return false;
  --pendingPlays_;
  return true;
}

bool AudioSource::TakeStopRequest() {
  bool s = pendingStop_;
  pendingStop_ = false;
  return s;
}

void AudioSource::Inspect(Inspector& out) const {
  out.Field("clip", clip);
  out.Field("volume", volume);
  out.Field("loop", loop);
  out.Field("playCount", playCount);
  out.Field("isPlaying", playing_);
  out.Field("paused", paused);
}

AudioMixer& AudioMixer::Main() {
  static AudioMixer mixer;
  return mixer;
}

bool AudioMixer::SetFloat(const std::string& name, float value) {
  auto it = parameters.find(name);
  if (it == parameters.end()) {
    log::Warning("Audio mixer has no parameter '" + name + "'");
    return false;
  }
  it->second = value;
  return true;
}

bool AudioMixer::GetFloat(const std::string& name, float& value) const {
  auto it = parameters.find(name);
  // The caller's value is left untouched when the name is unknown.
  if (it == parameters.end()) return false;
  value = it->second;
  return true;
}

void AudioMixer::Reset() {
  parameters = {{"vSes", 0.f}, {"vMus", 0.f}};
  masterVolume = 1;
}

void Outline::Inspect(Inspector& out) const { out.Field("enabled", enabled); }
void Shadow::Inspect(Inspector& out) const { out.Field("enabled", enabled); }

void CanvasScaler::Inspect(Inspector& out) const {
  auto& r = out.Object("referenceResolution");
  r.Field("x", referenceResolution.x);
  r.Field("y", referenceResolution.y);
  out.Field("matchWidthOrHeight", matchWidthOrHeight);
}

}  // namespace hf::engine
