// The package download over a scripted transport: sizes, statuses, progress, the digest and
// what is left on disk.
#include "update/client/UpdateDownloader.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Sha256.h"
#include "base/StartedTask.h"
#include "base/WorkerPool.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/UniqueFd.h"
#include "support/FakeHttpTransport.h"
#include "support/ForkedProcess.h"
#include "support/ManualMainQueue.h"
#include "support/RunToCompletion.h"
#include "support/SequentialUuidSource.h"
#include "support/TemporaryDirectory.h"
#include "update/trust/UpdateFailure.h"

namespace orlith {
namespace {

// The package address. Its host and port match the trusted local origin that run() gives every
// downloader, and its last path segment is the file name a successful download is expected to
// keep.
constexpr const char* kUrl = "https://127.0.0.1:47800/downloads/Orlith-1.3.0.zip";

// Occupies every thread of the shared pool until released, so jobs submitted meanwhile wait.
class HeldWorkers {
 public:
  // Submits one blocking job per pool thread. Each job counts itself in, then waits until
  // released. The constructor then waits until every thread is counted in, so no later submission
  // can start before release().
  HeldWorkers() {
    const std::size_t threads = WorkerPool::shared().threadCount();
    for (std::size_t i = 0; i < threads; ++i) {
      // The job copies the shared_ptr, so State stays alive for jobs that are still waking after
      // this object is gone.
      WorkerPool::shared().submit([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        // The wait drops the mutex while it sleeps, so the other jobs and the constructor can take
        // it and see the count rise.
        state->changed.wait(lock, [&] { return state->released; });
      });
    }
    std::unique_lock lock(state_->mutex);
    // With a predicate, wait_for returns the predicate's value. all_ is therefore false if the
    // threads were not all captured within ten seconds, for example because other work kept one
    // busy; holdsAll() reports that.
    all_ = state_->changed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return state_->holding == threads; });
  }
  // Releasing again here lets the pool's threads go if a test ends early or never calls release().
  // Setting the flag twice is harmless.
  ~HeldWorkers() { release(); }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  bool holdsAll() const { return all_; }
  // The flag is set under the mutex, so a job cannot check the predicate, see false and then miss
  // this notification.
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  // Shared between the constructor and the submitted jobs: holding counts jobs that have started,
  // and released lets them all return.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t holding = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool all_ = false;
};

// The numbers of this process's descriptors that name `folder` or anything in it.
std::vector<int> descriptorsUnder(const std::filesystem::path& folder) {
  // Lists /proc/self/fd, where each entry is a symbolic link from a descriptor number to what it
  // names, and keeps the numbers whose target path starts with the folder's path string.
  std::vector<int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code overload skips entries that cannot be read, such as one closed while the
    // listing runs, instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(folder.string()))
      numbers.push_back(std::stoi(entry.path().filename().string()));
  }
  return numbers;
}

class UpdateDownloaderTest : public ::testing::Test {
 protected:
  // The expected digest is computed from the same body the transport will send, so the check
  // passes unless a test replaces it. The URL text must parse, because the parsed value is
  // dereferenced without a check.
  VerifiedUpdateRelease release(const std::string& body, const char* url = kUrl) const {
    return {"1.3.0", *Url::parse(url), sha256Hex(body), "{}"};
  }

  // The file, or the text of what was thrown.
  std::variant<std::filesystem::path, std::string> run(const VerifiedUpdateRelease& wanted,
                                                       std::uint64_t limit = 1000) {
    // A new downloader is made per call, but it shares the transport, folder and UUID source.
    // Successive runs therefore draw fresh UUIDs and land in different folders. "1.2.3" is the
    // version that appears in the User-Agent, and limit is the byte cap, 1000 by default.
    UpdateDownloader downloader(transport_, folder_, uuids_,
                                UpdateTrustedHosts::forLocalOrigin("127.0.0.1", 47800), "1.2.3",
                                limit);
    try {
      // Drives the manual main queue until the download finishes. Each progress percentage is
      // appended to progress_ so tests can compare the whole sequence.
      return testing::runToCompletion(
                 queue_, downloader.download(wanted, [this](int p) { progress_.push_back(p); }))
          .file;
    } catch (const std::exception& error) {
      // Only the message is kept, so tests compare the exact user-facing texts.
      return std::string(error.what());
    }
  }

