#include "admin_command.hpp"

#include "server/admin_http.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <ctime>
#include <iostream>

namespace hf::apps {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

constexpr int kRefused = 1;      // the server said no (unknown player, name taken, wrong token)
constexpr int kUsage = 2;        // the command line
constexpr int kUnreachable = 3;  // no answer from the admin address

std::string Encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Answer {
  int status = 0;  // 0: none
  Json body;
  std::string error;  // when there is no answer
};

// One request to the admin address, every wait bounded.
Answer Call(const std::string& address, const std::string& token, const std::string& method, const std::string& target,
            const Json* body) {
  Answer a;
  std::string host;
  uint16_t port = 0;
  std::string why;
  if (!server::AdminServer::ParseAddress(address, &host, &port, &why)) {
    a.error = why;
    return a;
  }
  try {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    tcp::resolver resolver(io);
    stream.connect(resolver.resolve(host, std::to_string(port)));
    http::request<http::string_body> req(method == "POST" ? http::verb::post : http::verb::get, target, 11);
    req.set(http::field::host, host + ":" + std::to_string(port));
    req.set(http::field::user_agent, "harfiyen-server admin");
    req.set(http::field::accept, "application/json");
    req.set(http::field::authorization, "Bearer " + token);
    if (body) {
      req.set(http::field::content_type, "application/json");
      req.body() = body->dump();
    }
    req.prepare_payload();
    // The reply waits for a password's hash: a generous bound.
    stream.expires_after(std::chrono::seconds(40));
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16 << 20);
    http::read(stream, buffer, parser);
    auto& res = parser.get();
    a.status = static_cast<int>(res.result_int());
    a.body = Json::parse(res.body(), nullptr, /*allow_exceptions=*/false);
    if (a.body.is_discarded()) a.body = Json{{"error", res.body()}};
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  } catch (const std::exception& e) {
    a.status = 0;
    a.error = e.what();
  }
  return a;
}

std::string Time(int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

std::string TextOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// What a successful answer says, plainly.
void Print(const AdminCommand& c, const Json& b) {
  const std::string& verb = c.verb;
  if (verb == "find") {
    if (b["players"].empty()) {
      std::cout << "No player's name begins with \"" << c.target << "\", and no user id is that.\n";
      return;
    }
    for (const auto& p : b["players"])
      std::cout << TextOf(p["uid"]) << "  " << TextOf(p["name"]) << "  level " << TextOf(p["level"])
                << (p.value("suspended", false) ? "  (suspended)" : "") << "\n";
    if (b.value("matched", 0) > static_cast<int64_t>(b["players"].size()))
      std::cout << "(" << b["matched"] << " match; the first " << b["players"].size() << " are shown)\n";
  } else if (verb == "player") {
    std::cout << "user id:   " << TextOf(b["uid"]) << "\n";
    if (b.contains("name")) std::cout << "name:      " << TextOf(b["name"]) << "\n";
    std::cout << "sign-in:   " << (b.value("account", false) ? TextOf(b["email"]) : "(no account)") << "\n";
    if (b.contains("record") && b["record"].contains("Level")) std::cout << "level:     " << b["record"]["Level"] << "\n";
    std::cout << "state:     " << (b.value("suspended", false) ? "suspended" : "can sign in") << "\n";
    if (b.contains("suspension")) {
      const auto& s = b["suspension"];
      std::cout << "suspended: by " << TextOf(s["by"]) << " at " << Time(s.value("at", int64_t{0})) << " UTC"
                << (TextOf(s["reason"]).empty() ? "" : ": " + TextOf(s["reason"])) << "\n";
    }
    for (const auto& r : b["rooms"])
      std::cout << "room:      " << TextOf(r["id"]) << " (State " << TextOf(r["State"]) << ")\n";
  } else if (verb == "rename") {
    std::cout << "Renamed " << TextOf(b["uid"]) << " from \"" << TextOf(b["from"]) << "\" to \"" << TextOf(b["to"])
              << "\"; the player sees it at the next sign-in.\n";
  } else if (verb == "suspend") {
    std::cout << "Suspended " << TextOf(b["uid"]) << ": its sessions have ended, its sign-ins are refused";
    if (!b["rooms"].empty()) {
      std::cout << "; rooms removed:";
      for (const auto& r : b["rooms"]) std::cout << " " << TextOf(r);
    }
    std::cout << ".\n";
  } else if (verb == "lift") {
    std::cout << "Lifted the suspension of " << TextOf(b["uid"]) << ".\n";
  } else if (verb == "reset-password") {
    std::cout << "New password for " << TextOf(b["uid"]) << " (" << TextOf(b["email"]) << "): " << TextOf(b["password"])
              << "\nTell it to the player once; they type it in the game's log-in form with their name. The old "
                 "password no longer works, and the account's games are signed out.\n";
  } else if (verb == "sign-out") {
    const int64_t n = b.value("sessions", int64_t{0});
    std::cout << "Signed out " << TextOf(b["uid"]) << ": "
              << (n == 0 ? std::string("it had no session") : std::to_string(n) + (n == 1 ? " session" : " sessions") + " ended")
              << "; its password is unchanged, so its games sign in again with it.\n";
  } else if (verb == "remove-room") {
    std::cout << "Removed the room " << TextOf(b["room"]) << ".\n";
  } else if (verb == "log") {
    if (b["entries"].empty()) std::cout << "No operator action yet.\n";
    for (const auto& e : b["entries"]) {
      std::cout << Time(e.value("ms", int64_t{0})) << "  " << TextOf(e["by"]) << "  " << TextOf(e["action"]) << "  "
                << TextOf(e["target"]);
      if (e.contains("detail")) std::cout << "  " << e["detail"].dump();
      std::cout << "\n";
    }
  }
}

}  // namespace

