#pragma once
// harfiyen-server as a child process of a test, on 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.hpp"

namespace hf::test {

// The server program: HARFIYEN_SERVER_EXE, else the one this build made;
// "" when there is none.
inline std::string ServerProgram() {
  if (const char* env = std::getenv("HARFIYEN_SERVER_EXE"); env && *env) return env;
#ifdef HF_SERVER_EXE
  return HF_SERVER_EXE;
#else
  return {};
#endif
}

class ServerProcess {
 public:
  ServerProcess(std::string exe, std::filesystem::path log) : exe_(std::move(exe)), log_(std::move(log)) {}
  ~ServerProcess() { Stop(SIGTERM); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts it with `args`; the address it says it listens on ("ws://…" or
  // "wss://…"), or "" when it said none within 10 s.
  std::string Start(const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<char*> argv{const_cast<char*>(exe_.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe_.c_str(), argv.data());
      ::_exit(127);
    }
    const std::regex where("listening on (wss?://127\\.0\\.0\\.1:[0-9]+)");
    for (int i = 0; i < 400; ++i) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      std::smatch m;
      if (std::regex_search(s, m, where)) return m[1].str();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return {};
  }
  void Stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string exe_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace hf::test
