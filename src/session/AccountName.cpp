// The account-name rule.
#include "session/AccountName.h"

#include <glib.h>

#include "base/Text.h"
#include "platform/icu/UnicodeText.h"

namespace orlith {

bool AccountName::isValid(std::string_view name) {
  if (!isValidUtf8(name))
    return false;
  std::size_t ats = 0;
  for (const char* at = name.data(); at < name.data() + name.size(); at = g_utf8_next_char(at)) {
    const char32_t character = g_utf8_get_char(at);
    if (isInvisibleOrBreaking(character) || isDefaultIgnorable(character) ||
        isUnassigned(character))
      return false;
    ats += character == '@';
  }
  if (ats != 1)
    return false;
  const std::optional<std::size_t> length = graphemeClusterCount(name);
  return length && *length <= kMaximumLength;
}

std::optional<std::string> AccountName::normalized(std::string_view name) {
  // Lower-casing refuses text that is not valid UTF-8, so no lossy form is ever hashed.
  std::optional<std::string> lowered = lowercasedLocaleIndependent(trimWhitespaceAndNewlines(name));
  if (!lowered || lowered->empty())
    return std::nullopt;
  return lowered;
}

}  // namespace orlith
