#include "render/front_end.hpp"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "render/audio.hpp"
#include "render/input.hpp"
#include "render/renderer.hpp"

namespace hf::render {

namespace {

class SoftwareScriptRenderer final : public ScriptRenderer {
 public:
  explicit SoftwareScriptRenderer(std::string fontPath) : fontPath_(std::move(fontPath)) {}

  std::optional<std::string> Screenshot(engine::Engine& engine, const std::string& file) override {
    std::string error;
    if (!Made().SavePng(engine, Width(engine), Height(engine), file, &error)) return error;
    return std::nullopt;
  }

  engine::GameObject* TapTarget(engine::Engine& engine, engine::GameObject* target) override {
    const int w = Width(engine), h = Height(engine);
    Made().Layout(engine, w, h);
    const DrawNode* node = renderer_->NodeOf(target);
    if (!node) return nullptr;
    return renderer_->HitTest(engine, w, h, node->x + node->w / 2, node->y + node->h / 2);
  }

 private:
  static int Width(const engine::Engine& e) { return std::clamp(e.screenWidth, 1, 8192); }
  static int Height(const engine::Engine& e) { return std::clamp(e.screenHeight, 1, 8192); }
  Renderer& Made() {
    if (!renderer_) renderer_ = std::make_unique<Renderer>(fontPath_);
    return *renderer_;
  }
  std::string fontPath_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace

std::unique_ptr<ScriptRenderer> NewScriptRenderer(const std::string& fontPath) {
  return std::make_unique<SoftwareScriptRenderer>(fontPath);
}

void RegisterAutomation(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath) {
  // One renderer for the whole script, made at the first screenshot or tap.
  std::shared_ptr<ScriptRenderer> renderer = NewScriptRenderer(fontPath);
  automation.RegisterCommand("screenshot", [renderer, &engine](const std::string& arg) -> std::optional<std::string> {
    if (arg.empty()) return "screenshot needs a file name";
    if (auto error = renderer->Screenshot(engine, arg)) return "screenshot: " + *error;
    return std::nullopt;
  });
  // Clicks and taps land where a finger would: at the object's centre, on
  // whatever is drawn on top there.
  automation.SetTapProbe([renderer, &engine](engine::GameObject* target) -> engine::GameObject* {
    return renderer->TapTarget(engine, target);
  });
}

void ShowStartError(const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Harfiyen", text.c_str(), nullptr);
}

namespace {

bool CharactersAreUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace

std::string UseUtf8TextInput() {
  const char* now = std::setlocale(LC_CTYPE, "");
  if (now && CharactersAreUtf8()) return now;
  // The environment names no UTF-8 locale (or none at all): name one that
  // every system has, for the character type only.
  const char* all = std::getenv("LC_ALL");
  const char* variable = all && *all ? "LC_ALL" : "LC_CTYPE";
  for (const char* candidate : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    ::setenv(variable, candidate, 1);
    now = std::setlocale(LC_CTYPE, "");
    if (now && CharactersAreUtf8()) {
      log::Info(std::string("text input: the locale is not UTF-8; typing uses ") + candidate);
      return now;
    }
  }
  log::Warning("text input: no UTF-8 locale on this system; letters outside ASCII may not be typed");
  now = std::setlocale(LC_CTYPE, nullptr);
  return now ? now : "";
}

// Of each frame's 16.7 ms, what warming the hidden screens may take.
constexpr double kWarmSeconds = 0.004;

int RunWindow(engine::Engine& engine, const WindowOptions& o) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Before SDL opens the input method under the environment's locale.
  UseUtf8TextInput();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log::Error(std::string("Cannot open a window: ") + SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Harfiyen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    log::Error(std::string("Cannot open a window: ") + SDL_GetError());
    SDL_Quit();
    return 1;
  }
  Uint32 flags = SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, flags);
  if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl) {
    log::Error(std::string("Cannot draw into the window: ") + SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  int status = 0;
  {
    Renderer renderer(o.fontPath);
    // The sound (its library loaded, every clip synthesised) opens once the
    // first frame is on the screen; sounds asked for before then wait in
    // their sources and start a frame later.
    AudioPlayer audio;
    bool soundOpen = false;
    PointerInput input(renderer, engine);
    SDL_StartTextInput();

    // The engine's frame clock paces the loop (60 frames a second).
    engine.SetClock(engine::ClockKind::Real);
    while (!engine.QuitRequested()) {
      int ow = 0, oh = 0, ww = 0, wh = 0;
      SDL_GetRendererOutputSize(sdl, &ow, &oh);
      SDL_GetWindowSize(window, &ww, &wh);
      // Pointer positions come in window points; drawing is in pixels.
      float kx = ww > 0 ? static_cast<float>(ow) / ww : 1, ky = wh > 0 ? static_cast<float>(oh) / wh : 1;
      engine.screenWidth = ow;
      engine.screenHeight = oh;
      input.SetOutputSize(ow, oh);
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
          case SDL_QUIT:
            engine.Quit();
            break;
          case SDL_KEYDOWN:
            if (ev.key.keysym.sym == SDLK_ESCAPE) engine.Back();
            else if (ev.key.keysym.sym == SDLK_BACKSPACE) input.Backspace();
            else if ((ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) && input.TypesIntoField())
              input.Enter();
            else if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER ||
                     ev.key.keysym.sym == SDLK_SPACE) {
              if (!input.TypesIntoField()) engine.GameKeyPress(engine::Engine::GameKey::Confirm);
            } else if (ev.key.keysym.sym == SDLK_LEFT) {
              engine.GameKeyPress(engine::Engine::GameKey::Left);
            } else if (ev.key.keysym.sym == SDLK_RIGHT) {
              engine.GameKeyPress(engine::Engine::GameKey::Right);
            }
            break;
          case SDL_TEXTINPUT:
            if (input.TypesIntoField()) {
              input.Type(ev.text.text);
            } else if (const char32_t c = FirstLetter(ev.text.text); c && c != U' ') {
              engine.GameKeyPress(engine::Engine::GameKey::Letter, c);
            }
            break;
          case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT) input.Down(ev.button.x * kx, ev.button.y * ky);
            break;
          case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT) input.Up(ev.button.x * kx, ev.button.y * ky);
            break;
          case SDL_MOUSEMOTION:
            input.Move(ev.motion.x * kx, ev.motion.y * ky);
            break;
          case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE) input.Leave();
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine.SetFocus(true);
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine.SetFocus(false);
            break;
          default:
            break;
        }
        // Touches arrive as mouse events too (SDL's default), so a finger
        // taps exactly as the mouse does.
      }
      if (engine.QuitRequested()) break;
      engine.RunFrame();
      if (soundOpen) audio.Update(engine);
      renderer.Draw(engine, sdl, ow, oh);
      SDL_RenderPresent(sdl);
      if (!soundOpen) {
        audio.Open();
        soundOpen = true;
      }
      // The time left before the next frame makes what the hidden screens
      // will draw, so they show at once.
      renderer.Warm(engine, sdl, ow, oh, kWarmSeconds);
    }
    SDL_StopTextInput();
  }
  SDL_DestroyRenderer(sdl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace hf::render

// The table the game program looks up after loading the front end.
extern "C" __attribute__((visibility("default"))) const hf::render::FrontEnd* harfiyen_front_end() {
  static const hf::render::FrontEnd table{hf::render::kFrontEndVersion, &hf::render::RunWindow,
                                          &hf::render::ShowStartError, &hf::render::NewScriptRenderer};
  return &table;
}
