#pragma once
// Deferred calls and operations by member instead of by name:
//   Defer<&LoginManager::CreateRoom>(this, 1.0);
// runs CreateRoom after one second of game time, as the engine's
// Invoke("CreateRoom", 1.0) does, but a member that does not exist does not
// compile. The call runs through the component's operation of the member's
// own name, the one scripts `call` and screen controls press; a component
// that has not registered it gets it on first use, so a deferred call always
// finds what it runs. Frame thread only, like Invoke.
//
// Where the code runs an operation now that another component, a layer
// above or a test may stand in for, OperationName names it from the member
// in the same way: RunOperation(OperationName<&LoginManager::SendOnline>()).
#include <string>
#include <string_view>
#include <type_traits>

namespace hf {

// The name of a member function, as the operation registry knows it:
// MemberName<&DBManager::ReadySend>() is "ReadySend". Worked out by the
// compiler from the template's own signature (g++ and clang spell it
// "Member = &ns::Class::Name" there).
template <auto Member>
constexpr std::string_view MemberName() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view key = "Member = ";
  constexpr size_t start = signature.find(key) + key.size();
  constexpr size_t end = signature.find_first_of(";]", start);
  constexpr std::string_view qualified = signature.substr(start, end - start);
  constexpr std::string_view name = qualified.substr(qualified.rfind("::") + 2);
  static_assert(!name.empty() && name.find_first_of(" &()<>") == std::string_view::npos,
                "not a plain member function name");
  return name;
}

// The name of the operation that runs `Member`, as a string.
template <auto Member>
std::string OperationName() {
  return std::string(MemberName<Member>());
}

// The operation of `Member` on `self`, registered when missing.
template <auto Member, class C>
std::string DeferredOperation(C* self) {
  std::string name(MemberName<Member>());
  if constexpr (std::is_invocable_v<decltype(Member), C*>) {
    if (!self->HasOperation(name)) self->Operation(name, [self] { (self->*Member)(); });
  }
  return name;
}

// Runs `Member` of `self` after `delay` seconds of game time.
template <auto Member, class C>
void Defer(C* self, double delay) {
  self->Invoke(DeferredOperation<Member>(self), delay);
}

// Runs `Member` of `self` after `delay` seconds, then every `every` seconds.
template <auto Member, class C>
void DeferRepeating(C* self, double delay, double every) {
  self->InvokeRepeating(DeferredOperation<Member>(self), delay, every);
}

// Drops the pending deferred calls of `Member` on `self`.
template <auto Member, class C>
void CancelDeferred(C* self) {
  self->CancelInvoke(std::string(MemberName<Member>()));
}

// A deferred call of `Member` on `self` is pending.
template <auto Member, class C>
bool IsDeferred(const C* self) {
  return self->IsInvoking(std::string(MemberName<Member>()));
}

}  // namespace hf
