// Identities, the requirement text and the standard installation locations on a private tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/FakeUserDatabase.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/UpdateInstallationLocation.h"
#include "update/trust/UpdateInstallerIdentity.h"

namespace orlith {
namespace {

using std::filesystem::path;

// The identifier and the team are placed between quotes with no added spaces or text. The second
// value passed, "key", does not appear in the output.
TEST(UpdateInstallerIdentityTest, RequirementTextInsertsIdentifierAndTeamWithNothingAround) {
  EXPECT_EQ(UpdateInstallerIdentity::requirementText(UpdateInstallerIdentity::kHelper,
                                                     {"AB12CD34EF", "key"}),
            "anchor apple generic and identifier \"com.tolvik.orlith.mac.Updater\" and "
            "certificate leaf[subject.OU] = \"AB12CD34EF\" and certificate "
            "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
            "leaf[field.1.2.840.113635.100.6.1.13] exists");
  EXPECT_EQ(UpdateInstallerIdentity::kService, "com.tolvik.orlith.mac.UpdateInstaller");
  EXPECT_EQ(UpdateInstallerIdentity::kApplicationFileName, "Orlith.app");
}

// For each case, realUserHome and userApplication must agree. A usable home yields Applications
// plus the bundle name under it, and every refused home yields no user application.
TEST(UpdateInstallationLocationTest, RealUserHomeComesOnlyFromAUsableDatabaseEntry) {
  const struct {
    uid_t user;
    std::optional<std::string> home;
    std::optional<path> expected;
  } cases[] = {
      {1000, "/home/ada", path("/home/ada")},
      {1000, "/home/ada/", path("/home/ada")},
      {1000, "/home/./ada/../ada", path("/home/ada")},
      {0, "/root", std::nullopt},
      {1000, std::nullopt, std::nullopt},
      {1000, "", std::nullopt},
      {1000, "home/ada", std::nullopt},
      {1000, "/", std::nullopt},
      {1000, "//", std::nullopt},
      {1000, "/home/..", std::nullopt},
  };
  // A trailing slash and "." or ".." parts are normalised away. User 0, and a home that is
  // missing, empty, relative, or resolves to "/", give no home.
  for (const auto& c : cases) {
    const auto locations = test::testLocations("/t", c.user, c.home);
    EXPECT_EQ(UpdateInstallationLocation::realUserHome(locations), c.expected)
        << c.home.value_or("(none)");
    const auto user = UpdateInstallationLocation::userApplication(locations);
    EXPECT_EQ(user.has_value(), c.expected.has_value());
    if (user) {
      EXPECT_EQ(*user, *c.expected / "Applications/Orlith.app");
    }
  }
}

// The tree holds the two standard bundles, a nested copy, a renamed copy and a bundle elsewhere.
// It also holds three links: one to the whole opt folder, one to the home, and one inside the
// home's Applications pointing at the bundle elsewhere.
class StandardApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = std::filesystem::canonical(folder_.path());
    for (const char* folder :
         {"opt/Applications/Orlith.app", "opt/Applications/Sub/Orlith.app",
          "opt/Applications/Orlith copy.app", "home/ada/Applications/Orlith.app",
          "elsewhere/Applications/Orlith.app"}) {
      std::filesystem::create_directories(tree_ / folder);
    }
    std::filesystem::create_directory_symlink(tree_ / "opt", tree_ / "linked-opt");
    std::filesystem::create_directory_symlink(tree_ / "home/ada", tree_ / "home/linked-ada");
    std::filesystem::create_directory_symlink(tree_ / "elsewhere/Applications/Orlith.app",
                                              tree_ / "home/ada/Applications/Linked.app");
  }

  TemporaryDirectory folder_;
  path tree_;
};

