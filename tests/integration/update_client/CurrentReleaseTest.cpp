// The release a plain scripts/run publishes, served by the stand-in: the app's own check, with
// the facts of the build's bundle, finds the build up to date rather than failing.
#include <gtest/gtest.h>

#include "base/BundleInfo.h"
#include "platform/curl/CurlHttpTransport.h"
#include "platform/glib/GlibMainQueue.h"
#include "support/GlibTaskRunner.h"
#include "support/StandinProcess.h"
#include "update/client/UpdateChecker.h"
#include "update/trust/UpdateWire.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

TEST(CurrentReleaseTest, TheBuildsCheckFindsItselfUpToDateWhereTheStandinServesIt) {
  // Without a built bundle there is no Info.plist to supply the version and public key below, so
  // the test skips rather than fails.
  const std::filesystem::path app = ORLITH_BUNDLE_DIR;
  if (!std::filesystem::exists(app / "Contents/Info.plist"))
    GTEST_SKIP() << "no app bundle in this build tree (ORLITH_BUILD_UI is OFF)";
  const std::filesystem::path release = ORLITH_BINARY_DIR "/current-release";
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  // The error_code overload leaves the loop empty when the release folder is missing, so that case
  // shows up as an empty listing in the check below rather than as a thrown exception.
  for (const auto& entry : std::filesystem::directory_iterator(release, error))
    entries.push_back(entry.path().filename());
  // The published release folder must hold exactly one entry, manifest.json.
  EXPECT_EQ(entries, std::vector<std::filesystem::path>{"manifest.json"}) << release;

  GlibMainQueue queue;
  MainQueue::Installation installation{queue};
  const testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_DEV_DIR, 15s,
                                        {"--release", release.string()});
  CurlHttpTransport transport{
      LocalTlsAuthority{"127.0.0.1", std::string(ORLITH_DEV_DIR) + "/ca.pem"}};
  const std::string origin = standin.origin();
  const BundleInfo bundle = BundleInfo::load(app);
  // The version and public key come from the built bundle rather than test values, so "up to date"
  // reflects what this build actually ships with.
  UpdateChecker checker(
      transport,
      {OrlithEnvironment(*Url::parse(origin), ServiceHosts{origin, "127.0.0.1", "www.127.0.0.1"}),
       bundle.appVersion(), bundle.string("OrlithUpdatePublicKey"),
       UpdateTrustedHosts::forLocalOrigin("127.0.0.1", standin.port()),
       std::string(update_wire::kOwnArchitecture)});
  // The check's task is run to its result on the GLib main context installed above; on a different
  // kind, the checker's message is printed.
  const UpdateCheckResult result = runOnMainContext(checker.check());
  EXPECT_EQ(result.kind, UpdateCheckResult::Kind::upToDate) << result.message;
}

}  // namespace
}  // namespace orlith
