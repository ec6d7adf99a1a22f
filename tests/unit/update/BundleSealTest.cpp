// Seal checks on fixture bundles: what validateCode accepts and refuses, and the own team.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "base/files/AtomicFile.h"
#include "support/FakeUserDatabase.h"
#include "support/SealedBundles.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/BundleSeal.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// Every spoiled fixture expects this message except NotADirectory, whose bundle cannot be read at
// all.
constexpr const char* kVerificationFailed = "The update failed code signature verification.";

// Runs the check and returns the UpdateFailure message it throws, or "" when nothing is thrown.
// Exceptions of any other type escape and fail the test.
std::string failureOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const UpdateFailure& failure) {
    return failure.message();
  }
  return "";
}

struct SealCase {
  const char* name;
  // Runs after the app has been built and sealed. It receives the team so a case can reseal after
  // its change.
  std::function<void(const std::filesystem::path& app, const test::TestTeam& team)> spoil;
  const char* expected;  // "" passes
};

class BundleSealTest : public ::testing::TestWithParam<SealCase> {
 protected:
  // Each parameter gets its own fresh directory, so a spoiled bundle never leaks into the next
  // case.
  TemporaryDirectory tree_;
  test::TestTeam team_;
};

// Each case builds a correctly sealed app and then spoils it in one way. validateCode, called with
// the bundle identifier and the building team, must throw the case's message; an empty expectation
// means it must not throw.
TEST_P(BundleSealTest, ValidateCodeJudgesTheSealedBundle) {
  const auto app = tree_.path() / "Orlith.app";
  team_.makeApplication(app, {});
  GetParam().spoil(app, team_);
  EXPECT_EQ(failureOf([&] {
              InstallationSecurity::validateCode(app, "com.tolvik.orlith.mac", team_.team());
            }),
            GetParam().expected);
}

