// Tests for the preferences port (on both implementations) and for the JSON file behind it:
// typed round trips, the change signal, atomic replacement, failures, corrupt files, and a
// second process on the same file.
#include <fcntl.h>
#include <glib.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "base/Json.h"
#include "base/JsonFilePreferences.h"
#include "support/DescriptorLimit.h"
#include "support/FakePreferences.h"
#include "support/ForkedProcess.h"
#include "support/HoldingChild.h"
#include "support/MainLoopWait.h"
#include "support/ProcessTable.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> fileNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

PreferenceData allBytes() {
  PreferenceData bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i));
  }
  return bytes;
}

const std::pair<std::string, PreferenceValue> kValues[] = {
    {"orlith.appearance", PreferenceValue(std::string("dark"))},
    {"orlith.empty", PreferenceValue(std::string())},
    {"orlith.unicode", PreferenceValue(std::string("caf\xC3\xA9 \xE2\x80\x99 \"q\" \\"))},
    {"orlith.sidebarCollapsed", PreferenceValue(true)},
    {"orlith.off", PreferenceValue(false)},
    {"orlith.tenth", PreferenceValue(0.1)},
    {"orlith.whole", PreferenceValue(3.0)},
    {"orlith.huge", PreferenceValue(-1.7976931348623157e308)},
    {"orlith.blob", PreferenceValue(allBytes())},
    {"orlith.noBytes", PreferenceValue(PreferenceData())},
};

// The port's behaviour, on both implementations.
struct Implementation {
  const char* name;
  std::function<std::unique_ptr<Preferences>(const fs::path& directory)> make;
};

const Implementation kImplementations[] = {
    {"Fake", [](const fs::path&) { return std::make_unique<FakePreferences>(); }},
    {"JsonFile",
     [](const fs::path& directory) {
       return std::make_unique<JsonFilePreferences>(directory / "preferences.json");
     }},
};

class PreferencesPortTest : public ::testing::TestWithParam<Implementation> {
 protected:
  TemporaryDirectory directory_;
  std::unique_ptr<Preferences> preferences_ = GetParam().make(directory_.path());
};

TEST_P(PreferencesPortTest, EachTypeRoundTrips) {
  for (const auto& [key, value] : kValues) {
    preferences_->setValue(key, value);
  }
  for (const auto& [key, value] : kValues) {
    EXPECT_EQ(preferences_->value(key), value) << key;
  }
  EXPECT_EQ(preferences_->string("orlith.appearance"), "dark");
  EXPECT_EQ(preferences_->boolean("orlith.off"), false);
  EXPECT_EQ(preferences_->number("orlith.tenth"), 0.1);
  EXPECT_EQ(preferences_->data("orlith.blob"), allBytes());
  EXPECT_EQ(preferences_->value("orlith.unset"), std::nullopt);
}

TEST_P(PreferencesPortTest, ValueOfAnotherTypeReadsAsAbsent) {
  preferences_->setString("k", "1");
  EXPECT_EQ(preferences_->boolean("k"), std::nullopt);
  EXPECT_EQ(preferences_->number("k"), std::nullopt);
  EXPECT_EQ(preferences_->integer("k"), std::nullopt);
  EXPECT_EQ(preferences_->data("k"), std::nullopt);
  preferences_->setBoolean("k", true);
  EXPECT_EQ(preferences_->string("k"), std::nullopt);
  EXPECT_EQ(preferences_->number("k"), std::nullopt);
}

TEST_P(PreferencesPortTest, IntegerReadsOnlyWholeNumbersInRange) {
  const std::pair<double, std::optional<std::int64_t>> kCases[] = {
      {3.0, 3},
      {-7.0, -7},
      {2.5, std::nullopt},
      {-9223372036854775808.0, INT64_MIN},
      {9223372036854775808.0, std::nullopt},
      {1e300, std::nullopt}};
  for (const auto& [number, expected] : kCases) {
    preferences_->setNumber("n", number);
    EXPECT_EQ(preferences_->integer("n"), expected) << number;
  }
}

