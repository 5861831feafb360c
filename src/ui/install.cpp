// What the prompts and adverts add below them: the interstitial advert after
// a level or a marathon.
#include "ui/install.hpp"

#include <memory>

#include "core/installers.hpp"
#include "core/login_manager.hpp"
#include "puzzle/word_scramble.hpp"
#include "ui/controller_prompts.hpp"

namespace hf {

void InstallUi() {
  Installers<WordScramble>::Add([](WordScramble& puzzle) {
    puzzle.above.advertBreak = [](WordScramble& p) {
      if (p.lm) p.lm->ShowintAd();  // ui/interstitial.cpp
    };
  });
  Installers<LoginManager>::Add([](LoginManager& lm) { lm.promptsPart = std::make_unique<ControllerPrompts>(lm); });
}

}  // namespace hf
