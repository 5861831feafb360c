#include "server/store_follower.hpp"

#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <optional>

namespace hf::server {

namespace net = boost::asio;
using db::Value;
using db::detail::Path;

namespace {

// The parts of a logged change, checked: a damaged part is left out (and
// said), the rest applies.
std::vector<db::WritePart> PartsOf(const LoggedChange& c) {
  std::vector<db::WritePart> parts;
  for (const Value& p : c.parts) {
    const Value* path = p.is_object() && p.contains("path") ? &p["path"] : nullptr;
    const Value* value = p.is_object() && p.contains("value") ? &p["value"] : nullptr;
    bool ok = path && path->is_string() && value && !value->is_array() && db::CheckPath(path->get<std::string>()).empty();
    if (ok && !value->is_null()) ok = db::CheckValue(*value).empty();
    if (ok) {
      for (const auto& key : db::SplitPath(path->get<std::string>())) ok = ok && db::CheckKey(key).empty();
    }
    if (!ok) {
      log::Error("server: a damaged part of change " + std::to_string(c.version) + " in the store's log is left out");
      continue;
    }
    parts.push_back({db::SplitPath(path->get<std::string>()), db::Normalized(*value)});
  }
  return parts;
}

}  // namespace

struct StoreFollower::Impl {
  Impl(net::io_context& io, PostgresStorage& storage, TreeStore& store, std::string url)
      : io(io), storage(storage), store(store), url(std::move(url)), poll(io), retry(io) {}
  ~Impl() { Disconnect(); }

  net::io_context& io;
  PostgresStorage& storage;
  TreeStore& store;
  std::string url;
  PGconn* conn = nullptr;
  std::optional<net::posix::stream_descriptor> socket;
  net::steady_timer poll, retry;
  bool stopped = false;
  std::chrono::milliseconds poll_every{1000};
  int64_t* applied = nullptr;  // the highest change number heard
  std::map<int64_t, int64_t> gaps;  // lower numbers not heard yet, since when (the store's clock)
  uint64_t* reloads = nullptr;
  uint64_t heard = 0;  // changes taken from the log
  int64_t announced = 0;  // the highest change number a notification told of
  std::function<void(const std::string&)> news;
  std::function<void()> listened;

  // Can be called with nothing open. The descriptor is given back before PQfinish, which closes
  // it; otherwise both would close the same one.
  void Disconnect() {
    if (socket) {
      socket->cancel();
      socket->release();  // the descriptor is libpq's
      socket.reset();
    }
    if (conn) PQfinish(conn);
    conn = nullptr;
  }

  void Connect() {
    Disconnect();
    conn = ConnectToStore(url);
    if (PQstatus(conn) != CONNECTION_OK) {
      log::Warning(std::string("server: cannot listen to the store's changes: ") + PQerrorMessage(conn));
      Disconnect();
      Retry();
      return;
    }
    auto listen = [this](const char* statement) {
      PGresult* r = PQexec(conn, statement);
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      return ok;
    };
    // The tree's channel last: the statement the connection shows.
    const bool listening = (!news || listen("LISTEN harfiyen_accounts")) && listen("LISTEN harfiyen_changes");
    if (!listening || PQsetnonblocking(conn, 1) != 0) {
      Disconnect();
      Retry();
      return;
    }
    socket.emplace(io, PQsocket(conn));
    // Listening starts before the log is read: a commit made before LISTEN is found by CatchUp, a
    // later one brings a notification. The other order would leave a gap between the two.
    Wait();
    // Whatever was committed while nobody listened.
    if (listened) listened();
    CatchUp();
  }

  void Retry() {
    if (stopped) return;
    // Setting the expiry cancels a wait still pending, so at most one reconnection is due.
    retry.expires_after(std::chrono::milliseconds(500));
    retry.async_wait([this](boost::system::error_code ec) {
      if (!ec && !stopped) Connect();
    });
  }

  void Wait() {
    socket->async_wait(net::posix::stream_descriptor::wait_read, [this](boost::system::error_code ec) {
      if (ec || stopped || !conn) return;
      if (!PQconsumeInput(conn)) {
        log::Warning(std::string("server: the store's change channel was lost: ") + PQerrorMessage(conn));
        Disconnect();
        Retry();
        return;
      }
      bool any = false;
      while (PGnotify* n = PQnotifies(conn)) {
        if (news && std::string_view(n->relname) == "harfiyen_accounts") {
          news(n->extra ? n->extra : "");
        } else if (n->be_pid != 0 && n->be_pid == storage.SavingBackend()) {
          // This node's own group: its tree has it already, and the log is
          // read past it with the next change of another node (or the poll).
        } else {
          any = true;
          if (n->extra) announced = std::max<int64_t>(announced, std::strtoll(n->extra, nullptr, 10));
        }
        PQfreemem(n);
      }
      Wait();
      if (any) CatchUp();
    });
  }

