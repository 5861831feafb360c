#pragma once
// Keeps a node's tree in step with the writes other nodes commit to the
// shared PostgreSQL store. It listens on the channel "harfiyen_changes" and,
// at every notification (and once a second by default, for one that was
// missed), reads the change log after the highest number it heard, and the
// lower numbers it has not heard yet (taken by writes that had not committed;
// forgotten once they are old enough to have ended), in number order:
// another node's change is applied to the tree and told to the subscribers;
// this node's own changes are already there (they come without what they
// wrote, and the notifications of its own groups start no read: the next
// read passes them). When another node's change
// comes before one of this node's (both committed, the other first) and
// they touch the same paths, this node's is applied again after it, so every
// tree ends as the store did. A lost connection is made again; the log then
// catches the node up, or, when the log no longer reaches back that far,
// the whole tree is read again.
#include "server/postgres_storage.hpp"
#include "server/tree_store.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hf::server {

class StoreFollower {
 public:
  StoreFollower(boost::asio::io_context& io, PostgresStorage& storage, TreeStore& store, std::string url);
  ~StoreFollower();
  // News of the channel "harfiyen_accounts" (revoked sessions, erased
  // accounts: PostgresAccounts), and a call each time the channel is made
  // again, since news may have been missed meanwhile. Set before Start.
  void OnAccountNews(std::function<void(const std::string&)> news, std::function<void()> listening);
  // How often the log is read without a notification. Set before Start.
  void SetPollInterval(std::chrono::milliseconds every);
  // On the network thread, before it runs or from it.
  void Start();
  void Stop();
  // The highest change number heard (lower ones may still be on their way:
  // numbers are taken before commit, so writes of different records may
  // commit out of number order), and how often the whole tree was read again.
  int64_t Applied() const { return applied_; }
  uint64_t Reloads() const { return reloads_; }
  // Changes the store's notifications told of that this node has not read
  // from the log yet.
  int64_t Lag() const;
  // Reads the log now, on the network thread (a check that this node's tree
  // may be behind the store). True when it applied anything.
  bool CatchUpNow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int64_t applied_ = 0;
  uint64_t reloads_ = 0;
};

}  // namespace hf::server
