// harfiyen-server: the online back end (the realtime tree and the accounts
// that games share, over WebSocket). See packaging/man/harfiyen-server.8.
#include "../command_line.hpp"
#include "platform/engine/log.hpp"
#include "server/server.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv) {
  CLI::App app{"harfiyen-server: the online back end of Harfiyen (realtime database and accounts)",
               "harfiyen-server"};
  app.set_version_flag("--version", "harfiyen-server " HARFIYEN_VERSION);
  hf::server::ServerOptions options;
  std::string version, level = "info";
  // The option writes straight into the options struct; capture_default_str() reads the value the
  // struct holds now, so the help shows the server's own default address.
  app.add_option("--listen", options.listen, "ADDR:PORT to accept connections on")
      ->capture_default_str()->type_name("ADDR:PORT");
  app.add_option("--data-dir", options.data_dir, "folder of the database and the account store (default: memory only)")
      ->type_name("DIR");
  app.add_option("--store", options.store,
                 "postgresql://… : keep the database, the accounts and the sessions in that PostgreSQL "
                 "database, shared by several nodes (default: SQLite in the data folder)")
      ->type_name("URL");
  auto* cert = app.add_option("--tls-cert", options.tls_cert, "certificate chain (PEM): serve wss://")
                   ->type_name("FILE")->check(CLI::ExistingFile);
  auto* key = app.add_option("--tls-key", options.tls_key, "private key (PEM) of the certificate")
                  ->type_name("FILE")->check(CLI::ExistingFile);
  // Each option requires the other, so a certificate without its key, or a key without its
  // certificate, is a usage error with status 2 before the server is made.
  cert->needs(key);
  key->needs(cert);
  app.add_option("--publish-version", version, "write V to Main/Settings/Versiyon at start")->type_name("V");
  app.add_option("--log-level", level, "info, warning, error or off")
      ->capture_default_str()->check(CLI::IsMember({"info", "warning", "error", "off"}))->type_name("LEVEL");
  if (const auto status = hf::apps::ParseCommandLine(app, argc, argv)) return *status;
  // An empty version counts as none, and the option stays unset.
  if (!version.empty()) options.publish_version = version;

  if (level == "off") {
    hf::log::SetQuiet(true);
  } else {
    // The parser admits four names; "off" and two others are tested, so the last branch is "info",
    // also the default.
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
  // Must come before the server is made, since threads inherit the mask at creation. A signal that
  // arrives during Start() stays pending until sigwait() takes it, so it still leads to an orderly
  // stop.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  hf::server::Server server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::cerr << "harfiyen-server: " << error << "\n";
    return 1;
  }
  int signal = 0;
  // The main thread sleeps here while the server's threads work. The set holds two signals, so one
  // that is not SIGTERM is SIGINT.
  sigwait(&stop_signals, &signal);
  hf::log::Info(std::string("server: ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ", stopping");
  server.Stop();
  return 0;
}
