// Where the web views' network session keeps its data, settled before the session is made.
// Website data lives in the data folder. The cookie jar, the session cookie in it, and the HTTP
// cache, which keeps each reply's headers and with them every Set-Cookie, live in the user's
// runtime folder when it is private and in memory (gone at logout); otherwise cookies stay in
// memory and nothing is cached on disk. What earlier versions kept on disk with the session
// cookie in it is removed first.
#pragma once

#include <filesystem>
#include <optional>

namespace orlith {

struct WebStorageLayout {
  // The jar's file name, in the runtime folder's `orlith/web` and where earlier versions kept it
  // in the data folder; the cache's folder beside it.
  static constexpr const char* kCookieJarName = "cookies.sqlite";
  static constexpr const char* kCacheFolderName = "cache";
  // The engine's own folder of the HTTP cache, in its cache folder.
  static constexpr const char* kEngineCacheName = "WebKitCache";

  struct Folders {
    std::filesystem::path dataDirectory;
    // Where earlier versions kept the HTTP cache, on disk: its cache is removed, and without a
    // private runtime folder it is the engine's cache folder, with the cache off.
    std::filesystem::path cacheDirectory;
    // The user's runtime folder (see RuntimeWebFolder); empty for none.
    std::filesystem::path runtimeDirectory;
  };

  enum class DiskCache { inRuntimeFolder, off };

  std::filesystem::path dataDirectory;
  std::filesystem::path cacheDirectory;
  // None: cookies are kept in memory.
  std::optional<std::filesystem::path> cookieJar;
  DiskCache diskCache = DiskCache::off;

  // Makes the data folder, removes the earlier versions' jar and cache, and checks the runtime
  // folder; makes the on-disk cache folder when the engine is to use it. Throws
  // std::system_error when the data folder cannot be made.
  static WebStorageLayout prepare(const Folders& folders);
};

}  // namespace orlith
