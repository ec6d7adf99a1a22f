// The plan codec, its file URLs, and the work root with its plan file and markers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>

#include "base/Json.h"
#include "support/FakeUserDatabase.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/FileUrl.h"
#include "update/trust/UpdateFailure.h"
#include "update/trust/UpdateWorkRoot.h"

namespace orlith {
namespace {

using std::filesystem::path;

// Every field is filled, with values chosen to strain the codec: paths containing spaces and a
// percent sign, a manifest holding an escaped NUL and a raw 0xFF byte, the largest int32 parent
// PID, and identity numbers at the top of the uint64 range.
UpdateInstallPlan fullPlan() {
  UpdateInstallPlan plan;
  plan.candidate = "/tmp/OrlithUpdate-1/Orlith.app";
  plan.target = "/home/ada lovelace/Applications/Orlith.app";
  plan.source = "/home/ada lovelace/Downloads/Orlith 100%.app";
  plan.package = "/tmp/OrlithUpdate-1/Package.zip";
  // The string is built explicitly so the backslash escape stays literal text and the non-UTF-8
  // byte is kept, and the round trip must preserve both exactly.
  plan.manifest = std::string("{\"signedPayload\":\"\\u0000\xFF\"}");
  plan.localSourceFingerprint = "fp";
  plan.sourceVersion = "1.0.0";
  plan.candidateVersion = "1.1.0";
  plan.version = "1.1.0";
  plan.architecture = "x64";
  plan.parentPID = std::numeric_limits<std::int32_t>::max();
  plan.sourceIdentity = {std::numeric_limits<std::uint64_t>::max(),
                         std::numeric_limits<std::uint64_t>::max() - 1};
  // targetIdentity is optional, so it is wrapped explicitly. The minimal-plan test resets it.
  plan.targetIdentity = UpdateDirectoryIdentity{1, 2};
  plan.parentIdentity = {0, 3};
  // openExisting is chosen because it differs from install, which the minimal-plan test uses. A
  // correct round trip in each test then proves the operation is really encoded.
  plan.operation = UpdateInstallOperation::openExisting;
  return plan;
}

TEST(UpdateInstallPlanTest, EncodeWritesFieldsInOrderAndRoundTripsExactly) {
  const UpdateInstallPlan plan = fullPlan();
  const std::string json = plan.encode();
  // The decoded plan must equal the original in every field, including the raw manifest bytes and
  // the extreme numbers.
  EXPECT_EQ(UpdateInstallPlan::decode(json), plan);
  // Key order is checked by position in the text: candidate must come before target, and
  // parentIdentity before operation.
  EXPECT_LT(json.find("\"candidate\""), json.find("\"target\""));
  EXPECT_LT(json.find("\"parentIdentity\""), json.find("\"operation\""));
  // Paths are written as file URLs. A space becomes %20, a literal % becomes %25, and a bundle
  // gains a trailing slash because it is a folder.
  EXPECT_NE(json.find("\"source\":\"file:///home/ada%20lovelace/Downloads/Orlith%20100%25.app/\""),
            std::string::npos)
      << json;
  // 18446744073709551615 is the largest uint64, the sourceIdentity device, and it must appear as a
  // bare JSON number with no loss.
  EXPECT_NE(json.find("\"device\":18446744073709551615"), std::string::npos) << json;
}

TEST(UpdateInstallPlanTest, AMinimalPlanHasNoOptionalKeysAndDecodesThemAbsent) {
  UpdateInstallPlan plan = fullPlan();
  plan.package.reset();
  plan.manifest.reset();
  plan.localSourceFingerprint.reset();
  plan.targetIdentity.reset();
  plan.operation = UpdateInstallOperation::install;
  const std::string json = plan.encode();
  // Each absent optional must leave its key out entirely rather than write null.
  for (const char* key : {"package", "manifest", "localSourceFingerprint", "targetIdentity"}) {
    EXPECT_EQ(json.find(std::string("\"") + key + "\""), std::string::npos) << key;
  }
  // Decoding the minimal JSON must give back the reset optionals and the install operation.
  EXPECT_EQ(UpdateInstallPlan::decode(json), plan);
}

// Each case starts from a valid encoded plan and changes exactly one value. decode must throw
// JsonDecodeError for every one of them.
TEST(UpdateInstallPlanTest, DecodeRefusesEveryValueThatIsNotExactlyRight) {
  const Json base = Json::parse(fullPlan().encode());
  // Each case pairs a label, used in the failure message, with a captureless lambda, which
  // converts to a plain function pointer.
  const struct {
    const char* name;
    void (*change)(Json&);
  } cases[] = {
      {"capital Replace", [](Json& j) { j["operation"] = "Replace"; }},
      {"unknown operation", [](Json& j) { j["operation"] = "delete"; }},
      {"string parentPID", [](Json& j) { j["parentPID"] = "42"; }},
      {"negative parentPID", [](Json& j) { j["parentPID"] = -1; }},
      {"zero parentPID", [](Json& j) { j["parentPID"] = 0; }},
      {"parentPID beyond int32", [](Json& j) { j["parentPID"] = 2147483648LL; }},
      {"float inode", [](Json& j) { j["sourceIdentity"]["inode"] = 1.0; }},
      {"negative device", [](Json& j) { j["parentIdentity"]["device"] = -3; }},
      {"string device", [](Json& j) { j["parentIdentity"]["device"] = "3"; }},
      {"identity not an object",
       [](Json& j) {
         // Two numbers in an array are refused, so identities must be objects with named keys.
         j["sourceIdentity"] = Json::array({1, 2});
       }},
      {"identity without inode", [](Json& j) { j["sourceIdentity"].erase("inode"); }},
      {"missing target", [](Json& j) { j.erase("target"); }},
      {"null version", [](Json& j) { j["version"] = nullptr; }},
      {"missing parentIdentity", [](Json& j) { j.erase("parentIdentity"); }},
      {"numeric architecture", [](Json& j) { j["architecture"] = 64; }},
      {"https candidate", [](Json& j) { j["candidate"] = "https://h/Orlith.app/"; }},
      {"relative target", [](Json& j) { j["target"] = "file://Applications/Orlith.app/"; }},
      {"host in URL", [](Json& j) { j["target"] = "file://host/Applications/Orlith.app/"; }},
      {"bad escape", [](Json& j) { j["source"] = "file:///a%2/"; }},
      {"NUL escape", [](Json& j) { j["source"] = "file:///a%00b/"; }},
      {"raw space", [](Json& j) { j["source"] = "file:///a b/"; }},
      {"query", [](Json& j) { j["source"] = "file:///a/?x"; }},
      {"folder URL for the package", [](Json& j) { j["package"] = "file:///tmp/Package.zip/"; }},
      {"file URL for a bundle", [](Json& j) { j["target"] = "file:///Orlith.app"; }},
      {"manifest not base64", [](Json& j) { j["manifest"] = "e30=\n"; }},
      {"not an object", [](Json& j) { j = Json::array(); }},
  };
  // Each case gets a fresh copy of base, so a failure points to exactly one bad value.
  for (const auto& c : cases) {
    Json json = base;
    c.change(json);
    EXPECT_THROW(UpdateInstallPlan::decode(json.dump()), JsonDecodeError) << c.name;
  }
  // Truncated JSON must also surface as JsonDecodeError rather than as another exception type.
  EXPECT_THROW(UpdateInstallPlan::decode("{\"candidate\":"), JsonDecodeError);
}

// JSON null for an optional key decodes as absent, the same as a missing key. For a required key
// such as version, null is refused in the previous test.
TEST(UpdateInstallPlanTest, NullOptionalValuesDecodeAsAbsent) {
  Json json = Json::parse(fullPlan().encode());
  json["package"] = nullptr;
  json["targetIdentity"] = nullptr;
  const auto plan = UpdateInstallPlan::decode(json.dump());
  EXPECT_FALSE(plan.package);
  EXPECT_FALSE(plan.targetIdentity);
}

// Encoding and then decoding must return the same path and the same kind. The cases are the root,
// a file path with no trailing slash, and a folder whose name needs percent-encoding.
TEST(FileUrlTest, EncodedPathsDecodeBackWithTheirKind) {
  for (const FileUrl& url : {FileUrl{"/", PathKind::directory}, FileUrl{"/a/b", PathKind::file},
                             FileUrl{"/a b/%/é?#", PathKind::directory}}) {
    EXPECT_EQ(FileUrl::decode(url.encoded()), url) << url.encoded();
  }
  EXPECT_EQ(FileUrl({"/x y", PathKind::directory}).encoded(), "file:///x%20y/");
}

// Each test gets a fresh canonical temporary tree. Its tmp folder is where work roots go, set up
// for the current effective user with no home.
class UpdateWorkRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // canonical resolves any links in the temporary path, so the parent-path comparisons below
    // match exactly.
    tree_ = std::filesystem::canonical(folder_.path());
    std::filesystem::create_directory(tree_ / "tmp");
    locations_ = test::testLocations(tree_, ::geteuid(), std::nullopt);
  }
  // The umask is process-wide and the tests change it, so the value saved when the fixture was
  // built is put back.
  void TearDown() override { ::umask(savedUmask_); }