// The no-op spoil gives the Sealed baseline, showing that an untouched fixture passes.
const auto nothing = [](const std::filesystem::path&, const test::TestTeam&) {};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BundleSealTest,
    ::testing::Values(
        SealCase{"Sealed", nothing, ""},
        SealCase{"OneByteChanged",
                 [](const auto& app, const auto&) {
                   auto program = test::readFile(app / "Contents/MacOS/Orlith");
                   // Flips one bit in one byte of the executable, so its content no longer matches
                   // the seal.
                   program[40] ^= 1;
                   test::writeFile(app / "Contents/MacOS/Orlith", program, 0755);
                 },
                 kVerificationFailed},
        SealCase{"FileAdded",
                 [](const auto& app, const auto&) {
                   // Adds a file that the seal does not list; an extra file counts as tampering
                   // just as a changed one does.
                   test::writeFile(app / "Contents/Resources/extra.txt", "x");
                 },
                 kVerificationFailed},
        SealCase{"FileBesideContents",
                 [](const auto& app, const auto&) { test::writeFile(app / "README", "x"); },
                 kVerificationFailed},
        SealCase{"ExecuteBitDropped",
                 [](const auto& app, const auto&) {
                   ::chmod((app / "Contents/MacOS/Orlith").c_str(), 0644);
                 },
                 kVerificationFailed},
        SealCase{"Unsealed",
                 [](const auto& app, const auto&) {
                   // Deletes the signature, leaving the resource list without anything that signs
                   // it.
                   std::filesystem::remove(app / "Contents/_CodeSignature/CodeSignature");
                 },
                 kVerificationFailed},
        SealCase{"OtherKeySameIdentifier",
                 [](const auto& app, const auto&) {
                   // Reseals with another team's key, keeping the same bundle identifier, so only
                   // the signing team differs.
                   test::TestTeam("ABCDE12345").seal(app, test::applicationEntitlements("X"));
                 },
                 kVerificationFailed},
        SealCase{"SealedForAnotherIdentifier",
                 [](const auto& app, const auto& team) {
                   auto plist = test::readFile(app / "Contents/Info.plist");
                   // Rewrites the identifier's 10-character tail to "orlith.mad" and reseals with
                   // the right team. The seal is valid, but it is for an identifier other than the
                   // expected one.
                   plist.replace(plist.find("orlith.mac"), 10, "orlith.mad");
                   test::writeFile(app / "Contents/Info.plist", plist);
                   team.seal(app);
                 },
                 kVerificationFailed},
        SealCase{"NestedBundleChanged",
                 [](const auto& app, const auto&) {
                   // Changes the nested helper's executable without resealing either bundle.
                   test::writeFile(app /
                                       "Contents/Helpers/OrlithUpdater.app/Contents/MacOS/"
                                       "OrlithUpdater",
                                   "changed", 0755);
                 },
                 kVerificationFailed},
        SealCase{"NestedBundleResealedByAnotherTeam",
                 [](const auto& app, const auto& team) {
                   // Reseals the helper with a foreign team and then reseals the outer app with
                   // the right team. This makes the outer seal valid, so the failure can only come
                   // from the nested bundle's team.
                   test::TestTeam("ABCDE12345").seal(app / "Contents/Helpers/OrlithUpdater.app");
                   team.seal(app, test::applicationEntitlements(team.id()));
                 },
                 kVerificationFailed},
        SealCase{"SetuidFile",
                 [](const auto& app, const auto&) {
                   ::chmod((app / "Contents/MacOS/Orlith").c_str(), 04755);
                 },
                 kVerificationFailed},
        SealCase{"WorldWritableFolder",
                 [](const auto& app, const auto&) {
                   ::chmod((app / "Contents/Resources").c_str(), 0757);
                 },
                 kVerificationFailed},
        SealCase{"FifoPlanted",
                 [](const auto& app, const auto&) {
                   ::mkfifo((app / "Contents/Resources/pipe").c_str(), 0644);
                 },
                 kVerificationFailed},
        SealCase{"LinkPlanted",
                 [](const auto& app, const auto&) {
                   // The link points outside the bundle, so the planted file is checked by its
                   // type and not by its target's content.
                   std::filesystem::create_symlink("/etc/passwd", app / "Contents/Resources/l");
                 },
                 kVerificationFailed},
        SealCase{"NotADirectory",
                 [](const auto& app, const auto&) {
                   // Replaces the bundle folder with a plain file. This is the only case in the
                   // suite that expects the unreadable-signature message.
                   std::filesystem::remove_all(app);
                   test::writeFile(app, "file");
                 },
                 "The update application's signature could not be read."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleSealTeamTest, MalformedExpectedTeamIsAnInvalidRequirement) {
  TemporaryDirectory tree;
  test::TestTeam team;
  team.makeApplication(tree.path() / "Orlith.app", {});
  // Tries a 9-character identifier, a lowercase identifier and an unusable public key. Each gives
  // the invalid-requirement message and not the verification message, even though the bundle
  // itself is correctly sealed.
  for (const UpdateTeam& bad :
       {UpdateTeam{"ABCDE1234", team.team().publicKey},
        UpdateTeam{"abcde12345", team.team().publicKey}, UpdateTeam{team.id(), "AAAA"}}) {
    EXPECT_EQ(failureOf([&] {
                InstallationSecurity::validateCode(tree.path() / "Orlith.app",
                                                   "com.tolvik.orlith.mac", bad);
              }),
              "The updater trust requirement is invalid.");
  }
}

// A seal whose document names a malformed team, signed with the team's real key.
void sealWithTeamIdentifier(const std::filesystem::path& bundle, const test::TestTeam& team,
                            const std::string& identifier) {
  team.seal(bundle);
  // Decodes the resource list written by the normal seal so that only the team identifier changes.
  BundleSealDocument document =
      BundleSealDocument::decode(test::readFile(bundle / "Contents/_CodeSignature/CodeResources"));
  document.team.identifier = identifier;
  const std::string bytes = document.encode();
  // The new resource list is written before it is signed. Because the signature covers these exact
  // re-encoded bytes and uses the team's real key, it verifies, and only the identifier is
  // malformed.
  writeFileAtomically(bundle / "Contents/_CodeSignature/CodeResources", bytes, 0644);
  writeFileAtomically(bundle / "Contents/_CodeSignature/CodeSignature", team.key().sign(bytes),
                      0644);
}

// ownTeam reads the team from the seal of the bundle at locations.ownBundle. The team comes only
// from a seal that verifies.
TEST(OwnTeamTest, ReadsTheTeamOfItsOwnVerifiedSeal) {
  TemporaryDirectory tree;
  test::TestTeam team;
  auto locations = test::testLocations(tree.path(), ::geteuid(), std::nullopt);
  locations.ownBundle = tree.path() / "Orlith.app";
  team.makeApplication(*locations.ownBundle, {});
  EXPECT_EQ(InstallationSecurity::ownTeam(locations), team.team());

  // A file added after sealing makes the same bundle fail verification, so a team is never read
  // from a broken seal.
  test::writeFile(*locations.ownBundle / "Contents/Resources/new.txt", "x");
  EXPECT_EQ(failureOf([&] { InstallationSecurity::ownTeam(locations); }), kVerificationFailed);
}

TEST(OwnTeamTest, MalformedOwnTeamIdentifiersAreInvalidSignatures) {
  // Covers too short, too long, lowercase and a non-alphanumeric character. Each is reported as an
  // invalid signature even though the signature bytes verify.
  for (const std::string identifier : {"ABCDE1234", "ABCDE123456", "abcde12345", "ABCDE-2345"}) {
    TemporaryDirectory tree;
    test::TestTeam team;
    auto locations = test::testLocations(tree.path(), ::geteuid(), std::nullopt);
    locations.ownBundle = tree.path() / "OrlithUpdater.app";
    test::makeBundle(*locations.ownBundle,
                     test::helperSpec("com.tolvik.orlith.mac.Updater", "OrlithUpdater"));
    sealWithTeamIdentifier(*locations.ownBundle, team, identifier);
    EXPECT_EQ(failureOf([&] { InstallationSecurity::ownTeam(locations); }),
              "The updater's code signature is invalid.")
        << identifier;
  }
}

TEST(OwnTeamTest, NoBundleOrNoSealCannotBeRead) {
  TemporaryDirectory tree;
  auto locations = test::testLocations(tree.path(), ::geteuid(), std::nullopt);
  // With no ownBundle set, the signature cannot be read at all.
  EXPECT_EQ(failureOf([&] { InstallationSecurity::ownTeam(locations); }),
            "The update application's signature could not be read.");
  locations.ownBundle = tree.path() / "OrlithUpdater.app";
  // A bundle that exists but was never sealed gives the invalid-signature message instead.
  test::makeBundle(*locations.ownBundle,
                   test::helperSpec("com.tolvik.orlith.mac.Updater", "OrlithUpdater"));
  EXPECT_EQ(failureOf([&] { InstallationSecurity::ownTeam(locations); }),
            "The updater's code signature is invalid.");
}

TEST(SealerTest, RefusesLinksAndSpecialFiles) {
  TemporaryDirectory tree;
  test::TestTeam team;
  const auto bundle = tree.path() / "Orlith.app";
  test::makeBundle(bundle, {});
  // A relative link inside Contents must make sealing itself throw, and not just verification.
  std::filesystem::create_symlink("Info.plist", bundle / "Contents/alias");
  EXPECT_THROW(team.seal(bundle), BundleSealError);
}

}  // namespace
}  // namespace orlith
