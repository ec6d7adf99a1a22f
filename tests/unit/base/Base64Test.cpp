// Tests for base64: round trips at every padding length and strict refusal of bad text.
#include "base/Base64.h"

#include <gtest/gtest.h>

namespace orlith {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case is checked in both directions. The inputs of 0, 1, 2, 3 and 4 bytes give no text, two
// '=' signs, one '=' sign, none, and a full block plus two '='. The 0xFF, 0xFE, 0x00 case reaches
// '/' at the top of the alphabet.
TEST(Base64Test, KnownEncodingsRoundTrip) {
  const std::pair<Bytes, std::string> kCases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
      {{0xFF, 0xFE, 0x00}, "//4A"},
  };
  for (const auto& [bytes, encoded] : kCases) {
    EXPECT_EQ(base64Encode(bytes), encoded);
    EXPECT_EQ(base64Decode(encoded), bytes) << encoded;
  }
}

TEST(Base64Test, WhitespaceIsSkippedAndAnythingElseRefused) {
  EXPECT_EQ(base64Decode(" Zm9v\n\tYg==\n"), (Bytes{'f', 'o', 'o', 'b'}));
  // Whitespace anywhere is skipped, but each of these texts must fail: a short group, extra
  // padding, data after padding, padding mid-text, the URL-safe '-' and '_', and a byte above
  // 0x7F.
  for (const char* text : {"Zm9", "Zm9v=", "Zg=a", "Z===", "Zg==Zg==", "Zm9-", "Zm9_", "Zm\x80v"}) {
    EXPECT_EQ(base64Decode(text), std::nullopt) << text;
  }
}

// Keys and signatures take only canonical text.
TEST(Base64Test, RefusingWhitespaceTakesOnlyCanonicalPaddedText) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xFB\xFF\xBF")},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zh==", std::nullopt},  // spare bits set
      {"Zm9=", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm 9v", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"Zm9-", std::nullopt},
      {"Zm9_", std::nullopt},
  };
  for (const auto& c : cases) {
    // With whitespace refused, "Zh==" fails though it differs from "Zg==" only in bits the decoded
    // byte drops.
    EXPECT_EQ(base64DecodeText(c.text, Base64Whitespace::refuse), c.bytes) << c.text;
    if (c.bytes) {
      // Each accepted text must equal the encoder's output for its bytes, so every byte string has
      // exactly one accepted spelling.
      EXPECT_EQ(base64Encode(*c.bytes), c.text);
    }
  }
}

}  // namespace
}  // namespace orlith