TEST_P(PreferencesPortTest, ChangeSignalFiresOnlyWhenTheValueChanges) {
  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> seen;
  preferences_->changed().connect(
      [&](const std::string& key) { seen.emplace_back(key, preferences_->value(key)); });

  preferences_->setString("a", "x");
  preferences_->setString("a", "x");
  preferences_->setNumber("a", 1);
  preferences_->setNumber("a", 1);
  preferences_->remove("a");
  preferences_->remove("a");
  preferences_->remove("never");

  ASSERT_EQ(seen.size(), 3u);
  // The handler already sees each new value.
  EXPECT_EQ(seen[0],
            std::make_pair(std::string("a"), std::optional<PreferenceValue>(std::string("x"))));
  EXPECT_EQ(seen[1].second, PreferenceValue(1.0));
  EXPECT_EQ(seen[2].second, std::nullopt);
}

TEST_P(PreferencesPortTest, NonFiniteNumberIsRefusedAndChangesNothing) {
  preferences_->setNumber("n", 1);
  int signals = 0;
  preferences_->changed().connect([&](const std::string&) { ++signals; });
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(preferences_->setNumber("n", bad), std::invalid_argument);
  }
  EXPECT_EQ(preferences_->number("n"), 1.0);
  EXPECT_EQ(signals, 0);
}

TEST_P(PreferencesPortTest, UpdateMakesTheNewValueFromTheStoredOne) {
  std::vector<std::string> signalled;
  preferences_->changed().connect([&](const std::string& key) { signalled.push_back(key); });
  auto append = [](const std::optional<PreferenceValue>& current) {
    std::string text = current ? std::get<std::string>(*current) : "";
    return PreferenceValue(text + "+");
  };
  preferences_->update("k", append);
  preferences_->update("k", append);
  EXPECT_EQ(preferences_->string("k"), "++");
  preferences_->update("k", [](const auto& current) { return current; });
  EXPECT_EQ(signalled.size(), 2u) << "an unchanged value signals nothing";
  EXPECT_THROW(
      preferences_->update(
          "k",
          [](const auto&) { return PreferenceValue(std::numeric_limits<double>::infinity()); }),
      std::invalid_argument);
  preferences_->update("k", [](const auto&) { return std::nullopt; });
  EXPECT_EQ(preferences_->value("k"), std::nullopt);
  EXPECT_EQ(signalled, (std::vector<std::string>{"k", "k", "k"}));
}

INSTANTIATE_TEST_SUITE_P(Implementations, PreferencesPortTest,
                         ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FakePreferencesTest, FailedWriteKeepsTheValueAndSignalsNothing) {
  FakePreferences preferences;
  preferences.setString("k", "old");
  int signals = 0;
  preferences.changed().connect([&](const std::string&) { ++signals; });
  preferences.setFailWrites(true);
  EXPECT_THROW(preferences.setString("k", "new"), std::system_error);
  EXPECT_THROW(preferences.remove("k"), std::system_error);
  EXPECT_EQ(preferences.string("k"), "old");
  EXPECT_EQ(signals, 0);
}

// The file alone: writers lock its folder, and no lock file is left beside it.
const std::vector<std::string> kOnlyTheFile{"preferences.json"};

// A child holding an flock on `target` (the preferences' folder, or an earlier version's lock
// file) until it is killed.
std::unique_ptr<testing::HoldingChild> holdLock(const fs::path& target) {
  return std::make_unique<testing::HoldingChild>([target] {
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? std::string("held") : std::string("cannot lock");
  });
}

// A write that timed out leaves a thread that takes the lock for a moment once it frees, and
// until that thread ends the next write fails at once; `threads` is the count before that write.
void waitForTheTimedOutWritesWaiter(std::size_t threads) {
  testing::spinUntil([&] { return testing::ownThreadCount() <= threads; },
                     std::chrono::seconds(10));
  ASSERT_EQ(testing::ownThreadCount(), threads);
}

class JsonFilePreferencesTest : public ::testing::Test {
 protected:
  fs::path folder() const { return directory_.path() / "config" / "orlith"; }
  fs::path file() const { return folder() / "preferences.json"; }

  TemporaryDirectory directory_;
};

