// The metrics page from outside, for the whole-program tests:
//   metrics_check fetch ADMIN_PORT FILE
//       reads /metrics into FILE (status 1 unless it is a 200 in the
//       exposition format's content type)
//   metrics_check provoke GAME_PORT CONNECTIONS
//       what a dishonest client does: a sign-in into an unknown address, a
//       message that is not JSON, and CONNECTIONS connections held at once
//       (past the cap on one address, some are refused)
//   metrics_check check FILE... -- SELECTOR...
//       every FILE read strictly (ParseExposition); every SELECTOR, NAME or
//       NAME{label="value",…}, above zero in at least one FILE
#include "exposition.hpp"
#include "http_client.hpp"
#include "ws_client.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using hf::testing::Exposition;

int Fetch(int port, const std::string& file) {
  const hf::testing::HttpAnswer a = hf::testing::HttpCall(static_cast<uint16_t>(port), "GET", "/metrics");
  if (a.status != 200 || a.Header("content-type") != "text/plain; version=0.0.4; charset=utf-8") {
    std::cerr << "metrics_check: /metrics answered " << a.status << " (" << a.Header("content-type") << ")\n";
    return 1;
  }
  // Whole or not at all: a reader never finds half a page.
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial);
    out << a.body;
    if (!out.flush()) return 1;
  }
  return std::rename(partial.c_str(), file.c_str()) == 0 ? 0 : 1;
}

int Provoke(int port, int connections) {
  hf::testing::WsClient c;
  if (!c.Connect(static_cast<uint16_t>(port))) {
    std::cerr << "metrics_check: cannot connect to the game port\n";
    return 1;
  }
  auto r = c.Call({{"op", "account.signIn"}, {"email", "nobody@example.com"}, {"password", "not-this"}});
  if (r.value("ok", true)) {
    std::cerr << "metrics_check: a sign-in into an unknown address was taken: " << r.dump() << "\n";
    return 1;
  }
  c.SendText("this is not JSON");
  if (!c.Next()) {
    std::cerr << "metrics_check: no answer to a message that is not JSON\n";
    return 1;
  }
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
  for (int i = 0; i < connections; ++i) {
    auto s = std::make_unique<boost::asio::ip::tcp::socket>(io);
    boost::system::error_code ec;
    s->connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)}, ec);
    if (!ec) held.push_back(std::move(s));
  }
  // A moment for the server to take (or refuse) them all.
  auto after = c.Call({{"op", "ping"}});
  (void)after;
  return 0;
}

bool Select(const std::string& selector, std::string* name, std::map<std::string, std::string>* labels) {
  const size_t brace = selector.find('{');
  *name = selector.substr(0, brace);
  labels->clear();
  if (brace == std::string::npos) return true;
  // One sample line of the selector, read by the strict reader itself.
  const std::string page = "# HELP x x\n# TYPE x gauge\nx" + selector.substr(brace) + " 1\n";
  const Exposition e = hf::testing::ParseExposition(page);
  if (!e.errors.empty() || e.samples.size() != 1) return false;
  *labels = e.samples[0].labels;
  return true;
}

int Check(const std::vector<std::string>& files, const std::vector<std::string>& selectors) {
  int status = 0;
  std::vector<Exposition> pages;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    pages.push_back(hf::testing::ParseExposition(text.str()));
    for (const auto& error : pages.back().errors) {
      std::cerr << f << ": " << error << "\n";
      status = 1;
    }
  }
  for (const auto& s : selectors) {
    std::string name;
    std::map<std::string, std::string> labels;
    if (!Select(s, &name, &labels)) {
      std::cerr << "metrics_check: a bad selector: " << s << "\n";
      return 2;
    }
    double most = 0;
    bool seen = false;
    for (const auto& p : pages) {
      const double v = p.Value(name, labels);
      if (std::isnan(v)) continue;
      seen = true;
      most = std::max(most, v);
    }
    std::cout << s << " " << (seen ? std::to_string(most) : "absent") << "\n";
    if (!(most > 0)) {
      std::cerr << "metrics_check: " << s << " is " << (seen ? "zero on every page" : "on no page") << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "fetch") return Fetch(std::stoi(args[1]), args[2]);
  if (args.size() == 3 && args[0] == "provoke") return Provoke(std::stoi(args[1]), std::stoi(args[2]));
  if (args.size() >= 2 && args[0] == "check") {
    std::vector<std::string> files, selectors;
    bool after = false;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--" && !after) {
        after = true;
      } else {
        (after ? selectors : files).push_back(args[i]);
      }
    }
    if (!files.empty() && after) return Check(files, selectors);
  }
  std::cerr << "usage: metrics_check fetch ADMIN_PORT FILE | provoke GAME_PORT CONNECTIONS | check FILE... -- SELECTOR...\n";
  return 2;
}
