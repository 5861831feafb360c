// The cost of a sign-in with the game's Argon2id settings (libsodium's
// "interactive" level): the time a player waits, on the service thread.
#include "platform/auth/embedded_accounts.hpp"
#include "platform/engine/log.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <future>

namespace {

void BM_SignInInteractiveArgon2id(benchmark::State& state) {
  hf::log::SetQuiet(true);
  const auto dir = std::filesystem::temp_directory_path() / ("hf_bench_auth_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    hf::auth::EmbeddedAccounts accounts(dir);  // default cost
    auto wait = [](auto call) {
      std::promise<hf::auth::AuthResult> p;
      call([&](const hf::auth::AuthResult& r) { p.set_value(r); });
      return p.get_future().get();
    };
    wait([&](hf::auth::Completion d) { accounts.CreateAccount("bench@harfiyen.app", "password-zudivu", std::move(d)); });
    for (auto _ : state) {
      auto r = wait([&](hf::auth::Completion d) { accounts.SignIn("bench@harfiyen.app", "password-zudivu", std::move(d)); });
      if (!r.ok()) state.SkipWithError(r.error.c_str());
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SignInInteractiveArgon2id)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