// Only <tree>/opt/Applications and <home>/Applications holding the exact bundle name count. A
// trailing slash, or a ".." that lands back there, is accepted; a nested folder, another name,
// another folder, any path through a link, a relative path and an empty path are not.
TEST_F(StandardApplicationTest, OnlyTheTwoLocationsReachedWithoutLinksAreStandard) {
  const auto locations = test::testLocations(tree_, 1000, (tree_ / "home/ada").string());
  const struct {
    path bundle;
    bool standard;
  } cases[] = {
      {tree_ / "opt/Applications/Orlith.app", true},
      {tree_ / "opt/Applications/Orlith.app/", true},
      {tree_ / "opt/Applications/Sub/../Orlith.app", true},
      {tree_ / "home/ada/Applications/Orlith.app", true},
      {tree_ / "opt/Applications/Sub/Orlith.app", false},
      {tree_ / "opt/Applications/Orlith copy.app", false},
      {tree_ / "elsewhere/Applications/Orlith.app", false},
      {tree_ / "linked-opt/Applications/Orlith.app", false},
      {tree_ / "home/linked-ada/Applications/Orlith.app", false},
      {"opt/Applications/Orlith.app", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateInstallationLocation::isStandardApplication(c.bundle, locations), c.standard)
        << c.bundle;
  }
}

// The bundle is first replaced by a link to a real bundle and then by a dangling link, and both
// are refused. Once removed, the location counts as standard again even though nothing exists
// there.
TEST_F(StandardApplicationTest, ALinkOrDanglingLinkAtTheLocationItselfIsNotStandard) {
  const path app = tree_ / "home/ada/Applications/Orlith.app";
  std::filesystem::remove(app);
  std::filesystem::create_directory_symlink(tree_ / "elsewhere/Applications/Orlith.app", app);
  const auto locations = test::testLocations(tree_, 1000, (tree_ / "home/ada").string());
  EXPECT_FALSE(UpdateInstallationLocation::isStandardApplication(app, locations));
  std::filesystem::remove(app);
  std::filesystem::create_directory_symlink(tree_ / "nowhere", app);
  EXPECT_FALSE(UpdateInstallationLocation::isStandardApplication(app, locations));
  std::filesystem::remove(app);
  EXPECT_TRUE(UpdateInstallationLocation::isStandardApplication(app, locations))
      << "a location not yet made is still the standard one";
}

// When the recorded home is itself a link, neither the link path nor the real path it leads to
// counts as a standard user location.
TEST_F(StandardApplicationTest, AHomeReachedThroughALinkHasNoStandardUserLocation) {
  const auto locations = test::testLocations(tree_, 1000, (tree_ / "home/linked-ada").string());
  EXPECT_FALSE(UpdateInstallationLocation::isStandardApplication(
      tree_ / "home/linked-ada/Applications/Orlith.app", locations));
  EXPECT_FALSE(UpdateInstallationLocation::isStandardApplication(
      tree_ / "home/ada/Applications/Orlith.app", locations));
}

// For user id 0 only the system location counts, which matches root having no user home in the
// earlier test.
TEST_F(StandardApplicationTest, ForRootOnlyTheSystemLocationIsStandard) {
  const auto locations = test::testLocations(tree_, 0, (tree_ / "home/ada").string());
  EXPECT_TRUE(UpdateInstallationLocation::isStandardApplication(
      tree_ / "opt/Applications/Orlith.app", locations));
  EXPECT_FALSE(UpdateInstallationLocation::isStandardApplication(
      tree_ / "home/ada/Applications/Orlith.app", locations));
}

// The production system location is fixed at /opt/Applications with the bundle name, and the
// production user database reports this process's effective user id.
TEST(UpdateLocationsTest, ProductionLocationsAreCompiledIn) {
  const auto& locations = UpdateLocations::system();
  EXPECT_EQ(UpdateInstallationLocation::systemApplication(locations),
            path("/opt/Applications/Orlith.app"));
  EXPECT_EQ(locations.users->effectiveUserId(), ::geteuid());
}

}  // namespace
}  // namespace orlith
