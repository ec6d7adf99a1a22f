// Work-root privacy, Applications folders and the choice of destination, on a private tree
// with injected locations. Owner and group cases need root and skip otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "support/FakeUserDatabase.h"
#include "support/HoldingChild.h"
#include "support/SealedBundles.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// Tests how InstallationSecurity judges where an update may be unpacked and installed: the private
// work root, the Applications folder's owner, group and mode, the installed copy's owner and
// version, and whether a plan's destination still matches later. The fixture needs root so it can
// chown folders to kUser or another uid, and builds a tree with a system Applications folder, a
// home with Downloads, an installer helper bundle holding the pinned key, and a 1.1.0 candidate in
// a work root. A FakeVolumes object in the locations answers read-only and swap-rename questions,
// and a FakeUserDatabase sets the user's groups.
constexpr uid_t kUser = 1000;

// message stays empty when the check threw no UpdateFailure; manual copies
// requiresManualInstallation so a test can tell whether the failure asks for a manual install.
struct Outcome {
  std::string message;
  bool manual = false;
};

// Turns an UpdateFailure into an Outcome; any other exception escapes to the test.
Outcome outcomeOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const UpdateFailure& failure) {
    return {failure.message(), failure.requiresManualInstallation()};
  }
  return {};
}

// Answers the same for every path from its two public fields, which a test flips between calls
// through the shared volumes_ pointer.
class FakeVolumes final : public UpdateVolumes {
 public:
  bool isReadOnly(const std::filesystem::path&) const override { return readOnly; }
  VolumeSupport swapRenaming(const std::filesystem::path&) const override { return swap; }
  bool readOnly = false;
  VolumeSupport swap = VolumeSupport::supported;
};

class DestinationSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      // Skipping in SetUp skips every test of this fixture, not only the owner and group cases.
      GTEST_SKIP() << "owner cases need root";
    }
    home_ = tree_.path() / "home/ada";
    // Locations for kUser with home_ as home; the user-folder test later expects
    // home_/Applications as the fallback target.
    locations_ = test::testLocations(tree_.path(), kUser, home_.string());
    // The same FakeVolumes object is held by the fixture and the locations, so field changes
    // through volumes_ reach the checks.
    locations_.volumes = volumes_;
    locations_.ownBundle = tree_.path() / "service/OrlithUpdateInstaller.xpc";
    test::makeBundle(
        *locations_.ownBundle,
        test::helperSpec("com.tolvik.orlith.mac.UpdateInstaller", "OrlithUpdateInstaller", key_));
    // The system folder's parent is made 0755 and the home owned by kUser, so the default tree
    // passes the owner checks.
    std::filesystem::create_directories(system_.parent_path());
    std::filesystem::create_directories(home_ / "Downloads");
    ::chmod(system_.parent_path().c_str(), 0755);
    ::chmod(home_.c_str(), 0755);
    ownBy(home_, kUser);
    // The candidate's work-root name uses the same prefix as the passing private-root cases below.
    candidate_ = tree_.path() / "tmp/OrlithUpdate-1/Orlith.app";
    makeApp(candidate_, "1.1.0");
  }

  void makeApp(const std::filesystem::path& app, const std::string& version) {
    test::BundleSpec spec;
    spec.version = version;
    spec.pinnedKey = key_;
    team_.makeApplication(app, spec);
  }
  // Changes only the owner, passing -1 to keep the group, with lchown so links are re-owned
  // themselves rather than their targets; directories are walked recursively so a whole bundle
  // gets one owner.
  static void ownBy(const std::filesystem::path& path, uid_t user) {
    ASSERT_EQ(::lchown(path.c_str(), user, static_cast<gid_t>(-1)), 0);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
      for (const auto& item : std::filesystem::recursive_directory_iterator(path)) {
        ASSERT_EQ(::lchown(item.path().c_str(), user, static_cast<gid_t>(-1)), 0);
      }
    }
  }
  // Source path is the only thing that varies: version 1.1.0, word x64 and the fixture team stay
  // fixed.
  ResolvedDestination resolve(const std::filesystem::path& source) {
    return InstallationSecurity::resolveDestination(source, candidate_, "1.1.0", "x64",
                                                    team_.team(), locations_);
  }

  TemporaryDirectory tree_;
  test::TestTeam team_;
  std::string key_ = test::TestTeam().key().publicKeyText();
  std::shared_ptr<FakeVolumes> volumes_ = std::make_shared<FakeVolumes>();
  UpdateLocations locations_;
  std::filesystem::path home_;
  // Initialized from tree_, relying on tree_ being declared, and so constructed, before this
  // member.
  std::filesystem::path system_ = tree_.path() / "opt/Applications/Orlith.app";
  std::filesystem::path candidate_;
};

