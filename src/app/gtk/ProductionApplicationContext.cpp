// The production context: one transport, one vault, one cookie coordinator, one preferences
// object (the desktop services' own), one diagnostics sender.
#include "app/gtk/ProductionApplicationContext.h"

#include "OrlithBuildConfig.h"
#include "app/CoordinatorUpdateClient.h"
#include "app/gtk/DisplayLaunchContext.h"
#include "base/BundleInfo.h"
#include "base/NotificationHub.h"
#include "platform/curl/CurlHttpTransport.h"
#include "platform/glib/FileManagerRevealer.h"
#include "platform/glib/UriLauncher.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionKeychain.h"
#include "session/SessionVault.h"
#include "session/gtk/WebKitCookieStore.h"
#include "signin/gtk/AuthKitStyleSheet.h"
#include "signin/gtk/SignInStyleSheet.h"
#include "ui/AppearanceStyleProvider.h"
#include "ui/BrandKitStyleSheet.h"
#include "update/client/UpdateHostHooks.h"
#include "update/client/UpdateInstallerClient.h"
#include "update/client/gtk/UpdateClientStyleSheet.h"
#include "update/client/gtk/UpdateIndicatorButton.h"
#include "update/trust/UpdateInstallerChannel.h"
#include "workspace/window/gtk/WorkspaceViewStyle.h"

#include <filesystem>

