#include <SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "render/front_end.hpp"
#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// Counts the frames it sees and, on the frame named, presses Escape the way
// the keyboard would (an SDL event), or quits the game itself.
class FrameProbe : public engine::ComponentOf<FrameProbe> {
 public:
  HF_COMPONENT_NAME(FrameProbe)
  int frames = 0;
  int escapeAt = -1;
  int quitAt = -1;
  int closeAt = -1;
  int widthSeen = 0;
  void Update() override {
    ++frames;
    widthSeen = engine::engine().screenWidth;
    if (frames == escapeAt) {
      SDL_Event ev{};
      ev.type = SDL_KEYDOWN;
      ev.key.keysym.sym = SDLK_ESCAPE;
      SDL_PushEvent(&ev);
    }
    if (frames == closeAt) {
      SDL_Event ev{};
      ev.type = SDL_QUIT;  // the window's close button
      SDL_PushEvent(&ev);
    }
    if (frames == quitAt) engine::engine().Quit();
    if (frames > 600) engine::engine().Quit();  // never hang the test run
  }
};

TEST_F(RenderTest, WindowLoopRunsFramesUntilEscapeQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->escapeAt = 3;
  WindowOptions o;
  o.width = 640;
  o.height = 360;
  o.vsync = false;
  EXPECT_EQ(RunWindow(e, o), 0);
  EXPECT_TRUE(e.QuitRequested());
  EXPECT_GE(probe->frames, 3);
  EXPECT_LT(probe->frames, 10);
  EXPECT_EQ(probe->widthSeen, 640);  // the engine knows the window's size
}

TEST_F(RenderTest, ASoundAskedForBeforeTheFirstFrameIsPlayedOnceTheSoundIsOpen) {
  // The window's sound opens after its first frame is shown; what the first
  // frame asked for waits and plays (a sound taken before the sound opened
  // would be marked finished without playing).
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->quitAt = 4;
  auto* music = e.CreateObject("Music", canvas)->AddComponent<engine::AudioSource>();
  music->clip = "tick";
  music->loop = true;  // longer than the test's frames
  music->Play();
  WindowOptions o;
  o.vsync = false;
  EXPECT_EQ(RunWindow(e, o), 0);
  if (log::Count(log::Level::Info, "No audio device") > 0) GTEST_SKIP() << "this SDL has no dummy audio driver";
  EXPECT_EQ(log::Count(log::Level::Warning, "No sound mixer"), 0) << "the mixer library is found";
  EXPECT_FALSE(music->TakePlayRequest()) << "taken";
  EXPECT_TRUE(music->isPlaying()) << "and playing";
}

TEST_F(RenderTest, EscapeIsTheBackKeyWhenTheScreensTakeIt) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->escapeAt = 2;
  probe->quitAt = 6;
  int backs = 0;
  e.SetBackHandler([&] {
    ++backs;
    return true;
  });
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(probe->frames, 6) << "the game went on until it quit itself";
}

// Typing through the window's own event path: a tap focuses the field, the
// text input event carries the letters, and under a "C" environment the
// input method's locale is made UTF-8 first (else it drops every letter
// outside ASCII).
class TypingProbe : public engine::ComponentOf<TypingProbe> {
 public:
  HF_COMPONENT_NAME(TypingProbe)
  int frames = 0;
  float x = 0, y = 0;
  std::string codesetSeen;
  void Update() override {
    ++frames;
    if (frames == 2) {
      for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = static_cast<Sint32>(x);
        ev.button.y = static_cast<Sint32>(y);
        SDL_PushEvent(&ev);
      }
    }
    if (frames == 3) {
      SDL_Event ev{};
      ev.type = SDL_TEXTINPUT;
      std::strncpy(ev.text.text, "Ayşe Gül", sizeof ev.text.text - 1);
      SDL_PushEvent(&ev);
    }
    if (frames == 5) {
      // What the input method gets when it asks the environment.
      std::setlocale(LC_CTYPE, "");
      codesetSeen = nl_langinfo(CODESET);
      engine::engine().Quit();
    }
    if (frames > 600) engine::engine().Quit();
  }
};

