// A user database of the test's own: one effective user with a chosen home field.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "update/trust/UpdateLocations.h"
#include "update/trust/UserDatabase.h"

namespace orlith::test {

// Answers only for the one user id given at construction; any other id has no home and is in no
// group.
class FakeUserDatabase final : public UserDatabase {
 public:
  FakeUserDatabase(uid_t user, std::optional<std::string> home, std::set<gid_t> groups = {})
      : user_(user), home_(home), groups_(std::move(groups)) {}

  uid_t effectiveUserId() const override { return user_; }
  std::optional<std::string> homeDirectory(uid_t user) const override {
    // A different user id gets none, and `home` may itself be none, so a test can also model a
    // user without a home field.
    return user == user_ ? home_ : std::nullopt;
  }
  std::optional<gid_t> groupId(std::string_view name) const override {
    // Only the name "sudo" resolves, always to 27, so a test passes 27 in `groups` to make the
    // user a member.
    return name == "sudo" ? std::optional<gid_t>(27) : std::nullopt;
  }
  bool isMember(uid_t user, gid_t group) const override {
    return user == user_ && groups_.contains(group);
  }

 private:
  uid_t user_;
  std::optional<std::string> home_;
  std::set<gid_t> groups_;
};

inline UpdateLocations testLocations(const std::filesystem::path& tree, uid_t user,
                                     std::optional<std::string> home) {
  // All paths lie under `tree`, and the database made here has `user` in no group, since no groups
  // are passed.
  return {tree / "opt/Applications",
          "sudo",
          tree / "tmp",
          std::make_shared<FakeUserDatabase>(user, std::move(home)),
          std::make_shared<SystemUpdateVolumes>(),
          std::nullopt,
          tree};
}

}  // namespace orlith::test
