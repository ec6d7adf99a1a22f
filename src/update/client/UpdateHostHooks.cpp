// The coordinator's production dependencies.
#include "update/client/UpdateHostHooks.h"

#include <unistd.h>

#include "base/BundleInfo.h"
#include "base/Worker.h"
#include "base/WorkerPool.h"
#include "update/client/UpdateChecker.h"
#include "update/client/UpdateDownloader.h"
#include "update/client/UpdateInstallerClient.h"
#include "update/trust/UpdateLocations.h"
#include "update/trust/UpdateWorkRoot.h"

namespace orlith {
namespace {

// Folder removal blocks on the disk, so it runs on a worker; what fails is left for a later run.
Task<void> removePackagesOnWorker(std::filesystem::path packages,
                                  std::optional<std::filesystem::path> keep) {
  // The job holds its own copies of both paths, so it does not depend on the coroutine's frame
  // while it runs on the worker.
  auto job = [packages, keep] { UpdateDownloader::removePackagesExcept(packages, keep); };
  co_await runOnWorker(std::move(job));
}

}  // namespace

UpdateCoordinator::Dependencies makeUpdateCoordinatorDependencies(
    std::shared_ptr<HttpTransport> transport, const Clock& clock, UuidSource& uuids,
    UpdateHostHooks hooks) {
  UpdateCoordinator::Dependencies d;
  // The check closure shares this one checker, so every check call goes through the same
  // UpdateChecker for as long as the dependencies are kept.
  auto checker = std::make_shared<UpdateChecker>(*transport, UpdateCheckerContext::ofApplication());
  d.check = [checker] { return checker->check(); };
  // The folder is resolved once here. Downloads, package removal and work-root removal all capture
  // this same path, so all three work on one folder.
  const std::filesystem::path packages = UpdateDownloader::defaultPackagesFolder();
  // The closure keeps the transport alive through its shared_ptr. It holds `uuids` only by
  // reference, so the caller's UuidSource must outlive the dependencies.
  d.download =
      [transport, packages, &uuids](
          const VerifiedUpdateRelease& release,
          UpdateCoordinator::Dependencies::DownloadProgress progress) -> Task<UpdatePackage> {
    // A fresh downloader is built for each call, because one downloader serves one download.
    UpdateDownloader downloader(*transport, packages, uuids, UpdateTrustedHosts::ofBuild(),
                                BundleInfo::main().appVersion());
    co_return co_await downloader.download(release, std::move(progress));
  };
  d.installerAvailable = [] { return UpdateInstallerClient::isInstallerBundled(); };
  // The clock is captured by reference, so it too must outlive the dependencies.
  d.makeInstaller = [&clock]() -> Task<std::shared_ptr<UpdateInstalling>> {
    co_return co_await UpdateInstallerClient::connect(clock);
  };
  d.hasActiveDownloads = std::move(hooks.hasActiveDownloads);
  d.showPanel = std::move(hooks.showPanel);
  d.openInstaller = std::move(hooks.openInstaller);
  d.revealApplication = std::move(hooks.revealApplication);
  // The steps run in a fixed order: announce the restart, close the panels, then terminate. The
  // result of terminate is the result of the whole call.
  d.persistAndTerminate = [announce = std::move(hooks.announceRestart),
                           closePanels = std::move(hooks.closePanels),
                           terminate = std::move(hooks.terminate)] {
    announce();
    closePanels();
    return terminate();
  };
  d.removePackagesExcept = [packages](std::optional<std::filesystem::path> keep) {
    return removePackagesOnWorker(packages, std::move(keep));
  };
  // Claimed roots are never taken, so this needs no ordering with anything the app does.
  d.removeUnclaimedWorkRoots = [packages] {
    // This is submitted and not awaited, so the caller returns at once and the removals finish on
    // the pool in their own time.
    WorkerPool::shared().submit([packages] {
      UpdateWorkRoot::removeUnclaimed(UpdateLocations::system());
      // Work roots inside the packages folder are removed only as those of this process's
      // effective user.
      UpdateWorkRoot::removeUnclaimedIn(packages, ::geteuid());
    });
  };
  return d;
}

}  // namespace orlith