void AddAdminCommands(CLI::App& app, AdminCommand* c) {
  CLI::App* admin = app.add_subcommand(
      "admin", "an operator's command against a running server's admin address (see --admin of the server)");
  admin->require_subcommand(1);
  admin->add_option("--admin", c->address, "the server's admin address, [ADDR:]PORT")
      ->required()->type_name("[ADDR:]PORT");
  admin->add_option("--admin-token-file", c->token_file, "the operator tokens' file (default: DATA-DIR/admin-token)")
      ->type_name("FILE");
  admin->add_option("--data-dir", c->data_dir, "the server's data folder, whose admin-token is used")->type_name("DIR");
  auto verb = [&](const char* name, const char* what) {
    CLI::App* s = admin->add_subcommand(name, what);
    s->callback([c, name] { c->verb = name; });
    return s;
  };
  verb("find", "players whose name begins with TEXT (Turkish case rules), or whose user id is TEXT")
      ->add_option("TEXT", c->target, "the beginning of a name, or a user id")->required();
  verb("player", "what the server knows of one player")->add_option("UID", c->target, "the user id")->required();
  CLI::App* rename = verb("rename", "give a player another name (the record, the name index and its open room follow)");
  rename->add_option("UID", c->target, "the user id")->required();
  rename->add_option("NAME", c->text, "the new name")->required();
  CLI::App* suspend = verb("suspend", "end a player's sessions, remove its rooms and refuse its sign-ins");
  suspend->add_option("UID", c->target, "the user id")->required();
  suspend->add_option("--reason", c->text, "why, for the audit log")->type_name("TEXT");
  verb("lift", "lift a player's suspension")->add_option("UID", c->target, "the user id")->required();
  verb("reset-password", "give a player a new password (printed once)")
      ->add_option("UID", c->target, "the user id")->required();
  verb("sign-out", "end every session of a player (its games are signed out; its password stays)")
      ->add_option("UID", c->target, "the user id")->required();
  verb("remove-room", "remove a duel room")->add_option("ROOM", c->target, "the room id")->required();
  verb("log", "the last operator actions")
      ->add_option("--limit", c->limit, "how many")->capture_default_str()->check(CLI::Range(1, 10000));
  c->parsed = admin;
}

int RunAdminCommand(const AdminCommand& c) {
  const std::string me = "harfiyen-server admin " + c.verb;
  std::filesystem::path file = c.token_file;
  if (file.empty() && !c.data_dir.empty()) file = c.data_dir / "admin-token";
  if (file.empty()) {
    std::cerr << me << ": give --admin-token-file FILE (or --data-dir DIR, whose admin-token is used)\n";
    return kUsage;
  }
  std::string error, host;
  uint16_t port = 0;
  if (!server::AdminServer::ParseAddress(c.address, &host, &port, &error)) {
    std::cerr << me << ": " << error << "\n";
    return kUsage;
  }
  // Only read: a missing file is the server's to make.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    std::cerr << me << ": the operator token file " << file.string()
              << " does not exist (the server writes it at its first start with --admin)\n";
    return kRefused;
  }
  std::string token = server::AdminServer::FirstToken(file, &error);
  if (token.empty()) {
    std::cerr << me << ": " << error << "\n";
    return kRefused;
  }
  std::string method = "GET", target;
  Json body = Json::object();
  const std::string& v = c.verb;
  if (v == "find") target = "/api/players?q=" + Encode(c.target);
  else if (v == "player") target = "/api/player?uid=" + Encode(c.target);
  else if (v == "log") target = "/api/audit?limit=" + std::to_string(c.limit);
  else {
    method = "POST";
    target = "/api/" + v;
    body[v == "remove-room" ? "room" : "uid"] = c.target;
    if (v == "rename") body["name"] = c.text;
    if (v == "suspend") body["reason"] = c.text;
  }
  const Answer a = Call(c.address, token, method, target, method == "POST" ? &body : nullptr);
  std::fill(token.begin(), token.end(), '\0');
  if (a.status == 0) {
    std::cerr << me << ": no answer from the admin address " << c.address << ": " << a.error
              << " (is the server running with --admin " << c.address << "?)\n";
    return kUnreachable;
  }
  if (a.status == 401) {
    std::cerr << me << ": the server refused the operator token of " << file.string() << "\n";
    return kRefused;
  }
  if (a.status != 200 || !a.body.value("ok", false)) {
    std::cerr << me << ": " << TextOf(a.body.value("error", Json("the server answered " + std::to_string(a.status))))
              << "\n";
    return kRefused;
  }
  Print(c, a.body);
  return 0;
}

}  // namespace hf::apps
