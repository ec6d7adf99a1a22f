// Hands the process's single instances to windows and tabs.
#include "app/ApplicationContext.h"

#include <utility>

#include "session/OrlithWire.h"

namespace orlith {

// A missing update client is replaced by a NoUpdateClient, so updates() always has an object to
// return. workspaceSession_ is declared after sessionStore_, so it is built from the already
// moved-in store.
ApplicationContext::ApplicationContext(Dependencies dependencies)
    : environment_(std::move(dependencies.environment)),
      clock_(dependencies.clock),
      scheduler_(dependencies.scheduler),
      uuids_(dependencies.uuids),
      preferences_(dependencies.preferences),
      appearance_(dependencies.appearance),
      sessionStore_(std::move(dependencies.sessionStore)),
      cookieCoordinator_(std::move(dependencies.cookieCoordinator)),
      webCookies_(std::move(dependencies.webCookies)),
      diagnostics_(std::move(dependencies.diagnostics)),
      updates_(dependencies.updates ? std::move(dependencies.updates)
                                    : std::make_unique<NoUpdateClient>()),
      openExternally_(std::move(dependencies.openExternally)),
      workspaceSession_(std::make_shared<SessionStoreWorkspaceSession>(sessionStore_)) {}

ApplicationContext::~ApplicationContext() = default;

SurfaceServices ApplicationContext::surfaceServices() {
  // Every tab shares the process's clock, scheduler, uuids, preferences, appearance and downloads.
  // The four callback fields start empty and are filled below only when their sources exist.
  SurfaceServices services{clock_,           scheduler_, uuids_, preferences_, appearance_,
                           activeDownloads_, {},         {},     {},           {}};
  if (diagnostics_) {
    // The sender is captured as a raw pointer into the context's own diagnostics, so these
    // services must not outlive the context.
    services.sendDiagnostics = [diagnostics = diagnostics_.get()](std::string_view name,
                                                                  const DiagnosticsDetail& detail) {
      diagnostics->send(name, detail);
    };
  }
  services.openExternally = openExternally_;
  // The session cookie is read at the moment the services are made. A tab made before sign-in gets
  // no cookie bootstrap.
  const auto& session = sessionStore_->currentSession();
  std::optional<HttpCookie> cookie = session ? session->cookie.httpCookie() : std::nullopt;
  if (cookie && cookieCoordinator_ && webCookies_) {
    // The coordinator, the store and a copy of the cookie are captured by value, so the bootstrap
    // keeps them alive on its own.
    services.installSessionCookie = [coordinator = cookieCoordinator_, store = webCookies_,
                                     cookie = *cookie](std::stop_token stop) {
      return coordinator->installSessionCookie(cookie, wire::kSessionCookieNames, store, stop);
    };
  }
  return services;
}

WorkspaceWindowServices ApplicationContext::windowServices() {
  // The last member calls surfaceServices afresh at each call, so each tab sees the session
  // current at the time it is created.
  return WorkspaceWindowServices{environment_,
                                 clock_,
                                 scheduler_,
                                 uuids_,
                                 hub_,
                                 claimedWindows_,
                                 pendingWindowCommands_,
                                 preferences_,
                                 appearance_,
                                 workspaceSession_,
                                 [this] { return surfaceServices(); }};
}

}  // namespace orlith
