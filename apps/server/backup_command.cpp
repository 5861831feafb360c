#include "backup_command.hpp"

#include "server/admin_http.hpp"
#include "server/backup.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <iostream>

namespace hf::apps {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

constexpr int kFailed = 1, kUsage = 2, kUnreachable = 3;

std::string Size(uint64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 10 * 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes >> 20) + " MiB";
}

int AskServer(const BackupCommand& c, const std::filesystem::path& folder) {
  std::string host, why;
  uint16_t port = 0;
  if (!server::AdminServer::ParseAddress(c.admin, &host, &port, &why)) {
    std::cerr << "harfiyen-server backup: " << why << "\n";
    return kUsage;
  }
  std::filesystem::path tokens = c.token_file;
  if (tokens.empty() && !c.data_dir.empty()) tokens = c.data_dir / "admin-token";
  if (tokens.empty()) {
    std::cerr << "harfiyen-server backup: --admin needs the operator tokens' file (--admin-token-file, or --data-dir)\n";
    return kUsage;
  }
  std::error_code ec;
  if (!std::filesystem::exists(tokens, ec)) {
    std::cerr << "harfiyen-server backup: no operator tokens' file at " << tokens.string() << "\n";
    return kFailed;
  }
  const std::string token = server::AdminServer::FirstToken(tokens, &why);
  if (token.empty()) {
    std::cerr << "harfiyen-server backup: " << why << "\n";
    return kFailed;
  }
  int status = 0;
  std::string text;
  try {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(tcp::endpoint(net::ip::make_address(host), port));
    http::request<http::string_body> req(http::verb::post, "/api/backup", 11);
    req.set(http::field::host, (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port));
    req.set(http::field::user_agent, "harfiyen-server backup");
    req.set(http::field::accept, "application/json");
    req.set(http::field::authorization, "Bearer " + token);
    req.set(http::field::content_type, "application/json");
    req.body() = Json{{"folder", folder.string()}}.dump();
    req.prepare_payload();
    http::write(stream, req);
    // A large store takes a while to copy.
    stream.expires_after(std::chrono::minutes(30));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(1 << 20);
    http::read(stream, buffer, parser);
    status = static_cast<int>(parser.get().result_int());
    text = parser.get().body();
  } catch (const std::exception& e) {
    std::cerr << "harfiyen-server backup: no answer from the admin address " << c.admin << ": " << e.what() << "\n";
    return kUnreachable;
  }
  const Json answer = Json::parse(text, nullptr, false);
  if (status != 200) {
    const std::string error = answer.is_object() && answer.contains("error") && answer["error"].is_string()
                                  ? answer["error"].get<std::string>()
                                  : text.substr(0, 400);
    std::cerr << "harfiyen-server backup: the server refused (" << status << "): " << error << "\n";
    return kFailed;
  }
  std::cout << "backed up into " << folder.string();
  if (answer.is_object() && answer.contains("bytes")) {
    std::cout << " (" << Size(answer.value("bytes", uint64_t{0})) << ":";
    for (const auto& f : answer.value("files", Json::array())) std::cout << " " << f.get<std::string>();
    std::cout << ")";
  }
  std::cout << "\n";
  return 0;
}

}  // namespace

void AddBackupCommands(CLI::App& app, BackupCommand* c) {
  c->backup = app.add_subcommand("backup", "copy the database and the accounts into a new folder, while serving");
  c->backup->add_option("DEST", c->folder, "the backup folder (missing or empty)")->required()->type_name("DIR");
  c->backup->add_option("--admin", c->admin, "the running server's admin address (default: no server runs)")
      ->type_name("[ADDR:]PORT");
  c->backup->add_option("--admin-token-file", c->token_file, "the operator tokens' file (default: DATA-DIR/admin-token)")
      ->type_name("FILE");
  c->backup->add_option("--data-dir", c->data_dir, "the server's data folder")->type_name("DIR");
  c->restore = app.add_subcommand("restore", "restore a backup into an empty data folder (no server running on it)");
  c->restore->add_option("SRC", c->folder, "the backup folder")->required()->type_name("DIR")->check(CLI::ExistingDirectory);
  c->restore->add_option("--data-dir", c->data_dir, "the new data folder (missing or empty)")->required()->type_name("DIR");
}

std::optional<int> RunBackupCommand(const BackupCommand& c) {
  if (c.restore && c.restore->parsed()) {
    std::string summary, error;
    if (!server::RestoreBackup(c.folder, c.data_dir, &summary, &error)) {
      std::cerr << "harfiyen-server restore: " << error << "\n";
      return kFailed;
    }
    std::cout << summary << "\n";
    return 0;
  }
  if (!c.backup || !c.backup->parsed()) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(c.folder, ec);
  if (!c.admin.empty()) return AskServer(c, folder);
  if (c.data_dir.empty()) {
    std::cerr << "harfiyen-server backup: give the running server's --admin address, or the --data-dir of a stopped one\n";
    return kUsage;
  }
  server::BackupReport report;
  std::string error;
  if (!server::BackupDataFolder(c.data_dir, folder, &report, &error)) {
    std::cerr << "harfiyen-server backup: " << error << "\n";
    return kFailed;
  }
  std::cout << "backed up " << c.data_dir.string() << " into " << folder.string() << " (" << Size(report.bytes) << ")\n";
  return 0;
}

}  // namespace hf::apps
