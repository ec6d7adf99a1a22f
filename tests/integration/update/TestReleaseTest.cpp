// A test release made by the release tool, checked as the service checks a download, and served
// by the stand-in service over HTTPS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "OrlithBuildConfig.h"
#include "ReleaseBuilder.h"
#include "base/BundleInfo.h"
#include "base/Sha256.h"
#include "base/files/UniqueFd.h"
#include "platform/archive/LibarchiveZipReader.h"
#include "support/FakeUserDatabase.h"
#include "support/ForkedProcess.h"
#include "support/SealedBundles.h"
#include "support/StandinProcess.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/BundleSeal.h"
#include "update/trust/InstallationSecurity.h"
#include "update/trust/UpdateWire.h"

namespace orlith {
namespace {

// A slow producer: a child that writes `text` to what `open` gives it in three pieces, with a
// pause before each of the last two.
std::unique_ptr<testing::ForkedProcess> slowWriter(const std::function<int()>& open,
                                                   const std::string& text) {
  // The child's exit code shows how it ended: 0 when all pieces were written, 1 when `open`
  // failed, and 2 on a short or failed write.
  return std::make_unique<testing::ForkedProcess>([&] {
    const int fd = open();
    // With `size / 3 + 1`, the text always fits in at most three pieces. For example, 10 bytes
    // gives a piece of 4 and writes of 4, 4 and 2. An empty text gives a piece of 1, the loop
    // never runs, and the child exits with 0.
    const std::size_t piece = text.size() / 3 + 1;
    for (std::size_t at = 0; fd >= 0 && at < text.size(); at += piece) {
      if (at > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const std::string_view part = std::string_view(text).substr(at, piece);
      if (::write(fd, part.data(), part.size()) != static_cast<ssize_t>(part.size()))
        return 2;
    }
    return fd >= 0 ? 0 : 1;
  });
}

// Runs a tool with `input` (when not -1) as its standard input and its standard output in
// `output`; its exit code.
std::optional<int> runTool(std::vector<std::string> argv, int input,
                           const std::filesystem::path& output) {
  testing::ForkedProcess tool([&] {
    // Both descriptors are set up inside the child, so the test's own descriptors stay as they
    // were. Descriptors made by `dup2` do not carry close-on-exec, so standard input and standard
    // output survive the `execv` even though `out` and the pipe ends are `O_CLOEXEC`.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Exit code 126 means the redirection failed, and 127 means `execv` returned, as a shell
    // reports these cases.
    if ((input >= 0 && ::dup2(input, STDIN_FILENO) < 0) || out < 0 ||
        ::dup2(out, STDOUT_FILENO) < 0)
      return 126;
    std::vector<char*> args;
    // `argv` is taken by value, so its strings can hand out the non-const `char*` that `execv`
    // needs.
    for (std::string& argument : argv)
      args.push_back(argument.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    return 127;
  });
  // The result of waiting up to 60 seconds for the tool.
  return tool.wait(std::chrono::seconds(60));
}

// The service bundle and the built application both carry `signingKey_`'s public key. Manifests
// the release tool signs with that key are then checked against `locations_`.
class TestReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locations_ = test::testLocations(tree_.path(), ::geteuid(), std::nullopt);
    locations_.ownBundle = tree_.path() / "service/OrlithUpdateInstaller.xpc";
    test::makeBundle(*locations_.ownBundle,
                     test::helperSpec(std::string(update_wire::kServiceIdentifier),
                                      "OrlithUpdateInstaller", signingKey_.publicKeyText()));
    test::BundleSpec spec;
    spec.pinnedKey = signingKey_.publicKeyText();
    team_.makeApplication(built_, spec);
  }

  // An empty version asks the builder to choose one. The first test shows this is the next patch
  // version after the built app's 1.0.0.
  Release publish(const std::string& version = "") {
    return ReleaseBuilder::build({built_, version, team_.id(), team_.key(),
                                  test::applicationEntitlements(team_.id()), signingKey_,
                                  downloadBase(), tree_.path() / "release"});
  }

  // As the build's own test release is published: at the origin, with its port.
  static std::string downloadBase() { return std::string(build::kServiceOrigin) + "/downloads/"; }

  TemporaryDirectory tree_;
  UpdateLocations locations_;
  test::TestTeam team_;
  // A new key is generated for each test, so nothing signed in one test verifies in another.
  SealingKey signingKey_ = SealingKey::generate();
  std::filesystem::path built_ = tree_.path() / "build/Orlith.app";
};

// The built application says 1.0.0, so the published release has to be 1.0.1. Its manifest must
// name the package's URL and the SHA-256 of the package file.
TEST_F(TestReleaseTest, ReleasePassesTheServiceChecksAsTheNextPatchVersion) {
  const Release release = publish();
  EXPECT_EQ(release.version, "1.0.1");

  const DesktopUpdateManifest manifest = InstallationSecurity::verifiedManifest(
      test::readFile(release.manifest), std::string(update_wire::kOwnArchitecture), locations_);
  EXPECT_EQ(manifest.version, "1.0.1");
  EXPECT_EQ(manifest.downloadUrl, downloadBase() + "Orlith-1.0.1.zip");
  EXPECT_EQ(manifest.sha256, sha256HexOfFile(release.package));
  EXPECT_EQ(release.package.filename(), "Orlith-1.0.1.zip");

  // The package goes through the same extraction an installed update uses, in a private 0700
  // directory.
  const auto root = tree_.path() / "tmp/OrlithUpdate-1";
  std::filesystem::create_directories(root);
  ::chmod(root.c_str(), 0700);
  std::filesystem::copy_file(release.package, root / "Package.zip");
  LibarchiveZipReader reader;
  const auto candidate = InstallationSecurity::extract(root / "Package.zip", root, "1.0.1",
                                                       team_.team(), reader, locations_);
  EXPECT_NO_THROW(InstallationSecurity::preserveProfileContract(candidate, built_));

  // The built app itself stays as it was.
  EXPECT_EQ(BundleInfo::load(built_).string("CFBundleShortVersionString"), "1.0.0");
  // Publishing works on a copy, so the original built app keeps its version and still passes code
  // validation.
  EXPECT_NO_THROW(InstallationSecurity::validateCode(built_, update_wire::kApplicationIdentifier,
                                                     team_.team()));
}

TEST_F(TestReleaseTest, ReleaseThatIsNotNewerIsRefused) {
  EXPECT_THROW(publish("1.0.0"), std::runtime_error);
  EXPECT_THROW(publish("0.9.9"), std::runtime_error);
  EXPECT_EQ(publish("2.0.0").version, "2.0.0");
}

TEST_F(TestReleaseTest, StandinServesThePublishedManifestAndPackage) {
  const Release release = publish();
  const testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_DEV_DIR,
                                        std::chrono::seconds(15),
                                        {"--release", (tree_.path() / "release").string()});
  // The client connects by address, but the certificate is still checked against the development
  // CA.
  httplib::SSLClient client("127.0.0.1", standin.port());
  client.set_ca_cert_path(std::string(ORLITH_DEV_DIR) + "/ca.pem");
  client.enable_server_certificate_verification(true);