  // This creates a new work root under locations_ using random UUIDs and returns only its path.
  path makeRoot() { return UpdateWorkRoot::create(locations_, uuids_).path; }

  // lstat reports a link as itself. The mask keeps the permission, setuid, setgid and sticky bits
  // and drops the file type.
  static mode_t modeOf(const path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
  }

  TemporaryDirectory folder_;
  path tree_;
  UpdateLocations locations_;
  RandomUuidSource uuids_;
  // Members are initialised before SetUp runs, so umask 022 is in force when each test starts, and
  // the previous value is kept for TearDown.
  mode_t savedUmask_ = ::umask(022);
};

TEST_F(UpdateWorkRootTest, RootIs0700AndPlanIs0600WhateverTheUmask) {
  // A mask of 0 would leave every bit open, and 0277 strips the owner's write bit as well. The
  // expected 0700 and 0600 hold under both only if creation does not depend on the umask.
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    ::umask(mask);
    const path root = makeRoot();
    EXPECT_EQ(root.parent_path(), tree_ / "tmp");
    EXPECT_EQ(root.filename().string().rfind("OrlithUpdate-", 0), 0u);
    // 13 is the length of the name prefix, and 36 is the length of a UUID in its hyphenated text
    // form.
    EXPECT_EQ(root.filename().string().size(), 13u + 36u);
    EXPECT_EQ(modeOf(root), 0700u) << std::oct << mask;
    UpdateWorkRoot::writePlan(root, fullPlan());
    EXPECT_EQ(modeOf(UpdateWorkRoot::planFile(root)), 0600u) << std::oct << mask;
    EXPECT_EQ(UpdateWorkRoot::readPlan(UpdateWorkRoot::planFile(root), *locations_.users),
              fullPlan());
    // After writePlan, the plan file must be the only entry in the root, so no temporary file used
    // while writing may remain.
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      EXPECT_EQ(entry.path().filename(), "InstallPlan.json") << "no temporary left behind";
    }
  }
}

