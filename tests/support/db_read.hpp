#pragma once
// Reads the embedded database synchronously, once everything issued so far
// has been applied.
#include <future>
#include <string>

#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"

namespace hf::testing {

inline db::Value ReadNow(db::EmbeddedDatabase& database, const std::string& path) {
  database.Settle();
  std::promise<db::Value> got;
  database.Ref(path).Get([&](const db::ReadResult& r) { got.set_value(r.ok() ? r.snapshot.GetValue() : db::Value()); });
  return got.get_future().get();
}

}  // namespace hf::testing