  // Counts the entries directly inside folder_. With an error_code, a folder that does not exist
  // yields an end iterator, so the count is 0 rather than an exception.
  std::size_t foldersLeft() const {
    std::error_code error;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      ++count;
    }
    return count;
  }

  testing::ManualMainQueue queue_;
  // Declared after queue_, so it is built after the queue and destroyed before it.
  MainQueue::Installation installation_{queue_};
  testing::FakeHttpTransport transport_;
  SequentialUuidSource uuids_;
  TemporaryDirectory tree_;
  // Not created here. The downloader must create it when missing, since the first test deletes it
  // before each case.
  std::filesystem::path folder_ = tree_.path() / "cache/OrlithUpdates";
  std::vector<int> progress_;
};

TEST_F(UpdateDownloaderTest, RepliesAreJudgedBySizeStatusAddressAndDigest) {
  struct Case {
    const char* name;
    int status;
    std::optional<std::uint64_t> announced;
    std::size_t bytes;
    const char* url;
    bool rightDigest;
    const char* error;  // nullptr: success
    std::vector<int> progress;
  };
  // With 250-byte chunks and a known length, progress is each chunk's share of the announced size.
  // For 1000 bytes that gives 25, 50, 75 and 100. For 750 bytes against an announced 500, it gives
  // 50 and then 100, and the third chunk adds nothing. Without a length there is no progress. An
  // announced size over the limit fails before any chunk. For 302, 206 and the untrusted address,
  // the 100 shows the body was read before the reply was judged.
  const Case cases[] = {
      {"at the limit", 200, 1000, 1000, kUrl, true, nullptr, {25, 50, 75, 100}},
      {"announced over", 200, 1001, 10, kUrl, true, "The update package is too large.", {}},
      {"received over",
       200,
       std::nullopt,
       1001,
       kUrl,
       true,
       "The update package is too large.",
       {}},
      {"unknown length", 200, std::nullopt, 600, kUrl, true, nullptr, {}},
      {"more than announced", 200, 500, 750, kUrl, true, nullptr, {50, 100}},
      {"empty", 200, 0, 0, kUrl, true, "The update package has an invalid size.", {}},
      {"206", 206, 250, 250, kUrl, true, nullptr, {100}},
      {"304",
       304,
       std::nullopt,
       0,
       kUrl,
       true,
       "The update server returned an invalid package.",
       {}},
      {"302", 302, 250, 250, kUrl, true, "The update server returned an invalid package.", {100}},
      {"untrusted address",
       200,
       250,
       250,
       "https://127.0.0.1:47801/Orlith-1.3.0.zip",
       true,
       "The update server returned an invalid package.",
       {100}},
      {"wrong digest",
       200,
       250,
       250,
       kUrl,
       false,
       "The downloaded update failed checksum verification.",
       {100}},
  };
  for (const Case& c : cases) {
    progress_.clear();
    // Each case starts with no packages folder, so the count afterwards covers only this case.
    std::filesystem::remove_all(folder_);
    const std::string body(c.bytes, 'z');
    HttpHeaders headers;
    if (c.announced)
      headers.set("Content-Length", std::to_string(*c.announced));
    // Makes the fake deliver the body in 250-byte pieces, which sets the progress steps listed in
    // the table.
    transport_.chunkSize = 250;
    transport_.reply(c.status, body, headers);
    VerifiedUpdateRelease wanted = release(body, c.url);
    if (!c.rightDigest)
      wanted.sha256 = std::string(64, '0');
    const auto outcome = run(wanted);
    if (c.error) {
      // get_if turns a path outcome into an empty string that fails the comparison, instead of
      // throwing bad_variant_access.
      EXPECT_EQ(std::get_if<std::string>(&outcome) ? std::get<std::string>(outcome) : "", c.error)
          << c.name;
      // A failure, at any stage, leaves no download folder behind.
      EXPECT_EQ(foldersLeft(), 0u) << c.name;
    } else {
      // gtest evaluates the streamed message only when the assertion fails, that is, when the
      // outcome holds the error text, so the get cannot throw here.
      ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(outcome))
          << c.name << ": " << std::get<std::string>(outcome);
      const auto& file = std::get<std::filesystem::path>(outcome);
      EXPECT_EQ(file.filename(), "Orlith-1.3.0.zip") << c.name;
      // The file sits one folder below folder_, in a folder made for this download alone.
      EXPECT_EQ(file.parent_path().parent_path(), folder_) << c.name;
      EXPECT_EQ(std::filesystem::file_size(file), c.bytes) << c.name;
      EXPECT_EQ(foldersLeft(), 1u) << c.name;
      struct stat info {};
      ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
      // Only the owner may read, write or enter the download's folder.
      EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    }
    // Checked for failures too, so a size stop that reported progress would show up here.
    EXPECT_EQ(progress_, c.progress) << c.name;
  }
}

