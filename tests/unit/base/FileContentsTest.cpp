// Reading a whole file, and replacing one atomically on a real folder where links have been
// planted.
#include "base/FileContents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <utility>

#include "base/files/AtomicFile.h"
#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"
#include "support/ForkedProcess.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  return readFileContents(file, 1 << 20);
}

TEST(WriteFileAtomically, NeverWritesThroughAPlantedLink) {
  TemporaryDirectory directory;
  const fs::path victim = directory.path() / "profile";
  std::ofstream(victim) << "keep me";
  const fs::path folder = directory.path() / "applications";
  fs::create_directories(folder);
  const fs::path file = folder / "entry.desktop";
  // The names a writer might pick: a fixed one beside the file, and the file itself.
  for (const char* planted : {"entry.desktop.new", "entry.desktop"}) {
    fs::remove(file);
    fs::create_symlink(victim, folder / planted);
    writeFileAtomically(file, "new entry", 0644);
    EXPECT_EQ(contents(victim), "keep me") << planted;
    EXPECT_EQ(contents(file), "new entry") << planted;
    EXPECT_FALSE(fs::is_symlink(file)) << planted;
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644) << planted << ": the mode asked for, whatever the umask";
  }
  EXPECT_TRUE(fs::is_symlink(folder / "entry.desktop.new"));
}

TEST(WriteFileAtomically, AFailureLeavesTheOldFileAndNoTemporaryOne) {
  TemporaryDirectory directory;
  const fs::path file = directory.path() / "entry.desktop";
  std::ofstream(file) << "old";
  // A folder where the file should be cannot be replaced by a file.
  const fs::path blocked = directory.path() / "blocked";
  fs::create_directories(blocked / "inside");
  EXPECT_THROW(writeFileAtomically(blocked, "x", 0644), std::system_error);
  EXPECT_THROW(writeFileAtomically(directory.path() / "missing" / "f", "x", 0644),
               std::system_error);
  writeFileAtomically(file, "new", 0600);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory.path()))
    ++entries;
  EXPECT_EQ(entries, 2u) << "the file and the folder, nothing left behind";
  EXPECT_EQ(contents(file), "new");
}

TEST(WriteFileAtomically, AFolderThatIsALinkIsFollowedOnlyWhenTheCallerSaysSo) {
  TemporaryDirectory directory;
  const fs::path real = directory.path() / "real";
  fs::create_directories(real);
  const fs::path linked = directory.path() / "linked";
  fs::create_symlink(real, linked);
  EXPECT_THROW(writeFileAtomically(linked / "file", "x", 0600), std::system_error);
  EXPECT_FALSE(fs::exists(real / "file"));
  writeFileAtomically(linked / "file", "x", 0600, FolderLink::follow);
  EXPECT_EQ(contents(real / "file"), "x");
}

TEST(WriteFileAtomically, AFolderThatCannotBeSyncedAfterTheRenameIsNoFailedWrite) {
  TemporaryDirectory directory;
  const fs::path file = directory.path() / "preferences.json";
  std::ofstream(file) << "old";
  // A path-only descriptor serves every *at() call but refuses fsync (EBADF).
  const UniqueFd folder(::open(directory.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  ASSERT_NE(::fsync(folder.get()), 0);
  EXPECT_NO_THROW(writeFileAtomicallyAt(folder.get(), "preferences.json", "new", 0600));
  EXPECT_EQ(contents(file), "new");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left";
}

// Only a regular file is read, and anything else is refused at once: a FIFO with no writer would
// hold a reader that waited for one for ever, so it is read in a child that must be done within
// a second.
TEST(ReadFileContents, RefusesAnythingButARegularFileAtOnce) {
  TemporaryDirectory directory;
  const fs::path fifo = directory.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::ForkedProcess reader([&] {
    const std::pair<fs::path, std::errc> refused[] = {
        {fifo, std::errc::invalid_argument},
        {directory.path(), std::errc::is_a_directory},
    };
    for (const auto& [path, expected] : refused) {
      try {
        contents(path);
        return 1;
      } catch (const std::system_error& error) {
        if (error.code() != expected)
          return 2;
      }
    }
    return 0;
  });
  EXPECT_EQ(reader.wait(std::chrono::seconds(1)), 0);
}

// The text may reach the person as it is (the update panel shows it).
TEST(SystemError, TheTextIsTheSystemsOwnAfterWhatFailedIfSaid) {
  const auto text = [](const std::string& what) {
    try {
      throwErrno(ENOSPC, what);
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::no_space_on_device);
      return std::string(error.what());
    }
  };
  EXPECT_EQ(text(""), "No space left on device");
  EXPECT_EQ(text("cannot write x"), "cannot write x: No space left on device");
}

}  // namespace
}  // namespace orlith
