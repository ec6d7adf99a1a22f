// The pinned update key, the profile contract between installed and new app, and bundle
// architectures.
#include <gtest/gtest.h>

#include <functional>

#include "FakeUserDatabase.h"
#include "SealedBundles.h"
#include "base/Base64.h"
#include "support/ProcessTable.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// Checks the update-trust rules that compare keys, entitlements and executables: the updater
// bundle's verification-key resource, the key pinned in a new app's plist, the sandbox and
// saved-profile entitlements a candidate must keep from the installed app, and the ELF header that
// decides which architecture word a bundle serves. Each test builds bundles on a temporary tree
// through the test helpers and runs one InstallationSecurity check inside failureOf. failureOf
// returns the UpdateFailure message, or an empty string when nothing was thrown; any other
// exception escapes to the test. Each test runs a table of cases, each with its own expected
// message.
std::string failureOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const UpdateFailure& failure) {
    return failure.message();
  }
  return "";
}

// Fixture with an updater bundle at a known path whose key resource each case rewrites; key_ is
// the public key text that updatePublicKey must return when the resource is good.
class PinnedKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Locations are built for the current effective user with no home, then ownBundle is pointed
    // at the updater bundle inside the tree, so the key is read from there.
    locations_ = test::testLocations(tree_.path(), ::geteuid(), std::nullopt);
    locations_.ownBundle = tree_.path() / "OrlithUpdater.app";
  }
  // A nullopt text builds the bundle without the key resource, which the table below expects to
  // fail with the missing-key message.
  void setResource(const std::optional<std::string>& text) {
    test::makeBundle(*locations_.ownBundle,
                     test::helperSpec("com.tolvik.orlith.mac.Updater", "OrlithUpdater", text));
  }

  TemporaryDirectory tree_;
  UpdateLocations locations_;
  std::string key_ = test::TestTeam().key().publicKeyText();
};

TEST_F(PinnedKeyTest, ResourceKeyIsTrimmedAndMustDecodeToThirtyTwoBytes) {
  struct Case {
    std::optional<std::string> resource;
    const char* expected;
  };
  // 31 and 33 bytes sit one on either side of the required 32, so both are valid base64 yet must
  // still be refused for their decoded length.
  const std::string shortKey = base64Encode(std::string(31, 'k'));
  const std::string longKey = base64Encode(std::string(33, 'k'));
  // The first two cases wrap the key in newline, spaces, tab and carriage return; trimming must
  // still return key_ exactly.
  for (const Case& c : {Case{key_ + "\n", ""}, Case{"  " + key_ + "\t\r\n", ""},
                        Case{shortKey, "The updater verification key is invalid."},
                        Case{longKey, "The updater verification key is invalid."},
                        Case{"not base64!", "The updater verification key is invalid."},
                        Case{std::nullopt, "The updater verification key is missing."}}) {
    // The bundle is removed first so a case without a resource cannot find the previous case's key
    // file.
    std::filesystem::remove_all(*locations_.ownBundle);
    setResource(c.resource);
    // The inner EXPECT_EQ checks the returned key only when nothing throws; the outer one compares
    // the failure message, empty on success.
    EXPECT_EQ(
        failureOf([&] { EXPECT_EQ(InstallationSecurity::updatePublicKey(locations_), key_); }),
        c.expected)
        << c.resource.value_or("(none)");
  }
}

TEST_F(PinnedKeyTest, PlistKeyMustEqualTheTrimmedResourceExactly) {
  // The resource holds the key plus a newline, so its trimmed value is key_; the plist pin must
  // equal that, and a space-padded or absent pin fails as a changed key, so the pin itself is not
  // trimmed.
  setResource(key_ + "\n");
  struct Case {
    std::optional<std::string> pinned;
    const char* expected;
  };
  for (const Case& c :
       {Case{key_, ""},
        Case{" " + key_ + " ", "The application's update verification key has changed."},
        Case{std::nullopt, "The application's update verification key has changed."}}) {
    test::BundleSpec spec;
    spec.pinnedKey = c.pinned;
    // Each case builds the app bundle at the same path with its own pin before validating it.
    test::makeBundle(tree_.path() / "Orlith.app", spec);
    EXPECT_EQ(failureOf([&] {
                InstallationSecurity::validatePinnedKey(tree_.path() / "Orlith.app", locations_);
              }),
              c.expected);
  }
}

