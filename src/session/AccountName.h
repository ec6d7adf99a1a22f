// The one rule of what an account name is, for everything that shows an account to the person or
// keys a stored record on one. Two names that draw alike must be one name, so the rule refuses
// every code point that draws as nothing, breaks the line or is not yet a character.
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
  // regard to locale. Nothing when the trimmed name is not an account name.
  static std::optional<std::string> normalized(std::string_view name);
};

}  // namespace orlith
