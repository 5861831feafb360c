// Libraries opened at run time: a missing library or entry point is an
// error text naming it; what is there is bound and callable.
#include "platform/engine/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace hf::engine {
namespace {

TEST(SharedLibrary, MissingLibrariesAndEntryPointsAreNamedInTheError) {
  struct Case {
    const char* file;
    const char* symbol;
    bool opens, binds;
    const char* error;  // part of the error text; empty when none
  };
  const Case cases[] = {
      {"libharfiyen-no-such-library.so.7", "anything", false, false, "cannot load libharfiyen-no-such-library.so.7: "},
      {"/nonexistent/folder/libx.so", "anything", false, false, "cannot load /nonexistent/folder/libx.so: "},
      {"libc.so.6", "harfiyen_no_such_entry_point", true, false, "libc.so.6 has no harfiyen_no_such_entry_point"},
      {"libc.so.6", "strlen", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.symbol);
    SharedLibrary lib;
    EXPECT_EQ(lib.Open(c.file), c.opens);
    EXPECT_EQ(lib.isOpen(), c.opens);
    decltype(&::strlen) fn = nullptr;
    EXPECT_EQ(lib.Bind(fn, c.symbol), c.binds);
    EXPECT_EQ(fn != nullptr, c.binds);
    if (*c.error) {
      EXPECT_NE(lib.error().find(c.error), std::string::npos) << lib.error();
    } else {
      EXPECT_EQ(lib.error(), "");
      EXPECT_EQ(fn("harfiyen"), 8u) << "the bound entry point is the library's own";
    }
  }
}

TEST(SharedLibrary, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason) {
  const std::string file = ::testing::TempDir() + "/not-a-library.so";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("this is text", f);
  std::fclose(f);
  SharedLibrary lib;
  EXPECT_FALSE(lib.Open(file));
  EXPECT_NE(lib.error().find("cannot load " + file + ": "), std::string::npos) << lib.error();
  EXPECT_GT(lib.error().size(), ("cannot load " + file + ": ").size()) << "the loader's reason follows";
  std::remove(file.c_str());
}

}  // namespace
}  // namespace hf::engine
