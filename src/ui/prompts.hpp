#pragma once
// The house adverts, the link buttons and the quit button. The start-up
// promotions and the rating prompt are the application controller's
// (StartupPrompts, RateGame, RekTick).
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

// Carries the house adverts; ShowAltRek shows one of them, chosen at random.
class AltRekManager : public engine::ComponentOf<AltRekManager> {
 public:
  HF_COMPONENT_NAME(AltRekManager)
  AltRekManager() { Bind(); }
  AltRekManager(const AltRekManager& o) : ComponentOf(o), gos(o.gos) { Bind(); }
  std::vector<ObjRef> gos;
  void ShowAltRek();
  void Inspect(engine::Inspector& out) const override;

 private:
  void Bind();
};

// A link button: opens `link` in the system's browser.
class LinkAc : public engine::ComponentOf<LinkAc> {
 public:
  HF_COMPONENT_NAME(LinkAc)
  LinkAc() { Bind(); }
  LinkAc(const LinkAc& o) : ComponentOf(o), link(o.link) { Bind(); }
  std::string link;
  void Click();
  void Inspect(engine::Inspector& out) const override;

 private:
  void Bind();
};

// The quit button: the online state is left tidy (the own room removed, the
// listeners closed, the save file written), then the game ends.
class QuitGame : public engine::ComponentOf<QuitGame> {
 public:
  HF_COMPONENT_NAME(QuitGame)
  QuitGame() { Bind(); }
  QuitGame(const QuitGame& o) : ComponentOf(o) { Bind(); }
  void click();
  // What every way out of the game does before its services stop (this
  // button, the back key's question, the window closed): the listeners
  // close, the own room is removed, the save file is written. The removal
  // is a write like any other; the services' bounded shutdown sends it.
  static void LeaveGame();

 private:
  void Bind();
};

// The addresses the link buttons open.
namespace links {
inline constexpr const char* kRate = "https://harfiyen.app/degerlendir";
inline constexpr const char* kInvite = "https://harfiyen.app/davet";
}  // namespace links

}  // namespace hf
