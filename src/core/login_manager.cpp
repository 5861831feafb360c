// What every subsystem's part of the application controller shares.
#include "core/login_manager.hpp"

#include "core/db_manager.hpp"
#include "platform/engine/engine.hpp"

namespace hf {

bool LoginManager::RunShared(const std::string& name, const engine::Args& args) {
  if (HasOperation(name)) return RunOperation(name, args);
  if (DB && DB->HasOperation(name)) return DB->RunOperation(name, args);
  return false;
}

void LoginManager::CloseAllPanels() {
  for (engine::GameObject* g : engine::engine().FindGameObjectsWithTag("ClosePanel")) g->SetActive(false);
}

}  // namespace hf
