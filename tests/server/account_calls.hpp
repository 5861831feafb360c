#pragma once
// Account calls as a game's client makes them over the protocol, and the
// two credential changes that end an account's other sessions: the same for
// the tests of one node and of several.
#include "ws_client.hpp"

#include <string>

namespace hf::testing {

inline nlohmann::json SignIn(WsClient& c, const std::string& email, const std::string& password = "secret1") {
  return c.Call({{"op", "account.signIn"}, {"email", email}, {"password", password}});
}

inline nlohmann::json Resume(WsClient& c, const std::string& token) {
  return c.Call({{"op", "account.resume"}, {"token", token}});
}

// A change of the e-mail or of the password, made by the account's own
// session: every other session of the account ends.
struct CredentialChange {
  const char* op;
  const char* field;
  const char* value;
};
inline constexpr CredentialChange kCredentialChanges[] = {{"account.changeEmail", "email", "moved@example.com"},
                                                          {"account.changePassword", "password", "another1"}};

inline nlohmann::json Change(WsClient& c, const CredentialChange& change) {
  return c.Call({{"op", change.op}, {change.field, change.value}});
}

}  // namespace hf::testing
