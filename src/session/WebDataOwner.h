// Remembers whose website data (local storage, databases, caches) the web views' store holds, as
// a salted digest of the account, so that a sign-in knows whether it must clear that data before
// the account's pages can see it. The account itself is never written. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Preferences.h"

namespace orlith {

class WebDataOwner {
 public:
  // "<salt>:<hex SHA-256 of salt, ':' and the normalized account>", or "" for data of no known
  // account; absent where no version that keeps it has run yet.
  static constexpr std::string_view kKey = "orlith.session.webDataOwner";

  explicit WebDataOwner(Preferences& preferences) : preferences_(preferences) {}

  // Whether any record is kept: none before the first start of a version that keeps it.
  bool isRecorded() const;
  // Whether the data is known to be this account's: its e-mail, trimmed and lower-cased as the
  // tab record's key is, matches the record. No e-mail, no record or another account: false.
  bool holds(const std::optional<std::string>& email) const;
  // Whether the record is the one a sign-in of this e-mail leaves: its account's, or for no
  // e-mail (or one that normalizes to nothing) that of no known account.
  bool isRecordOf(const std::optional<std::string>& email) const;
  // From now on the data is this account's, under a fresh salt; without an e-mail, no known
  // account's. A failure to store is ignored: see forget().
  void record(const std::optional<std::string>& email);
  // Drops the record before the data is cleared, so that a clear whose new record cannot be
  // stored is never taken for the earlier account's data.
  void forget();
  // Whether the preferences that keep the record could not be read yet, for a passing failure:
  // then no record reads as kept, though one may be, and no data is to go on that account.
  bool isUnreadable() const { return preferences_.isUnreadable(); }

 private:
  Preferences& preferences_;
};

}  // namespace orlith