TEST_F(UpdateDownloaderTest, SizeStopWinsOverTheTransfersOwnErrorAndRequestShape) {
  // The scripted transfer ends with this error even though the whole 900-byte body under the limit
  // arrives, so its text is what the caller sees.
  transport_.completionError =
      std::make_exception_ptr(TransportError::url(UrlErrorCode::networkConnectionLost));
  transport_.reply(200, std::string(900, 'z'));
  const std::string body(900, 'z');
  // The same 900-byte digest serves both runs. In the second run the size stop comes before any
  // digest check, so the mismatch does not matter.
  EXPECT_EQ(std::get<std::string>(run(release(body))), "The network connection was lost.");

  // 2000 bytes against the default 1000-byte limit. The expected text is the size stop rather than
  // a transport error.
  transport_.reply(200, std::string(2000, 'z'));
  EXPECT_EQ(std::get<std::string>(run(release(body))), "The update package is too large.");

  // One request per run. The first is checked for its exact shape.
  ASSERT_EQ(transport_.sent.size(), 2u);
  const auto& sent = transport_.sent[0];
  EXPECT_EQ(sent.request.url, kUrl);
  // The only header is the User-Agent, built from the "1.2.3" version that run() passes.
  EXPECT_EQ(sent.request.headers, (HttpHeaders{{"User-Agent", "Orlith-macOS/1.2.3"}}));
  EXPECT_EQ(sent.settings.cookies, CookieHandling::none);
  EXPECT_EQ(sent.settings.requestTimeout, std::chrono::seconds(30));
  EXPECT_EQ(sent.settings.resourceTimeout, std::chrono::seconds(900));
}

// A disk that fills mid-download fails in the system's own words, with nothing left behind. The
// child mounts a small file system of its own over the packages folder.
TEST_F(UpdateDownloaderTest, AFullDiskFailsInTheSystemsOwnWords) {
  // An exit code the child returns only when it cannot set up its own mount, so the parent can
  // tell that apart from a failed expectation and skip.
  constexpr int kNoMountNamespace = 77;
  // The folder must exist to serve as a mount point.
  std::filesystem::create_directories(folder_);
  // 256 KiB, four times the 64 KiB file system mounted below, so writing must run out of space
  // partway.
  const std::string body(256 * 1024, 'z');
  transport_.reply(200, body);
  testing::ForkedProcess child([&] {
    // unshare gives the child its own mount table. Marking / recursively private keeps the tmpfs
    // mount from propagating back to the parent's namespace. The tmpfs is then mounted over the
    // packages folder with mode 0700, so the folder still passes the privacy check.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
      return kNoMountNamespace;
    // The limit equals the body size, so the size stop never fires and only the full disk can end
    // the download.
    const auto outcome = run(release(body), body.size());
    const std::string* text = std::get_if<std::string>(&outcome);
    // This is the standard system text for ENOSPC, passed through unchanged.
    if (!text || *text != "No space left on device")
      return 1;
    return foldersLeft() == 0 ? 0 : 2;
  });
  const std::optional<int> code = child.wait(std::chrono::seconds(30));
  if (code == kNoMountNamespace)
    GTEST_SKIP() << "the test may not mount a file system of its own";
  // The message maps the child's other exit codes to what went wrong.
  EXPECT_EQ(code, 0) << "1: another text; 2: a download folder left";
}

