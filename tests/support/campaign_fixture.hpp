#pragma once
// The main scene as the game builds it, on the embedded services, driven
// through the automation script so taps go the way a player's do. The
// start-up has run: the database is open and the first guest is signed in.
#include "main_scene_fixture.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf::testing {

class CampaignFixture : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    ws = WordScramble::main.get();
    ASSERT_NE(ws, nullptr);
    // The puzzle panel is up, as the screens show it before a start.
    ws->quizPanel->SetActive(true);
  }

  // Signs in a new account on the service and hands its user id to the
  // player state, as the sign-in event does.
  void SignIn(const std::string& name) {
    MakeAccount(name + "@test.invalid", "secret-123");
    user->userId = accounts->CurrentUserId();
    user->username = name;
  }

  // Plays the current level's questions to the end by taps.
  void SolveLevel() {
    const int count = ws->soruSayisi;
    for (int q = 0; q < count; ++q) {
      Run("solve\n");
      engine->Advance(q + 1 < count ? 2.3 : 1.3);
    }
  }

  WordScramble* ws = nullptr;
};

}  // namespace hf::testing
