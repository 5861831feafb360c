#pragma once
// The automation script: one command a line, run against the live engine on
// the simulated clock. Print commands write one JSON object a line to `out`;
// an error writes {"error": "..."} to `err` and ends the run with status 1.
//
// Built in: wait S, settle, click NAME, tap NAME, type NAME TEXT, drag NAME VALUE,
// call Component.Operation [args], text NAME, active NAME, get Component.path,
// expect CMD ARG VALUE, until CMD ARG VALUE SECONDS, back (the back key), quit.
// `wait` and `until`
// run frames on the engine's frame clock (simulated or real). Other commands (state, db, solve, screenshot)
// are registered by the layers that own what they show.
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::engine {

class Engine;
class GameObject;

class Automation {
 public:
  Automation(Engine& engine, std::ostream& out, std::ostream& err);

  // A command's handler gets the rest of the line; it returns an error text,
  // or nothing when it succeeded.
  using Command = std::function<std::optional<std::string>(const std::string& arg)>;
  void RegisterCommand(const std::string& name, Command cmd);

  // A printable value (for print commands and `expect`): the JSON text of the
  // value, or an error text.
  struct Value {
    std::string json;
    std::string error;
  };
  using ValueSource = std::function<Value(const std::string& arg)>;
  // Registers CMD both as a print command and as an `expect` kind.
  void RegisterValue(const std::string& cmd, ValueSource source);

  // Names that are not plain object names (e.g. "charObjects[2]"): a
  // resolver returns the object, or nullptr when it does not know the name.
  void AddNameResolver(std::function<GameObject*(std::string_view)> resolver);
  // The object NAME denotes, active or not; nullptr when there is none.
  GameObject* Resolve(std::string_view name) const;

  // Runs the whole script. Returns the exit status: 0, or 1 after an error.
  int Run(std::istream& script);
  // Runs one line; returns an error text on failure.
  std::optional<std::string> RunLine(const std::string& line);
  bool quitRequested() const { return quit_; }

  // The error line {"error": TEXT} (without the newline); bytes of TEXT
  // that are not UTF-8 are shown as U+FFFD.
  static std::string ErrorLine(std::string_view text);
  // Prints {"cmd": CMD, "arg": ARG, "value": VALUE} on `out`.
  void Print(const std::string& cmd, const std::string& arg, const std::string& valueJson);
  // Taps an object as the pointer would; error text when refused.
  std::optional<std::string> Tap(const std::string& name);

  // What a tap at the centre of `target` would reach as the screen is drawn
  // (the topmost object that takes it), or nullptr when nothing would. Set by
  // the layer that draws the screen; then `click` is refused when something
  // else, a cover or a panel on top, would take the tap. (`tap` goes to the
  // named object as before: scripts use it on a puzzle shown by a call.)
  using TapProbe = std::function<GameObject*(GameObject* target)>;
  void SetTapProbe(TapProbe probe) { probe_ = std::move(probe); }

 private:
  // What `expect` and `until` compare: a value source's answer for ARG
  // against VALUE (defined in the .cpp).
  struct Expectation;
  std::optional<std::string> ParseExpect(const std::string& rest, const char* usage, Expectation& out) const;
  // Nothing when it holds; otherwise what differs (or why it cannot be read).
  std::optional<std::string> Check(const Expectation& e) const;
  std::optional<std::string> Expect(const std::string& rest);
  // An error text when a tap at the centre of `g` would reach another object.
  std::optional<std::string> Covered(const std::string& name, GameObject* g) const;
  // Runs frames until the expectation holds; an error after the time limit.
  std::optional<std::string> Until(const std::string& rest);
  Value GetField(const std::string& arg) const;
  Value TextOf(const std::string& arg) const;
  Value ActiveOf(const std::string& arg) const;

  Engine& engine_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<std::string, Command> commands_;
  std::map<std::string, ValueSource> values_;
  std::vector<std::function<GameObject*(std::string_view)>> resolvers_;
  TapProbe probe_;
  bool quit_ = false;
  int line_ = 0;
};

}  // namespace hf::engine
