#pragma once
// The first-login and profile panel: picture and flag pickers, the player's
// name and hearts, and the warning pages the account flows report through.
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class UserData;
struct SpawnManagerConfig;

// The warning texts by warning index (2 to 6); "" for the others.
const std::string& WarningText(int index);

class firstLogHandler : public engine::ComponentOf<firstLogHandler> {
 public:
  HF_COMPONENT_NAME(firstLogHandler)
  firstLogHandler();

  UserData* user = nullptr;
  const SpawnManagerConfig* so = nullptr;
  ObjRef profile;                // image: the current picture
  ObjRef username;               // text: the current name
  ObjRef uyariText;              // text: the warning
  std::vector<ObjRef> kareler;   // 16 selection frames of the picker
  std::vector<ObjRef> uyariGOs;  // warning pages by warning index (0..6)
  std::vector<ObjRef> panels;    // pages to return to, same indices
  std::vector<ObjRef> headers;   // page headers, same indices
  int32_t uyariindex = 0;
  ObjRef hak1;         // hearts button, usable below 10 hearts
  ObjRef profilPanel;  // the profile screen

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void ResimSec(int32_t i);
  void ResimAc();
  void Back();
  void UyariAc(int32_t i);
  void UyariAc2();
  void UyariKapa();
  void UyariKapa2();
  // After 1.7 s, ProfilBilgi: the profile screen, when it is up, is filled
  // again from the player.
  void ProfilAc();
  void ProfilBilgi();
  // The hearts button: the heart panel comes up over this panel.
  void OpenHearts();
  // The log-in page's control: the attempt starts, and unless it opened a
  // warning at once, the page goes back to the profile form while it runs.
  void LogIn();
  // The deletion question's yes: back to the form, and the account goes.
  void ConfirmDelete();
  void Inspect(engine::Inspector& out) const override;
};

class FlagSelect : public engine::ComponentOf<FlagSelect> {
 public:
  HF_COMPONENT_NAME(FlagSelect)
  FlagSelect();
  UserData* user = nullptr;
  const SpawnManagerConfig* so = nullptr;
  ObjRef selectPanel;  // the confirmation page
  ObjRef selectFlag;   // image: the chosen flag
  int32_t flagIndex = 0;
  void Awake() override;
  void Click();
  void Inspect(engine::Inspector& out) const override;
};

class FlagSelectPanel : public engine::ComponentOf<FlagSelectPanel> {
 public:
  HF_COMPONENT_NAME(FlagSelectPanel)
  FlagSelectPanel();
  std::vector<ObjRef> contButtons;  // 6 tab buttons
  std::vector<ObjRef> contPanels;   // 9 flag pages, the first 6 belong to the tabs
  ObjRef blockPanel;                // input blocker while a page changes
  void Click(int32_t i);
  void HideBlock();
  void Confirm();
  void Inspect(engine::Inspector& out) const override;
};

class LoginIcon : public engine::ComponentOf<LoginIcon> {
 public:
  HF_COMPONENT_NAME(LoginIcon)
  LoginIcon();
  int32_t iconIndex = 0;
  void Click();
  void Inspect(engine::Inspector& out) const override;
};

class IconDurum : public engine::ComponentOf<IconDurum> {
 public:
  HF_COMPONENT_NAME(IconDurum)
  ObjRef changeButon;  // the button for changing the icon
  ObjRef proPic;       // image
  void OnEnable() override;
  void Update() override;

 private:
  bool shown_ = false;
};

}  // namespace hf
