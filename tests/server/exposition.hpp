#pragma once
// A strict reader of the Prometheus text exposition format (version 0.0.4),
// for the tests of the metrics page: every line is a "# HELP", a "# TYPE" or
// a sample; every family has both comment lines, before its samples and
// once; names and labels are well formed; a counter's samples end in
// "_total"; a histogram has cumulative buckets ending at le="+Inf" that agree
// with its _count. Anything else is an error, with the line.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hf::testing {

struct Exposition {
  struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
  };
  std::map<std::string, std::string> types, helps;  // by family
  std::vector<Sample> samples;
  std::vector<std::string> errors;

  // The value of the sample `name` with exactly `labels` (NaN when absent).
  double Value(const std::string& name, const std::map<std::string, std::string>& labels = {}) const {
    for (const auto& s : samples)
      if (s.name == name && s.labels == labels) return s.value;
    return std::nan("");
  }
  // The sum of every sample of `name`, whatever its labels.
  double Sum(const std::string& name) const {
    double total = 0;
    for (const auto& s : samples)
      if (s.name == name) total += s.value;
    return total;
  }
};

namespace exposition_detail {

inline bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
inline bool NameChar(char c) { return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }
inline bool LabelStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool LabelChar(char c) { return LabelStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

inline bool ValidName(const std::string& s) {
  if (s.empty() || !NameStart(s[0])) return false;
  for (char c : s)
    if (!NameChar(c)) return false;
  return true;
}

inline bool ParseValue(const std::string& text, double* out) {
  if (text == "+Inf") return *out = INFINITY, true;
  if (text == "-Inf") return *out = -INFINITY, true;
  if (text == "NaN") return *out = NAN, true;
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The family a sample belongs to, given the families declared so far.
inline std::string FamilyOf(const std::string& name, const std::map<std::string, std::string>& types) {
  if (types.count(name)) return name;
  for (const char* suffix : {"_bucket", "_sum", "_count"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
      const std::string base = name.substr(0, name.size() - s.size());
      auto it = types.find(base);
      if (it != types.end() && (it->second == "histogram" || it->second == "summary")) return base;
    }
  }
  return {};
}

}  // namespace exposition_detail

inline Exposition ParseExposition(const std::string& text) {
  using namespace exposition_detail;
  Exposition e;
  std::set<std::string> with_samples;
  std::string current;  // the family whose samples may come now
  auto fail = [&](size_t n, const std::string& line, const std::string& why) {
    e.errors.push_back("line " + std::to_string(n) + ": " + why + ": " + line.substr(0, 200));
  };
  if (!text.empty() && text.back() != '\n') e.errors.push_back("the text does not end with a line feed");
  size_t from = 0, n = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    ++n;
    if (line.empty()) {
      fail(n, line, "an empty line");
      continue;
    }
    if (line[0] == '#') {
      const bool help = line.rfind("# HELP ", 0) == 0, type = line.rfind("# TYPE ", 0) == 0;
      if (!help && !type) {
        fail(n, line, "a comment that is neither HELP nor TYPE");
        continue;
      }
      const std::string rest = line.substr(7);
      const size_t space = rest.find(' ');
      const std::string name = rest.substr(0, space);
      const std::string what = space == std::string::npos ? "" : rest.substr(space + 1);
      if (!ValidName(name)) fail(n, line, "a bad family name");
      if (with_samples.count(name)) fail(n, line, "a comment after the family's samples");
      if (help) {
        if (e.helps.count(name)) fail(n, line, "a second HELP");
        if (what.empty()) fail(n, line, "an empty HELP");
        e.helps[name] = what;
      } else {
        static const std::set<std::string> kTypes = {"counter", "gauge", "histogram", "summary", "untyped"};
        if (e.types.count(name)) fail(n, line, "a second TYPE");
        if (!kTypes.count(what)) fail(n, line, "an unknown type");
        if (what == "counter" && (name.size() < 6 || name.compare(name.size() - 6, 6, "_total") != 0))
          fail(n, line, "a counter whose name does not end in _total");
        e.types[name] = what;
      }
      current = name;
      continue;
    }
    Exposition::Sample s;
    size_t i = 0;
    while (i < line.size() && NameChar(line[i])) ++i;
    s.name = line.substr(0, i);
    if (!ValidName(s.name)) {
      fail(n, line, "a bad sample name");
      continue;
    }
    bool ok = true;
    if (i < line.size() && line[i] == '{') {
      ++i;
      while (ok && i < line.size() && line[i] != '}') {
        size_t start = i;
        if (!LabelStart(line[i])) ok = false;
        while (i < line.size() && LabelChar(line[i])) ++i;
        const std::string label = line.substr(start, i - start);
        if (!ok || i + 1 >= line.size() || line[i] != '=' || line[i + 1] != '"') {
          ok = false;
          break;
        }
        i += 2;
        std::string value;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\') {
            if (i + 1 >= line.size()) break;
            const char c = line[i + 1];
            if (c != '\\' && c != '"' && c != 'n') ok = false;
            value += c == 'n' ? '\n' : c;
            i += 2;
          } else {
            value += line[i++];
          }
        }
        if (i >= line.size()) ok = false;
        ++i;  // the closing quote
        if (s.labels.count(label)) ok = false;
        s.labels[label] = value;
        if (i < line.size() && line[i] == ',') ++i;
      }
      if (i >= line.size() || line[i] != '}') ok = false;
      ++i;
    }
    if (!ok || i >= line.size() || line[i] != ' ') {
      fail(n, line, "a sample that is not NAME{LABELS} VALUE");
      continue;
    }
    std::string value_text = line.substr(i + 1);
    const size_t stamp = value_text.find(' ');
    if (stamp != std::string::npos) value_text = value_text.substr(0, stamp);  // a timestamp may follow
    if (!ParseValue(value_text, &s.value)) {
      fail(n, line, "a value that is not a number");
      continue;
    }
    const std::string family = FamilyOf(s.name, e.types);
    if (family.empty()) {
      fail(n, line, "a sample of a family without TYPE");
      continue;
    }
    if (family != current) fail(n, line, "a sample away from its family's comments");
    if (!e.helps.count(family)) fail(n, line, "a sample of a family without HELP");
    const std::string& type = e.types[family];
    if ((type == "counter" || type == "histogram") && (s.value < 0 || std::isnan(s.value)))
      fail(n, line, "a counter below zero");
    if (type == "histogram" && s.name == family + "_bucket" && !s.labels.count("le"))
      fail(n, line, "a bucket without le");
    with_samples.insert(family);
    e.samples.push_back(std::move(s));
  }
  for (const auto& [name, type] : e.types) {
    if (!e.helps.count(name)) e.errors.push_back(name + ": TYPE without HELP");
    if (!with_samples.count(name)) e.errors.push_back(name + ": a family without samples");
    if (type != "histogram") continue;
    // Cumulative buckets, per set of other labels, ending at +Inf = _count.
    std::map<std::map<std::string, std::string>, std::vector<std::pair<double, double>>> buckets;
    for (const auto& s : e.samples) {
      if (s.name != name + "_bucket") continue;
      auto others = s.labels;
      double le = 0;
      if (!ParseValue(others["le"], &le)) e.errors.push_back(name + ": a bucket's le is not a number");
      others.erase("le");
      buckets[others].emplace_back(le, s.value);
    }
    if (buckets.empty()) e.errors.push_back(name + ": a histogram without buckets");
    for (const auto& [others, list] : buckets) {
      for (size_t k = 1; k < list.size(); ++k) {
        if (!(list[k].first > list[k - 1].first)) e.errors.push_back(name + ": buckets not in rising order");
        if (list[k].second < list[k - 1].second) e.errors.push_back(name + ": buckets that are not cumulative");
      }
      if (list.empty() || !std::isinf(list.back().first)) e.errors.push_back(name + ": no le=\"+Inf\" bucket");
      const double count = e.Value(name + "_count", others);
      if (std::isnan(count) || std::isnan(e.Value(name + "_sum", others)))
        e.errors.push_back(name + ": no _sum or _count");
      else if (!list.empty() && list.back().second != count)
        e.errors.push_back(name + ": the +Inf bucket is not the _count");
    }
  }
  return e;
}

}  // namespace hf::testing
