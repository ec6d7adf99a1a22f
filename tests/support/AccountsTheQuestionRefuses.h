// Account names the service signs in that the sign-in question will not show, as each holds a
// second "@" or a mark that draws as nothing; stored records still key on them.
#pragma once

#include <string>
#include <vector>

namespace orlith::testing {

struct ServiceAccountName {
  const char* name;  // a test name
  std::string email;
};

inline const std::vector<ServiceAccountName>& accountsTheQuestionRefuses() {
  static const std::vector<ServiceAccountName> names = {
      {"QuotedLocalPartWithASecondAt", "\"a@b\"@example.com"},
      {"EmojiWithItsVariationSelector", "i\u2764\uFE0F@example.com"},
      {"EmojiSequenceJoinedByZeroWidthJoiner", "\U0001F469\u200D\U0001F4BB@example.com"},
      // IDNA allows U+200C in a Persian label.
      {"PersianLabelWithZeroWidthNonJoiner",
       "ali@\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.example"},
  };
  return names;
}

}  // namespace orlith::testing
