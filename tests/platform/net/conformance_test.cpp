// What the game relies on from the database and the account service, run
// against both implementations: the embedded ones, and the network clients
// talking to a harfiyen-server started by the test on a free port (when the
// build has the server).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../../support/temp_folder.hpp"
#include "server_process.hpp"
#include "platform/auth/account_store.hpp"
#include "platform/auth/embedded_accounts.hpp"
#include "platform/auth/network_accounts.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/network_database.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/net/server_link.hpp"

namespace hf {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

enum class Kind { Embedded, Network };
void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::Embedded ? "embedded" : "network"); }
std::string Name(const ::testing::TestParamInfo<Kind>& p) {
  return p.param == Kind::Embedded ? "Embedded" : "Network";
}

net::LinkOptions Quick() {
  net::LinkOptions o;
  o.backoff_first = 20ms;
  o.backoff_max = 200ms;
  return o;
}

// One implementation of both services, signed in as a fresh account; the
// database tests work under that account's own node of any shape (its deck).
class Services {
 public:
  explicit Services(Kind kind) : kind_(kind) {
    if (kind == Kind::Embedded) {
      db::EmbeddedOptions o;
      database_ = std::make_unique<db::EmbeddedDatabase>(frames, std::filesystem::path(), o);
      accounts_ = std::make_unique<auth::EmbeddedAccounts>(folder_.path(), auth::AccountsOptions::CheapHashForTests());
    } else {
      server_ = std::make_unique<test::ServerProcess>(test::ServerProgram(), folder_.path() / "server.log");
      std::vector<std::string> args{"--listen", "127.0.0.1:0"};
      // A run against a shared store names it here (see tests/server/postgres).
      if (const char* store = std::getenv("HARFIYEN_TEST_SERVER_STORE"); store && *store) {
        args.push_back("--store");
        args.push_back(store);
      }
      const std::string where = server_->Start(args);
      if (where.empty()) return;
      net::ServerUrl url;
      net::ParseServerUrl(where, &url);
      link_ = std::make_unique<net::ServerLink>(url, Quick());
      database_ = std::make_unique<db::NetworkDatabase>(frames, *link_);
      accounts_ = std::make_unique<auth::NetworkAccounts>(*link_, folder_.path());
      link_->Start();
    }
  }
  ~Services() {
    if (database_) database_->Shutdown(5s);
    if (accounts_) accounts_->Shutdown(5s);
    database_.reset();
    accounts_.reset();
    link_.reset();
  }
  bool Up() const { return database_ != nullptr; }
  db::Database& db() { return *database_; }
  auth::AccountService& accounts() { return *accounts_; }

  auth::AuthResult Run(const std::function<void(auth::Completion)>& call) {
    auto p = std::make_shared<std::promise<auth::AuthResult>>();
    auto f = p->get_future();
    call([p](const auth::AuthResult& r) { p->set_value(r); });
    if (f.wait_for(30s) != std::future_status::ready) return {auth::Status::Failed, "no completion", {}};
    return f.get();
  }
  // A fresh account, signed in; its record is the base of the tests.
  std::string SignUp() {
    static std::atomic<int> n{0};
    const std::string email = "player" + std::to_string(::getpid()) + "x" + std::to_string(n++) + "@example.org";
    auto r = Run([&](auth::Completion d) { accounts().CreateAccount(email, "secret1", d); });
    EXPECT_TRUE(r.ok()) << r.error;
    base = "Main/Decks/" + (r.user ? r.user->user_id : std::string("nobody"));
    return email;
  }

