#pragma once
// harfiyen-server admin …: the operator's commands (find, player, rename,
// suspend, lift, reset-password, sign-out, remove-room, log) against a running
// server's admin address, with the first token of the operator tokens' file.
// Exit status: 0 done, 1 the server refused (an unknown player, a name that
// is taken, a wrong token), 2 a wrong command line, 3 no answer.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

namespace hf::apps {

struct AdminCommand {
  std::string address;  // [ADDR:]PORT
  std::filesystem::path token_file, data_dir;
  std::string verb;    // the subcommand
  std::string target;  // a user id, a room id, what to find
  std::string text;    // the new name, the reason
  size_t limit = 20;
  CLI::App* parsed = nullptr;  // the "admin" subcommand
};

// Adds "admin" and its subcommands to `app`; they fill `c`.
void AddAdminCommands(CLI::App& app, AdminCommand* c);
// Runs the parsed command; its exit status.
int RunAdminCommand(const AdminCommand& c);

}  // namespace hf::apps