namespace orlith {

// A client that exposes an indicator model gets a button bound to that model; one without a model
// gets the empty placeholder, so every window's chrome has something in that spot.
std::unique_ptr<Gtk::Widget> makeUpdateIndicator(UpdateClient& updates) {
  if (UpdateIndicatorModel* model = updates.indicatorModel())
    return std::make_unique<UpdateIndicatorButton>(*model);
  return makeUpdateIndicatorPlaceholder();
}

std::unique_ptr<Gtk::Widget> makeUpdateIndicatorPlaceholder() {
  // An empty box held at a fixed 26 by 26 and centred on both axes, so the chrome lays out the
  // same with or without a button.
  auto place = std::make_unique<Gtk::Box>();
  place->set_size_request(26, 26);
  place->set_halign(Gtk::Align::CENTER);
  place->set_valign(Gtk::Align::CENTER);
  return place;
}

namespace {

// The toolkit's quit only asks the main loop to end, and always returns.
TerminateAnswer quitApplication() {
  GApplication* application = g_application_get_default();
  // With no default application registered there is nothing to quit, so the request is refused.
  if (application == nullptr)
    return TerminateAnswer::refused;
  g_application_quit(application);
  return TerminateAnswer::quitting;
}

// The update client, its coordinator made on first use. The hub and the downloads registry
// belong to the context, which is made after it; `context` is filled in then.
std::unique_ptr<UpdateClient> makeUpdateClient(std::shared_ptr<HttpTransport> transport,
                                               Clock& clock, Scheduler& scheduler,
                                               UuidSource& uuids,
                                               std::shared_ptr<ApplicationContext*> context) {
  // The transport is shared into the factory, but the clock, scheduler and UUID source are
  // captured by reference, so they must outlive the coordinator the factory makes.
  auto factory = [transport, &clock, &scheduler, &uuids, context] {
    UpdateHostHooks hooks;
    // Reads the shared cell on each call; before the context is filled in, this reports no active
    // downloads rather than touching a null pointer.
    hooks.hasActiveDownloads = [context] {
      return *context != nullptr && !(*context)->activeDownloads().isEmpty();
    };
    hooks.showPanel = &UpdateIndicatorButton::showPanel;
    hooks.closePanels = &UpdateIndicatorButton::closePanels;
    hooks.openInstaller = [](const std::filesystem::path& package) {
      // A path that cannot be turned into a URI leaves a null pointer, and the hook then returns
      // false without launching anything.
      GCharPtr uri(g_filename_to_uri(package.c_str(), nullptr, nullptr));
      return uri && UriLauncher::launch(uri.get(), displayLaunchContext().get());
    };
    hooks.revealApplication = [] {
      // With no bundle path known, nothing is revealed.
      if (auto bundle = BundleInfo::mainBundlePath()) {
        FileManagerRevealer revealer([](const std::string& uri) {
          return UriLauncher::launch(uri, displayLaunchContext().get());
        });
        revealer.reveal(*bundle);
      }
    };
    hooks.announceRestart = [context] {
      // Before the context exists, the restart notice is dropped.
      if (*context != nullptr)
        (*context)->hub().post(kWillRestartForUpdateNotification);
    };
    hooks.terminate = &quitApplication;
    return std::make_shared<UpdateCoordinator>(
        makeUpdateCoordinatorDependencies(transport, clock, uuids, std::move(hooks)), scheduler,
        uuids, BundleInfo::main().appVersion());
  };
  // Only the factory is handed over, so the coordinator and its hooks are built when the client
  // first needs them, by which time the cell normally holds the context.
  return std::make_unique<CoordinatorUpdateClient>(std::move(factory),
                                                   UpdateInstallerClient::isInstallerBundled(),
                                                   BundleInfo::main().appVersion());
}

}  // namespace

std::unique_ptr<ApplicationContext> makeProductionApplicationContext(
    OrlithEnvironment environment, DesktopSurfaceServices& desktop,
    WorkspaceNetworkSession& network, std::optional<std::string> keychainService,
    std::unique_ptr<UpdateClient> updates) {
  std::optional<LocalTlsAuthority> authority;
  // Only a build whose origin is local gets a TLS authority; otherwise the transport is built with
  // an empty optional.
  if (build::kOriginIsLocal)
    authority = LocalTlsAuthority{build::kServiceHost, build::kDevAuthorityPath};
  auto transport = std::make_shared<CurlHttpTransport>(authority);

  const BundleInfo& bundle = BundleInfo::main();
  AppIdentity identity = AppIdentity::fromBundle(bundle);
  auto secrets = std::make_shared<LibsecretSecretStore>(identity.bundleIdentifier);
  auto keychain = std::make_shared<SessionKeychain>(
      secrets,
      keychainService ? *keychainService : SessionKeychain::serviceFor(bundle.identifier()));
  auto vault = std::make_shared<SessionVault>(keychain, desktop.preferences());
  auto clock = std::make_shared<SystemClock>();
  auto coordinator = std::make_shared<SessionCookieCoordinator>(environment.hosts(), clock);
  auto webCookies = std::make_shared<WebKitCookieStore>(network.get());

  auto store = SessionStore::create(
      SessionStore::Dependencies{environment, transport, identity, clock, vault, coordinator,
                                 webCookies, std::make_shared<RandomUuidSource>()});
  auto diagnostics = std::make_unique<DesktopDiagnostics>(environment, desktop.preferences(),
                                                          *transport, identity.appVersion);

  // The update hooks share this cell. It starts null because the context does not exist yet, and
  // is set once the context is built, after which every hook sees it.
  auto made = std::make_shared<ApplicationContext*>(nullptr);
  // A client passed in is used as it is, and the cell is then read by nobody.
  if (!updates)
    updates =
        makeUpdateClient(transport, desktop.clock(), desktop.scheduler(), desktop.uuids(), made);
  // The store keeps its own references to the coordinator and the cookie store, so moving them
  // into the context here leaves the store's copies intact.
  auto context = std::make_unique<ApplicationContext>(ApplicationContext::Dependencies{
      environment, desktop.clock(), desktop.scheduler(), desktop.uuids(), desktop.preferences(),
      desktop.appearance(), std::move(store), std::move(coordinator), std::move(webCookies),
      std::move(diagnostics), std::move(updates), &DesktopSurfaceServices::openExternally});
  *made = context.get();
  return context;
}

void installApplicationStyles(AppearanceSettings& appearance) {
  // The static provider makes every call after the first return at once.
  static std::unique_ptr<AppearanceStyleProvider> provider;
  if (provider)
    return;
  provider =
      AppearanceStyleProvider::palette(Gdk::Display::get_default(), appearance.resolvedIsDark());
  addBrandKitStyleSheet(*provider);
  addSignInStyleSheets(*provider);
  // The window's background in the canvas colour; the recovery screen.
  provider->addSheet("shell", [](bool) {
    // Maximized, fullscreen and tiled windows drop their margin, padding, border, rounded corners
    // and shadow, so they reach the screen's edges.
    return std::string(R"css(
window.orlith-window { background-color: @orlith_canvas; }
window.orlith-window.maximized, window.orlith-window.fullscreen, window.orlith-window.tiled,
window.orlith-window.tiled-top, window.orlith-window.tiled-left, window.orlith-window.tiled-right,
window.orlith-window.tiled-bottom {
  margin: 0; padding: 0; border-width: 0; border-radius: 0; box-shadow: none; }
.orlith-recovery-title { font-size: 17px; font-weight: 600; color: @orlith_ink; }
.orlith-recovery-message { font-size: 13px; color: @orlith_inkMuted; }
)css");
  });
  addWorkspaceViewStyleSheet(*provider);
  addUpdateClientStyleSheet(*provider);
  // Called last, once every sheet is in the provider, so that later appearance changes apply to
  // all of them.
  provider->follow(appearance);
}

}  // namespace orlith
