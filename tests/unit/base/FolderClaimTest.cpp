// Claimed folders on a real folder: the making, the claim and the sweep, raced in one process.
#include "base/files/FolderClaim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/files/UniqueFd.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

// A sweep that runs between a folder's making and its claim takes it, as another thread's or
// process's sweep may; the claim then holds a folder made again, never one that is gone. The
// sweep's lock and the claim are two descriptors of this one process, which flock keeps apart.
TEST(FolderClaimTest, ASweepBetweenMakingAndClaimingCostsOnlyAnotherMaking) {
  TemporaryDirectory directory;
  const UniqueFd parent(::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int makings = 0;
  FolderClaim::Sweep firstSweep = FolderClaim::Sweep::absent;
  const FolderClaim claim = FolderClaim::create(parent.get(), "work", 0750, [&] {
    if (++makings == 1)
      firstSweep = FolderClaim::removeUnclaimed(parent.get(), "work");
  });
  EXPECT_EQ(firstSweep, FolderClaim::Sweep::removed);
  EXPECT_EQ(makings, 2);
  ASSERT_TRUE(claim.holds());
  struct stat held {};
  struct stat named {};
  ASSERT_EQ(::fstat(claim.descriptor(), &held), 0);
  ASSERT_EQ(::stat((directory.path() / "work").c_str(), &named), 0);
  EXPECT_EQ(held.st_ino, named.st_ino) << "the claim holds the folder at the name";
  EXPECT_EQ(held.st_mode & 07777, 0750u);
  EXPECT_EQ(FolderClaim::removeUnclaimed(parent.get(), "work"), FolderClaim::Sweep::inUse);
}

// An owner removes its own folder through its claim: everything in it, and the name only while
// it still names that folder, never a folder that came to take the name.
TEST(FolderClaimTest, RemovingOnesOwnFolderLeavesAFolderThatTookItsName) {
  TemporaryDirectory directory;
  const UniqueFd parent(::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto work = directory.path() / "work";
  {
    const FolderClaim claim = FolderClaim::create(parent.get(), "work", 0700);
    std::filesystem::create_directories(work / "below");
    std::ofstream(work / "below" / "file") << "x";
    claim.remove(work);
    EXPECT_FALSE(std::filesystem::exists(work));
  }
  const FolderClaim claim = FolderClaim::create(parent.get(), "work", 0700);
  std::ofstream(work / "ours") << "x";
  std::filesystem::rename(work, directory.path() / "moved");
  std::filesystem::create_directory(work);
  std::ofstream(work / "theirs") << "x";
  claim.remove(parent.get(), "work");
  EXPECT_TRUE(std::filesystem::exists(work / "theirs"));
  EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "moved"));
}

}  // namespace
}  // namespace orlith
