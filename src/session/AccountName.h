// What an account name is, where one is shown to the person to choose by, and the form stored
// records key an account on. Two names that draw alike must be one name to the person, so the
// rule refuses every code point that draws as nothing, breaks the line or is not yet a character.
// A key hashes the exact bytes instead, so a name drawn as another never reaches the other's
// record: the key form takes any name the service signs in, as records have always been keyed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlith {

class AccountName final {
 public:
  AccountName() = delete;

  // User-perceived characters (grapheme clusters).
  static constexpr std::size_t kMaximumLength = 320;

  // Whether `name`, exactly as it stands, is an account name: valid UTF-8 with exactly one "@",
  // at most kMaximumLength characters, and no control, format, line-separating,
  // default-ignorable or unassigned code point.
  static bool isValid(std::string_view name);

  // The form stored records key on: trimmed of whitespace and newlines, then lower-cased without
  // regard to locale, and nothing else. Nothing when that is empty or the name is not valid
  // UTF-8; not judged by isValid().
  static std::optional<std::string> normalized(std::string_view name);
};

}  // namespace orlith
