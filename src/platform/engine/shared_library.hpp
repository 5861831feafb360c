#pragma once
// A shared library opened at run time, for what only some runs need (the
// window's sound mixer, the speech synthesiser, the window front end): a run
// that never uses it never loads it, and a library or entry point that is
// missing is a clear error text, never a crash.
//
// A library once opened stays loaded for the rest of the process (libraries
// of this kind start threads and register handlers that must not outlive
// their code).
#include <dlfcn.h>

#include <string>

namespace hf::engine {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens `file`: a library name as the system's loader finds it
  // ("libfoo.so.1") or a path. False, with error() set, when it cannot be
  // loaded (not installed, or it needs something that is not there).
  bool Open(const std::string& file) {
    if (handle_) return true;
    dlerror();
    // Lazy binding, as for the libraries a program names: what the library
    // and its own dependencies call is bound at its first call. (A module
    // of ours is linked to bind everything of its own at load, so that what
    // it needs from the program is checked here.)
    handle_ = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      error_ = "cannot load " + file + ": " + (why ? why : "unknown reason");
      return false;
    }
    file_ = file;
    error_.clear();
    return true;
  }

  // Points `fn` at the entry point `symbol`; false, with error() set, when
  // the library has no such entry point (another version of it).
  template <class F>
  bool Bind(F*& fn, const char* symbol) {
    fn = nullptr;
    if (!handle_) {
      if (error_.empty()) error_ = "no library is open";
      return false;
    }
    dlerror();
    void* found = dlsym(handle_, symbol);
    if (!found) {
      error_ = file_ + " has no " + symbol;
      return false;
    }
    fn = reinterpret_cast<F*>(found);
    return true;
  }

  bool isOpen() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string file_;
  std::string error_;
};

}  // namespace hf::engine
