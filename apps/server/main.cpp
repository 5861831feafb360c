// harfiyen-server: the online back end (the realtime tree and the accounts
// that games share, over WebSocket). See packaging/man/harfiyen-server.8.
#include "../command_line.hpp"
#include "admin_command.hpp"
#include "backup_command.hpp"
#include "platform/engine/log.hpp"
#include "server/server.hpp"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

namespace {

// Every connection holds a descriptor: the soft limit goes up to the hard
// one, and a cap on connections that the limit cannot hold is said.
void RaiseDescriptorLimit(size_t connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  // The stores, the listener and the workers take a few dozen more.
  if (connections && limit.rlim_cur < static_cast<rlim_t>(connections) + 64)
    hf::log::Warning("server: at most " + std::to_string(limit.rlim_cur) + " open descriptors, too few for " +
                     std::to_string(connections) +
                     " connections; raise the limit (LimitNOFILE=) or lower --max-connections");
}

// A number of seconds between `low` and `high`. CLI::Range alone lets "nan"
// through: no comparison with it holds.
CLI::Validator Seconds(double low, double high) {
  const CLI::Range range(low, high);
  return CLI::Validator(
      [range](std::string& input) -> std::string {
        double value = 0;
        if (CLI::detail::lexical_cast(input, value) && std::isnan(value))
          return "Value " + input + " is not a number";
        return range(input);
      },
      range.get_description());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"harfiyen-server: the online back end of Harfiyen (realtime database and accounts)",
               "harfiyen-server"};
  app.set_version_flag("--version", "harfiyen-server " HARFIYEN_VERSION);
  hf::server::ServerOptions options;
  std::string version, level = "info";
  app.add_option("--listen", options.listen, "ADDR:PORT to accept connections on")
      ->capture_default_str()->type_name("ADDR:PORT");
  app.add_option("--data-dir", options.data_dir, "folder of the database and the account store (default: memory only)")
      ->type_name("DIR");
  auto* store = app.add_option("--store", options.store,
                               "postgresql://… : keep the database, the accounts and the sessions in that "
                               "PostgreSQL database, shared by several nodes (default: SQLite in the data folder)")
                    ->type_name("URL");
  // Notifications bring the other nodes' writes at once; the poll only finds
  // those whose notification was lost, so it can be long.
  double store_poll_seconds = options.store_poll_ms / 1000.0;
  app.add_option("--store-poll-interval", store_poll_seconds,
                 "with --store: seconds between two reads of the store's change log for other nodes' writes "
                 "whose notification was missed")
      ->capture_default_str()->type_name("SECONDS")->check(Seconds(0.1, 86400.0))->needs(store);
  auto* cert = app.add_option("--tls-cert", options.tls_cert, "certificate chain (PEM): serve wss://")
                   ->type_name("FILE")->check(CLI::ExistingFile);
  auto* key = app.add_option("--tls-key", options.tls_key, "private key (PEM) of the certificate")
                  ->type_name("FILE")->check(CLI::ExistingFile);
  cert->needs(key);
  key->needs(cert);
  app.add_option("--publish-version", version, "write V to Main/Settings/Versiyon at start")->type_name("V");
  auto& conn = options.connections;
  app.add_option("--max-connections", conn.total, "open connections in all; past it new ones are refused (0: no cap)")
      ->capture_default_str()->type_name("N")->check(CLI::Range(size_t{0}, size_t{1000000}));
  app.add_option("--max-connections-per-address", conn.per_address,
                 "open connections from one address (0: no cap, for nodes behind a proxy that caps them)")
      ->capture_default_str()->type_name("N")->check(CLI::Range(size_t{0}, size_t{1000000}));
  size_t budget_mib = conn.outgoing_total >> 20;
  app.add_option("--outgoing-budget", budget_mib,
                 "MiB queued for all clients together; past it the clients with the most unread are dropped")
      ->capture_default_str()->type_name("MIB")->check(CLI::Range(size_t{1}, size_t{1} << 20));
  double receive_seconds = conn.receive_ms / 1000.0;
  app.add_option("--receive-timeout", receive_seconds,
                 "seconds within which a message, or the opening handshake, must arrive whole")
      ->capture_default_str()->type_name("SECONDS")->check(Seconds(0.01, 3600.0));
  auto& limits = options.limits;
  app.add_option("--max-record-bytes", limits.record_bytes,
                 "bytes (as JSON) one record may hold: a player record, deck, room, day entry")
      ->capture_default_str()->type_name("BYTES")->check(CLI::Range(size_t{1024}, size_t{1} << 30));
  app.add_option("--account-write-bytes", limits.account_write_bytes,
                 "bytes one account may write a minute (0: no cap, for load tests)")
      ->capture_default_str()->type_name("BYTES")->check(CLI::Range(size_t{0}, size_t{1} << 40));
  app.add_option("--sign-in-failures-per-address", limits.sign_in_failures_per_address,
                 "failed sign-ins from one address before each further try waits, longer each time")
      ->capture_default_str()->type_name("N")->check(CLI::Range(1, 1000000));
  app.add_option("--sign-in-failures-per-account", limits.sign_in_failures_per_account,
                 "failed sign-ins into one account before each further try waits, longer each time")
      ->capture_default_str()->type_name("N")->check(CLI::Range(1, 1000000));
  app.add_option("--admin", options.admin,
                 "the operator's address: metrics, health, moderation (PORT alone: 127.0.0.1:PORT; default: none)")
      ->type_name("[ADDR:]PORT");
  app.add_option("--admin-token-file", options.admin_token_file,
                 "the operator tokens' file, made (0600) at the first start (default: DATA-DIR/admin-token)")
      ->type_name("FILE");
  app.add_option("--admin-origin", options.admin_origins,
                 "a further origin the console is used from, as http://HOST:PORT (a tunnel to another local port)")
      ->type_name("URL");
  app.add_option("--log-level", level, "info, warning, error or off")
      ->capture_default_str()->check(CLI::IsMember({"info", "warning", "error", "off"}))->type_name("LEVEL");
  // `harfiyen-server admin …`: an operator's command against a running server.
  hf::apps::AdminCommand admin;
  hf::apps::AddAdminCommands(app, &admin);
  // `harfiyen-server backup DEST`, `harfiyen-server restore SRC --data-dir DIR`.
  hf::apps::BackupCommand backup;
  hf::apps::AddBackupCommands(app, &backup);
  if (const auto status = hf::apps::ParseCommandLine(app, argc, argv)) return *status;
  if (admin.parsed && admin.parsed->parsed()) return hf::apps::RunAdminCommand(admin);
  if (const auto status = hf::apps::RunBackupCommand(backup)) return *status;
  if (!version.empty()) options.publish_version = version;
  conn.outgoing_total = budget_mib << 20;
  conn.receive_ms = static_cast<int>(receive_seconds * 1000);
  options.store_poll_ms = std::llround(store_poll_seconds * 1000);

  if (level == "off") {
    hf::log::SetQuiet(true);
  } else {
    hf::log::SetStderrLevel(level == "error"     ? hf::log::Level::Error
                            : level == "warning" ? hf::log::Level::Warning
                                                 : hf::log::Level::Info);
  }
  // For tests that start the program: the cheapest password-hash cost.
  if (const char* cheap = std::getenv("HARFIYEN_SERVER_CHEAP_HASHES"); cheap && std::string(cheap) == "1")
    options.cheap_hashes = true;

  // SIGTERM and SIGINT are taken by this thread only (sigwait below); every
  // thread the server starts inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  RaiseDescriptorLimit(conn.total);

  hf::server::Server server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::cerr << "harfiyen-server: " << error << "\n";
    return 1;
  }
  int signal = 0;
  sigwait(&stop_signals, &signal);
  hf::log::Info(std::string("server: ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ", stopping");
  server.Stop();
  return 0;
}
