// The record of whose website data the store holds, in the preferences.
#include "session/WebDataOwner.h"

#include <exception>

#include "base/Sha256.h"
#include "base/Uuid.h"
#include "session/AccountName.h"

namespace orlith {
namespace {

std::optional<std::string> normalizedAccount(const std::optional<std::string>& email) {
  return email ? AccountName::normalized(*email) : std::nullopt;
}

std::string digest(const std::string& salt, const std::string& account) {
  return sha256Hex(salt + ":" + account);
}

}  // namespace

bool WebDataOwner::isRecorded() const {
  return preferences_.string(std::string(kKey)).has_value();
}

bool WebDataOwner::holds(const std::optional<std::string>& email) const {
  const auto account = normalizedAccount(email);
  const auto stored = preferences_.string(std::string(kKey));
  if (!account || !stored)
    return false;
  const auto separator = stored->find(':');
  if (separator == std::string::npos)
    return false;
  return stored->substr(separator + 1) == digest(stored->substr(0, separator), *account);
}

bool WebDataOwner::isRecordOf(const std::optional<std::string>& email) const {
  if (normalizedAccount(email))
    return holds(email);
  return preferences_.string(std::string(kKey)) == std::string();
}

void WebDataOwner::record(const std::optional<std::string>& email) {
  std::string value;
  if (const auto account = normalizedAccount(email)) {
    const std::string salt = makeRandomUuid();
    value = salt + ":" + digest(salt, *account);
  }
  try {
    preferences_.setString(std::string(kKey), std::move(value));
  } catch (const std::exception&) {
    // No record, or the one forget() could not drop either: preferences that cannot be written
    // also keep the session from being saved, so no sign-in completes on them.
  }
}

void WebDataOwner::forget() {
  try {
    preferences_.remove(std::string(kKey));
  } catch (const std::exception&) {
    // As in record().
  }
}

}  // namespace orlith
