// The game program started as a player starts it, headless on the embedded
// services, one process per iteration:
//   fresh folder   a first start: the guest account is made (its password
//                  hashed) while the menu is up
//   existing folder a restart: the account of the last run is signed in again
// timed to the first frame of the menu, to the menu with the player signed in,
// and to the first menu frame drawn (which loads the window and drawing
// front end). Counters: `libs` shared objects loaded by the process (the
// program included), `peak_MB` its peak resident memory.
//
// HARFIYEN_BENCH_GAME names another build of the program to measure (for a
// before/after comparison in one run).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Game() {
  const char* other = std::getenv("HARFIYEN_BENCH_GAME");
  return other && *other ? other : HF_BENCH_GAME;
}

// The bench's own folder, made first and removed last.
struct WorkFolder {
  fs::path dir = fs::temp_directory_path() /
                 ("hf_startup_bench_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
  WorkFolder() { fs::create_directories(dir); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
} work;

const fs::path& Work() { return work.dir; }

fs::path Script(const std::string& name, const std::string& text) {
  const fs::path file = Work() / (name + ".script");
  if (!fs::exists(file)) std::ofstream(file) << text;
  return file;
}

struct Run {
  double seconds = 0;
  double peakMB = 0;
  int objects = 0;  // shared objects the loader mapped (with LD_DEBUG=files)
};

// Runs the program on `data` with `script`; `countObjects` has the loader
// report what it loads (a run of its own: the report slows it down).
Run Start(const fs::path& data, const fs::path& script, bool countObjects) {
  const fs::path report = Work() / "loader.txt";
  const std::string game = Game();
  std::vector<std::string> args = {game, "--headless", "--no-ads", "--seed", "7", "--data-dir", data.string(),
                                    "--script", script.string()};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (countObjects) {
      ::setenv("LD_DEBUG", "files", 1);
      ::setenv("LD_DEBUG_OUTPUT", report.c_str(), 1);
    }
    if (FILE* null = std::fopen("/dev/null", "w")) {
      ::dup2(::fileno(null), 1);
      ::dup2(::fileno(null), 2);
    }
    ::execv(game.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(game + " failed on " + script.string() + " (status " + std::to_string(status) + ")");
  r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (countObjects) {
    // LD_DEBUG_OUTPUT gets the process id appended.
    for (const auto& entry : fs::directory_iterator(Work())) {
      if (entry.path().filename().string().rfind("loader.txt.", 0) != 0) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        if (line.find("generating link map") != std::string::npos) ++r.objects;
      fs::remove(entry.path());
    }
    r.objects += 1;  // the program itself
  }
  return r;
}

enum class Folder { Fresh, Existing };

const char* kMenu = "until active MainMenu true 10\nquit\n";
const char* kSignedIn = "until get AuthManager.signedIn true 30\nquit\n";
const char* kMenuDrawn = "until active MainMenu true 10\nscreenshot {dir}/menu.png\nquit\n";

void BM_Start(benchmark::State& state, Folder folder, const char* name, std::string text) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
    text.replace(at, 5, Work().string());
  const fs::path script = Script(name, text);
  const fs::path existing = Work() / "existing";
  if (folder == Folder::Existing && !fs::exists(existing)) Start(existing, Script("first", kSignedIn), false);
  std::vector<double> peaks;
  int run = 0;
  for (auto _ : state) {
    fs::path data = existing;
    if (folder == Folder::Fresh) {
      data = Work() / ("fresh" + std::to_string(run++));
      std::error_code ec;
      fs::remove_all(data, ec);
    }
    const Run r = Start(data, script, false);
    state.SetIterationTime(r.seconds);
    peaks.push_back(r.peakMB);
    if (folder == Folder::Fresh) {
      std::error_code ec;
      fs::remove_all(data, ec);
    }
  }
  std::sort(peaks.begin(), peaks.end());
  state.counters["peak_MB"] = peaks.empty() ? 0 : peaks[peaks.size() / 2];
  fs::path data = existing;
  if (folder == Folder::Fresh) data = Work() / "fresh-count";
  state.counters["libs"] = Start(data, script, true).objects;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Start, fresh_to_menu, Folder::Fresh, "menu", kMenu)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Start, fresh_to_signed_in, Folder::Fresh, "signed", kSignedIn)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Start, fresh_menu_drawn, Folder::Fresh, "drawn", kMenuDrawn)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Start, existing_to_menu, Folder::Existing, "menu", kMenu)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Start, existing_to_signed_in, Folder::Existing, "signed", kSignedIn)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_Start, existing_menu_drawn, Folder::Existing, "drawn", kMenuDrawn)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