  void Poll() {
    if (stopped) return;
    poll.expires_after(poll_every);
    poll.async_wait([this](boost::system::error_code ec) {
      if (ec || stopped) return;
      CatchUp();
      Poll();
    });
  }

  void CatchUp() {
    std::vector<LoggedChange> changes;
    std::string error;
    std::vector<int64_t> missing;
    for (const auto& [number, since] : gaps) missing.push_back(number);
    int64_t now_ms = 0, oldest = 0;
    if (!storage.ReadChanges(*applied, missing, &changes, &now_ms, &oldest, &error)) {
      log::Warning("server: " + error);
      return;
    }
    // The log no longer reaches back to what this node has: the whole tree.
    if (oldest > *applied + 1 && *applied > 0 && oldest - *applied > static_cast<int64_t>(PostgresStorage::kMostGaps)) {
      log::Warning("server: the change log no longer holds change " + std::to_string(*applied + 1) +
                   "; reading the whole tree again");
      return Reload();
    }
    for (const LoggedChange& c : changes) {
      if (!gaps.erase(c.version)) {
        if (c.version <= *applied) continue;  // applied already
        // Numbers between taken by writes not committed yet (or never).
        if (c.version - *applied > static_cast<int64_t>(PostgresStorage::kMostGaps)) {
          log::Warning("server: too many changes missing from the store's log; reading the whole tree again");
          return Reload();
        }
        for (int64_t g = *applied + 1; g < c.version; ++g) gaps.emplace(g, now_ms);
        *applied = c.version;
      }
      ++heard;
      // This node's own (it may not have heard yet that it is durable).
      if (c.node == storage.NodeName()) {
        storage.ForgetOwnUpTo(c.version);
      } else {
        const std::vector<db::WritePart> parts = PartsOf(c);
        store.Apply(parts);
        store.ReapplyPending(parts);
        // This node's later changes of the same paths were committed after
        // this one: they go on top again.
        std::vector<Path> paths;
        for (const auto& p : parts) paths.push_back(p.path);
        for (auto& [version, own] : storage.OwnChangesMeeting(c.version, paths))
          store.Apply(PartsOf(LoggedChange{version, storage.NodeName(), std::move(own)}));
      }
    }
    // A number missed long enough belongs to a write that never committed.
    for (auto it = gaps.begin(); it != gaps.end();) {
      it = now_ms - it->second > PostgresStorage::kGapSettledMs ? gaps.erase(it) : std::next(it);
    }
  }

  void Reload() {
    db::detail::Tree fresh;
    std::string error;
    if (!storage.Load(fresh, &error)) {
      log::Error("server: cannot read the tree again: " + error);
      return;
    }
    store.Apply({db::WritePart{Path{}, fresh.Root()}});
    store.ReapplyPending({db::WritePart{Path{}, Value()}});
    storage.ForgetOwnUpTo(storage.Version());
    *applied = storage.Loaded().high;
    gaps = storage.Loaded().gaps;
    ++*reloads;
  }
};

StoreFollower::StoreFollower(net::io_context& io, PostgresStorage& storage, TreeStore& store, std::string url)
    : impl_(std::make_unique<Impl>(io, storage, store, std::move(url))) {
  impl_->applied = &applied_;
  impl_->reloads = &reloads_;
  impl_->gaps = storage.Loaded().gaps;
  applied_ = storage.Version();
}

StoreFollower::~StoreFollower() = default;

// Connect looks at the news callback to choose its channels, so one set later is not served until
// the next connection.
void StoreFollower::OnAccountNews(std::function<void(const std::string&)> news, std::function<void()> listening) {
  impl_->news = std::move(news);
  impl_->listened = std::move(listening);
}

void StoreFollower::SetPollInterval(std::chrono::milliseconds every) {
  impl_->poll_every = std::max(every, std::chrono::milliseconds(1));
}

int64_t StoreFollower::Lag() const {
  // Told of and not read yet, and lower ones not committed when it read past them.
  return std::max<int64_t>(0, impl_->announced - applied_) + static_cast<int64_t>(impl_->gaps.size());
}

bool StoreFollower::CatchUpNow() {
  if (impl_->stopped) return false;
  const uint64_t before = impl_->heard;
  impl_->CatchUp();
  return impl_->heard != before;
}

void StoreFollower::Start() {
  impl_->Connect();
  impl_->Poll();
}

// The flag comes first: a handler already queued when its timer is cancelled still runs, and
// returns on seeing it.
void StoreFollower::Stop() {
  impl_->stopped = true;
  impl_->poll.cancel();
  impl_->retry.cancel();
  impl_->Disconnect();
}

}  // namespace hf::server
