// Which listeners a write reaches: the routine that the embedded store and
// the server's tree store both tell their listeners by.
#include "platform/database/fan_out.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace hf::db::detail {
namespace {

struct Watcher {
  Path path;
};
using Watchers = std::vector<std::shared_ptr<Watcher>>;

// "above:a@1", "at:a/b", "below:a/b/c=<value>" in the order they were reached.
std::vector<std::string> Reached(const std::vector<std::string>& watched, const std::string& written,
                                 const Value& before, const Value& after) {
  std::map<std::string, Watchers> by_path;
  for (const auto& w : watched) by_path[w].push_back(std::make_shared<Watcher>(Watcher{SplitPath(w)}));
  by_path["never/empty"];  // an empty list is never reached
  std::vector<std::string> out;
  FanOut(
      by_path, SplitPath(written), Item::From(before), Item::From(after),
      [&](size_t depth, const std::string& key, const Watchers&) {
        out.push_back("above:" + key + "@" + std::to_string(depth));
      },
      [&](const std::string& key, const Watchers&) { out.push_back("at:" + key); },
      [&](const std::string& key, const Watchers&, const Item& now) {
        out.push_back("below:" + key + "=" + now.ToValue().dump());
      });
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> watched;
  std::string written;
  Value before, after;
  std::vector<std::string> reached;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FanOutTest : public ::testing::TestWithParam<Case> {};

TEST_P(FanOutTest, ReachesAboveAtAndChangedBelow) {
  const Case& c = GetParam();
  EXPECT_EQ(Reached(c.watched, c.written, c.before, c.after), c.reached);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FanOutTest,
    ::testing::Values(
        // Every ancestor from the root down, then the node itself.
        Case{"ancestors_then_node", {"", "a", "a/b", "x"}, "a/b", 1, 2, {"above:@0", "above:a@1", "at:a/b"}},
        // Below: only where the part under the listener changed; a sibling
        // of the written path ("a/bc") is not below "a/b".
        Case{"changed_below_only",
             {"a/b/c", "a/b/d", "a/bc"},
             "a/b",
             {{"c", 1}, {"d", 1}},
             {{"c", 2}, {"d", 1}},
             {"below:a/b/c=2"}},
        // A child that goes away is reached with its absence.
        Case{"removed_below", {"a/b/c/d"}, "a/b", {{"c", {{"d", true}}}}, nullptr, {"below:a/b/c/d=null"}},
        // A write at the root reaches everything whose value changed.
        Case{"root_write", {"", "p", "q"}, "", {{"p", 1}, {"q", 1}}, {{"p", 1}, {"q", 3}}, {"at:", "below:q=3"}},
        // Nobody watches anything near.
        Case{"nobody", {"x/y"}, "a", 1, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf::db::detail