TEST_F(JsonFilePreferencesTest, ValuesPersistAcrossInstancesInATypedFile) {
  {
    JsonFilePreferences preferences(file());
    EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Missing);
    for (const auto& [key, value] : kValues) {
      preferences.setValue(key, value);
    }
    preferences.setString("gone", "soon");
    preferences.remove("gone");
  }
  JsonFilePreferences reloaded(file());
  EXPECT_EQ(reloaded.loadOutcome(), JsonFilePreferences::LoadOutcome::Loaded);
  for (const auto& [key, value] : kValues) {
    EXPECT_EQ(reloaded.value(key), value) << key;
  }
  EXPECT_EQ(reloaded.value("gone"), std::nullopt);

  Json document = parseJson(readFile(file()));
  EXPECT_EQ(document["orlith.appearance"], "dark");
  EXPECT_EQ(document["orlith.sidebarCollapsed"], true);
  EXPECT_TRUE(document["orlith.tenth"].is_number());
  EXPECT_EQ(document["orlith.noBytes"], Json({{"$data", ""}}));
  EXPECT_FALSE(document.contains("gone"));
}

TEST_F(JsonFilePreferencesTest, CreatesPrivateFolderAndFile) {
  JsonFilePreferences preferences(file());
  preferences.setBoolean("k", true);
  EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder().parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);
}

TEST_F(JsonFilePreferencesTest, EntriesOfUnknownFormReadAbsentAndSurviveWrites) {
  fs::create_directories(folder());
  writeFile(file(), R"({"list": [1], "nothing": null, "object": {"$data": "Zg==", "x": 1},
                        "badData": {"$data": "***"}, "kept": "yes"})");
  JsonFilePreferences preferences(file());
  for (const char* key : {"list", "nothing", "object", "badData"}) {
    EXPECT_EQ(preferences.value(key), std::nullopt) << key;
  }
  preferences.setString("new", "value");
  Json document = parseJson(readFile(file()));
  EXPECT_EQ(document["list"], Json::array({1}));
  EXPECT_EQ(document["badData"], Json({{"$data", "***"}}));
  EXPECT_EQ(document["kept"], "yes");
}

TEST_F(JsonFilePreferencesTest, CrashBeforeRenameLeavesOldValuesAndTheStrayIsCleared) {
  {
    JsonFilePreferences preferences(file());
    preferences.setString("k", "old");
  }
  // What a crash between writing the temporary file and renaming it leaves behind.
  writeFile(folder() / ".preferences.json.tmp-1a2b3c4d", R"({"k": "new, never committed"})");
  writeFile(folder() / ".preferences.json.tmp-torn", R"({"k": "ne)");

  JsonFilePreferences preferences(file());
  EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Loaded);
  EXPECT_EQ(preferences.string("k"), "old");
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);
}

// Makes every write past `bytes` of a file fail with EFBIG, as a full disk would; root is not
// exempt from this limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

TEST_F(JsonFilePreferencesTest, FailedWriteKeepsOldFileAndValue) {
  JsonFilePreferences preferences(file());
  preferences.setString("k", "old");
  const std::string before = readFile(file());
  int signals = 0;
  preferences.changed().connect([&](const std::string&) { ++signals; });
  {
    FileSizeLimit limit(before.size() + 8);
    try {
      preferences.setString("k", std::string(4096, 'n'));
      FAIL() << "the write did not fail";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
  }
  EXPECT_EQ(preferences.string("k"), "old");
  EXPECT_EQ(signals, 0);
  EXPECT_EQ(readFile(file()), before);
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);

  preferences.setString("k", "later");
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "later");
  EXPECT_EQ(signals, 1);
}

TEST_F(JsonFilePreferencesTest, UnwritableFolderThrowsAndKeepsTheValue) {
  fs::create_directories(directory_.path());
  writeFile(directory_.path() / "plain", "a file where a folder should be");
  JsonFilePreferences preferences(directory_.path() / "plain" / "preferences.json");
  EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Missing);
  EXPECT_THROW(preferences.setBoolean("k", true), std::system_error);
  EXPECT_EQ(preferences.boolean("k"), std::nullopt);
}

TEST_F(JsonFilePreferencesTest, InvalidUtf8IsRefusedWithoutTouchingTheFile) {
  JsonFilePreferences preferences(file());
  preferences.setString("k", "old");
  EXPECT_THROW(preferences.setString("k", "\xFF"), std::invalid_argument);
  EXPECT_THROW(preferences.setString("\xC3", "v"), std::invalid_argument);
  EXPECT_EQ(preferences.string("k"), "old");
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "old");
}