// Each case rebuilds the root with a good plan and then spoils the plan file in one way. readPlan
// must refuse every one with the same privacy message.
TEST_F(UpdateWorkRootTest, ReadPlanRefusesAFileThatIsNotTheServicesOwn) {
  const path root = makeRoot();
  const path plan = UpdateWorkRoot::planFile(root);
  const std::string good = fullPlan().encode();
  const struct {
    const char* name;
    void (*arrange)(const path& root, const path& plan, const std::string& good);
  } cases[] = {
      {"group-writable",
       [](const path&, const path& p, const std::string&) { ::chmod(p.c_str(), 0620); }},
      {"world-writable",
       [](const path&, const path& p, const std::string&) { ::chmod(p.c_str(), 0602); }},
      {"symbolic link",
       [](const path& r, const path& p, const std::string&) {
         // The link points at a file that is itself valid, so only the link is at fault.
         std::filesystem::rename(p, r / "real.json");
         std::filesystem::create_symlink(r / "real.json", p);
       }},
      {"second hard link",
       [](const path& r, const path& p, const std::string&) {
         // A second hard link leaves the file's content and mode unchanged but raises its link
         // count above one.
         std::filesystem::create_hard_link(p, r / "other.json");
       }},
      {"empty", [](const path&, const path& p, const std::string&) { std::ofstream(p).close(); }},
      {"1,048,576 bytes",
       [](const path&, const path& p, const std::string&) {
         // A file of exactly 1,048,576 bytes is refused, so accepted plans must be smaller than
         // that.
         std::ofstream(p) << std::string(1'048'576, ' ');
       }},
      {"a folder",
       [](const path&, const path& p, const std::string&) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       }},
      {"a FIFO",
       [](const path&, const path& p, const std::string&) {
         std::filesystem::remove(p);
         ::mkfifo(p.c_str(), 0600);
       }},
      {"missing",
       [](const path&, const path& p, const std::string&) { std::filesystem::remove(p); }},
  };
  for (const auto& c : cases) {
    // Rebuilding the root from scratch keeps one case's link, folder or FIFO from carrying over
    // into the next.
    std::filesystem::remove_all(root);
    std::filesystem::create_directory(root);
    UpdateWorkRoot::writePlan(root, fullPlan());
    c.arrange(root, plan, good);
    try {
      UpdateWorkRoot::readPlan(plan, *locations_.users);
      // This line is reached only if readPlan returned normally, which counts as a failure for
      // that case.
      ADD_FAILURE() << c.name;
    } catch (const UpdateFailure& failure) {
      EXPECT_EQ(failure.message(), "The updater handoff is not private.") << c.name;
    }
  }
}

// The plan belongs to the current user. A user database whose user id is one above the real
// effective id treats it as foreign, so readPlan must refuse it.
TEST_F(UpdateWorkRootTest, ReadPlanRefusesAPlanOwnedByAnotherUser) {
  const path root = makeRoot();
  UpdateWorkRoot::writePlan(root, fullPlan());
  const test::FakeUserDatabase otherUser(::geteuid() + 1, std::nullopt);
  EXPECT_THROW(UpdateWorkRoot::readPlan(UpdateWorkRoot::planFile(root), otherUser), UpdateFailure);
}

