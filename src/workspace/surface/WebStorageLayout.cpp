// Settles the web data folders and clears what earlier versions left on disk.
#include "workspace/surface/WebStorageLayout.h"

#include <string>
#include <system_error>

#include "base/files/DescriptorFiles.h"
#include "base/files/DescriptorTree.h"
#include "base/files/UniqueFd.h"
#include "workspace/surface/RuntimeWebFolder.h"

namespace orlith {

namespace {

// Earlier versions kept the jar, the session cookie in it, among the lasting website data.
void removeLegacyCookieJar(const std::filesystem::path& dataDirectory) {
  const std::string jar = (dataDirectory / WebStorageLayout::kCookieJarName).string();
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::remove(jar + suffix, ignored);
  }
}

// Earlier versions kept the HTTP cache on disk, and with it the session cookie of every reply
// that renewed it. Nothing in the folder is followed through a link.
void removeLegacyCache(const std::filesystem::path& cacheDirectory) {
  const UniqueFd folder = DescriptorFiles::openDirectory(cacheDirectory.string());
  if (!folder)
    return;
  try {
    DescriptorTree::remove(folder.get(), WebStorageLayout::kEngineCacheName);
  } catch (const std::system_error&) {
    // What cannot be removed now is tried again at the next start; the engine stores nothing
    // more there.
  }
}

}  // namespace

WebStorageLayout WebStorageLayout::prepare(const Folders& folders) {
  DescriptorFiles::makeFolderChain(folders.dataDirectory, 0700);
  removeLegacyCookieJar(folders.dataDirectory);
  removeLegacyCache(folders.cacheDirectory);
  WebStorageLayout layout;
  layout.dataDirectory = folders.dataDirectory;
  if (const std::optional<std::filesystem::path> runtimeWeb =
          RuntimeWebFolder::open(folders.runtimeDirectory)) {
    layout.cacheDirectory = *runtimeWeb / kCacheFolderName;
    layout.cookieJar = *runtimeWeb / kCookieJarName;
    layout.diskCache = DiskCache::inRuntimeFolder;
  } else {
    layout.cacheDirectory = folders.cacheDirectory;
    DescriptorFiles::makeFolderChain(layout.cacheDirectory, 0700);
  }
  return layout;
}

}  // namespace orlith