TEST_F(JsonFilePreferencesTest, CorruptFileIsKeptAsideBeforeTheFirstWrite) {
  fs::create_directories(folder());
  for (const std::string& corrupt : {std::string("{\"k\": tru"), std::string("[1, 2]")}) {
    writeFile(file(), corrupt);
    JsonFilePreferences preferences(file());
    EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Corrupt);
    EXPECT_EQ(preferences.value("k"), std::nullopt);
    // Reading alone leaves the file where it is.
    EXPECT_EQ(readFile(file()), corrupt);
    preferences.setString("k", "fresh");
    preferences.setString("k", "fresher");
  }
  EXPECT_EQ(readFile(folder() / "preferences.json.corrupt"), "{\"k\": tru");
  EXPECT_EQ(readFile(folder() / "preferences.json.corrupt.1"), "[1, 2]");
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "fresher");
  EXPECT_EQ(fileNames(folder()),
            (std::vector<std::string>{"preferences.json", "preferences.json.corrupt",
                                      "preferences.json.corrupt.1"}));
}

// What sits in the file's place is read only when it is a file, a link to one included: a FIFO
// counts as damaged, read without waiting for a writer that never comes.
TEST_F(JsonFilePreferencesTest, AFifoInTheFilesPlaceIsDamagedAndNeverWaitedOn) {
  fs::create_directories(folder());
  writeFile(folder() / "mine.json", R"({"k": "linked"})");
  fs::create_symlink("mine.json", file());
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "linked");
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Read in a child first: a reader that opens the FIFO for reading waits there for ever.
  testing::ForkedProcess reader([&] {
    return JsonFilePreferences(file()).loadOutcome() == JsonFilePreferences::LoadOutcome::Corrupt
               ? 0
               : 1;
  });
  ASSERT_EQ(reader.wait(std::chrono::seconds(10)), 0);
  JsonFilePreferences preferences(file());
  EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Corrupt);
  preferences.setString("k", "fresh");
  EXPECT_TRUE(fs::is_fifo(folder() / "preferences.json.corrupt"));
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "fresh");
}

// A lease another process holds on the file (a file server's oplock on a shared home): the start's
// open starts its break, the holder writes back what it kept and lets go, and the start reads
// the whole file as it is then.
TEST_F(JsonFilePreferencesTest, AFileUnderAnotherProcesssLeaseIsReadOnceTheHolderLetsGo) {
  fs::create_directories(folder());
  writeFile(file(), R"({"k": "cached"})");
  testing::HoldingChild holder([path = file()] {
    static int leased = -1;
    leased = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct sigaction onBreak {};
    onBreak.sa_handler = [](int) {
      static constexpr char kFlushed[] = R"({"k": "flushed", "more": true})";
      if (::pwrite(leased, kFlushed, sizeof kFlushed - 1, 0) < 0)
        ::_exit(3);
      ::fcntl(leased, F_SETLEASE, F_UNLCK);
    };
    ::sigaction(SIGIO, &onBreak, nullptr);
    if (leased < 0 || ::fcntl(leased, F_SETLEASE, F_WRLCK) != 0)
      return std::string("no lease: ") + std::strerror(errno);
    return std::string("leased");
  });
  if (holder.report().starts_with("no lease"))
    GTEST_SKIP() << holder.report()
                 << " (a lease needs the file's owner or CAP_LEASE, on a local file system)";
  ASSERT_EQ(holder.report(), "leased");

  const auto start = std::chrono::steady_clock::now();
  JsonFilePreferences preferences(file());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
      << "waited for the kernel to break the lease, not for the holder";
  EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Loaded);
  EXPECT_EQ(preferences.string("k"), "flushed");
  EXPECT_EQ(preferences.boolean("more"), true);
  preferences.setString("mine", "yes");
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "flushed");
}