// Not the app's packages folder, <cache>/OrlithUpdates, whose clean-up must never meet a root.
TEST(UpdateLocationsTest, WorkRootsGoToTheUsersOwnFolderFromTheUserDatabase) {
  // A usable absolute home puts the folder under that home's .cache. No home, or a relative one,
  // falls back to a folder in /tmp named with the user id, here 1000.
  EXPECT_EQ(UpdateLocations::userTemporaryFolder(test::FakeUserDatabase(1000, "/home/ada")),
            "/home/ada/.cache/OrlithUpdateWork");
  EXPECT_EQ(UpdateLocations::userTemporaryFolder(test::FakeUserDatabase(1000, std::nullopt)),
            "/tmp/orlith-updates-1000");
  EXPECT_EQ(UpdateLocations::userTemporaryFolder(test::FakeUserDatabase(1000, "relative")),
            "/tmp/orlith-updates-1000");
}

TEST_F(UpdateWorkRootTest, TheUsersFolderIsMadePrivateWhenMissingAndMustStayPrivate) {
  // The work location is pointed under a home that has no .cache yet, so both .cache and the
  // location itself must be created.
  locations_.temporaryFolder = tree_ / "home/.cache/OrlithUpdates";
  std::filesystem::create_directory(tree_ / "home");
  const path root = makeRoot();
  EXPECT_EQ(root.parent_path(), locations_.temporaryFolder);
  EXPECT_EQ(modeOf(tree_ / "home/.cache"), 0700u);
  EXPECT_EQ(modeOf(locations_.temporaryFolder), 0700u);

  ::chmod(locations_.temporaryFolder.c_str(), 0770);
  EXPECT_THROW(makeRoot(), UpdateFailure);
  ::chmod(locations_.temporaryFolder.c_str(), 0700);
  // The folder is unchanged, but the user database now names another user, so the folder no longer
  // belongs to that user and create fails.
  locations_.users = std::make_shared<test::FakeUserDatabase>(::geteuid() + 1, std::nullopt);
  EXPECT_THROW(makeRoot(), UpdateFailure);
}

TEST_F(UpdateWorkRootTest, AnExistingRootNameIsNeverReused) {
  // This source always returns the same UUID, so both create calls pick the same root name.
  struct FixedUuid final : UuidSource {
    std::string next() override { return "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; }
  } fixed;
  UpdateWorkRoot::create(locations_, fixed);
  // The second create must fail with std::system_error rather than adopt the folder already there.
  EXPECT_THROW(UpdateWorkRoot::create(locations_, fixed), std::system_error);
}

TEST_F(UpdateWorkRootTest, MarkersNameAProcessOnlyByItsExactDecimalText) {
  const path root = makeRoot();
  const struct {
    std::string content;
    bool matches;
  } cases[] = {
      {"4242", true}, {"4242\n", false}, {"04242", false}, {"+4242", false},
      {"424", false}, {"", false},       {"4243", false},
  };
  // Each write replaces the previous Prepared marker. Only the exact text "4242" names PID 4242; a
  // trailing newline, a leading zero or plus sign, a prefix, empty text or a different number all
  // fail to match.
  for (const auto& c : cases) {
    UpdateWorkRoot::writeMarker(root, UpdateMarker::prepared, c.content);
    EXPECT_EQ(UpdateWorkRoot::markerNamesProcess(root, UpdateMarker::prepared, 4242), c.matches)
        << c.content;
  }
  EXPECT_EQ(UpdateWorkRoot::processIdText(4242), "4242");
  // The prepared marker is the file Prepared, and it is written owner-only.
  EXPECT_EQ(modeOf(root / "Prepared"), 0600u);
}

TEST_F(UpdateWorkRootTest, AMarkerThatIsALinkOrAbsentReadsAsNothing) {
  const path root = makeRoot();
  // A missing marker reads as an empty optional, not as an empty string.
  EXPECT_FALSE(UpdateWorkRoot::readMarker(root, UpdateMarker::committed));
  std::ofstream(tree_ / "elsewhere") << "4242";
  // A Committed link to a real file holding "4242" still reads as nothing, so markers are never
  // followed through links.
  std::filesystem::create_symlink(tree_ / "elsewhere", root / "Committed");
  EXPECT_FALSE(UpdateWorkRoot::readMarker(root, UpdateMarker::committed));
  UpdateWorkRoot::writeMarker(root, UpdateMarker::cancelled, "");
  // An empty cancelled marker reads as a present empty string, which is distinct from absent.
  EXPECT_EQ(UpdateWorkRoot::readMarker(root, UpdateMarker::cancelled), "");
}

}  // namespace
}  // namespace orlith
