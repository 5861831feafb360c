#pragma once
// What the subsystems add to a component of core as it is made: their named
// operations and the handlers of core's events. Core never calls up into a
// subsystem; each subsystem puts its installer here instead when the program
// starts (scenes/install_all.cpp, bottom layer first), and the component
// runs them in that order as it is made. Frame thread only.
#include <vector>

namespace hf {

template <class T>
class Installers {
 public:
  using Fn = void (*)(T&);
  static void Add(Fn fn) {
    for (Fn f : List())
      if (f == fn) return;
    List().push_back(fn);
  }
  static void Run(T& target) {
    for (Fn fn : List()) fn(target);
  }

 private:
  static std::vector<Fn>& List() {
    static std::vector<Fn> list;
    return list;
  }
};

}  // namespace hf