TEST_F(DestinationSafetyTest, PrivateRootNeedsItsPrefixOwnerAndNoForeignWrite) {
  const auto tmp = tree_.path() / "tmp";
  // via is a directory link to linked, so the last case reaches a correctly named root through a
  // linked parent, which must fail.
  std::filesystem::create_directories(tmp / "linked");
  std::filesystem::create_directory_symlink(tmp / "linked", tmp / "via");
  struct Case {
    std::string name;
    mode_t mode;
    uid_t owner;
    bool passes;
  };
  // 0700 and 0750 pass while 0720 and 0702 fail, so group read is allowed but no group or other
  // write; a uid other than kUser, a name without the prefix, and a path through the link fail
  // too.
  const std::vector<Case> cases = {
      {"OrlithUpdate-a", 0700, kUser, true},      {"OrlithUpdate-b", 0750, kUser, true},
      {"OrlithUpdate-c", 0720, kUser, false},     {"OrlithUpdate-d", 0702, kUser, false},
      {"OrlithUpdate-e", 0700, 65534, false},     {"Other-f", 0700, kUser, false},
      {"via/OrlithUpdate-g", 0700, kUser, false},
  };
  for (const Case& c : cases) {
    const auto root = tmp / c.name;
    std::filesystem::create_directories(root);
    ::chmod(root.c_str(), c.mode);
    ownBy(root, c.owner);
    EXPECT_EQ(outcomeOf([&] {
                InstallationSecurity::validatePrivateRoot(root, locations_);
              }).message.empty(),
              c.passes)
        << c.name;
  }
}

TEST_F(DestinationSafetyTest, SystemFolderGroupWriteNeedsTheAdminGroup) {
  // Both cases make the folder group-writable with 0775; only group 27 passes, and group 20 fails
  // with an outcome that asks for a manual install.
  for (const auto& [group, passes] : {std::pair{gid_t{27}, true}, std::pair{gid_t{20}, false}}) {
    ASSERT_EQ(::chown(system_.parent_path().c_str(), 0, group), 0);
    ::chmod(system_.parent_path().c_str(), 0775);
    const Outcome outcome = outcomeOf([&] {
      // Uses WritableCheck::readOnly; the volume test further down passes WritableCheck::writable
      // instead.
      InstallationSecurity::validateApplicationsParent(system_, WritableCheck::readOnly,
                                                       locations_);
    });
    EXPECT_EQ(outcome.message.empty(), passes) << group;
    if (!passes) {
      EXPECT_EQ(outcome.message, "The Applications folder is not a safe installation location.");
      EXPECT_TRUE(outcome.manual);
    }
  }
}

