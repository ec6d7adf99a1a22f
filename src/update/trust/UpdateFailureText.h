// Failure texts that more than one step of the update machinery reports, each in one place. They
// reach the person as they are, also across the installer connection.
#pragma once

namespace orlith::update_text {

inline constexpr const char* kNotPrivate = "The updater handoff is not private.";
inline constexpr const char* kSecurityCheck = "The update package failed a security check.";
inline constexpr const char* kKeyMissing = "The updater verification key is missing.";
inline constexpr const char* kInvalidSize = "The update package has an invalid size.";
inline constexpr const char* kCodeVerificationFailed =
    "The update failed code signature verification.";
inline constexpr const char* kWrongIdentity =
    "The update application has the wrong version or identity.";
inline constexpr const char* kSourceChanged = "The running application changed during preparation.";
inline constexpr const char* kHandoffInvalid = "The application restart handoff is invalid.";
inline constexpr const char* kCancelFailed =
    "The installation could not be cancelled. Please keep Orlith open and try again.";
inline constexpr const char* kFrameHeaderSize = "The installer frame header has an invalid size.";
inline constexpr const char* kEndedInsideFrame = "The installer connection ended inside a frame.";

}  // namespace orlith::update_text
