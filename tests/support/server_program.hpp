#pragma once
// harfiyen-server as a program of its own, started by a test with its
// arguments (at the cheapest password hashes). The ports it listens on are
// read from its log, which it writes to standard error: the constructor
// returns once it says where it listens, or once it has exited without.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace hf::testing {

// In a child process: becomes harfiyen-server with `args` (exits 127 when
// it cannot be started).
[[noreturn]] inline void ExecServerProgram(std::vector<std::string>& args) {
  std::vector<char*> argv;
  static std::string program = HF_SERVER_PROGRAM;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

class ServerProgram {
 public:
  // `files`: the descriptor limit it runs under (0: the test's own).
  explicit ServerProgram(std::vector<std::string> args, rlim_t files = 0) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      setenv("HARFIYEN_SERVER_CHEAP_HASHES", "1", 1);
      if (files) {
        const rlimit limit{files, files};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      ExecServerProgram(args);
    }
    close(fds[1]);
    log_ = fdopen(fds[0], "r");
    // The first lines tell where it listens.
    char line[1024];
    const std::regex listening("listening on wss?://[^:]+:([0-9]+)");
    const std::regex admin("admin address http://[^ ]+:([0-9]+) ");
    while (log_ && fgets(line, sizeof line, log_)) {
      head_ += line;
      std::cmatch m;
      if (std::regex_search(line, m, admin)) admin_port_ = static_cast<uint16_t>(std::stoi(m[1]));
      if (std::regex_search(line, m, listening)) {
        port_ = static_cast<uint16_t>(std::stoi(m[1]));
        break;
      }
    }
  }
  // Ends it with the signal EndWith chose, unless it has been waited for.
  ~ServerProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, end_signal_);
      waitpid(pid_, nullptr, 0);
    }
    if (log_) fclose(log_);
  }
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  // Its game port and its admin port; 0 for one it did not tell.
  uint16_t Port() const { return port_; }
  uint16_t AdminPort() const { return admin_port_; }
  // What it logged up to where it listens (all of it when it never did).
  const std::string& Head() const { return head_; }
  // How it is ended when the test is done with it: SIGKILL unless told
  // otherwise (SIGTERM lets it stop cleanly).
  void EndWith(int signal) { end_signal_ = signal; }
  void Signal(int signal = SIGTERM) { kill(pid_, signal); }
  // Sends SIGTERM and returns the exit status (-1: it did not exit normally).
  int Terminate() {
    Signal();
    return Wait();
  }
  // What it logged after its start, once it has exited.
  std::string RestOfLog() {
    std::string text;
    char line[1024];
    while (log_ && fgets(line, sizeof line, log_)) text += line;
    return text;
  }
  // Its exit status once it has exited (-1: it did not exit normally).
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  uint16_t port_ = 0, admin_port_ = 0;
  std::string head_;
  bool waited_ = false;
  int end_signal_ = SIGKILL;
};

}  // namespace hf::testing