TEST(ProfileContractTest, CandidateMustKeepTheSandboxAndTheSavedProfileKeys) {
  // The installed side is the helper's standard entitlements for team ABCDE12345; every case
  // derives its target and candidate from it.
  const Json installed = test::applicationEntitlements("ABCDE12345");
  // Copies the installed entitlements and sets one key, or erases it when given null, so each case
  // differs from the installed set in a single entitlement.
  const auto with = [&](const char* key, Json value) {
    Json changed = installed;
    if (value.is_null()) {
      changed.erase(key);
    } else {
      changed[key] = std::move(value);
    }
    return changed;
  };
  constexpr const char* kSandbox = "The update would change the application's sandbox.";
  constexpr const char* kProfile = "The update would change the saved-profile trust contract.";
  struct Case {
    const char* name;
    Json target;
    Json candidate;
    const char* expected;
  };
  const Json groups = Json::array({"ABCDE12345.com.tolvik.orlith.mac", "ABCDE12345.shared"});
  // The same two groups in the other order; the reordered case expects the profile failure, so the
  // groups are compared in order.
  const Json reordered = Json::array({"ABCDE12345.shared", "ABCDE12345.com.tolvik.orlith.mac"});
  // The candidate's sandbox must be exactly true: dropped, false or the integer 1 fail, and so
  // does a sandbox missing from both apps; adding it where the installed app had none fails as a
  // profile change, while groups absent from both pass.
  const std::vector<Case> cases = {
      {"same", installed, installed, ""},
      {"sandbox dropped", installed, with("com.apple.security.app-sandbox", nullptr), kSandbox},
      {"sandbox false", installed, with("com.apple.security.app-sandbox", false), kSandbox},
      {"sandbox 1", installed, with("com.apple.security.app-sandbox", 1), kSandbox},
      {"sandbox missing in both", with("com.apple.security.app-sandbox", nullptr),
       with("com.apple.security.app-sandbox", nullptr), kSandbox},
      {"sandbox added", with("com.apple.security.app-sandbox", nullptr), installed, kProfile},
      {"group added", installed, with("keychain-access-groups", groups), kProfile},
      {"groups reordered", with("keychain-access-groups", groups),
       with("keychain-access-groups", reordered), kProfile},
      {"groups absent in both", with("keychain-access-groups", nullptr),
       with("keychain-access-groups", nullptr), ""},
      {"application identifier changed", installed,
       with("com.apple.application-identifier", "ZZZZZ99999.com.tolvik.orlith.mac"), kProfile},
  };
  for (const Case& c : cases) {
    TemporaryDirectory tree;
    // A fresh tree and team per case, so both apps are made by the same team and differ only in
    // their entitlements.
    test::TestTeam team;
    team.makeApplication(tree.path() / "installed/Orlith.app", {}, c.target);
    team.makeApplication(tree.path() / "candidate/Orlith.app", {}, c.candidate);
    EXPECT_EQ(failureOf([&] {
                // The candidate path comes first, the installed path second.
                InstallationSecurity::preserveProfileContract(tree.path() / "candidate/Orlith.app",
                                                              tree.path() / "installed/Orlith.app");
              }),
              c.expected)
        << c.name;
  }
}

TEST(BundleArchitectureTest, ElfHeaderDecidesWhichWordsABundleRuns) {
  constexpr const char* kUnsupported = "The update application does not support this architecture.";
  struct Case {
    const char* name;
    std::string program;
    const char* word;
    const char* expected;
  };
  // The running test program is the real-ELF case, and its row expects it to be accepted for the
  // word x64.
  const std::string built = test::readFile(testing::ownProgram());
  // Per the case names, elfHeader(62) is an x64 header and 183 an arm64 one, and a second argument
  // of 1 gives the 32-bit case; "universal" is refused even with a valid header, and so is a shell
  // script.
  const std::vector<Case> cases = {
      {"built program", built, "x64", ""},
      {"x64 program asked for arm64", test::elfHeader(62), "arm64", kUnsupported},
      {"arm64 program", test::elfHeader(183), "arm64", ""},
      {"32-bit ELF", test::elfHeader(62, 1), "x64", kUnsupported},
      {"not ELF", "#!/bin/sh\n", "x64", kUnsupported},
      {"universal is no bundle word", test::elfHeader(62), "universal", kUnsupported},
  };
  for (const Case& c : cases) {
    TemporaryDirectory tree;
    test::BundleSpec spec;
    spec.program = c.program;
    test::makeBundle(tree.path() / "Orlith.app", spec);
    EXPECT_EQ(failureOf([&] {
                InstallationSecurity::validateArchitecture(tree.path() / "Orlith.app", c.word);
              }),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace orlith