// Out of descriptors is a passing failure, not damage: the start runs on defaults and sets
// nothing aside, reload() keeps the copy, a write fails while the file does not read, replacing
// nothing, and goes ahead over the file as it is once it reads again.
TEST_F(JsonFilePreferencesTest, AFileUnreadableForNowIsNeitherSetAsideNorWrittenOver) {
  JsonFilePreferences(file()).setString("kept", "theirs");
  const std::string before = readFile(file());
  std::optional<testing::DescriptorLimit> limit(std::in_place, 0);
  JsonFilePreferences preferences(file());
  EXPECT_EQ(preferences.loadOutcome(), JsonFilePreferences::LoadOutcome::Unreadable);
  EXPECT_TRUE(preferences.isUnreadable());
  EXPECT_EQ(preferences.string("kept"), std::nullopt);
  preferences.reload();
  EXPECT_TRUE(preferences.isUnreadable());
  // The folder can be locked, but the file cannot be opened beside it.
  limit.emplace(1);
  std::exception_ptr failure;
  try {
    preferences.setString("mine", "yes");
  } catch (...) {
    failure = std::current_exception();
  }
  // Looked at with descriptors again: the sanitizers' checks of a type need one.
  limit.reset();
  try {
    if (failure)
      std::rethrow_exception(failure);
    FAIL() << "wrote over a file it could not read";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::too_many_files_open);
    EXPECT_NE(std::string(error.what()).find(file().string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(readFile(file()), before);
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);
  EXPECT_EQ(preferences.string("mine"), std::nullopt);

  preferences.setString("mine", "yes");
  EXPECT_FALSE(preferences.isUnreadable());
  EXPECT_EQ(preferences.string("kept"), "theirs");
  EXPECT_EQ(JsonFilePreferences(file()).string("kept"), "theirs");
  EXPECT_EQ(JsonFilePreferences(file()).string("mine"), "yes");
  EXPECT_EQ(fileNames(folder()), kOnlyTheFile);

  // Once read, the copy outlives a passing failure.
  limit.emplace(0);
  preferences.reload();
  limit.reset();
  EXPECT_EQ(preferences.string("kept"), "theirs");
}

// A file the person cannot read at all, as its mode says (what a `sudo` run leaves), is damage
// and set aside at the first write; a refusal the mode does not explain, as from a folder on the
// path closed to the person, is passing. Needs root to make files another user's: the person is
// a child dropped to nobody.
TEST_F(JsonFilePreferencesTest, OnlyAFileThePersonCannotReadAtAllIsDamaged) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can leave a file of another user";
  constexpr uid_t kPerson = 65534;
  constexpr gid_t kPersonsGroup = 65534;
  using Outcome = JsonFilePreferences::LoadOutcome;
  struct Case {
    const char* name;
    mode_t mode;
    bool persons;
    bool behindAClosedFolder;
    Outcome outcome;
  };
  const Case cases[] = {
      {"another user's, for its owner alone", 0600, false, false, Outcome::Corrupt},
      {"the person's, without read permission", 0200, true, false, Outcome::Corrupt},
      {"another user's, readable by all", 0644, false, false, Outcome::Loaded},
      {"behind a folder closed to the person", 0644, false, true, Outcome::Unreadable},
  };
  ASSERT_EQ(::chmod(directory_.path().c_str(), 0711), 0);
  const fs::path closed = directory_.path() / "closed";
  fs::create_directories(closed);
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(directory_.path() / "config");
    fs::create_directories(folder());
    for (const fs::path& owned : {folder().parent_path(), folder()})
      ASSERT_EQ(::chown(owned.c_str(), kPerson, kPersonsGroup), 0);
    const fs::path real = c.behindAClosedFolder ? closed / "preferences.json" : file();
    writeFile(real, R"({"k": "old"})");
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    if (c.persons) {
      ASSERT_EQ(::chown(real.c_str(), kPerson, kPersonsGroup), 0);
    }
    if (c.behindAClosedFolder)
      fs::create_symlink(real, file());

    testing::ForkedProcess person([&] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kPersonsGroup) != 0 || ::setuid(kPerson) != 0)
        return 99;
      JsonFilePreferences preferences(file());
      bool wrote = true;
      try {
        preferences.setString("k", "new");
      } catch (const std::system_error&) {
        wrote = false;
      }
      return static_cast<int>(preferences.loadOutcome()) * 10 + (wrote ? 1 : 0);
    });
    const bool damaged = c.outcome == Outcome::Corrupt;
    EXPECT_EQ(person.wait(std::chrono::seconds(10)),
              static_cast<int>(c.outcome) * 10 + (c.outcome == Outcome::Unreadable ? 0 : 1));
    EXPECT_EQ(fs::exists(folder() / "preferences.json.corrupt"), damaged);
    if (c.behindAClosedFolder) {
      EXPECT_TRUE(fs::is_symlink(file())) << "the link was replaced";
      EXPECT_EQ(readFile(real), R"({"k": "old"})");
    }
  }
}

