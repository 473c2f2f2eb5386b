#include "app/query_options.h"

#include <gtest/gtest.h>

namespace vantage {
namespace {

using Args = std::vector<std::string>;

TEST(QueryOptions, PageAddressesBecomeTheProgramsOptions) {
  struct Case {
    const char* query;
    Args arguments;
    Args ignored;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"?", {}, {}},
      {"?autoplay&level=1", {"--autoplay", "--level", "1"}, {}},
      {"autoplay&level=1", {"--autoplay", "--level", "1"}, {}},
      {"?level=3&&seed=7&", {"--level", "3", "--seed", "7"}, {}},
      // Form encoding: a clock value with its space.
      {"?clock=2026-12-24+09%3A30%3A00", {"--clock", "2026-12-24 09:30:00"}, {}},
      // A valued key with no '=' passes no value, for the option parser to reject.
      {"?level", {"--level"}, {}},
      {"?level=", {"--level", ""}, {}},
      // Files and folders of the page's virtual disk are no business of a link.
      {"?assets=/tmp&data-dir=/x&input=a.json&utm_source=news&autoplay",
       {"--autoplay"},
       {"assets", "data-dir", "input", "utm_source"}},
  };
  for (const Case& c : cases) {
    Args arguments, ignored;
    std::string error;
    ASSERT_TRUE(QueryToArguments(c.query, &arguments, &ignored, &error)) << c.query << ": " << error;
    EXPECT_EQ(arguments, c.arguments) << c.query;
    EXPECT_EQ(ignored, c.ignored) << c.query;
  }
}

TEST(QueryOptions, MalformedAddressesAreRefusedWithTheReason) {
  const char* bad[] = {"?autoplay=yes", "?level=%2", "?level=%zz", "?lev%el=1"};
  for (const char* query : bad) {
    Args arguments = {"stale"};
    std::string error;
    EXPECT_FALSE(QueryToArguments(query, &arguments, nullptr, &error)) << query;
    EXPECT_FALSE(error.empty()) << query;
  }
}

}  // namespace
}  // namespace vantage
