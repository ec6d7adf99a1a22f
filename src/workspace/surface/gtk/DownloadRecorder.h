// A tab's downloads on WebKitGTK: each admitted download is staged in the downloads folder,
// recorded among the process's active downloads, placed under its safe name when it finishes
// and then added to the desktop's recent files; one that could not be saved is reported.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/Uuid.h"
#include "platform/glib/GObjectPtr.h"
#include "workspace/surface/ActiveDownloads.h"
#include "workspace/surface/DownloadDestination.h"

namespace orlith {

class DownloadRecorder {
 public:
  struct Dependencies {
    std::shared_ptr<ActiveDownloads> registry;
    UuidSource& uuids;
    std::filesystem::path folder;
    // Tells the person of a download that was not saved; empty: a desktop notification.
    std::function<void(const DownloadProblem&)> notify;
  };

  explicit DownloadRecorder(Dependencies dependencies);
  DownloadRecorder(const DownloadRecorder&) = delete;
  DownloadRecorder& operator=(const DownloadRecorder&) = delete;

  // Takes a download the engine started and the tab admitted.
  void record(WebKitDownload* download);
  // Cancels every download still running; each cleans up as the engine reports the cancel.
  void cancelAll();

  // The desktop's notice that a download was not saved where it should be.
  static void sendDesktopNotice(const DownloadProblem& problem);

 private:
  struct Record;
  using Running = std::vector<GObjectPtr<WebKitDownload>>;

  static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data);
  static void onFailed(WebKitDownload*, GError* error, gpointer data);
  static void onFinished(WebKitDownload* download, gpointer data);

  std::shared_ptr<ActiveDownloads> registry_;
  UuidSource& uuids_;
  std::filesystem::path folder_;
  std::function<void(const DownloadProblem&)> notify_;
  // The records hold this weakly: a download ends after its tab went too.
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

}  // namespace orlith