// A link in the file's place that can never lead to a file is damage, set aside as it is at the
// first write; a loop or a name too long in a folder above the file is passing, and nothing there
// is set aside.
TEST_F(JsonFilePreferencesTest, ALinkThatLeadsNowhereIsDamagedButALoopAboveItIsPassing) {
  using Outcome = JsonFilePreferences::LoadOutcome;
  const std::string tooLong(300, 'n');
  struct Case {
    const char* name;
    // The link's name, relative to the configuration folder, and its target.
    std::vector<std::pair<std::string, std::string>> links;
    Outcome outcome;
  };
  const Case cases[] = {
      {"a link to itself", {{"orlith/preferences.json", "preferences.json"}}, Outcome::Corrupt},
      {"a loop of two links",
       {{"orlith/preferences.json", "other.json"}, {"orlith/other.json", "preferences.json"}},
       Outcome::Corrupt},
      {"a link through a name too long",
       {{"orlith/preferences.json", tooLong + "/preferences.json"}},
       Outcome::Corrupt},
      {"a loop in the folder above", {{"orlith", "orlith"}}, Outcome::Unreadable},
      {"a name too long in the folder above", {{"orlith", tooLong}}, Outcome::Unreadable},
  };
  const fs::path config = folder().parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    fs::create_directories(config);
    if (c.outcome == Outcome::Corrupt)
      fs::create_directories(folder());
    for (const auto& [name, target] : c.links)
      fs::create_symlink(target, config / name);

    JsonFilePreferences preferences(file());
    EXPECT_EQ(preferences.loadOutcome(), c.outcome);
    if (c.outcome == Outcome::Corrupt) {
      EXPECT_NO_THROW(preferences.setString("k", "fresh"));
      std::error_code error;
      EXPECT_EQ(fs::read_symlink(folder() / "preferences.json.corrupt", error),
                c.links.front().second)
          << error.message();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
      EXPECT_EQ(JsonFilePreferences(file()).string("k"), "fresh");
    } else {
      EXPECT_THROW(preferences.setString("k", "fresh"), std::system_error);
      EXPECT_EQ(fileNames(config), std::vector<std::string>{"orlith"});
      EXPECT_EQ(fs::read_symlink(folder()), c.links.front().second);
    }
  }
}

TEST_F(JsonFilePreferencesTest, TwoProcessesWritingAtOnceKeepEachOthersKeys) {
  constexpr int kWrites = 100;
  JsonFilePreferences preferences(file());
  std::vector<std::string> signalled;
  preferences.changed().connect([&](const std::string& key) { signalled.push_back(key); });
  testing::ForkedProcess other([&] {
    JsonFilePreferences own(file());
    for (int i = 1; i <= kWrites; ++i)
      own.setNumber("other", i);
    return 0;
  });
  for (int i = 1; i <= kWrites; ++i)
    preferences.setNumber("mine", i);
  ASSERT_EQ(other.wait(std::chrono::seconds(30)), 0);

  JsonFilePreferences reread(file());
  EXPECT_EQ(reread.number("mine"), kWrites);
  EXPECT_EQ(reread.number("other"), kWrites);
  preferences.reload();
  EXPECT_EQ(preferences.number("other"), kWrites);
  EXPECT_NE(std::find(signalled.begin(), signalled.end(), "other"), signalled.end());
}

TEST_F(JsonFilePreferencesTest, AStaleCopyNeverWritesBackWithdrawnConsent) {
  fs::create_directories(folder());
  writeFile(file(), R"({"orlith.diagnostics": true, "orlith.pageZoom": 1.0})");
  JsonFilePreferences preferences(file());
  std::vector<std::string> signalled;
  preferences.changed().connect([&](const std::string& key) { signalled.push_back(key); });
  testing::ForkedProcess other([&] {
    JsonFilePreferences own(file());
    own.setBoolean("orlith.diagnostics", false);
    own.setNumber("orlith.pageZoom", 1.5);
    return 0;
  });
  ASSERT_EQ(other.wait(std::chrono::seconds(10)), 0);

  // Written before this process has looked at the file again.
  preferences.setString("orlith.tabs", "record");
  EXPECT_EQ(JsonFilePreferences(file()).boolean("orlith.diagnostics"), false);
  EXPECT_EQ(preferences.boolean("orlith.diagnostics"), false);
  EXPECT_EQ(signalled,
            (std::vector<std::string>{"orlith.diagnostics", "orlith.pageZoom", "orlith.tabs"}));
}

