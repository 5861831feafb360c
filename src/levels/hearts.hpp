#pragma once
// Hearts: the heart panel with its refill, the refill control used on other
// screens, and the switches shown while the player has no hearts.
#include <cstdint>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class UserData;
class LoginManager;

inline constexpr int32_t kMaxHearts = 10;

// Colours a row of ten heart icons: red for each heart held, black after.
void ColourHearts(const std::vector<ObjRef>& icons, int32_t count);

class HakPanel : public engine::ComponentOf<HakPanel> {
 public:
  HF_COMPONENT_NAME(HakPanel)
  HakPanel();
  std::vector<ObjRef> haks;  // 10
  ObjRef t1, t2;
  ObjRef hakAlButon;
  ObjRef header;
  void StartPanel();
  void clickRewarded();
  void DenemeRewarded();
  void CompleteMethod(bool completed);
  void OnEnable() override { StartPanel(); }
  void Inspect(engine::Inspector& out) const override;

 private:
  void Grant();
};

class getNewHearts : public engine::ComponentOf<getNewHearts> {
 public:
  HF_COMPONENT_NAME(getNewHearts)
  getNewHearts();
  int32_t rekindex = 0;
  ObjRef successPanel;
  void clickRewarded(int32_t ind);
  void DenemeRewarded();
  void CompleteMethod(bool completed);
  void Inspect(engine::Inspector& out) const override;
};

class HakCheck : public engine::ComponentOf<HakCheck> {
 public:
  HF_COMPONENT_NAME(HakCheck)
  UserData* user = nullptr;
  LoginManager* lm = nullptr;
  std::vector<ObjRef> gos;
  void Awake() override;
  void Update() override;
};

class ResHakHandler : public engine::ComponentOf<ResHakHandler> {
 public:
  HF_COMPONENT_NAME(ResHakHandler)
  ObjRef hakButon;
  void Update() override;
};

}  // namespace hf
