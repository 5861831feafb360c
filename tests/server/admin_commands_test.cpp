// `harfiyen-server admin …` against a running harfiyen-server with --admin:
// what each command prints, and the clear message and exit status of a
// refusal, a wrong token, a missing token file, an address nobody answers
// and a wrong command line.
#include "server_program.hpp"
#include "temp_folder.hpp"
#include "test_paths.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hf::testing {
namespace {

using Json = nlohmann::json;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args`, its output in files of `folder`; at most
// 60 s.
Ran RunProgram(const std::filesystem::path& folder, std::vector<std::string> args) {
  const auto out = folder / "out.txt", err = folder / "err.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    freopen(out.c_str(), "w", stdout);
    freopen(err.c_str(), "w", stderr);
    alarm(60);
    ExecServerProgram(args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Ran r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

// The server, with a data folder and an admin address; it stops cleanly
// when the test is done.
class Server : public ServerProgram {
 public:
  explicit Server(const std::filesystem::path& data)
      : ServerProgram({"--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0", "--data-dir", data.string()}) {
    EndWith(SIGTERM);
  }
  uint16_t Admin() const { return AdminPort(); }
};

class AdminCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(data_);
    server_ = std::make_unique<Server>(data_);
    ASSERT_NE(server_->Port(), 0);
    ASSERT_NE(server_->Admin(), 0);
  }
  // A game's player with its record.
  std::string Player(const std::string& name, const std::string& email) {
    WsClient c;
    EXPECT_TRUE(c.Connect(server_->Port()));
    Json r = c.Call({{"op", "account.create"}, {"email", email}, {"password", "secret1"}});
    const std::string uid = r.value("/user/uid"_json_pointer, std::string());
    EXPECT_EQ(c.Call({{"op", "db.set"}, {"path", "Main/Scores/" + uid}, {"value", {{"Name", name}, {"Level", 14}}}})["ok"], true);
    return uid;
  }
  Ran Admin(std::vector<std::string> args) {
    std::vector<std::string> all = {"admin", "--admin", std::to_string(server_->Admin()), "--data-dir", data_.string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(folder_.path(), all);
  }
  Json SignIn(const std::string& email, const std::string& password) {
    WsClient c;
    EXPECT_TRUE(c.Connect(server_->Port()));
    return c.Call({{"op", "account.signIn"}, {"email", email}, {"password", password}});
  }

  TempFolder folder_;
  std::filesystem::path data_ = folder_.path() / "data";
  std::unique_ptr<Server> server_;
};

TEST_F(AdminCommands, EachCommandPrintsWhatItDidPlainly) {
  const std::string uid = Player("Çirkin Ad", "cirkinxad@harfiyen.invalid");
  Ran r = Admin({"find", "çİR"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, uid + "  Çirkin Ad  level 14\n");
  r = Admin({"rename", uid, "Güzel Ad"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Renamed " + uid + " from \"Çirkin Ad\" to \"Güzel Ad\"; the player sees it at the next sign-in.\n");
  r = Admin({"player", uid});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("name:      Güzel Ad\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sign-in:   cirkinxad@harfiyen.invalid\n"), std::string::npos) << r.out;
  r = Admin({"sign-out", uid});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Signed out " + uid + ": 1 session ended; its password is unchanged, so its games sign in again with it.\n");
  EXPECT_EQ(SignIn("cirkinxad@harfiyen.invalid", "secret1")["ok"], true) << "the password holds";
  r = Admin({"suspend", uid, "--reason", "ad"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Suspended " + uid + ": its sessions have ended, its sign-ins are refused.\n");
  EXPECT_EQ(SignIn("cirkinxad@harfiyen.invalid", "secret1")["code"], "auth_failed");
  r = Admin({"lift", uid});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Admin({"reset-password", uid});
  EXPECT_EQ(r.status, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(": ([a-z0-9]{10})\n"))) << r.out;
  // A copy: the match points into r.out, which the next command's answer replaces.
  const std::string password = m[1];
  EXPECT_EQ(SignIn("cirkinxad@harfiyen.invalid", password + "zudivu")["ok"], true);
  r = Admin({"log", "--limit", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  operator  lift  " + uid + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  operator  reset-password  " + uid + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(password), std::string::npos) << "the log never holds the password";
  EXPECT_EQ(r.out.find("rename"), std::string::npos) << "two lines only";
}

TEST_F(AdminCommands, ARefusalIsOneClearLineAndAStatusOfItsKind) {
  const std::string uid = Player("Biri", "biri@harfiyen.invalid");
  Player("Öteki", "oteki@harfiyen.invalid");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of the message
  };
  std::ofstream(folder_.path() / "wrong-token") << "someone not-the-operators-token-at-all-0123456789\n";
  ::chmod((folder_.path() / "wrong-token").c_str(), 0600);
  std::ofstream(folder_.path() / "open-token") << "someone not-the-operators-token-at-all-0123456789\n";
  ::chmod((folder_.path() / "open-token").c_str(), 0644);
  const std::string admin = std::to_string(server_->Admin());
  const std::vector<Case> cases = {
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "rename", uid, "Öteki"}, 1, "is taken"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "rename", uid, "<b>"}, 1, "\"<\""},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "suspend", "no-such-uid"}, 1, "no account"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "lift", uid}, 1, "not suspended"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "sign-out", "no-such-uid"}, 1, "no account"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "sign-out", "../x"}, 1, "no such player"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "sign-out", "a/b"}, 1, "no such player"},
      {{"admin", "--admin", admin, "--admin-token-file", (folder_.path() / "wrong-token").string(), "sign-out", uid}, 1,
       "refused the operator token"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "sign-out"}, 2, "UID"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "remove-room", "none"}, 1, "no room"},
      {{"admin", "--admin", admin, "--admin-token-file", (folder_.path() / "wrong-token").string(), "find", "B"}, 1,
       "refused the operator token"},
      {{"admin", "--admin", admin, "--admin-token-file", (folder_.path() / "open-token").string(), "find", "B"}, 1, ""},
      {{"admin", "--admin", admin, "--admin-token-file", (folder_.path() / "missing").string(), "find", "B"}, 1,
       "does not exist"},
      {{"admin", "--admin", admin, "find", "B"}, 2, "--admin-token-file"},
      {{"admin", "--admin", "1", "--data-dir", data_.string(), "find", "B"}, 3, "no answer from the admin address"},
      {{"admin", "--admin", "nonsense:port", "--data-dir", data_.string(), "find", "B"}, 2, "--admin takes"},
      {{"admin", "--data-dir", data_.string(), "find", "B"}, 2, "--admin"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "rename", uid}, 2, "NAME"},
      {{"admin", "--admin", admin, "--data-dir", data_.string(), "unknown-verb"}, 2, ""},
  };
  for (const Case& c : cases) {
    Ran r = RunProgram(folder_.path(), c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << line << r.out;
    EXPECT_FALSE(r.err.empty()) << line;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing")) << "a command makes no token file";
  EXPECT_EQ(Admin({"player", uid}).out.find("Öteki"), std::string::npos) << "nothing was renamed";
  EXPECT_EQ(Admin({"log"}).out, "No operator action yet.\n");
  // The refused sign-outs ended nothing: the session of its sign-up is still there.
  EXPECT_NE(Admin({"sign-out", uid}).out.find(": 1 session ended;"), std::string::npos);
}

}  // namespace
}  // namespace hf::testing
