// Which reports of the page's theme a window's session scope takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "workspace/surface/WorkspaceWebThemeSessionScope.h"

namespace orlith {
namespace {

using Advance = WorkspaceWebThemeSessionScope::Advance;

struct ScopeCase {
  const char* name;
  std::optional<std::string> email;
  std::int64_t revision;
  Advance expected;
};

class ThemeSessionScopeTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ThemeSessionScopeTest, AdvancesOnlyForSameAccountAndNoEarlierRevision) {
  WorkspaceWebThemeSessionScope scope(std::string(" Ada@Example.org\n"), 5);
  EXPECT_EQ(scope.advance(GetParam().email, GetParam().revision), GetParam().expected);
  // The stored revision moves only on newRevision. For example, higherRevision leaves it at 6,
  // while sameEverything and each refused case keep it at 5.
  EXPECT_EQ(scope.revision(),
            GetParam().expected == Advance::newRevision ? GetParam().revision : 5);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ThemeSessionScopeTest,
    ::testing::Values(ScopeCase{"sameEverything", "ada@example.org", 5, Advance::sameRevision},
                      ScopeCase{"higherRevision", "ADA@example.org ", 6, Advance::newRevision},
                      ScopeCase{"lowerRevision", "ada@example.org", 4, Advance::refused},
                      ScopeCase{"otherAccount", "bob@example.org", 6, Advance::refused},
                      ScopeCase{"noAccount", std::nullopt, 6, Advance::refused}),
    [](const auto& info) { return std::string(info.param.name); });

// Two absent accounts match each other, so a higher revision still advances.
TEST(ThemeSessionScopeTest, BothWithoutAccountCountAsTheSame) {
  WorkspaceWebThemeSessionScope scope(std::nullopt, 1);
  EXPECT_EQ(scope.advance(std::nullopt, 2), Advance::newRevision);
}

}  // namespace
}  // namespace orlith