TEST_F(JsonFilePreferencesTest, AValueIsComparedWithTheFileAsItIsNow) {
  fs::create_directories(folder());
  writeFile(file(), R"({"orlith.pageZoom": 1.0})");
  JsonFilePreferences preferences(file());
  testing::ForkedProcess other([&] {
    JsonFilePreferences(file()).setNumber("orlith.pageZoom", 1.5);
    return 0;
  });
  ASSERT_EQ(other.wait(std::chrono::seconds(10)), 0);
  // The stale copy holds 1.0 still; the person's choice of 1.0 must reach the file.
  preferences.setNumber("orlith.pageZoom", 1.0);
  EXPECT_EQ(JsonFilePreferences(file()).number("orlith.pageZoom"), 1.0);
}

TEST_F(JsonFilePreferencesTest, AWriteWaitsForAnotherProcesssLockOnlyWithinItsBound) {
  JsonFilePreferences preferences(file(), std::chrono::milliseconds(200));
  preferences.setString("k", "old");
  auto holder = holdLock(folder());
  ASSERT_EQ(holder->report(), "held");
  const std::size_t threads = testing::ownThreadCount();

  const auto start = std::chrono::steady_clock::now();
  try {
    preferences.setString("k", "new");
    FAIL() << "wrote while another process held the lock";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::timed_out);
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(preferences.string("k"), "old");
  // A start while another process writes leaves that write's temporary file alone.
  const fs::path inFlight = folder() / ".preferences.json.tmp-0f1e2d3c";
  writeFile(inFlight, R"({"k": "theirs"})");
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "old");
  EXPECT_TRUE(fs::exists(inFlight));

  holder.reset();
  waitForTheTimedOutWritesWaiter(threads);
  preferences.setString("k", "new");
  // The write that timed out has its lock for a moment too, once it is free.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fs::exists(inFlight) && std::chrono::steady_clock::now() < deadline)
    JsonFilePreferences sweeps(file());
  EXPECT_FALSE(fs::exists(inFlight));
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "new");
}

TEST_F(JsonFilePreferencesTest, AnEarlierVersionsLockFileExcludesItsWritesWhileItIsThere) {
  JsonFilePreferences preferences(file(), std::chrono::milliseconds(200));
  preferences.setString("k", "old");
  // An earlier version running beside this one (another session, during an update) locks this.
  const fs::path earlier = folder() / ".preferences.json.lock";
  writeFile(earlier, "");
  auto holder = holdLock(earlier);
  ASSERT_EQ(holder->report(), "held");
  const std::size_t threads = testing::ownThreadCount();
  try {
    preferences.setString("k", "new");
    FAIL() << "wrote while an earlier version held its lock";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::timed_out);
  }
  holder.reset();
  waitForTheTimedOutWritesWaiter(threads);
  preferences.setString("k", "new");
  EXPECT_EQ(JsonFilePreferences(file()).string("k"), "new");
}

// One `sudo` run leaves the earlier versions' lock file owned by root; the person's writes go
// on. Needs root to make the file another user's: the person is a child dropped to nobody.
TEST_F(JsonFilePreferencesTest, ALockFileAnotherUserLeftDoesNotStopThePersonsWrites) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can leave a file of another user";
  constexpr uid_t kPerson = 65534;
  constexpr gid_t kPersonsGroup = 65534;
  ASSERT_EQ(::chmod(directory_.path().c_str(), 0711), 0);
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
    fs::remove_all(directory_.path() / "config");
    fs::create_directories(folder());
    for (const fs::path& owned : {folder().parent_path(), folder()})
      ASSERT_EQ(::chown(owned.c_str(), kPerson, kPersonsGroup), 0);
    const fs::path leftByRoot = folder() / ".preferences.json.lock";
    writeFile(leftByRoot, "");
    ASSERT_EQ(::chmod(leftByRoot.c_str(), mode), 0);

    testing::ForkedProcess person([&] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kPersonsGroup) != 0 || ::setuid(kPerson) != 0)
        return 2;
      JsonFilePreferences preferences(file());
      preferences.setBoolean("orlith.diagnostics", false);
      return JsonFilePreferences(file()).boolean("orlith.diagnostics") == false ? 0 : 3;
    });
    EXPECT_EQ(person.wait(std::chrono::seconds(10)), 0) << "lock file of mode " << std::oct << mode;
    struct stat written {};
    ASSERT_EQ(::stat(file().c_str(), &written), 0) << std::oct << mode;
    EXPECT_EQ(written.st_uid, kPerson);
  }
}

