// The web views' shared network session: one data store for every tab. Website data persists in
// the XDG data folder; cookies, the session cookie among them, and the HTTP cache, which keeps
// the replies' headers and with them every Set-Cookie, never go there: the jar and the cache
// live in the user's runtime folder when it is private and in memory (gone at logout), and
// otherwise the jar is kept in memory and nothing is cached on disk. The keyring keeps the one
// lasting copy of the session.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/glib/GObjectPtr.h"

namespace orlith {

class WorkspaceNetworkSession {
 public:
  struct Configuration {
    std::filesystem::path dataDirectory;
    // Where earlier versions kept the HTTP cache, on disk: its cache is removed at start, and
    // without a private runtime folder it is the engine's cache folder, with the cache off.
    std::filesystem::path cacheDirectory;
    // The user's runtime folder, for the cookie jar and the HTTP cache (see RuntimeWebFolder);
    // empty or not private and in memory keeps cookies in memory and caches nothing on disk.
    std::filesystem::path runtimeDirectory;
    // A certificate the session accepts for exactly these hosts; empty for none.
    std::filesystem::path pinnedCertificate;
    std::vector<std::string> pinnedHosts;
  };

  explicit WorkspaceNetworkSession(const Configuration& configuration);

  // The session of this program: XDG data, cache and runtime folders, and the development
  // certificate for a build whose service origin is local.
  static WorkspaceNetworkSession& shared();

  // The jar's file name, in the runtime folder's `orlith/web` and where earlier versions kept it
  // in the data folder; the cache's folder beside it.
  static constexpr const char* kCookieJarName = "cookies.sqlite";
  static constexpr const char* kCacheFolderName = "cache";
  // The engine's own folder of the HTTP cache, in its cache folder.
  static constexpr const char* kEngineCacheName = "WebKitCache";

  // Starts the network process now rather than at the first cookie call or load.
  void warmUp(const std::string& host);

  // Starts the tabs' web process now, in a view that shows nothing, so it is up by the time the
  // first tab loads; the first tab's view is made related to it. Idempotent.
  void prewarmWebProcess();
  // The view that holds the prewarmed process, while it is held; nothing otherwise.
  WebKitWebView* warmView() const { return warmView_.get(); }
  // Lets the prewarmed view go: once a tab's view shares its process, or when no workspace will
  // be shown (the process then ends with it).
  void releaseWarmView();

  WebKitNetworkSession* get() const { return session_.get(); }

 private:
  GObjectPtr<WebKitNetworkSession> session_;
  GObjectPtr<WebKitWebView> warmView_;
};

}  // namespace orlith
