// The one account-name rule: names that draw as another, or as nothing, are no names; the form
// stored records key on stays as it always was.
#include "session/AccountName.h"

#include <gtest/gtest.h>

namespace orlith {
namespace {

constexpr const char* kName = "demo@orlith.test";

TEST(AccountNameTest, NamesThatDrawAsAnotherOrBreakAreRefused) {
  struct Case {
    const char* what;
    std::string name;
  };
  const std::string name = kName;
  const Case cases[] = {
      // Default-ignorable marks and letters: "demo@orlith.test" in the same pixels.
      {"combining grapheme joiner", name + "\u034F"},
      {"variation selector", "demo\uFE0F@orlith.test"},
      {"supplementary variation selector", name + "\U000E0100"},
      {"Hangul filler", "demo@orlith\u3164.test"},
      {"halfwidth Hangul filler", "\uFFA0" + name},
      {"Hangul choseong filler", name + "\u115F"},
      {"Mongolian free variation selector", "de\u180Bmo@orlith.test"},
      {"Khmer inherent vowel", name + "\u17B4"},
      {"soft hyphen", "de\u00ADmo@orlith.test"},
      {"zero-width space", "demo@\u200Borlith.test"},
      {"word joiner", name + "\u2060"},
      {"byte-order mark", "\uFEFF" + name},
      {"tag character", name + "\U000E0041"},
      // Code points no character is assigned to yet: a later font may draw them as nothing.
      {"unassigned in the BMP", name + "\u0378"},
      {"unassigned in a supplementary plane", name + "\U0005FFFD"},
      {"noncharacter", name + "\uFDD0"},
      {"last noncharacter", name + "\U0010FFFF"},
      // The rules the three callers already shared in part.
      {"control", "demo\n@orlith.test"},
      {"bidi override", "\u202E" + name},
      {"line separator", "demo@orlith\u2028.test"},
      {"NUL", name + std::string(1, '\0')},
      {"not UTF-8", "demo@orlith.te\xff"},
      {"no @", "demo.orlith.test"},
      {"two @", "demo@you@orlith.test"},
      {"empty", ""},
  };
  EXPECT_TRUE(AccountName::isValid(name));
  for (const Case& c : cases)
    EXPECT_FALSE(AccountName::isValid(c.name)) << c.what;
}

// "@" followed by "e" + U+0301 copies: one user-perceived character each, but three bytes.
TEST(AccountNameTest, LengthIsCountedInUserPerceivedCharacters) {
  std::string name = "@";
  for (std::size_t i = 1; i < AccountName::kMaximumLength; ++i)
    name += "e\xCC\x81";
  EXPECT_TRUE(AccountName::isValid(name));
  EXPECT_FALSE(AccountName::isValid(name + "e"));
}

TEST(AccountNameTest, TheNormalizedFormIsTrimmedAndLowerCasedRegardlessOfLocale) {
  struct Case {
    std::string name;
    std::optional<std::string> normalized;
  };
  const Case cases[] = {
      {" Demo@Orlith.TEST\n", kName},
      // No-break and line separators at the ends are trimmed, not judged.
      {"\u00A0demo@orlith.test\u2028", kName},
      {"\u0130@x", "i\u0307@x"},
      {"\u00C9VA@EXAMPLE.COM", "\u00E9va@example.com"},
      {"  \t", std::nullopt},
      {"demo@orlith.te\xff", std::nullopt},
      // Judged by no rule of the name: the key is of the exact bytes.
      {" Demo@orlith.test\u034F ", "demo@orlith.test\u034F"},
      {"\"A@B\"@orlith.test", "\"a@b\"@orlith.test"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccountName::normalized(c.name), c.normalized) << c.name;
}

}  // namespace
}  // namespace orlith