// Another process keeps the lock while the window goes on changing preferences: the first write
// waits its bound, the rest fail at once, and one waiter is all that is left until the lock frees.
TEST_F(JsonFilePreferencesTest, TimedOutWritesLeaveOneWaiterAndStallTheWindowOnce) {
  constexpr auto kBound = std::chrono::milliseconds(200);
  // The main loop's own descriptor, which the wait at the end opens, is in every count.
  testing::runReadyWork();
  JsonFilePreferences preferences(file(), kBound);
  preferences.setString("k", "old");
  // The holder's own handle on its process counts among the descriptors while it lives.
  const std::size_t descriptorsAlone = testing::ownDescriptorCount();
  auto holder = holdLock(folder());
  ASSERT_EQ(holder->report(), "held");
  const std::size_t threads = testing::ownThreadCount();
  const std::size_t descriptors = testing::ownDescriptorCount();

  int stalls = 0;
  for (int i = 0; i < 50; ++i) {
    const auto start = std::chrono::steady_clock::now();
    try {
      preferences.setNumber("n", i);
      FAIL() << "wrote while another process held the lock";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::timed_out) << i;
    }
    if (std::chrono::steady_clock::now() - start >= kBound / 2)
      ++stalls;
  }
  EXPECT_EQ(stalls, 1);
  EXPECT_LE(testing::ownThreadCount(), threads + 1);
  EXPECT_LE(testing::ownDescriptorCount(), descriptors + 1);

  holder.reset();
  testing::spinUntil(
      [&] {
        return testing::ownThreadCount() <= threads &&
               testing::ownDescriptorCount() <= descriptorsAlone;
      },
      std::chrono::seconds(10));
  EXPECT_EQ(testing::ownThreadCount(), threads);
  EXPECT_EQ(testing::ownDescriptorCount(), descriptorsAlone);
  preferences.setNumber("n", 50);
  EXPECT_EQ(JsonFilePreferences(file()).number("n"), 50);
  EXPECT_EQ(preferences.string("k"), "old");
}

TEST_F(JsonFilePreferencesTest, ReloadFollowsTheFileButNotAnUnreadableOne) {
  JsonFilePreferences writer(file());
  JsonFilePreferences reader(file());
  std::vector<std::string> signalled;
  reader.changed().connect([&](const std::string& key) { signalled.push_back(key); });
  writer.setString("a", "1");
  writer.setString("b", "2");
  reader.reload();
  EXPECT_EQ(reader.string("a"), "1");
  EXPECT_EQ(signalled, (std::vector<std::string>{"a", "b"}));
  reader.reload();
  EXPECT_EQ(signalled.size(), 2u) << "an unchanged file changes nothing";

  writeFile(file(), "{\"a\": tr");
  reader.reload();
  EXPECT_EQ(reader.string("b"), "2");
  // Written over, the damaged file keeps what this process read before it.
  reader.setString("c", "3");
  EXPECT_EQ(readFile(folder() / "preferences.json.corrupt"), "{\"a\": tr");
  EXPECT_EQ(JsonFilePreferences(file()).string("b"), "2");
  fs::remove(file());
  reader.reload();
  EXPECT_EQ(reader.value("a"), std::nullopt);
  EXPECT_EQ(signalled, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

TEST(JsonFilePreferencesPathTest, DefaultPathIsInTheUserConfigFolder) {
  EXPECT_EQ(JsonFilePreferences::defaultPath(),
            fs::path(g_get_user_config_dir()) / "orlith" / "preferences.json");
}

}  // namespace
}  // namespace orlith
