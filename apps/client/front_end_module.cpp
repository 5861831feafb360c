/*
 * Finds the shared library that draws, opens it and hands out its function table, or the reason
 * there is none. The search settles on one path, then opening, binding the entry and comparing
 * versions follow in that order. The outcome, good or bad, is kept for the rest of the process.
 * Both script handlers reach the table through one helper, which makes their common renderer when
 * it is first needed.
 */
#include "front_end_module.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/engine/automation.hpp"
#include "platform/engine/shared_library.hpp"
#include "render/front_end.hpp"

namespace hf::apps {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleFile = "harfiyen-front-end.so";

std::vector<fs::path> Candidates() {
  // A forced path is the only candidate: if it does not open, the usual places are not tried.
  if (const char* forced = std::getenv("HARFIYEN_FRONT_END"); forced && *forced) return {fs::path(forced)};
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {fs::path(kModuleFile)};
  const fs::path dir = exe.parent_path();
  return {dir / kModuleFile, (dir / HARFIYEN_FRONT_END_DIR / kModuleFile).lexically_normal()};
}

struct Loaded {
  const render::FrontEnd* table = nullptr;
  std::string error;
};

Loaded Load() {
  std::vector<fs::path> where = Candidates();
  std::error_code ec;
  // With no candidate on disk the first one is still opened, so the module's own error names the
  // reason.
  fs::path file = where.front();
  for (const fs::path& candidate : where) {
    if (fs::exists(candidate, ec)) {
      file = candidate;
      break;
    }
  }
  // Static because the returned table comes from the module, which must stay loaded after this
  // function returns.
  static engine::SharedLibrary module;
  using Entry = const render::FrontEnd*();
  Entry* entry = nullptr;
  if (!module.Open(file.string()) || !module.Bind(entry, render::kFrontEndEntry))
    return {nullptr, "the window and drawing front end is not available: " + module.error()};
  const render::FrontEnd* table = entry();
  // The version is compared before any other member of the table is used.
  if (!table || table->version != render::kFrontEndVersion)
    return {nullptr, "the window and drawing front end " + file.string() + " belongs to another build of the game"};
  return {table, {}};
}

}  // namespace

const render::FrontEnd* LoadFrontEnd(std::string* error) {
  // A failure is kept as well: later calls report the same error without a new attempt.
  static const Loaded loaded = Load();
  if (!loaded.table && error) *error = loaded.error;
  return loaded.table;
}

void RegisterDrawing(engine::Automation& automation, engine::Engine& engine, const std::string& fontPath) {
  // One renderer for the whole script, made at the first command that draws.
  auto renderer = std::make_shared<std::unique_ptr<render::ScriptRenderer>>();
  // Copies of this lambda share the outer pointer, so a renderer made by one handler serves the
  // other.
  auto made = [renderer, fontPath](std::string* error) -> render::ScriptRenderer* {
    if (!*renderer) {
      const render::FrontEnd* frontEnd = LoadFrontEnd(error);
      if (!frontEnd) return nullptr;
      *renderer = frontEnd->newScriptRenderer(fontPath);
    }
    return renderer->get();
  };
  automation.RegisterCommand("screenshot", [made, &engine](const std::string& arg) -> std::optional<std::string> {
    if (arg.empty()) return "screenshot needs a file name";
    std::string error;
    render::ScriptRenderer* r = made(&error);
    if (!r) return "screenshot: " + error;
    if (auto failed = r->Screenshot(engine, arg)) return "screenshot: " + *failed;
    return std::nullopt;
  });
  // Clicks land where a finger would: at the object's centre, on whatever is
  // drawn on top there. Without a front end no click can be checked: the
  // script ends with the reason.
  automation.SetTapProbe([made, &engine](engine::GameObject* target) -> engine::GameObject* {
    std::string error;
    render::ScriptRenderer* r = made(&error);
    if (!r) throw std::runtime_error(error);
    return r->TapTarget(engine, target);
  });
}

}  // namespace hf::apps