  const auto latest = client.Get("/api/desktop/latest?platform=darwin&arch=x64&version=1.0.0");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->status, 200);
  EXPECT_EQ(latest->body, test::readFile(release.manifest));
  const auto package = client.Get("/downloads/Orlith-1.0.1.zip");
  ASSERT_TRUE(package);
  EXPECT_EQ(package->status, 200);
  EXPECT_EQ(package->body, test::readFile(release.package));
  for (const char* path : {"/downloads/Orlith-9.9.9.zip", "/downloads/manifest.json",
                           "/downloads/..%2Fmanifest.json", "/downloads/staging/Orlith.app"}) {
    const auto missing = client.Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
}

// What a person names on the tools' command lines may be a pipe with a slow writer: a FIFO for
// the entitlements, and the shell's `... | orlith-seal sign-manifest /dev/stdin`.
TEST_F(TestReleaseTest, ToolsReadManifestAndEntitlementsFromSlowPipes) {
  const auto teamKey = tree_.path() / "keys/team.pem";
  const auto signingKey = tree_.path() / "keys/signing.pem";
  std::filesystem::create_directories(teamKey.parent_path());
  team_.key().writePem(teamKey);
  signingKey_.writePem(signingKey);
  const Json entitlements = test::applicationEntitlements(team_.id());
  const auto fifo = tree_.path() / "entitlements.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer's first piece waits
  // for the tool to open its entitlements path.
  const auto openFifo = [&fifo] { return ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); };
  const auto output = tree_.path() / "output.txt";
  const std::string architecture(update_wire::kOwnArchitecture);

