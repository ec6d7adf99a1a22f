// Random version-4 UUIDs.
#include "base/Uuid.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace orlith {

std::string makeRandomUuid() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("UUID: the random generator failed");
  }
  // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10. The remaining
  // 122 bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 layout of 36 upper-case
    // characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Accepts either case and returns upper case. It checks only length, dash positions and hex
// digits, not the version or variant bits.
std::optional<std::string> canonicalUuid(std::string_view text) {
  if (text.size() != 36)
    return std::nullopt;
  std::string canonical(text);
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    char& c = canonical[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return std::nullopt;
    } else if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return std::nullopt;
    }
  }
  return canonical;
}

std::string RandomUuidSource::next() {
  return makeRandomUuid();
}

bool isPrefixedUuidName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The size check refuses a prefix and suffix that overlap inside the name. For example, "ab" has
  // prefix "ab" and suffix "b" but is too short for both.
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + suffix.size()) {
    return false;
  }
  const std::string_view id =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto canonical = canonicalUuid(id);
  // The middle must already be canonical, so a lower-case UUID between prefix and suffix is
  // refused.
  return canonical && *canonical == id;
}

}  // namespace orlith