// The packages folder is the app's only as a real private folder of the user: a link to a folder
// of the person's files, or a folder others may change, takes no download and loses no file,
// not even one named as downloads are. Put right, the next download lands.
TEST_F(UpdateDownloaderTest, APackagesFolderThatIsALinkOrNotPrivateIsRefusedAndLosesNothing) {
  const std::filesystem::path documents = tree_.path() / "Documents";
  // Named like a download, a UUID folder holding a zip, so any pruning that reached it would
  // delete it.
  const std::filesystem::path lookalike =
      documents / "00000000-0000-4000-8000-0000000000AA" / "Orlith-1.0.0.zip";
  struct Case {
    const char* name;
    // Returns the folder whose contents must survive: the link's target, or the unsafe folder
    // itself.
    std::function<std::filesystem::path()> make;  // the files that must stay
  };
  const Case cases[] = {
      {"link",
       [&] {
         // The parent must exist before the link can be made.
         std::filesystem::create_directories(folder_.parent_path());
         std::filesystem::create_directory_symlink(documents, folder_);
         return documents;
       }},
      {"group-writable",
       [&] {
         std::filesystem::copy(documents, folder_, std::filesystem::copy_options::recursive);
         ::chmod(folder_.c_str(), 0770);
         return folder_;
       }},
  };
  const std::string body(300, 'z');
  for (const Case& c : cases) {
    // Both folders are rebuilt for each case so the second case does not inherit the first case's
    // link or copy.
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(lookalike.parent_path());
    std::ofstream(lookalike) << "mine";
    std::ofstream(documents / "notes.txt") << "notes";
    const std::filesystem::path kept = c.make();

    // Pruning runs first and must not touch either folder, which the later checks of the lookalike
    // confirm. In the group-writable case the lookalike sits directly inside folder_ and would
    // otherwise qualify for removal.
    UpdateDownloader::removePackagesExcept(folder_, std::nullopt);
    transport_.reply(200, body);
    const auto outcome = run(release(body));
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << c.name;
    // The message names the configured path, not the link's target.
    EXPECT_EQ(std::get<std::string>(outcome),
              "The folder for update downloads is not private: " + folder_.string() +
                  ". It must be a folder of your own, not a link, that only you can change.")
        << c.name;
    EXPECT_TRUE(std::filesystem::exists(kept / "notes.txt")) << c.name;
    EXPECT_TRUE(
        std::filesystem::exists(kept / lookalike.parent_path().filename() / lookalike.filename()))
        << c.name;
    // Exactly the two entries that were set up, notes.txt and the lookalike's folder, so the
    // refused download left nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept),
                            std::filesystem::directory_iterator()),
              2)
        << c.name << ": nothing was added";
  }
  // Once the unsafe folder is gone, the downloader recreates it privately and the download
  // succeeds.
  std::filesystem::remove_all(folder_);
  transport_.reply(200, body);
  EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(run(release(body))));
}

// Only the folders downloads make, named by a canonical UUID, are removed; an entry of another
// name stays, and a link among them goes without its target being reached.
TEST_F(UpdateDownloaderTest, PruningRemovesOnlyDownloadFoldersAndNeverFollowsALink) {
  const std::string body(300, 'z');
  transport_.reply(200, body);
  // A real download, so one genuine download folder exists before the other entries are added.
  const auto package = std::get<std::filesystem::path>(run(release(body)));
  const std::filesystem::path outside = tree_.path() / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  // A link with an upper-case UUID name, which has the form of a download folder, pointing outside
  // the packages folder.
  std::filesystem::create_directory_symlink(outside,
                                            folder_ / "00000000-0000-4000-8000-0000000000BB");
  // Lower-case hex, and the checks below show this folder is not treated as a download's.
  std::filesystem::create_directories(folder_ / "00000000-0000-4000-8000-0000000000cc");
  std::ofstream(folder_ / "notes.txt") << "notes";

  UpdateDownloader::removePackagesExcept(folder_, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(package.parent_path()));
  // is_symlink looks at the link itself. exists() would follow it to the target, which must stay.
  EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "00000000-0000-4000-8000-0000000000BB"));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "00000000-0000-4000-8000-0000000000cc"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "notes.txt"));
}

