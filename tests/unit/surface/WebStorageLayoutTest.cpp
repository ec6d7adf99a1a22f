// The web data folders on real temporary folders: where the jar and the cache go, and what
// earlier versions left with the session cookie in it.
#include "workspace/surface/WebStorageLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

namespace fs = std::filesystem;

// Writes text to a file, creating any missing parent folders first; the default text stands in for
// cookie data.
void write(const fs::path& file, const std::string& text = "session=secret") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Three runtime folders are tried: a private in-memory one, a shared one, and none. Only the
// private one receives the cookie jar and the cache under its "orlith/web" folder. Otherwise no
// jar is kept, the disk cache is off, the cache folder is made on disk, and nothing is created in
// the runtime folder.
TEST(WebStorageLayoutTest, JarAndCacheGoToAPrivateRuntimeFolderElseStayOffDisk) {
  TemporaryDirectory memory(TemporaryDirectory::Backing::memory);
  const fs::path shared = memory.path() / "shared";
  // The shared folder gets mode 0755, so other users may enter it and it does not count as
  // private.
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0755);
  struct Row {
    const char* name;
    fs::path runtime;
    bool private_;
  };
  const Row rows[] = {{"private, in memory", memory.path(), true},
                      {"others may enter", shared, false},
                      {"no runtime folder", {}, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory lasting;
    const fs::path data = lasting.path() / "data" / "web";
    const fs::path cache = lasting.path() / "cache" / "web";
    // Whichever runtime row applies, prepare makes the data folder and reports it unchanged.
    const WebStorageLayout layout = WebStorageLayout::prepare({data, cache, row.runtime});
    EXPECT_EQ(layout.dataDirectory, data);
    EXPECT_TRUE(fs::is_directory(data));
    const fs::path web = row.runtime / "orlith" / "web";
    if (row.private_) {
      EXPECT_EQ(layout.diskCache, WebStorageLayout::DiskCache::inRuntimeFolder);
      EXPECT_EQ(layout.cookieJar, web / WebStorageLayout::kCookieJarName);
      EXPECT_EQ(layout.cacheDirectory, web / WebStorageLayout::kCacheFolderName);
      EXPECT_TRUE(fs::is_directory(web));
      EXPECT_FALSE(fs::exists(cache)) << "no cache folder is made on disk";
    } else {
      EXPECT_EQ(layout.diskCache, WebStorageLayout::DiskCache::off);
      EXPECT_EQ(layout.cookieJar, std::nullopt);
      EXPECT_EQ(layout.cacheDirectory, cache);
      EXPECT_TRUE(fs::is_directory(cache));
      if (!row.runtime.empty()) {
        EXPECT_FALSE(fs::exists(row.runtime / "orlith"));
      }
    }
  }
}

// The layout left behind before: a cookie jar with its journal, wal and shm side files, a local
// storage file, an engine cache with a record, and a link out of the cache to a file elsewhere.
TEST(WebStorageLayoutTest, EarlierJarAndCacheGoOtherDataAndLinkedFilesStay) {
  TemporaryDirectory lasting;
  const fs::path data = lasting.path() / "data";
  const fs::path cache = lasting.path() / "cache";
  const fs::path jar = data / WebStorageLayout::kCookieJarName;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    write(jar.string() + suffix);
  write(data / "localstorage" / "page.sqlite", "kept");
  write(cache / WebStorageLayout::kEngineCacheName / "Version 16" / "Records" / "r", "reply");
  const fs::path outside = lasting.path() / "outside.txt";
  write(outside, "not the cache's");
  fs::create_symlink(outside, cache / WebStorageLayout::kEngineCacheName / "link");

  // With no runtime folder, prepare deletes the jar and every side file and the whole engine cache
  // folder, but keeps other data such as local storage.
  WebStorageLayout::prepare({data, cache, {}});

  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(jar.string() + suffix)) << suffix;
  EXPECT_TRUE(fs::exists(data / "localstorage" / "page.sqlite"));
  EXPECT_FALSE(fs::exists(cache / WebStorageLayout::kEngineCacheName));
  // The link itself is deleted with the cache, while the file it pointed to is left in place.
  EXPECT_TRUE(fs::exists(outside)) << "a link in the cache is removed, not followed";
}

// When the cache folder is itself a link to another folder, prepare does not delete anything
// inside that other folder.
TEST(WebStorageLayoutTest, LinkedCacheFolderIsNotEntered) {
  TemporaryDirectory lasting;
  const fs::path elsewhere = lasting.path() / "elsewhere";
  write(elsewhere / WebStorageLayout::kEngineCacheName / "r", "someone else's");
  const fs::path cache = lasting.path() / "cache";
  fs::create_directory_symlink(elsewhere, cache);

  WebStorageLayout::prepare({lasting.path() / "data", cache, {}});

  EXPECT_TRUE(fs::exists(elsewhere / WebStorageLayout::kEngineCacheName / "r"));
}

// A regular file stands where the data folder's parent must be, so folder creation fails and
// prepare throws std::system_error.
TEST(WebStorageLayoutTest, DataFolderThatCannotBeMadeThrows) {
  TemporaryDirectory lasting;
  write(lasting.path() / "file", "in the way");
  EXPECT_THROW(WebStorageLayout::prepare({lasting.path() / "file" / "web", lasting.path(), {}}),
               std::system_error);
}

}  // namespace
}  // namespace orlith
