#pragma once
// Command-line parsing shared by both programs: --help and --version print and
// end the program with status 0; any other mistake is one line on stderr and
// status 2, the usual exit status of a usage error.
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

namespace hf::apps {

// Parses argv into `app`. Returns the exit status when the program should end
// at once, nothing when it should go on.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The help of the subcommand asked about, if any.
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    std::cout << at->help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (const auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
    std::cerr << app.get_name() << ": " << what << " (see " << app.get_name() << " --help)\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace hf::apps
