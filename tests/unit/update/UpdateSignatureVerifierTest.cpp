// The signed manifest envelope, SHA-256 text and the strict base64 they use.
#include <gtest/gtest.h>

#include "base/Base64.h"
#include "base/Json.h"
#include "unit/update/TestSigner.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateSignatureVerifier.h"

namespace orlith {
namespace {

// This is the exact message expected when no usable public key is configured.
constexpr const char* kNotConfigured =
    "Update verification isn't configured. Visit orlith.example/download.";
constexpr const char* kBadSignature = "This update failed signature verification.";
constexpr const char* kPayload =
    R"({"ok":true,"version":"1.2.3","platform":"darwin","arch":"x64","sha256":"ab"})";

// Each part can be absent, so a missing key, payload or signature can each be tested on its own.
struct Envelope {
  std::optional<std::string> key;
  std::optional<std::string> payload;
  std::optional<std::string> signature;
};

// decodeError means the signature verified but the payload did not decode as a manifest.
enum class Outcome { verified, notConfigured, badSignature, decodeError };

class UpdateSignatureVerifierTest : public ::testing::Test {
 protected:
  // This runs verify on one envelope and sorts the result. A return must equal decoding the
  // payload directly; an UpdateFailure is sorted by its message; a JsonDecodeError is its own
  // outcome. No failure here may ask for manual installation.
  Outcome run(const Envelope& envelope) const {
    DesktopUpdateManifest outer;
    outer.signedPayload = envelope.payload;
    outer.signature = envelope.signature;
    try {
      const auto inner = UpdateSignatureVerifier::verify(
          outer, envelope.key, UpdateTrustedHosts::forHost("orlith.example"));
      // The payload is dereferenced here, so every case with an absent payload must already have
      // made verify throw.
      EXPECT_EQ(inner, DesktopUpdateManifest::decode(*envelope.payload));
      return Outcome::verified;
    } catch (const UpdateFailure& failure) {
      EXPECT_FALSE(failure.requiresManualInstallation());
      if (failure.message() == kNotConfigured) {
        return Outcome::notConfigured;
      }
      EXPECT_EQ(failure.message(), kBadSignature);
      return Outcome::badSignature;
    } catch (const JsonDecodeError&) {
      return Outcome::decodeError;
    }
  }

  // Two independent keys let a signature from one be checked against the other's public key.
  test::TestSigner signer_;
  test::TestSigner otherSigner_;
};

// The signature covers the payload bytes exactly, so a re-indented copy with the same JSON meaning
// fails. Any key that is absent, empty, 31 or 33 bytes, or followed by a newline reports not
// configured. Signature faults, including an empty payload, report bad signature, while a
// correctly signed non-manifest surfaces as JsonDecodeError.
TEST_F(UpdateSignatureVerifierTest, VerifyAcceptsOnlyTheExactBytesSignedWithTheConfiguredKey) {
  const std::string key = signer_.publicKeyText();
  const std::string good = signer_.signatureText(kPayload);
  const std::string reindented =
      R"({ "ok": true, "version":"1.2.3","platform":"darwin","arch":"x64","sha256":"ab"})";
  const std::string raw = signer_.rawPublicKey();
  const struct {
    const char* name;
    Envelope envelope;
    Outcome expected;
  } cases[] = {
      {"good", {key, kPayload, good}, Outcome::verified},
      {"re-indented payload", {key, reindented, good}, Outcome::badSignature},
      {"other key", {otherSigner_.publicKeyText(), kPayload, good}, Outcome::badSignature},
      {"signed by another key",
       {key, kPayload, otherSigner_.signatureText(kPayload)},
       Outcome::badSignature},
      {"empty payload", {key, "", signer_.signatureText("")}, Outcome::badSignature},
      {"no payload", {key, std::nullopt, good}, Outcome::badSignature},
      {"no signature", {key, kPayload, std::nullopt}, Outcome::badSignature},
      {"signature with newline", {key, kPayload, good + "\n"}, Outcome::badSignature},
      {"signature not base64", {key, kPayload, "!!!!"}, Outcome::badSignature},
      {"short signature",
       {key, kPayload, base64Encode(std::string(63, 'x'))},
       Outcome::badSignature},
      {"no key", {std::nullopt, kPayload, good}, Outcome::notConfigured},
      {"empty key", {"", kPayload, good}, Outcome::notConfigured},
      {"31-byte key", {base64Encode(raw.substr(0, 31)), kPayload, good}, Outcome::notConfigured},
      {"33-byte key", {base64Encode(raw + "x"), kPayload, good}, Outcome::notConfigured},
      {"key with newline", {key + "\n", kPayload, good}, Outcome::notConfigured},
      {"signed non-manifest", {key, "[1,2]", signer_.signatureText("[1,2]")}, Outcome::decodeError},
      {"signed wrong type",
       {key, R"({"ok":"yes"})", signer_.signatureText(R"({"ok":"yes"})")},
       Outcome::decodeError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.envelope), c.expected) << c.name;
  }
}

// A valid hash is exactly 64 characters, each a hex digit of either case. 63 or 65 characters, a
// 'g', a trailing space or empty text all fail.
TEST(UpdateSignatureVerifierSha256Test, ValidSHA256TakesSixtyFourHexDigitsOfEitherCase) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {std::string(64, 'A'), true},        {std::string(32, 'a') + std::string(32, 'F'), true},
      {std::string(64, '0'), true},        {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},       {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + " ", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateSignatureVerifier::validSHA256(c.text), c.valid) << c.text;
  }
}

}  // namespace
}  // namespace orlith
