#pragma once
// Screen elements. Headless they only hold state; the front end draws them
// and feeds them input.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.hpp"

namespace hf::engine {

// Number of characters (not bytes) of a UTF-8 text.
size_t Utf8Length(std::string_view text);

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A text with inline colour markup ("<color=lime>…</color>").
class Text : public ComponentOf<Text> {
 public:
  HF_COMPONENT_NAME(Text)
  std::string text;
  Color color = Color::White();
  int fontSize = 32;
  bool bold = false;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bestFit = true;  // shrink to fit the rectangle
  int minFontSize = 10;
  bool wrap = true;
  void Inspect(Inspector& out) const override;
};

// A picture, named by id ("avatar/3", "heart", "tile" …); the front end draws it.
class Image : public ComponentOf<Image> {
 public:
  HF_COMPONENT_NAME(Image)
  std::string sprite;
  Color color = Color::White();
  bool raycastTarget = true;
  float fillAmount = 1;
  void Inspect(Inspector& out) const override;
};

// A listener list for screen events.
template <class... A>
class Event {
 public:
  using Fn = std::function<void(A...)>;
  void AddListener(Fn fn) { fns_.push_back(std::move(fn)); }
  void RemoveAllListeners() { fns_.clear(); }
  void Invoke(A... a) const {
    auto copy = fns_;  // a listener may change the list
    for (auto& f : copy) f(a...);
  }
  size_t size() const { return fns_.size(); }

 private:
  std::vector<Fn> fns_;
};

class Button : public ComponentOf<Button> {
 public:
  HF_COMPONENT_NAME(Button)
  Button() = default;
  // Copies keep no listeners: controls are bound where the copy is made.
  Button(const Button& o)
      : ComponentOf<Button>(o), interactable(o.interactable), chosenWhenOff(o.chosenWhenOff) {}
  bool interactable = true;
  Event<> onClick;
  // Runs onClick when the button is active and interactable; false otherwise.
  bool Press();
  void OnPointerClick() override { Press(); }
  void Inspect(Inspector& out) const override;
  // Visual state the front end sets while a pointer is over or down.
  bool hovered = false;
  bool pressed = false;
  // A tab that is off because it is the one chosen: drawn lit, not greyed.
  bool chosenWhenOff = false;
};

enum class ContentType { Standard, Password, Email, Integer };

class InputField : public ComponentOf<InputField> {
 public:
  HF_COMPONENT_NAME(InputField)
  InputField() = default;
  InputField(const InputField& o)
      : ComponentOf<InputField>(o), text(o.text), characterLimit(o.characterLimit), contentType(o.contentType),
        placeholder(o.placeholder), interactable(o.interactable) {}
  std::string text;
  int characterLimit = 0;  // 0: no limit; counted in characters, not bytes
  ContentType contentType = ContentType::Standard;
  std::string placeholder;
  bool interactable = true;
  bool focused = false;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
  // Sets the text as typing would: cut to the limit, then the events.
  void SetTextAsTyped(const std::string& typed);
  // What is drawn: the text, or one mask character per character.
  std::string DisplayText() const;
  void Inspect(Inspector& out) const override;
};

class Slider : public ComponentOf<Slider> {
 public:
  HF_COMPONENT_NAME(Slider)
  Slider() = default;
  Slider(const Slider& o)
      : ComponentOf<Slider>(o), minValue(o.minValue), maxValue(o.maxValue), interactable(o.interactable),
        value_(o.value_) {}
  float minValue = 0;
  float maxValue = 1;
  float value() const { return value_; }
  // Clamped to the range; listeners run when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  bool interactable = true;
  Event<float> onValueChanged;
  void Inspect(Inspector& out) const override;

 private:
  float value_ = 0;
};

// Plays named animations. The front end owns the table of what each name
// does on screen; this holds which one plays and since when.
class Animation : public ComponentOf<Animation> {
 public:
  HF_COMPONENT_NAME(Animation)
  void Play(const std::string& name);
  void Stop();
  std::string current;    // last played name
  double startedAt = -1;  // unscaled time of the last Play
  int playCount = 0;
  std::vector<std::string> history;  // every name played, oldest first (bounded)
  bool isPlaying() const;
  double length = 0.5;  // seconds a play lasts, set by the front end's table
  // Unscaled time the object was last shown (OnEnable): a play from before
  // it was hidden no longer holds its end look.
  double enabledAt = -1;
  void OnEnable() override;
  void Inspect(Inspector& out) const override;
};

// A sound source. Play requests are queued for the audio front end.
class AudioSource : public ComponentOf<AudioSource> {
 public:
  HF_COMPONENT_NAME(AudioSource)
  std::string clip;  // sound id ("select", "swap", "solved" …)
  // Sound made at run time (a spoken word): mono 16-bit samples at
  // `samplesRate` a second, played instead of `clip` when set.
  std::shared_ptr<const std::vector<int16_t>> samples;
  int32_t samplesRate = 0;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  // Held where it is while set (the game's window lost the focus); it plays
  // on from there when cleared. A source started while paused starts held.
  bool paused = false;
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  int playCount = 0;
  void Awake() override;
  void Inspect(Inspector& out) const override;
  // The audio front end takes pending plays and stops.
  bool TakePlayRequest();
  bool TakeStopRequest();
  void MarkFinished() { playing_ = false; }

 private:
  bool playing_ = false;
  int pendingPlays_ = 0;
  bool pendingStop_ = false;
};

// The audio mixer's exposed parameters and the listener's master volume,
// shared by every source. A parameter is a level from kSilentLevel (silent)
// to kFullLevel (full), the settings sliders' range in decibels; the front
// end plays the travel between them on a loudness curve (render/audio.hpp).
class AudioMixer {
 public:
  static constexpr float kSilentLevel = -80.f;
  static constexpr float kFullLevel = 0.f;
  static AudioMixer& Main();
  bool SetFloat(const std::string& name, float value);
  bool GetFloat(const std::string& name, float& value) const;
  std::map<std::string, float> parameters{{"vSes", 0.f}, {"vMus", 0.f}};
  float masterVolume = 1;  // the listener's volume, 0..1
  void Reset();
};

// Outline and shadow effects of a text or picture.
class Outline : public ComponentOf<Outline> {
 public:
  HF_COMPONENT_NAME(Outline)
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{2, -2};
  void Inspect(Inspector& out) const override;
};

class Shadow : public ComponentOf<Shadow> {
 public:
  HF_COMPONENT_NAME(Shadow)
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{4, -4};
  void Inspect(Inspector& out) const override;
};

// The layout scaler of a canvas: the reference resolution the screen is fitted to.
class CanvasScaler : public ComponentOf<CanvasScaler> {
 public:
  HF_COMPONENT_NAME(CanvasScaler)
  Vec2 referenceResolution{1500, 720};
  float matchWidthOrHeight = 0.5f;
  void Inspect(Inspector& out) const override;
};

// Marks a root of screen elements that the front end draws.
class Canvas : public ComponentOf<Canvas> {
 public:
  HF_COMPONENT_NAME(Canvas)
  int sortingOrder = 0;
};

}  // namespace hf::engine
