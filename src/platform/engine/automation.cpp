/*
 * Runs a text script against a live engine line by line: the first word picks a built-in command,
 * then a registered command, then a value source whose answer is printed as JSON. Printing,
 * `expect` and `until` share one map of value sources, so a value registered once serves the
 * three. Errors travel up as optional text, where nothing means success, and the run loop reports
 * the first one with its line number and stops. Commands that take time run engine frames inside
 * their handler, so game code executes in the middle of a script line.
 */
#include "platform/engine/automation.hpp"

#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/ui.hpp"

namespace hf::engine {
using nlohmann::json;

namespace {

std::string Trim(std::string_view s) {
  // The casts to unsigned char matter: std::isspace is undefined for the negative values that
  // non-ASCII bytes can have as plain char.
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Splits off the first word: returns it and leaves the rest (trimmed) in `rest`.
std::string FirstWord(const std::string& line, std::string& rest) {
  size_t i = 0;
  while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  rest = Trim(std::string_view(line).substr(i));
  return line.substr(0, i);
}

// Follows "a.b[2].c" inside a JSON value.
std::optional<json> FollowPath(const json& root, std::string_view path, std::string& error) {
  // The walk moves a pointer through `root`, so nothing is copied until the value that was reached
  // is returned.
  const json* at = &root;
  size_t i = 0;
  while (i < path.size()) {
    // A dot is skipped wherever it stands, which lets GetField pass a path that still starts with
    // its separator.
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      size_t close = path.find(']', i);
      if (close == std::string_view::npos) {
        error = "unclosed [ in path";
        return std::nullopt;
      }
      std::string idx(path.substr(i + 1, close - i - 1));
      char* end = nullptr;
      long n = std::strtol(idx.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "2x" leaves `end` at the x and is
      // refused. Empty text needs its own test, because there `end` already points at the
      // terminator.
      if (idx.empty() || *end != '\0' || n < 0) {
        error = "bad index [" + idx + "]";
        return std::nullopt;
      }
      if (!at->is_array() || static_cast<size_t>(n) >= at->size()) {
        error = "no element [" + idx + "]";
        return std::nullopt;
      }
      at = &(*at)[n];
      i = close + 1;
      continue;
    }
    size_t end = path.find_first_of(".[", i);
    std::string key(path.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    // Checked first because operator[] on a const json object must not be given a missing key.
    if (!at->is_object() || !at->contains(key)) {
      error = "no field '" + key + "'";
      return std::nullopt;
    }
    at = &(*at)[key];
    i = end == std::string_view::npos ? path.size() : end;
  }
  return *at;
}

// JSON text of `v`; bytes of its texts that are not UTF-8 are shown as
// U+FFFD instead of ending the run.
std::string Dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

bool SameValue(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) {
    // The tolerance is 1e-4 for small values and grows with `b` above 1: against 200 it is 0.02,
    // so 200.01 matches and 200.05 does not. Numbers inside arrays or objects go through the plain
    // comparison below and get no tolerance.
    double x = a.get<double>(), y = b.get<double>();
    return x == y || std::fabs(x - y) <= 1e-4 * std::max(1.0, std::fabs(y));
  }
  return a == b;
}

}  // namespace

Automation::Automation(Engine& engine, std::ostream& out, std::ostream& err)
    : engine_(engine), out_(out), err_(err) {
  // The handlers capture `this`, so they are tied to this object's address and must not outlive
  // it.
  values_["get"] = [this](const std::string& a) { return GetField(a); };
  values_["text"] = [this](const std::string& a) { return TextOf(a); };
  values_["active"] = [this](const std::string& a) { return ActiveOf(a); };
  // drag NAME VALUE: the slider NAME is dragged to VALUE as a finger would,
  // through the values in between, one frame apart.
  commands_["drag"] = [this](const std::string& rest) -> std::optional<std::string> {
    std::string valueText;
    std::string name = FirstWord(rest, valueText);
    char* end = nullptr;
    const float to = std::strtof(valueText.c_str(), &end);
    // isfinite refuses "inf" and "nan", which strtof accepts as numbers.
    if (name.empty() || valueText.empty() || *end != '\0' || !std::isfinite(to)) return "drag needs NAME VALUE";
    GameObject* g = Resolve(name);
    if (!g) return "no object " + name;
    auto* s = g->GetComponent<Slider>();
    if (!s) return "object " + name + " has no slider";
    if (!g->activeInHierarchy()) return "drag refused: " + name + " is hidden";
    if (!s->interactable) return "drag refused: " + name + " is not interactable";
    if (auto covered = Covered(name, g)) return "drag refused: " + *covered;
    constexpr int kSteps = 6;
    // Read once before the loop, so a handler that moves the slider during the drag does not bend
    // the path. From 0 to 3 the steps are 0.5, 1, 1.5 and so on up to 3.
    const float from = s->value();
    for (int i = 1; i <= kSteps; ++i) {
      s->SetValue(from + (to - from) * static_cast<float>(i) / kSteps);
      engine_.Advance(1.0 / 60);
    }
    return std::nullopt;
  };
}

// A later registration replaces an earlier one of the same name, `drag` included. The names
// RunLine tests itself, such as `wait`, come first there and cannot be replaced this way.
void Automation::RegisterCommand(const std::string& name, Command cmd) { commands_[name] = std::move(cmd); }

void Automation::RegisterValue(const std::string& cmd, ValueSource source) { values_[cmd] = std::move(source); }

void Automation::AddNameResolver(std::function<GameObject*(std::string_view)> resolver) {
  resolvers_.push_back(std::move(resolver));
}

GameObject* Automation::Resolve(std::string_view name) const {
  // Resolvers are asked in the order they were added and before the plain names, so they can take
  // over a name. An active object wins over a hidden one of the same name.
  for (auto& r : resolvers_)
    if (auto* g = r(name)) return g;
  if (auto* g = engine_.Find(name)) return g;
  return engine_.FindIncludingInactive(name);
}

void Automation::Print(const std::string& cmd, const std::string& arg, const std::string& valueJson) {
  // `valueJson` is written as it stands and must already be JSON text, while `cmd` and `arg` are
  // quoted here. The flush lets a reader at the other end of a pipe see the answer before the next
  // line runs.
  out_ << "{\"cmd\": " << Dump(cmd) << ", \"arg\": " << Dump(arg) << ", \"value\": " << valueJson
       << "}\n";
  out_.flush();
}

Automation::Value Automation::GetField(const std::string& arg) const {
  // "Board.cells[2]" gives the type "Board" and the path ".cells[2]". Without a separator `dot` is
  // npos, the whole text is the type and all its fields are returned.
  auto dot = arg.find_first_of(".[");
  std::string type = arg.substr(0, dot);
  Component* c = engine_.FindComponentByName(type);
  if (!c) return {"", "no component " + type};
  json fields = json::parse(InspectJson(*c), nullptr, false);
  if (dot == std::string::npos) return {Dump(fields), ""};
  std::string error;
  auto v = FollowPath(fields, std::string_view(arg).substr(dot), error);
  if (!v) return {"", arg + ": " + error};
  return {Dump(*v), ""};
}

Automation::Value Automation::TextOf(const std::string& arg) const {
  GameObject* g = Resolve(arg);
  if (!g) return {"", "no object " + arg};
  Text* t = g->GetComponent<Text>();
  if (!t) t = g->GetComponentInChildren<Text>(true);
  if (!t) return {"", "object " + arg + " has no text"};
  return {Dump(t->text), ""};
}

Automation::Value Automation::ActiveOf(const std::string& arg) const {
  GameObject* g = Resolve(arg);
  if (!g) return {"", "no object " + arg};
  return {g->activeInHierarchy() ? "true" : "false", ""};
}

std::optional<std::string> Automation::Tap(const std::string& name) {
  GameObject* g = Resolve(name);
  if (!g) return "no object " + name;
  if (!g->activeInHierarchy()) return "tap refused: " + name + " is hidden";
  if (auto* b = g->GetComponent<Button>(); b && !b->interactable) return "tap refused: " + name + " is not interactable";
  // A copy, because a click handler may change the object's components while the loop runs.
  auto comps = g->components();
  for (auto& c : comps)
    if (c->isActiveAndEnabled()) c->OnPointerClick();
  return std::nullopt;
}

std::optional<std::string> Automation::Covered(const std::string& name, GameObject* g) const {
  // Without a probe nothing counts as covered, so a run that draws no screen can still click and
  // drag.
  if (!probe_) return std::nullopt;
  GameObject* hit = probe_(g);
  if (hit == g) return std::nullopt;
  if (!hit) return name + " takes no tap where it is drawn";
  return name + " is covered by " + hit->name;
}

struct Automation::Expectation {
  std::string kind, arg;
  const ValueSource* source = nullptr;
  json want;
};

std::optional<std::string> Automation::ParseExpect(const std::string& rest, const char* usage, Expectation& out) const {
  std::string afterKind;
  out.kind = FirstWord(rest, afterKind);
  std::string valueText;
  out.arg = FirstWord(afterKind, valueText);
  if (out.kind.empty() || out.arg.empty() || valueText.empty()) return std::string(usage);
  auto src = values_.find(out.kind);
  if (src == values_.end()) return "expect: unknown kind " + out.kind;
  // A pointer into the map stays valid while `until` runs frames, since std::map does not move its
  // entries when others are added.
  out.source = &src->second;
  // VALUE has to be JSON, so a text needs its quotes: "Play" with quotes is accepted, the bare
  // word Play is refused.
  out.want = json::parse(valueText, nullptr, false);
  if (out.want.is_discarded()) return "expect: VALUE is not JSON: " + valueText;
  return std::nullopt;
}

std::optional<std::string> Automation::Check(const Expectation& e) const {
  Value got = (*e.source)(e.arg);
  if (!got.error.empty()) return got.error;
  json have = json::parse(got.json, nullptr, false);
  if (!SameValue(have, e.want))
    return "expect " + e.kind + " " + e.arg + ": expected " + Dump(e.want) + ", got " + Dump(have);
  return std::nullopt;
}

std::optional<std::string> Automation::Expect(const std::string& rest) {
  Expectation e;
  if (auto error = ParseExpect(rest, "expect needs CMD ARG VALUE", e)) return error;
  return Check(e);
}

std::optional<std::string> Automation::Until(const std::string& rest) {
  // The last word is the time limit; before it stands what `expect` takes.
  const char* usage = "until needs CMD ARG VALUE SECONDS";
  // Cut from the right because VALUE may contain spaces itself. For "text Score 10 2.5" the limit
  // is 2.5 and "text Score 10" goes to ParseExpect.
  const size_t cut = rest.find_last_of(" \t");
  if (cut == std::string::npos) return std::string(usage);
  const std::string limitText = rest.substr(cut + 1);
  char* end = nullptr;
  const double limit = std::strtod(limitText.c_str(), &end);
  // Written as !(limit >= 0) so that NaN is refused too; limit < 0 would let it through.
  if (limitText.empty() || *end != '\0' || !(limit >= 0) || limit > 86400) return std::string(usage);
  Expectation e;
  if (auto error = ParseExpect(Trim(std::string_view(rest).substr(0, cut)), usage, e)) return error;
  // On the simulated clock every frame is checked; on the real clock ten
  // times a second, so that a value read from a server is not asked for at
  // the frame rate.
  const bool real = engine_.clockKind() == ClockKind::Real;
  const double start = engine_.ClockSeconds();
  double nextCheck = start;
  for (;;) {
    if (engine_.ClockSeconds() >= nextCheck) {
      // The check comes before the first frame, so a limit of 0 tests once and runs no frame.
      auto miss = Check(e);
      if (!miss) return std::nullopt;
      // Tested after the check, so a value that comes right on the last frame still passes. The
      // 1e-9 absorbs rounding in the summed frame times.
      if (engine_.ClockSeconds() - start >= limit - 1e-9) {
        std::ostringstream s;
        s << "until: not within " << limitText << " s: " << *miss;
        return s.str();
      }
      if (real) nextCheck = engine_.ClockSeconds() + 0.1;
    }
    // Placed after the check, so an expectation that came true in the frame that quit still counts
    // as met.
    if (engine_.QuitRequested()) return "until: the game quit before " + e.kind + " " + e.arg + " held";
    engine_.RunFrame();
  }
}

std::optional<std::string> Automation::RunLine(const std::string& raw) {
  std::string line = Trim(raw);
  if (line.empty() || line[0] == '#') return std::nullopt;
  std::string rest;
  std::string cmd = FirstWord(line, rest);

  if (cmd == "wait") {
    char* end = nullptr;
    double s = std::strtod(rest.c_str(), &end);
    if (rest.empty() || *end != '\0' || !(s >= 0) || s > 86400) return "wait needs seconds";
    engine_.Advance(s);
    return std::nullopt;
  }
  if (cmd == "settle") {
    engine_.Settle();
    return std::nullopt;
  }
  if (cmd == "back") {
    engine_.Back();
    return std::nullopt;
  }
  if (cmd == "quit") {
    // Ends the script and leaves the engine's own quit flag alone; Run watches both.
    quit_ = true;
    return std::nullopt;
  }
  if (cmd == "click") {
    // The whole rest of the line is the name here, so it may contain spaces. `type` and `drag` end
    // the name at the first space.
    GameObject* g = Resolve(rest);
    if (!g) return "no object " + rest;
    auto* b = g->GetComponent<Button>();
    if (!b) return "object " + rest + " has no button";
    if (!g->activeInHierarchy()) return "click refused: " + rest + " is hidden";
    if (!b->interactable) return "click refused: " + rest + " is not interactable";
    if (auto covered = Covered(rest, g)) return "click refused: " + *covered;
    b->Press();
    return std::nullopt;
  }
  if (cmd == "tap") return Tap(rest);
  if (cmd == "type") {
    std::string text;
    std::string name = FirstWord(rest, text);
    GameObject* g = Resolve(name);
    if (!g) return "no object " + name;
    auto* f = g->GetComponent<InputField>();
    if (!f) return "object " + name + " has no input field";
    if (!g->activeInHierarchy() || !f->interactable) return "type refused: " + name + " is not editable";
    f->SetTextAsTyped(text);
    return std::nullopt;
  }
  if (cmd == "call") {
    std::string argText;
    std::string target = FirstWord(rest, argText);
    // "Board.Move 1 2" gives the type Board, the operation Move and the arguments "1" and "2".
    // Arguments are split at whitespace, so none can contain a space.
    auto dot = target.find('.');
    if (dot == std::string::npos) return "call needs Component.Operation";
    std::string type = target.substr(0, dot), op = target.substr(dot + 1);
    Component* c = engine_.FindComponentByName(type);
    if (!c) return "no component " + type;
    Args args;
    std::istringstream ss(argText);
    for (std::string a; ss >> a;) args.push_back(a);
    if (!c->RunOperation(op, args)) return type + " has no operation " + op;
    return std::nullopt;
  }
  if (cmd == "expect") return Expect(rest);
  if (cmd == "until") return Until(rest);
  // Commands win over values of the same name; a value hidden that way can still be read through
  // `expect`.
  if (auto it = commands_.find(cmd); it != commands_.end()) return it->second(rest);
  if (auto it = values_.find(cmd); it != values_.end()) {
    Value v = it->second(rest);
    if (!v.error.empty()) return v.error;
    Print(cmd, rest, v.json);
    return std::nullopt;
  }
  return "unknown command " + cmd;
}

std::string Automation::ErrorLine(std::string_view text) {
  return "{\"error\": " + Dump(std::string(text)) + "}";
}

int Automation::Run(std::istream& script) {
  std::string line;
  while (!quit_ && std::getline(script, line)) {
    // Counted before the line runs, so numbering starts at 1. Blank and comment lines count too,
    // which keeps the number in step with the script's text.
    ++line_;
    // An operation that cannot take its arguments (a number that is none, or
    // out of range) or fails otherwise ends the run like any other error.
    std::optional<std::string> error;
    // The first two exception types derive from std::exception, so the general handler has to stay
    // last.
    try {
      error = RunLine(line);
    } catch (const std::invalid_argument&) {
      error = Trim(line) + ": an argument is not a number";
    } catch (const std::out_of_range&) {
      error = Trim(line) + ": a number is out of range";
    } catch (const std::exception& e) {
      error = Trim(line) + ": " + e.what();
    }
    if (error) {
      err_ << ErrorLine("line " + std::to_string(line_) + ": " + *error) << "\n";
      err_.flush();
      return 1;
    }
    // Tested after the error, so a line that both fails and quits the game is still reported as a
    // failure.
    if (engine_.QuitRequested()) break;
  }
  return 0;
}

}  // namespace hf::engine
