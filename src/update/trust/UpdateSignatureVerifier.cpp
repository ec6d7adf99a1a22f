// Signed manifest envelope and package digest.
#include "update/trust/UpdateSignatureVerifier.h"

#include "base/Base64.h"
#include "update/trust/Ed25519.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

constexpr const char* kSignatureFailure = "This update failed signature verification.";

}  // namespace

DesktopUpdateManifest UpdateSignatureVerifier::verify(const DesktopUpdateManifest& manifest,
                                                      const std::optional<std::string>& publicKey,
                                                      const UpdateTrustedHosts& hosts) {
  // An absent key, text that is not strict base64 (whitespace refused) or bytes that are not a
  // valid Ed25519 key all mean verification is not set up. The message points at the download page
  // of the given hosts.
  const auto key =
      publicKey ? base64DecodeText(*publicKey, Base64Whitespace::refuse) : std::nullopt;
  if (!key || !Ed25519::isValidPublicKey(*key)) {
    throw UpdateFailure("Update verification isn't configured. Visit " + hosts.downloadPage() +
                        ".");
  }
  // An absent or empty signed payload, or an absent signature, fails as a signature failure before
  // anything is decoded.
  if (!manifest.signedPayload || manifest.signedPayload->empty() || !manifest.signature) {
    throw UpdateFailure(kSignatureFailure);
  }
  const auto signature = base64DecodeText(*manifest.signature, Base64Whitespace::refuse);
  if (!signature || !Ed25519::verify(*key, *manifest.signedPayload, *signature)) {
    throw UpdateFailure(kSignatureFailure);
  }
  // The result is decoded from the signed bytes alone; fields of the outer manifest outside
  // signedPayload are not carried into it.
  return DesktopUpdateManifest::decode(*manifest.signedPayload);
}

DesktopUpdateManifest UpdateSignatureVerifier::verify(const DesktopUpdateManifest& manifest,
                                                      const std::optional<std::string>& publicKey) {
  // Uses the hosts of this build for the error text.
  return verify(manifest, publicKey, UpdateTrustedHosts::ofBuild());
}

bool UpdateSignatureVerifier::validSHA256(std::string_view value) {
  // The length is tested first, so 63 or 65 characters fail without any digit being looked at.
  if (value.size() != 64) {
    return false;
  }
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) {
      return false;
    }
  }
  return true;
}

}  // namespace orlith
