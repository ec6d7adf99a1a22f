// Tests for UUIDs: the random source gives distinct upper-case version-4 UUIDs; the test
// source is predictable.
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "support/SequentialUuidSource.h"

namespace orlith {
namespace {

// 8-4-4-4-12 upper-case hexadecimal digits, version 4, RFC 4122 variant.
bool isUpperCaseVersion4(const std::string& uuid) {
  // The fixed positions are checked first: index 14 is the version digit and must be 4, and index
  // 19 carries the variant and must be 8, 9, A or B.
  if (uuid.size() != 36 || uuid[14] != '4' ||
      std::string("89AB").find(uuid[19]) == std::string::npos) {
    return false;
  }
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Dashes sit at indexes 8, 13, 18 and 23, which splits the 36 characters into groups of 8, 4,
    // 4, 4 and 12.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = uuid[i];
    // Every other position must be a digit or an upper-case A to F, so lower-case hexadecimal
    // fails, which the lower-case check in the next test relies on.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

TEST(UuidTest, RandomUuidsAreDistinctUpperCaseVersion4) {
  RandomUuidSource source;
  std::set<std::string> seen;
  // With 200 draws, any repeated value would shrink the set below 200, so the size check shows
  // that each call gives a new UUID.
  for (int i = 0; i < 200; ++i) {
    std::string uuid = source.next();
    EXPECT_TRUE(isUpperCaseVersion4(uuid)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 200u);
  // This UUID is well formed apart from its lower case, so its rejection shows the checker refuses
  // lower case and does not accept every string of the right shape.
  EXPECT_FALSE(isUpperCaseVersion4("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
}

TEST(UuidTest, SequentialSourceCountsUp) {
  SequentialUuidSource source;
  // The counter lives in the last group, while index 14 holds 4 and index 19 holds 8, so these
  // values also have the version-4 shape. issued() counts the calls to next.
  EXPECT_EQ(source.next(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(source.next(), "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(source.issued(), 2u);
}

TEST(UuidTest, CanonicalUuidUpperCasesUuidsAndRefusesEverythingElse) {
  struct Case {
    std::string_view text;
    std::optional<std::string> expected;
  };
  // canonicalUuid accepts only the exact 8-4-4-4-12 layout of ASCII hex digits, in any mix of
  // case, and returns it upper-cased. Braces, missing or moved dashes, surrounding spaces, wrong
  // lengths, a non-hex letter, an embedded NUL and multi-byte UTF-8 each give nullopt.
  const Case cases[] = {
      {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"e621E1f8-C36c-495A-93fC-0c247A3e6E5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      // Any version and variant: the nil UUID too.
      {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
      {"", std::nullopt},
      {"E621E1F8C36C495A93FC0C247A3E6E5F", std::nullopt},
      {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", std::nullopt},
      {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F ", std::nullopt},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", std::nullopt},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", std::nullopt},
      {"E621E1F8_C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
      {"E621E1F-8C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E-F", std::nullopt},
      {std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5\0", 36), std::nullopt},
      // Full-width digits and other non-ASCII bytes are not hexadecimal digits.
      {"E621E1F8-C36C-495A-93FC-0C247A3E6\xEF\xBC\x95", std::nullopt},
  };
  for (const Case& c : cases) {
    // Streaming c.text names the failing input in the test output.
    EXPECT_EQ(canonicalUuid(c.text), c.expected) << c.text;
  }
}

TEST(UuidTest, PrefixedUuidNamesAreExactlyPrefixCanonicalUuidSuffix) {
  struct Case {
    std::string_view name;
    std::string_view prefix;
    std::string_view suffix;
    bool expected;
  };
  // The whole name must be prefix, then an upper-case canonical UUID, then suffix, with nothing
  // left over. An extra or missing suffix, a changed prefix, a lower-case UUID, or a bare prefix
  // or suffix is refused.
  const Case cases[] = {
      {".pre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ".pre-", "", true},
      {".pre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.app", ".pre-", ".app", true},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "", "", true},
      // Lower case is a UUID but not one the program wrote.
      {".pre-e621e1f8-c36c-495a-93fc-0c247a3e6e5f", ".pre-", "", false},
      {".pre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.app", ".pre-", "", false},
      {".pre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ".pre-", ".app", false},
      {"pre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F", ".pre-", "", false},
      {".pre-", ".pre-", "", false},
      {".app", "", ".app", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPrefixedUuidName(c.name, c.prefix, c.suffix), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace orlith
