// The install offer, the reopen plan and the last-window rule.
#include "app/AppDelegate.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/UpdateClient.h"
#include "base/LocalizedStrings.h"
#include "update/trust/UpdateInstallationLocation.h"

namespace orlith {

AppDelegate::AppDelegate(Dependencies dependencies)
    : updates_(dependencies.updates),
      preferences_(dependencies.preferences),
      bundlePath_(std::move(dependencies.bundlePath)),
      locations_(dependencies.locations),
      presentOffer_(std::move(dependencies.presentOffer)),
      revealInFiles_(std::move(dependencies.revealInFiles)) {}

bool AppDelegate::isStandardLocation() const {
  // A program outside a bundle (a test program) has no copy to move.
  if (!bundlePath_)
    return true;
  return UpdateInstallationLocation::isStandardApplication(*bundlePath_, locations_);
}

bool AppDelegate::isTranslocated(const std::filesystem::path& bundle) {
  // The path counts as translocated when "/AppTranslocation/" appears anywhere in its string form.
  return bundle.string().find("/AppTranslocation/") != std::string::npos;
}

void AppDelegate::noteInstallLocation() {
  // This only marks the decision pending. The client's pending decision is closed later by
  // deliverInstallDecision through complete.
  if (!isStandardLocation())
    updates_.setInitialDecisionPending(true);
}

std::optional<InstallOffer> AppDelegate::installOffer() const {
  if (isStandardLocation())
    return std::nullopt;
  // This dereference is reached only when isStandardLocation returned false, which requires a
  // bundle path.
  const bool translocated = isTranslocated(*bundlePath_);
  const bool dismissed = preferences_.boolean(kDismissedReminderKey).value_or(false);
  // A dismissal silences only a copy that is not translocated. A translocated copy is offered at
  // every launch and gets no check box, since suppressionTitle is set only below.
  if (dismissed && !translocated)
    return std::nullopt;
  InstallOffer offer;
  offer.installerAvailable = updates_.isInstallerBundled();
  offer.messageText = localizedString("Install Orlith in Applications");
  const std::string first =
      offer.installerAvailable
          ? localizedString(
                "Orlith will install this copy in Applications and open it. If a newer copy is "
                "already installed, Orlith will open that copy.")
          : localizedString(
                "The signed installer is unavailable in this build. Install Orlith manually from "
                "the downloaded archive.");
  offer.informativeText =
      first + "\n\n" +
      localizedString(
          "Save your work before continuing. Unsaved edits and active downloads may be "
          "interrupted. Your sign-in and saved tab locations are kept.");
  offer.firstButton =
      localizedString(offer.installerAvailable ? "Install & Open" : "Reveal in Files");
  offer.secondButton = localizedString("Continue Anyway");
  if (!translocated)
    offer.suppressionTitle = localizedString("Don't remind me again");
  return offer;
}

bool AppDelegate::decide(const InstallOffer& offer, InstallOfferResponse response, bool suppress) {
  // The check box is stored only when the offer showed one, so a translocated copy never records a
  // dismissal.
  if (offer.suppressionTitle && suppress) {
    try {
      preferences_.setBoolean(kDismissedReminderKey, true);
    } catch (const std::exception&) {
      // Not remembered: the offer comes back at the next launch, which loses nothing.
    }
  }
  if (response != InstallOfferResponse::firstButton)
    return false;
  // Without a bundled installer, the first button only reveals the bundle, and the answer is still
  // "don't install".
  if (!offer.installerAvailable) {
    if (revealInFiles_ && bundlePath_)
      revealInFiles_(*bundlePath_);
    return false;
  }
  return true;
}

void AppDelegate::deliverInstallDecision() {
  // A call while the offer is showing, or after the answer is in, does nothing, so the client
  // never hears two decisions.
  if (delivered_ || offering_)
    return;
  auto offer = installOffer();
  // With no offer or no way to present it, the decision is "don't install" at once, so the client
  // still hears exactly one answer.
  if (!offer || !presentOffer_) {
    complete(false);
    return;
  }
  offering_ = true;
  // The offer is copied into the callback so decide sees the same texts after the local optional
  // is gone. The callback captures this, so the delegate must outlive the presenter's call.
  presentOffer_(*offer, [this, offer = *offer](InstallOfferResponse response, bool suppress) {
    // A window that reports its close twice acts once.
    if (delivered_)
      return;
    complete(decide(offer, response, suppress));
  });
}

void AppDelegate::complete(bool install) {
  // A second answer from a window that closes twice changes nothing.
  if (delivered_)
    return;
  delivered_ = true;
  // Clearing offering_ matters only for symmetry, since delivered_ already blocks every later
  // call.
  offering_ = false;
  updates_.completeInitialDecision(install);
}

ReopenPlan AppDelegate::planReopen(const std::vector<ReopenWindow>& windows) {
  ReopenPlan plan;
  bool anyMain = false;
  // Hidden windows and windows of kind other are skipped. A minimized main window still counts as
  // open for anyMain but is not presented. For example, [main minimized, settings open] gives
  // present {1} and openWindow false.
  for (std::size_t index = 0; index < windows.size(); ++index) {
    const ReopenWindow& window = windows[index];
    if (!window.visible || window.kind == ReopenWindow::Kind::other)
      continue;
    if (window.kind == ReopenWindow::Kind::main)
      anyMain = true;
    if (!window.minimized)
      plan.present.push_back(index);
  }
  plan.openWindow = !anyMain;
  return plan;
}

bool AppDelegate::closingEndsApplication(const std::vector<ReopenWindow>& others) {
  // The result is true when no other window is a visible main window, including for an empty list.
  // Settings windows never keep the app alive.
  return std::none_of(others.begin(), others.end(), [](const ReopenWindow& window) {
    return window.kind == ReopenWindow::Kind::main && window.visible;
  });
}

}  // namespace orlith