// The updater runs as the user, so the copy it put into the system folder belongs to the user;
// when that user is in the admin group the next update must still find it acceptable.
TEST_F(DestinationSafetyTest, SystemFolderAppOfAnAdminGroupUserCanBeUpdatedAgain) {
  // Same passing folder setup as the group-27 case above: root-owned, group 27, mode 0775.
  ASSERT_EQ(::chown(system_.parent_path().c_str(), 0, 27), 0);
  ::chmod(system_.parent_path().c_str(), 0775);
  makeApp(system_, "1.0.0");
  // Root's copy passes with no groups; kUser's copy passes only while the fake database puts kUser
  // in group 27; a copy owned by another uid fails even with 27 listed, since those groups are
  // kUser's.
  const struct {
    const char* name;
    uid_t owner;
    std::set<gid_t> userGroups;
    bool passes;
  } cases[] = {
      {"root's copy", 0, {}, true},
      {"the admin user's own copy", kUser, {27}, true},
      {"the copy of a user outside the admin group", kUser, {20}, false},
      {"another user's copy", 65534, {27}, false},
  };
  for (const auto& c : cases) {
    ownBy(system_, c.owner);
    // A fresh user database per case sets kUser's groups, after ownBy has set the copy's owner.
    locations_.users =
        std::make_shared<test::FakeUserDatabase>(kUser, home_.string(), c.userGroups);
    const Outcome outcome = outcomeOf([&] {
      InstallationSecurity::validateDestination(system_, team_.team(), WritableCheck::readOnly,
                                                locations_);
    });
    if (c.passes) {
      EXPECT_EQ(outcome.message, "") << c.name;
    } else {
      EXPECT_EQ(outcome.message,
                "Install this update manually: the existing application has an unsupported owner.")
          << c.name;
    }
  }
}

TEST_F(DestinationSafetyTest, ReadOnlyOrUnknownVolumeIsNotWritable) {
  // A read-only volume, or a writable one whose swap-rename support is unknown, each counts as not
  // writable and asks for a manual install.
  for (const auto& [readOnly, swap] :
       {std::pair{true, VolumeSupport::supported}, std::pair{false, VolumeSupport::unknown}}) {
    volumes_->readOnly = readOnly;
    volumes_->swap = swap;
    const Outcome outcome = outcomeOf([&] {
      InstallationSecurity::validateApplicationsParent(system_, WritableCheck::writable,
                                                       locations_);
    });
    EXPECT_EQ(outcome.message,
              "Install this update manually: your Applications folder is not writable.");
    EXPECT_TRUE(outcome.manual);
  }
}

TEST_F(DestinationSafetyTest, DownloadsSourceInstallsIntoTheWritableSystemFolder) {
  // As root the system folder is writable and holds no copy yet, so a Downloads source becomes a
  // fresh install at system_ with no target identity, and the parent folder's identity is kept for
  // the later plan recheck.
  const auto result = resolve(home_ / "Downloads/Orlith.app");
  EXPECT_EQ(result.target, system_);
  EXPECT_EQ(result.operation, UpdateInstallOperation::install);
  EXPECT_FALSE(result.targetIdentity);
  EXPECT_EQ(result.parentIdentity, InstallationSecurity::directoryIdentity(system_.parent_path()));
}

// The check runs in a child that is really the test user, so access() answers for that user.
Outcome asUser(uid_t user, const std::function<void()>& check) {
  // Group IDs are dropped before user IDs, since once the process is no longer root it cannot
  // change its groups; real, effective and saved IDs all become the user, with the uid reused as
  // the gid. Only the message crosses back, so manual is always false here.
  const testing::HoldingChild child([&] {
    if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
      return std::string("setresuid failed");
    return outcomeOf(check).message;
  });
  return {child.report()};
}

