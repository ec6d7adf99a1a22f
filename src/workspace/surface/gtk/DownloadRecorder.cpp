// Follows each download through the engine's signals. The handlers hold the download's record,
// not the tab: it cleans up also after the tab is gone.
#include "workspace/surface/gtk/DownloadRecorder.h"

#include <gtk/gtk.h>

#include <exception>
#include <string>
#include <utility>

#include "workspace/surface/PageTitle.h"

namespace orlith {
namespace {

// The desktop has no notice of a finished download; it learns of the file as a recent one.
void addToRecentFiles(const std::filesystem::path& file, const char* uri) {
  // The content type is guessed from the file name alone (no data, length 0); with no type, or a
  // type that has no MIME form, the entry falls back to application/octet-stream.
  GCharPtr contentType(g_content_type_guess(file.c_str(), nullptr, 0, nullptr));
  GCharPtr mimeType(contentType ? g_content_type_get_mime_type(contentType.get()) : nullptr);
  std::string mime = mimeType ? mimeType.get() : "application/octet-stream";
  std::string appName(kProductTitle);
  const char* program = g_get_prgname();
  // The entry's launcher is the running program's name followed by %u; "orlith" is used when no
  // program name was set.
  std::string appExec = std::string(program ? program : "orlith") + " %u";
  GtkRecentData data{};
  data.mime_type = mime.data();
  data.app_name = appName.data();
  data.app_exec = appExec.data();
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
}

}  // namespace

// One download's state, shared by its three signal handlers through heap-held shared_ptr copies,
// so it can outlive the recorder that made it.
struct DownloadRecorder::Record {
  // destination is built from *this->registry, the member just moved in, not the moved-from
  // parameter; this needs registry declared before destination.
  Record(std::shared_ptr<ActiveDownloads> registry, UuidSource& uuids, std::filesystem::path folder,
         std::weak_ptr<Running> running, std::function<void(const DownloadProblem&)> notify)
      : registry(std::move(registry)),
        destination(*this->registry, uuids),
        folder(std::move(folder)),
        running(std::move(running)),
        notify(std::move(notify)) {}

  // An empty notify reports nothing; keptAt is filled only when the file was saved somewhere other
  // than planned.
  void report(std::optional<std::filesystem::path> keptAt = std::nullopt) const {
    if (notify)
      notify({fileName, std::move(keptAt)});
  }

  // Kept alive for the destination, which leaves it when it goes.
  std::shared_ptr<ActiveDownloads> registry;
  DownloadDestination destination;
  std::filesystem::path folder;
  std::weak_ptr<Running> running;
  std::function<void(const DownloadProblem&)> notify;
  // Empty until the engine asks for a destination.
  std::string fileName;
  // Set when staging failed or the engine reported a failure; onFinished then discards instead of
  // placing, and onFailed reports only if it was still false.
  bool failed = false;
};

// An empty notify falls back to the desktop notice, so every recorder reports somewhere.
DownloadRecorder::DownloadRecorder(Dependencies dependencies)
    : registry_(std::move(dependencies.registry)),
      uuids_(dependencies.uuids),
      folder_(std::move(dependencies.folder)),
      notify_(dependencies.notify ? std::move(dependencies.notify) : &sendDesktopNotice) {}

void DownloadRecorder::record(WebKitDownload* download) {
  using Handle = std::shared_ptr<Record>;
  auto record = std::make_shared<Record>(registry_, uuids_, folder_, running_, notify_);
  // Each signal gets its own heap copy of the handle, deleted by its destroy notify; the record
  // lives until the last handler goes.
  auto connect = [&](const char* signal, GCallback callback) {
    g_signal_connect_data(
        download, signal, callback, new Handle(record),
        [](gpointer handle, GClosure*) { delete static_cast<Handle*>(handle); }, GConnectFlags(0));
  };
  connect("decide-destination", G_CALLBACK(onDecideDestination));
  connect("failed", G_CALLBACK(onFailed));
  connect("finished", G_CALLBACK(onFinished));
  // The recorder keeps its own reference while the download runs; cancelAll uses it and onFinished
  // drops it.
  running_->push_back(retainObject(download));
}

void DownloadRecorder::cancelAll() {
  // The list is swapped out before cancelling, so a finished handler that erases from running_
  // during a cancel does not change the list being walked.
  for (auto& download : std::exchange(*running_, {}))
    webkit_download_cancel(download.get());
}

gboolean DownloadRecorder::onDecideDestination(WebKitDownload* download, gchar* suggested,
                                               gpointer data) {
  Record& record = **static_cast<std::shared_ptr<Record>*>(data);
  // The name for reports is taken first, so a staging failure below can still name the file; a
  // null suggestion counts as an empty name.
  record.fileName = DownloadDestination::sanitisedFileName(suggested ? suggested : "");
  try {
    auto payload = record.destination.stage(record.folder, suggested ? suggested : "");
    // Overwrite is refused, so the engine never replaces a file already at the staged path.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, payload.c_str());
  } catch (const std::exception&) {
    // Nowhere to write: the download ends here, and its failure report cleans up. The person
    // hears of it rather than finding nothing.
    record.failed = true;
    // failed is set before the cancel, so onFailed discards the staging but does not report this
    // download a second time.
    webkit_download_cancel(download);
    record.report();
  }
  return TRUE;
}

void DownloadRecorder::onFailed(WebKitDownload*, GError* error, gpointer data) {
  Record& record = **static_cast<std::shared_ptr<Record>*>(data);
  // Marks the record failed and returns whether it already was, keeping reports to one per
  // download.
  const bool wasFailed = std::exchange(record.failed, true);
  record.destination.discard();
  // A cancel is the app's or the person's own; a file that could not be written is reported.
  if (!wasFailed && error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
      error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION)
    record.report();
}

void DownloadRecorder::onFinished(WebKitDownload* download, gpointer data) {
  Record& record = **static_cast<std::shared_ptr<Record>*>(data);
  // Only a download never marked failed, with its payload still staged, is placed; every other
  // ending discards its staging.
  if (!record.failed && record.destination.state() == DownloadDestination::State::staged) {
    try {
      // DownloadNotPlaced means the payload was kept, but not under its final name; where it was
      // kept goes into the report.
      auto placed = record.destination.finish();
      GCharPtr uri(g_filename_to_uri(placed.c_str(), nullptr, nullptr));
      // A path with no file URI is left out of recent files, without a report.
      if (uri)
        addToRecentFiles(placed, uri.get());
    } catch (const DownloadNotPlaced& kept) {
      record.report(kept.keptAt());
    } catch (const std::exception&) {
      record.report();
    }
  } else {
    record.destination.discard();
  }
  // The download leaves the running list whether or not it was placed; once the recorder is gone
  // the lock fails and nothing is erased.
  if (auto running = record.running.lock())
    std::erase_if(*running, [&](const auto& kept) { return kept.get() == download; });
}

void DownloadRecorder::sendDesktopNotice(const DownloadProblem& problem) {
  GApplication* application = g_application_get_default();
  // Without a default application there is nothing to notify through, so the problem goes to the
  // GLib log.
  if (!application) {
    g_message("%s: %s", problem.title().c_str(), problem.body().c_str());
    return;
  }
  auto notification = adoptObject(g_notification_new(problem.title().c_str()));
  g_notification_set_body(notification.get(), problem.body().c_str());
  g_notification_set_priority(notification.get(), G_NOTIFICATION_PRIORITY_HIGH);
  // A null id makes each notice separate from earlier ones.
  g_application_send_notification(application, nullptr, notification.get());
}

}  // namespace orlith
