// harfiyen: the game. A window by default; --headless --script runs an
// automation script (on the simulated clock, or the real one against a
// server).
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "../command_line.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/net/server_link.hpp"
#include "scenes/game.hpp"

#ifdef HARFIYEN_HAS_RENDER
#include "front_end_module.hpp"
#include "render/front_end.hpp"
#endif

int main(int argc, char** argv) {
  CLI::App app{"Harfiyen: learn English words by putting their letters in order", "harfiyen"};
  // HARFIYEN_VERSION must be a string literal, since it is joined to the text before it at compile
  // time.
  app.set_version_flag("--version", "harfiyen " HARFIYEN_VERSION);
  hf::GameOptions opts;
  std::string script;
  std::string dataDir, contentDir, fontPath;
  uint64_t seed = 0;
  int width = 1500, height = 720;
  bool verbose = false;
  app.add_flag("--headless", opts.headless, "Run without a window, on the simulated clock unless --server or --clock real");
  app.add_option("--script", script, "Automation script to run (a file, or - for standard input)")->type_name("FILE");
  app.add_option("--data-dir", dataDir, "Folder for the save file and the local services' data")->type_name("DIR");
  app.add_option("--content", contentDir, "Folder holding the question banks (questions/1.json …)")->type_name("DIR");
  // The empty description keeps the validator's own text out of the help, where the type name
  // already lists the choices.
  app.add_option("--lang", opts.lang, "Main scene language: tr or en (default: the one chosen last in the settings, Turkish at first)")->check(CLI::IsMember({"tr", "en"}).description(""))->type_name("tr|en");
  app.add_flag("--no-ads", opts.noAds, "Never show adverts");
  auto* seedOpt = app.add_option("--seed", seed, "Seed of the random numbers")->type_name("N");
  app.add_option("--server", opts.server, "Online back end address (ws://host:port or wss://host:port)")->type_name("URL");
  std::string clock;
  app.add_option("--clock", clock,
                 "Frame clock of a headless run: sim (as fast as the machine goes) or real; "
                 "default sim, real with --server")
      ->check(CLI::IsMember({"real", "sim"}).description(""))
      ->type_name("real|sim");
  app.add_option("--width", width, "Window or headless screen width in pixels (320 to 8192)")->check(CLI::Range(320, 8192).description(""))->type_name("W");
  app.add_option("--height", height, "Window or headless screen height in pixels (240 to 8192)")->check(CLI::Range(240, 8192).description(""))->type_name("H");
  app.add_option("--font", fontPath, "Font file to draw texts with (default DejaVu Sans; also HARFIYEN_FONT)")->type_name("FILE");
  app.add_flag("--verbose", verbose, "Print the diagnostic log in headless runs");
  // --help and --version end here with status 0, a parse error with 2; otherwise the result is
  // empty and the start goes on.
  if (const auto status = hf::apps::ParseCommandLine(app, argc, argv)) return *status;

  if (!script.empty() && !opts.headless) {
    std::cerr << "harfiyen: --script needs --headless (see harfiyen --help)\n";
    return 2;
  }
  // Flag values that name nothing usable are usage mistakes too, told before
  // anything starts (never a silent fall-back to a default).
  auto usage = [](const std::string& what) {
    // Returns the exit status, so that a check can report and leave main in one statement.
    std::cerr << "harfiyen: " << what << " (see harfiyen --help)\n";
    return 2;
  };
  // The error code picks the overloads that do not throw: a path that cannot be examined counts as
  // not a folder or not a file.
  std::error_code fsError;
  // count() tells an option given with an empty value from one left out; only the first is a
  // mistake.
  if (app.count("--data-dir") && dataDir.empty()) return usage("--data-dir: the folder name is empty");
  if (app.count("--content")) {
    if (contentDir.empty()) return usage("--content: the folder name is empty");
    if (!std::filesystem::is_directory(contentDir, fsError)) return usage("--content: " + contentDir + " is not a folder");
  }
  if (app.count("--script")) {
    if (script.empty()) return usage("--script: the file name is empty");
    // "-" stands for standard input and has no file to check. Symbolic links are followed, but a
    // named pipe is refused because it is not a regular file.
    if (script != "-" && !std::filesystem::is_regular_file(script, fsError))
      return usage("--script: " + script + " is not a file");
  }
  if (!opts.server.empty()) {
    // The parsed parts are used for this check only; the game gets the address as the text in
    // opts.server.
    hf::net::ServerUrl url;
    if (const std::string error = hf::net::ParseServerUrl(opts.server, &url); !error.empty())
      return usage("--server " + opts.server + ": " + error);
  }
  // Set before the game is constructed, so that its start-up messages are covered too.
  if (opts.headless && !verbose) hf::log::SetQuiet(true);
  opts.dataDir = dataDir;
  opts.contentDir = contentDir;
  // Tests whether --seed was given, not its value: --seed 0 is a real seed, while without the
  // option opts.seed stays untouched.
  if (*seedOpt) opts.seed = seed;
  // The parser let only "real" and "sim" through, so whatever is not "real" here is "sim". Without
  // --clock the field keeps its default.
  if (!clock.empty()) opts.clock = clock == "real" ? hf::engine::ClockKind::Real : hf::engine::ClockKind::Simulated;

  // A data folder that cannot be used ends the start with one clear line
  // (and, for a window, a message box), before anything is written.
  std::unique_ptr<hf::Game> started;
  // Only StartError is turned into a message and status 1; other exceptions leave main.
  try {
    started = std::make_unique<hf::Game>(opts);
  } catch (const hf::StartError& error) {
    // Headless runs print the error in the automation's own format, windowed runs as plain text.
    std::cerr << (opts.headless ? hf::engine::Automation::ErrorLine(error.what()) : std::string(error.what())) << "\n";
#ifdef HARFIYEN_HAS_RENDER
    if (!opts.headless) {
      // No error string is passed: the start error is already on stderr, and a missing front end
      // merely means no message box.
      if (const hf::render::FrontEnd* frontEnd = hf::apps::LoadFrontEnd(nullptr)) frontEnd->showStartError(error.what());
    }
#endif
    return 1;
  }
  hf::Game& game = *started;
  auto& e = game.engine();
  // Both paths below need the size before Start() and the first frame.
  e.screenWidth = width;
  e.screenHeight = height;

  if (opts.headless) {
    // Declared after the game, so it is destroyed first and its reference to the engine stays
    // valid throughout.
    hf::engine::Automation automation(e, std::cout, std::cerr);
    // The game's commands and the drawing ones are registered before the script is read, as it may
    // use either from its first line.
    game.RegisterAutomation(automation);
#ifdef HARFIYEN_HAS_RENDER
    hf::apps::RegisterDrawing(automation, e, fontPath);
#endif
    game.Start();
    e.Frame(1.0 / 60);  // the opening scene comes up
    // Without a script a headless run is just a start and one frame, then success.
    if (script.empty()) return 0;
    if (script == "-") return automation.Run(std::cin);
    std::ifstream in(script);
    // The earlier check saw a regular file, but it may be unreadable or gone by now.
    if (!in) {
      std::cerr << hf::engine::Automation::ErrorLine("cannot open script " + script) << "\n";
      return 1;
    }
    return automation.Run(in);
  }

#ifdef HARFIYEN_HAS_RENDER
  std::string missing;
  // Loaded before the log file is set up and the game started, so a missing module ends the run
  // with neither done.
  const hf::render::FrontEnd* frontEnd = hf::apps::LoadFrontEnd(&missing);
  if (!frontEnd) {
    std::cerr << "harfiyen: cannot open a window: " << missing << "\n";
    return 1;
  }
  // A window has no terminal to read: the log also goes to a rotated file.
  if (const auto logFile = hf::log::DefaultLogFile(); !hf::log::LogToFile(logFile))
    std::cerr << "harfiyen: cannot write the log to " << logFile.string() << "\n";
  game.Start();
  hf::render::WindowOptions w;
  w.width = width;
  w.height = height;
  w.fontPath = fontPath;
  // The window's return value becomes the exit status of the program.
  return frontEnd->runWindow(e, w);
#else
  std::cerr << "This build has no window front end; run with --headless --script FILE\n";
  return 2;
#endif
}