  const auto out = tree_.path() / "release";
  {
    // The block ends the writer's lifetime once the tool has finished.
    const auto writer = slowWriter(openFifo, entitlements.dump());
    ASSERT_EQ(runTool({ORLITH_RELEASE_PATH, "--app", built_, "--team-id", team_.id(), "--team-key",
                       teamKey, "--entitlements", fifo, "--signing-key", signingKey,
                       "--download-base", downloadBase(), "--out", out},
                      -1, output),
              0);
  }
  // The entitlements read through the slow FIFO are the ones sealed into the released bundle.
  EXPECT_EQ(
      BundleSeal::verify(out / "Orlith.app", update_wire::kApplicationIdentifier, team_.team())
          .entitlements,
      entitlements);
  const std::string manifest = test::readFile(out / "manifest.json");
  EXPECT_EQ(InstallationSecurity::verifiedManifest(manifest, architecture, locations_).version,
            "1.0.1");

  const auto bundle = tree_.path() / "sealed/Orlith.app";
  test::makeBundle(bundle, test::BundleSpec());
  {
    const auto writer = slowWriter(openFifo, entitlements.dump());
    // The seal tool reads its entitlements through the same FIFO, from a new writer.
    ASSERT_EQ(runTool({ORLITH_SEAL_PATH, "seal", bundle, "--team-id", team_.id(), "--key", teamKey,
                       "--entitlements", fifo},
                      -1, output),
              0);
  }
  EXPECT_EQ(
      BundleSeal::verify(bundle, update_wire::kApplicationIdentifier, team_.team()).entitlements,
      entitlements);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  {
    // Only the signed payload is sent back through the pipe for re-signing, and the result must
    // again verify as 1.0.1.
    const std::string inner = requireString(parseJson(manifest), "signedPayload");
    const auto writer = slowWriter([&writeEnd] { return writeEnd.get(); }, inner);
    // After this reset, the writer child holds the only write end of the pipe. When it finishes,
    // the tool sees end-of-file; otherwise the read from /dev/stdin would never end.
    writeEnd.reset();
    ASSERT_EQ(runTool({ORLITH_SEAL_PATH, "sign-manifest", "--key", signingKey, "/dev/stdin"},
                      readEnd.get(), output),
              0);
  }
  EXPECT_EQ(InstallationSecurity::verifiedManifest(test::readFile(output), architecture, locations_)
                .version,
            "1.0.1");
}

TEST_F(TestReleaseTest, StandinWithoutAReleaseHasNoLatestVersion) {
  const testing::StandinProcess standin(ORLITH_STANDIN_PATH, ORLITH_DEV_DIR);
  httplib::SSLClient client("127.0.0.1", standin.port());
  client.set_ca_cert_path(std::string(ORLITH_DEV_DIR) + "/ca.pem");
  const auto latest = client.Get("/api/desktop/latest");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->status, 404);
}

}  // namespace
}  // namespace orlith
