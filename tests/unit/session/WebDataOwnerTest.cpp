// The record of whose website data the store holds: which e-mails count as the recorded account,
// and that the account itself is never written.
#include <gtest/gtest.h>

#include "session/WebDataOwner.h"
#include "support/FakePreferences.h"

namespace orlith {
namespace {

TEST(WebDataOwner, HoldsOnlyTheRecordedAccountAsTheTabRecordComparesIt) {
  struct Case {
    const char* name;
    std::optional<std::string> recorded;  // nothing: recorded as no known account
    std::optional<std::string> asked;
    bool holds;
  };
  const Case cases[] = {
      {"the same", "a@orlith.example", "a@orlith.example", true},
      {"spaces and case", "a@orlith.example", " \tA@ORLITH.example\n", true},
      {"dotted capital I, locale-independent", "İ@orlith.example", "i\u0307@orlith.example", true},
      {"another account", "a@orlith.example", "b@orlith.example", false},
      {"no e-mail asked", "a@orlith.example", std::nullopt, false},
      {"an empty e-mail asked", "a@orlith.example", "  ", false},
      {"no known account recorded", std::nullopt, "a@orlith.example", false},
      {"invalid UTF-8", "a\xff@orlith.example", "a\xff@orlith.example", false},
      // The exact bytes are hashed: a name drawn as another is an account of its own.
      {"drawn as another account", "a@orlith.example\u034F", "a@orlith.example\u034F", true},
      {"the account it is drawn as", "a@orlith.example\u034F", "a@orlith.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePreferences preferences;
    WebDataOwner owner(preferences);
    EXPECT_FALSE(owner.isRecorded());
    EXPECT_FALSE(owner.holds(c.asked));
    owner.record(c.recorded);
    EXPECT_TRUE(owner.isRecorded());
    EXPECT_EQ(owner.holds(c.asked), c.holds);
    owner.forget();
    EXPECT_FALSE(owner.isRecorded());
    EXPECT_FALSE(owner.holds(c.asked));
  }
}

TEST(WebDataOwner, KeepsASaltedDigestAndNeverTheAccount) {
  FakePreferences preferences;
  WebDataOwner owner(preferences);
  auto stored = [&] { return *preferences.string(std::string(WebDataOwner::kKey)); };
  owner.record("Someone@Orlith.Example");
  const std::string first = stored();
  owner.record("someone@orlith.example");
  EXPECT_NE(stored(), first) << "a fresh salt each time";
  for (const std::string& value : {first, stored()}) {
    EXPECT_EQ(value.find("someone"), std::string::npos) << value;
    EXPECT_EQ(value.find("Someone"), std::string::npos) << value;
  }
  EXPECT_TRUE(owner.holds("someone@orlith.example"));
  // A record that is not of our making holds no account.
  preferences.setString(std::string(WebDataOwner::kKey), "someone@orlith.example");
  EXPECT_FALSE(owner.holds("someone@orlith.example"));
}

}  // namespace
}  // namespace orlith