TEST_F(DestinationSafetyTest, UnwritableSystemFolderMakesTheUserFolderWithMode0755) {
  ::chmod(tree_.path().c_str(), 0755);
  ::chmod((tree_.path() / "tmp").c_str(), 0755);
  // A umask of 077 would make new folders 0700, so the 0755 checked below shows the resolver sets
  // the mode itself; tree_ and tmp were opened to 0755 just before so kUser can reach them, and
  // the old umask is restored after the child.
  const mode_t previous = ::umask(077);
  // As kUser the root-owned system folder is not writable, so the resolver must fall back to the
  // user's Applications folder and create it.
  const Outcome outcome = asUser(kUser, [&] {
    const auto result = resolve(home_ / "Downloads/Orlith.app");
    if (result.target != home_ / "Applications/Orlith.app" ||
        result.operation != UpdateInstallOperation::install) {
      // A wrong destination is thrown as an UpdateFailure so it comes back through the child's
      // message.
      throw UpdateFailure("wrong destination " + result.target.string());
    }
  });
  ::umask(previous);
  EXPECT_EQ(outcome.message, "");
  struct stat info {};
  ASSERT_EQ(::lstat((home_ / "Applications").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The folder belongs to kUser because the child created it as that user.
  EXPECT_EQ(info.st_uid, kUser);
}

TEST_F(DestinationSafetyTest, InstalledCopyDecidesTheOperation) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& system)> install;
    std::optional<UpdateInstallOperation> operation;
    std::string version;
    std::string failure;
  };
  // Equal or newer installed versions open the existing copy and report the installed version; an
  // older one is replaced and reports 1.1.0; the two-part version 1.0 is invalid; a plain file
  // fails as an unsupported owner and a dangling link asks for a standard folder.
  const std::vector<Case> cases = {
      {"same version", [&](const auto& at) { makeApp(at, "1.1.0"); },
       UpdateInstallOperation::openExisting, "1.1.0", ""},
      {"newer installed", [&](const auto& at) { makeApp(at, "1.2.0"); },
       UpdateInstallOperation::openExisting, "1.2.0", ""},
      {"older installed", [&](const auto& at) { makeApp(at, "1.0.0"); },
       UpdateInstallOperation::replace, "1.1.0", ""},
      {"unparsable version", [&](const auto& at) { makeApp(at, "1.0"); }, std::nullopt, "",
       "The installed application has an invalid version."},
      {"a file", [](const auto& at) { test::writeFile(at, "not an app"); }, std::nullopt, "",
       "Install this update manually: the existing application has an unsupported owner."},
      {"a dangling link",
       [](const auto& at) { std::filesystem::create_symlink("/nonexistent", at); }, std::nullopt,
       "", "Install Orlith manually in a standard Applications folder."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(system_);
    c.install(system_);
    // A failure case that does not throw still fails, because its expected operation is nullopt;
    // an unexpected throw in a success case fails on the message comparison.
    try {
      const auto result = resolve(home_ / "Downloads/Orlith.app");
      EXPECT_EQ(result.target, system_) << c.name;
      EXPECT_EQ(result.operation, c.operation) << c.name;
      EXPECT_EQ(result.version, c.version) << c.name;
      // The reported target identity must be the identity of whatever each case put at system_.
      EXPECT_EQ(result.targetIdentity, InstallationSecurity::directoryIdentity(system_)) << c.name;
    } catch (const UpdateFailure& failure) {
      EXPECT_EQ(failure.message(), c.failure) << c.name;
    }
  }
}

TEST_F(DestinationSafetyTest, PlanRecheckNoticesARecreatedFolderAndANewCopy) {
  const auto result = resolve(home_ / "Downloads/Orlith.app");
  UpdateInstallPlan plan;
  // The plan copies only target, parent identity and operation from the resolution; with nothing
  // changed the recheck passes.
  plan.target = result.target;
  plan.parentIdentity = result.parentIdentity;
  plan.operation = result.operation;
  EXPECT_NO_THROW(InstallationSecurity::validatePlanDestination(plan, team_.team(), locations_));

  // A copy appearing where the plan expected a fresh install is reported as another installer's
  // work.
  makeApp(system_, "1.0.0");
  EXPECT_EQ(outcomeOf([&] {
              InstallationSecurity::validatePlanDestination(plan, team_.team(), locations_);
            }).message,
            "Another installer created the application. Please try again.");

  // Moved aside rather than deleted, so the new folder cannot reuse the old inode number.
  std::filesystem::rename(system_.parent_path(), tree_.path() / "opt/Applications.old");
  // The copy left with the old folder, so the recreated folder at the same path and mode differs
  // only in its identity.
  std::filesystem::create_directories(system_.parent_path());
  ::chmod(system_.parent_path().c_str(), 0755);
  EXPECT_EQ(outcomeOf([&] {
              InstallationSecurity::validatePlanDestination(plan, team_.team(), locations_);
            }).message,
            "The Applications folder changed during installation.");
}

}  // namespace
}  // namespace orlith