  db::WriteResult Write(const std::string& path, json v) {
    std::promise<db::WriteResult> p;
    db().Ref(path).Set(std::move(v), [&](const db::WriteResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  db::WriteResult Update(const std::string& path, json v) {
    std::promise<db::WriteResult> p;
    db().Ref(path).UpdateChildren(std::move(v), [&](const db::WriteResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  db::ReadResult Read(const db::Query& q) {
    std::promise<db::ReadResult> p;
    q.Get([&](const db::ReadResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  // Everything issued has been answered and its reports are on the frame queue.
  void Deliver() {
    db().Settle(10s);
    frames.Drain();
  }

  engine::FrameQueue frames;
  std::string base;

 private:
  Kind kind_;
  testing::TempFolder folder_;
  std::unique_ptr<test::ServerProcess> server_;
  std::unique_ptr<net::ServerLink> link_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<auth::AccountService> accounts_;
};

class ConformanceTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Network && test::ServerProgram().empty())
      GTEST_SKIP() << "no harfiyen-server (this build has none; HARFIYEN_SERVER_EXE names one)";
    s = std::make_unique<Services>(GetParam());
    ASSERT_TRUE(s->Up()) << "the server did not start";
    email = s->SignUp();
  }
  std::unique_ptr<Services> s;
  std::string email;
};

TEST_P(ConformanceTest, ListenersHearTheirNodeOnlyAndNeverAfterDetach) {
  const std::string at = s->base + "/t/x";
  std::vector<db::ValueEvent> heard;
  const auto id = s->db().Ref(at).AddValueListener([&](const db::ValueEvent& e) { heard.push_back(e); });
  s->Deliver();
  ASSERT_EQ(heard.size(), 1u) << "called once on attach";
  EXPECT_FALSE(heard[0].snapshot.Exists());
  struct Step {
    std::string path;
    json value;
    bool heard;
    json whole;
  };
  const std::vector<Step> steps = {
      {at + "/a", 1, true, {{"a", 1}}},                                // below
      {s->base + "/t", {{"x", {{"a", 1}, {"b", 2}}}}, true, {{"a", 1}, {"b", 2}}},  // above
      {s->base + "/t/y", 5, false, nullptr},                           // a sibling
      {at + "/b", 2, false, nullptr},                                  // the same value again
      {at, nullptr, true, nullptr},                                    // removed
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    const size_t before = heard.size();
    ASSERT_TRUE(s->Write(step.path, step.value).ok());
    s->Deliver();
    ASSERT_EQ(heard.size(), before + (step.heard ? 1 : 0));
    if (step.heard) {
      EXPECT_TRUE(heard.back().ok());
      EXPECT_EQ(heard.back().snapshot.GetValue(), step.whole);
    }
  }
  s->db().Ref(at).RemoveValueListener(id);
  ASSERT_TRUE(s->Write(at, 9).ok());
  s->Deliver();
  EXPECT_EQ(heard.size(), 1 + 3u);
}

TEST_P(ConformanceTest, OrderedQueriesPutMixedTypesAndTiesInOrder) {
  const std::string at = s->base + "/q";
  ASSERT_TRUE(s->Write(at, {{"obj", {{"v", {{"k", 1}}}}},
                            {"txtB", {{"v", "b"}}},
                            {"txtA", {{"v", "a"}}},
                            {"f", {{"v", 2.5}}},
                            {"two", {{"v", 2}}},
                            {"twoToo", {{"v", 2}}},
                            {"yes", {{"v", true}}},
                            {"no", {{"v", false}}},
                            {"none", {{"w", 1}}}})
                  .ok());
  auto keys = [](const db::ReadResult& r) {
    std::vector<std::string> out;
    for (const auto& c : r.snapshot.Children()) out.push_back(c.Key());
    return out;
  };
  const auto all = s->Read(s->db().Ref(at).OrderByChild("v"));
  ASSERT_TRUE(all.ok()) << all.error;
  EXPECT_EQ(keys(all), (std::vector<std::string>{"none", "no", "yes", "two", "twoToo", "f", "txtA", "txtB", "obj"}));
  const auto last = s->Read(s->db().Ref(at).OrderByChild("v").LimitToLast(3));
  EXPECT_EQ(keys(last), (std::vector<std::string>{"txtA", "txtB", "obj"}));
  // A listener on the query is told when its selection changes.
  std::vector<std::vector<std::string>> told;
  s->db().Ref(at).OrderByChild("v").LimitToLast(2).AddValueListener([&](const db::ValueEvent& e) {
    std::vector<std::string> k;
    for (const auto& c : e.snapshot.Children()) k.push_back(c.Key());
    told.push_back(k);
  });
  s->Deliver();
  ASSERT_TRUE(s->Write(at + "/none/v", "c").ok());
  s->Deliver();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (std::vector<std::string>{"txtB", "obj"}));
  EXPECT_EQ(told[1], (std::vector<std::string>{"none", "obj"}));
}

// A selection by value: the children whose order value equals the one asked
// for, in key order, and the first or last N of them (what the lobby reads of
// the room table). Values of other types never match, however they print.
TEST_P(ConformanceTest, SelectionsByValueTakeTheMatchingChildrenInKeyOrder) {
  const std::string at = s->base + "/rooms";
  ASSERT_TRUE(s->Write(at, {{"a", {{"State", 0}}},
                            {"b", {{"State", 1}}},
                            {"c", {{"State", 0}}},
                            {"d", {{"State", "0"}}},
                            {"e", {{"State", 0.0}}},
                            {"f", {{"x", 1}}},
                            {"g", {{"State", 0}}},
                            {"h", {{"State", true}}},
                            {"7", {{"State", 0}}},
                            {"i", {{"State", 5}}},
                            {"j", 3}})
                  .ok());
  auto keys = [](const db::Snapshot& snap) {
    std::vector<std::string> out;
    for (const auto& c : snap.Children()) out.push_back(c.Key());
    return out;
  };
  const db::Query byState = s->db().Ref(at).OrderByChild("State");
  struct Case {
    const char* what;
    db::Query query;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"equal to 0", byState.EqualTo(0), {"7", "a", "c", "e", "g"}},
      {"the first two", byState.EqualTo(0).LimitToFirst(2), {"7", "a"}},
      {"the last two", byState.EqualTo(0).LimitToLast(2), {"e", "g"}},
      {"a limit past the matches", byState.EqualTo(0).LimitToFirst(1000), {"7", "a", "c", "e", "g"}},
      {"a text", byState.EqualTo("0"), {"d"}},
      {"null: without the key", byState.EqualTo(nullptr), {"f", "j"}},
      {"a boolean", byState.EqualTo(true), {"h"}},
      {"a float equal to an integer", byState.EqualTo(1.0), {"b"}},
      {"nothing equal", byState.EqualTo(9).LimitToFirst(3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = s->Read(c.query);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(keys(r.snapshot), c.keys);
    EXPECT_EQ(r.snapshot.Exists(), !c.keys.empty());
    for (const auto& child : r.snapshot.Children())
      EXPECT_EQ(child.GetValue(), s->Read(s->db().Ref(at + "/" + child.Key())).snapshot.GetValue()) << child.Key();
  }

  // A listener on the first two is told when they change, and only then: a
  // room leaving State 0 leaves, the next one comes in.
  std::vector<std::vector<std::string>> told;
  std::vector<json> values;
  byState.EqualTo(0).LimitToFirst(2).AddValueListener([&](const db::ValueEvent& e) {
    ASSERT_TRUE(e.ok()) << e.error;
    told.push_back(keys(e.snapshot));
    values.push_back(e.snapshot.GetValue());
  });
  s->Deliver();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (std::vector<std::string>{"7", "a"}));
  struct Step {
    const char* what;
    std::string path;
    json value;
    std::optional<std::vector<std::string>> heard;  // nothing: not told
  };
  const std::vector<Step> steps = {
      {"the first leaves State 0", "7/State", 5, std::vector<std::string>{"a", "c"}},
      {"a busy room changes", "i/State", 6, std::nullopt},
      {"an open room past the two changes", "g/x", 1, std::nullopt},
      {"a room past the two opens", "i/State", 0, std::nullopt},
      {"a selected room changes", "c/x", 2, std::vector<std::string>{"a", "c"}},
      {"a room before them opens", "0", {{"State", 0}}, std::vector<std::string>{"0", "a"}},
      {"it is removed", "0", nullptr, std::vector<std::string>{"a", "c"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const size_t before = told.size();
    ASSERT_TRUE(s->Write(at + "/" + step.path, step.value).ok());
    s->Deliver();
    if (!step.heard) {
      EXPECT_EQ(told.size(), before);
      continue;
    }
    ASSERT_EQ(told.size(), before + 1);
    EXPECT_EQ(told.back(), *step.heard);
  }
  EXPECT_EQ(values.back()["c"], (json{{"State", 0}, {"x", 2}}));
}

TEST_P(ConformanceTest, SelectionsThatCannotBeMadeAreRefusedWithTheSameText) {
  const db::Reference at = s->db().Ref(s->base + "/rooms");
  struct Case {
    const char* what;
    db::Query query;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"equal without an order", at.EqualTo(0), "EqualTo: it needs OrderByChild"},
      {"equal to an object", at.OrderByChild("State").EqualTo(json{{"a", 1}}),
       "EqualTo: an order value is null, a boolean, a number or a text"},
      {"a first limit of 0", at.OrderByChild("State").EqualTo(0).LimitToFirst(0), "LimitToFirst: the limit must be positive"},
      {"a first limit without equal", at.OrderByChild("State").LimitToFirst(3), "LimitToFirst: it needs EqualTo"},
      {"both limits", at.OrderByChild("State").EqualTo(0).LimitToFirst(3).LimitToLast(3),
       "LimitToFirst and LimitToLast: only one of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = s->Read(c.query);
    EXPECT_EQ(r.status, db::Status::Failed);
    EXPECT_EQ(r.error, c.error);
    std::vector<db::ValueEvent> heard;
    c.query.AddValueListener([&](const db::ValueEvent& e) { heard.push_back(e); });
    s->Deliver();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].error, c.error);
  }
}

TEST_P(ConformanceTest, WritesRemoveUpdateAndStampAsTheStoreDoes) {
  const std::string at = s->base + "/w";
  ASSERT_TRUE(s->Write(at + "/deep/er/est", 1).ok());
  ASSERT_TRUE(s->Write(at + "/deep/er/est", nullptr).ok());
  EXPECT_FALSE(s->Read(s->db().Ref(at)).snapshot.Exists()) << "parents left empty vanish";

  std::vector<db::ValueEvent> heard;
  s->db().Ref(at).AddValueListener([&](const db::ValueEvent& e) { heard.push_back(e); });
  s->Deliver();
  ASSERT_TRUE(s->Update(at, {{"a/b", 1}, {"c", 2}, {"d", nullptr}}).ok());
  s->Deliver();
  ASSERT_EQ(heard.size(), 2u) << "one report for one update";
  EXPECT_EQ(heard.back().snapshot.GetValue(), (json{{"a", {{"b", 1}}}, {"c", 2}}));

  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  ASSERT_TRUE(s->Write(at + "/when", db::ServerTimestamp()).ok());
  const auto when = s->Read(s->db().Ref(at + "/when"));
  ASSERT_TRUE(when.snapshot.GetValue().is_number_integer());
  EXPECT_NEAR(static_cast<double>(when.snapshot.GetValue().get<int64_t>()), static_cast<double>(before), 60000.0);

  std::vector<std::string> pushed;
  for (int i = 0; i < 30; ++i) pushed.push_back(s->db().Ref(at + "/list").Push().Key());
  EXPECT_TRUE(std::is_sorted(pushed.begin(), pushed.end()));
  EXPECT_EQ(std::set<std::string>(pushed.begin(), pushed.end()).size(), pushed.size());
}

TEST_P(ConformanceTest, RefusedInputGetsTheSameTextAndCompletionsRunOffTheFrameThread) {
  const auto me = std::this_thread::get_id();
  struct Case {
    std::string path;
    json value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {s->base + "/bad.key", 1, ""},
      {s->base + "/a", {{"list", json::array({1, 2})}}, ""},
      {s->base + "//a", 1, ""},
  };
  for (const auto& c : cases) {
    std::promise<std::pair<db::WriteResult, bool>> p;
    s->db().Ref(c.path).Set(c.value, [&](const db::WriteResult& r) {
      p.set_value({r, std::this_thread::get_id() != me});
    });
    auto [r, off_thread] = p.get_future().get();
    EXPECT_EQ(r.status, db::Status::Failed) << c.path;
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(off_thread);
    std::vector<db::WritePart> parts;
    EXPECT_EQ(r.error, db::PrepareSet(c.path, c.value, &parts)) << "the shared check's text";
  }
}

TEST_P(ConformanceTest, AccountCallsGiveTheSameAnswers) {
  auto& a = s->accounts();
  std::atomic<int> events{0};
  a.SubscribeStateChanged([&] { ++events; });
  const std::string uid = a.CurrentUserId();
  ASSERT_FALSE(uid.empty());
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.CreateAccount(email, "secret1", d); }).error, auth::texts::kEmailInUse);
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.CreateAccount("not an e-mail", "secret1", d); }).error,
            auth::texts::kBadEmail);
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.CreateAccount("x" + email, "12345", d); }).error,
            auth::texts::kWeakPassword);
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.Reauthenticate({email, "wrong!!"}, d); }).error,
            auth::texts::kWrongPassword);
  auto re = s->Run([&](auth::Completion d) { a.Reauthenticate({email, "secret1"}, d); });
  ASSERT_TRUE(re.ok()) << re.error;
  const std::string moved = "moved" + email;
  auto changed = s->Run([&](auth::Completion d) { a.ChangeEmail(moved, d); });
  ASSERT_TRUE(changed.ok()) << changed.error;
  EXPECT_EQ(a.CurrentAccount()->email, moved);
  EXPECT_EQ(a.CurrentUserId(), uid);
  EXPECT_EQ(events.load(), 0) << "a change of e-mail keeps the account";
  a.SignOut();
  EXPECT_FALSE(a.CurrentAccount());
  for (int i = 0; i < 500 && events.load() < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(events.load(), 1);
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.SignIn(email, "secret1", d); }).error, auth::texts::kNoSuchUser);
  auto back = s->Run([&](auth::Completion d) { a.SignIn(moved, "secret1", d); });
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.user->user_id, uid);
  auto gone = s->Run([&](auth::Completion d) { a.DeleteAccount(d); });
  ASSERT_TRUE(gone.ok()) << gone.error;
  EXPECT_FALSE(a.CurrentAccount());
  EXPECT_EQ(s->Run([&](auth::Completion d) { a.SignIn(moved, "secret1", d); }).error, auth::texts::kNoSuchUser);
}

INSTANTIATE_TEST_SUITE_P(BothImplementations, ConformanceTest, ::testing::Values(Kind::Embedded, Kind::Network), Name);

}  // namespace
}  // namespace hf