TEST_F(UpdateDownloaderTest, TwoDownloadsLandApartAndPruningKeepsOnlyTheNamedPackage) {
  const std::string body(300, 'z');
  transport_.reply(200, body);
  transport_.reply(200, body);
  // The sequential UUID source gives each download its own folder.
  const auto first = std::get<std::filesystem::path>(run(release(body)));
  const auto second = std::get<std::filesystem::path>(run(release(body)));
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_EQ(foldersLeft(), 2u);

  // Keeping the second package removes the first package's folder.
  UpdateDownloader::removePackagesExcept(folder_, second);
  EXPECT_FALSE(std::filesystem::exists(first.parent_path()));
  EXPECT_TRUE(std::filesystem::exists(second));
  // With nothing to keep, every download folder goes.
  UpdateDownloader::removePackagesExcept(folder_, std::nullopt);
  EXPECT_EQ(foldersLeft(), 0u);
}

// Two instances share the packages folder: one's launch clean-up must not take the package the
// other holds, and takes it once that one has let go.
TEST_F(UpdateDownloaderTest, ASecondInstancesCleanUpLeavesTheFirstsPackage) {
  const std::string body(300, 'z');
  transport_.reply(200, body);
  // No limit argument, so the downloader's own default applies, which a 300-byte body passes.
  UpdateDownloader downloader(transport_, folder_, uuids_,
                              UpdateTrustedHosts::forLocalOrigin("127.0.0.1", 47800), "1.2.3");
  // Keeps the whole package, not just its file, so its claim stays alive while pruning runs.
  UpdatePackage held = testing::runToCompletion(queue_, downloader.download(release(body), {}));
  ASSERT_TRUE(held.claim);

  UpdateDownloader::removePackagesExcept(folder_, std::nullopt);
  // The claim alone keeps the folder from pruning.
  EXPECT_TRUE(std::filesystem::exists(held.file)) << "a claimed package stays";
  // Dropping the claim is enough for the next pruning to remove the folder.
  held.claim.reset();
  UpdateDownloader::removePackagesExcept(folder_, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(held.file.parent_path()));
}

// A download dropped while its settle job waits closes its descriptors, and any open in the app
// may take their numbers. The job, run later, renames and syncs in its own folder only.
TEST_F(UpdateDownloaderTest, ASettleJobThatOutlivesItsDownloadTouchesNoOtherFolder) {
  const std::string body(300, 'z');
  transport_.reply(200, body);
  const std::filesystem::path other = tree_.path() / "other";
  std::filesystem::create_directories(other);
  // A file in another folder with a name the settle job could act on. The checks at the end prove
  // it was neither renamed nor rewritten.
  std::ofstream(other / ".partial") << "another file";
  UpdateDownloader downloader(transport_, folder_, uuids_,
                              UpdateTrustedHosts::forLocalOrigin("127.0.0.1", 47800), "1.2.3");
  // With every pool thread blocked, the download's settle job queues but cannot run.
  HeldWorkers held;
  ASSERT_TRUE(held.holdsAll());
  std::vector<int> freed;
  {
    // The task lives only inside this block, so leaving the block drops the download while its job
    // still waits.
    StartedTask<UpdatePackage> started(downloader.download(release(body), {}));
    queue_.runUntilIdle();
    ASSERT_FALSE(started.isDone());
    // The descriptors the download holds under its folder at this point. They are closed when the
    // task is dropped.
    freed = descriptorsUnder(folder_);
    ASSERT_FALSE(freed.empty());
  }
  // Every number the download held now names the other folder, unless still in use.
  const int highest = *std::max_element(freed.begin(), freed.end());
  std::vector<UniqueFd> reused;
  while (reused.empty() || reused.back().get() < highest) {
    reused.push_back(DescriptorFiles::openDirectory(other.string()));
    // Stops the test if an open fails, which would otherwise never reach the target number.
    ASSERT_TRUE(reused.back());
  }
  held.release();
  // The job posts its (dropped) resumption once it has run.
  ASSERT_TRUE(queue_.waitForWork(std::chrono::seconds(5)));
  queue_.runUntilIdle();
  // Nothing was renamed into or created in the other folder.
  EXPECT_EQ(DescriptorFiles::namesIn(reused.front().get()), std::vector<std::string>{".partial"});
  std::ifstream left(other / ".partial");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), "another file");
}

}  // namespace
}  // namespace orlith