TEST_F(RenderTest, TurkishLettersAreTypedWhateverTheLocale) {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  ::setenv("LC_ALL", "C", 1);
  ::setenv("LANG", "C", 1);
  ::unsetenv("LC_CTYPE");

  GameObject* g = Flat(canvas, "u1", {0, 0}, {300, 60}, Color::White());
  auto* field = g->AddComponent<engine::InputField>();
  auto* probe = e.CreateObject("Probe")->AddComponent<TypingProbe>();
  probe->x = PxX(0);
  probe->y = PxY(0);
  WindowOptions o;
  o.width = 400;
  o.height = 200;
  o.vsync = false;
  EXPECT_EQ(RunWindow(e, o), 0);
  EXPECT_EQ(field->text, "Ayşe Gül");
  EXPECT_TRUE(probe->codesetSeen == "UTF-8" || probe->codesetSeen == "utf8") << probe->codesetSeen;

  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      ::setenv(names[i], saved[i]->c_str(), 1);
    else
      ::unsetenv(names[i]);
  }
  std::setlocale(LC_CTYPE, "");
}

TEST_F(RenderTest, WindowCloseButtonQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->closeAt = 2;
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_TRUE(e.QuitRequested());
  EXPECT_LT(probe->frames, 6);
}

TEST_F(RenderTest, WindowLoopEndsWhenTheGameQuits) {
  auto* probe = e.CreateObject("Probe")->AddComponent<FrameProbe>();
  probe->quitAt = 2;
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  EXPECT_EQ(probe->frames, 2);
}

}  // namespace
}  // namespace hf::render::testing

namespace hf::render::testing {
namespace {

// Game keys through the window's own event path: letters (text input events)
// while no field is focused, the arrows, space and enter.
class KeyProbe : public engine::ComponentOf<KeyProbe> {
 public:
  HF_COMPONENT_NAME(KeyProbe)
  int frames = 0;
  void Update() override {
    ++frames;
    if (frames == 2) {
      SDL_Event ev{};
      ev.type = SDL_TEXTINPUT;
      std::strncpy(ev.text.text, "e", sizeof ev.text.text - 1);
      SDL_PushEvent(&ev);
      for (SDL_Keycode k : {SDLK_RIGHT, SDLK_LEFT, SDLK_SPACE, SDLK_RETURN}) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = k;
        SDL_PushEvent(&key);
      }
      SDL_Event space{};  // the text event a space bar also makes is not a letter
      space.type = SDL_TEXTINPUT;
      std::strncpy(space.text.text, " ", sizeof space.text.text - 1);
      SDL_PushEvent(&space);
      SDL_Event ch{};
      ch.type = SDL_TEXTINPUT;
      std::strncpy(ch.text.text, "ş", sizeof ch.text.text - 1);
      SDL_PushEvent(&ch);
    }
    if (frames == 4) engine::engine().Quit();
    if (frames > 600) engine::engine().Quit();
  }
};

TEST_F(RenderTest, LettersArrowsSpaceAndEnterReachTheGameKeyHandler) {
  e.CreateObject("Probe")->AddComponent<KeyProbe>();
  using K = engine::Engine::GameKey;
  std::vector<std::pair<K, char32_t>> keys;
  e.SetGameKeyHandler([&](K k, char32_t c) {
    keys.push_back({k, c});
    return true;
  });
  EXPECT_EQ(RunWindow(e, WindowOptions{}), 0);
  const std::vector<std::pair<K, char32_t>> want = {
      {K::Letter, U'e'}, {K::Right, 0}, {K::Left, 0}, {K::Confirm, 0}, {K::Confirm, 0}, {K::Letter, U'ş'}};
  EXPECT_EQ(keys, want);
}

}  // namespace
}  // namespace hf::render::testing
