// One tab's controller: what each engine event does to the tab's model and page.
#include "workspace/surface/WorkspaceSurfaceCoordinator.h"

#include <algorithm>

#include "workspace/surface/PageTitle.h"

namespace orlith {
namespace {

// The same prefix rule as parseThemeProbe: "/app" and "/app/x" pass, "/apps" does not.
bool isUnderAppPath(const Url& url) {
  const std::string path = url.path();
  return path == "/app" || path.starts_with("/app/");
}

std::optional<Json> parseObject(std::string_view text) {
  // Parses with exceptions off, so malformed text becomes a discarded value rather than a throw.
  // Arrays and scalars are rejected as well.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return std::nullopt;
  return value;
}

// Returns a pointer into `object`, valid only while that Json is alive and unchanged. Returns
// nullptr when the key is missing or not a string.
const std::string* stringMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

// Always hands out a shared_ptr, which attach, the timers and the posted tasks need for
// weak_from_this.
std::shared_ptr<WorkspaceSurfaceCoordinator> WorkspaceSurfaceCoordinator::create(
    std::shared_ptr<WorkspaceModel> model, WebSurfaceScripts scripts, SurfaceServices services,
    SurfaceSession session, SurfaceTimings timings) {
  return std::make_shared<WorkspaceSurfaceCoordinator>(Passkey{}, std::move(model),
                                                       std::move(scripts), std::move(services),
                                                       std::move(session), timings);
}

// policy_ reads model_->environment(), so this relies on model_ being initialised before policy_
// in member order.
WorkspaceSurfaceCoordinator::WorkspaceSurfaceCoordinator(
    Passkey, std::shared_ptr<WorkspaceModel> model, WebSurfaceScripts scripts,
    SurfaceServices services, SurfaceSession session, SurfaceTimings timings)
    : model_(std::move(model)),
      scripts_(std::move(scripts)),
      services_(std::move(services)),
      session_(std::move(session)),
      timings_(timings),
      policy_(model_->environment()),
      themeScope_(session_.email, session_.revision),
      readiness_(timings.renderableSecondsLimit) {}

WorkspaceSurfaceCoordinator::~WorkspaceSurfaceCoordinator() {
  // Ends any pending cookie install in firstLoad. That task only holds a weak pointer and would
  // otherwise run on uselessly.
  if (bootstrap_)
    bootstrap_->request_stop();
}

void WorkspaceSurfaceCoordinator::send(std::string_view name, const DiagnosticsDetail& detail) {
  if (services_.sendDiagnostics)
    services_.sendDiagnostics(name, detail);
}

double WorkspaceSurfaceCoordinator::uptime() const {
  // Seconds as a double since the monotonic clock's epoch. Only differences are used: readiness,
  // activations, input lifetime and retry windows.
  return std::chrono::duration<double>(services_.clock.monotonicNow().time_since_epoch()).count();
}

void WorkspaceSurfaceCoordinator::installScripts() {
  // Before attach or after dismantle there is no controller, so nothing is installed and
  // lastPushedIsDark_ stays as it was.
  if (!content_)
    return;
  const PageTheme theme = services_.appearance.resolvedPageTheme();
  scripts_.installUserScripts(*content_, theme);
  // Remembers what the installed seed carries, so appearanceChanged can skip a resolved theme that
  // keeps the same darkness.
  lastPushedIsDark_ = theme == PageTheme::dark;
}

void WorkspaceSurfaceCoordinator::attach(std::shared_ptr<WebEngineView> view,
                                         UserContentController& content) {
  view_ = view;
  content_ = &content;
  model_->setWebView(view);
  // Installed before the first load starts, so the document-start scripts are in place for the
  // first page.
  installScripts();

  std::weak_ptr<WorkspaceSurfaceCoordinator> weak = weak_from_this();
  // The callbacks capture weak pointers, so the model never keeps this coordinator alive.
  // dismantle clears them.
  model_->onSelectionChanged = [weak] {
    if (auto self = weak.lock())
      self->probeVisibility();
  };
  model_->onRenderingActivityChanged = [weak](bool) {
    if (auto self = weak.lock()) {
      self->probeVisibility();
      self->updateSurfaceTimer();
    }
  };

  // A fresh stop source; dismantle and the destructor request stop on it.
  bootstrap_.emplace();
  startDetached(firstLoad(weak, bootstrap_->get_token()));
}

Task<void> WorkspaceSurfaceCoordinator::firstLoad(std::weak_ptr<WorkspaceSurfaceCoordinator> weak,
                                                  std::stop_token stop) {
  std::function<Task<void>(std::stop_token)> install;
  // Copies the callback while holding self only briefly, so the coordinator can be destroyed
  // during the await that follows.
  if (auto self = weak.lock())
    install = self->services_.installSessionCookie;
  if (install) {
    Task<void> installing = install(stop);
    try {
      co_await std::move(installing);
    } catch (const TaskCancelled&) {
      co_return;
    } catch (const std::exception&) {
      // The page still loads: without the cookie the service sends it to its sign-in page, and
      // the policy ends the session from there.
    }
  }
  // A stop requested during the install means the tab was dismantled or destroyed, so the first
  // page is not loaded.
  if (stop.stop_requested())
    co_return;
  auto self = weak.lock();
  if (!self || self->dismantled_)
    co_return;
  if (auto view = self->view_.lock())
    view->load(self->model_->initialURL());
}

void WorkspaceSurfaceCoordinator::update(SurfaceSession session) {
  if (dismantled_)
    return;
  // Only a new revision moves on; any other result of advance leaves the session as it was.
  if (themeScope_.advance(session.email, session.revision) !=
      WorkspaceWebThemeSessionScope::Advance::newRevision)
    return;
  // Makes theme probes started under the old session stale. didSignalSessionEnd_ is cleared so the
  // new session can be ended once in its turn.
  ++themeReadRevision_;
  session_ = std::move(session);
  didSignalSessionEnd_ = false;
  syncTheme();
}

void WorkspaceSurfaceCoordinator::dismantle() {
  if (dismantled_)
    return;
  // A web view built for the tab later (after a session recovery, say) opens where this one was,
  // so the tab neither jumps back to its first page nor saves that page over its own.
  if (auto view = view_.lock()) {
    // Remembered before anything is torn down, while the view still reports where it is.
    if (auto uri = view->currentUri()) {
      if (auto location = Url::parse(*uri))
        model_->rememberLocation(*location);
    }
  }
  // Everything that could call back later is cancelled first. dismantled_ is set only after that,
  // so every later event handler returns early.
  ++themeReadRevision_;
  if (bootstrap_)
    bootstrap_->request_stop();
  model_->cancelCommandDelivery();
  stopSurfaceTimer();
  readiness_.reset();
  loadDeadline_.cancel();
  dismantled_ = true;
  activeNavigation_.reset();
  model_->onSelectionChanged = nullptr;
  model_->onRenderingActivityChanged = nullptr;
  content_ = nullptr;
  activations_.clear();
}

void WorkspaceSurfaceCoordinator::navigationStarted(NavigationId id) {
  if (dismantled_)
    return;
  ++themeReadRevision_;
  stopSurfaceTimer();
  // Each navigation gets a new ticket and no origin until commit, so a ready report from the
  // previous document cannot match.
  readiness_.arm(SurfaceReadiness::makeTicket(services_.uuids), std::nullopt, uptime());
  lastProbeActivity_.reset();
  // Kept so that an interrupted navigation can restore the tab's readiness in handleFailure.
  wasReadyBeforeNavigation_ = model_->isReady();
  currentDocumentCommitted_ = false;
  activeNavigation_ = id;
  model_->setLoading(true);
  std::weak_ptr<WorkspaceSurfaceCoordinator> weak = weak_from_this();
  // The deadline captures its navigation's id, and loadDeadlineFired ignores it once another
  // navigation has become active.
  loadDeadline_ = services_.scheduler.scheduleAfter(timings_.loadDeadline, [weak, id] {
    if (auto self = weak.lock())
      self->loadDeadlineFired(id);
  });
}

void WorkspaceSurfaceCoordinator::loadDeadlineFired(NavigationId id) {
  // Fires nothing when the navigation already finished, failed or was replaced.
  if (dismantled_ || activeNavigation_ != id || !model_->isLoading())
    return;
  // Cleared first, so the engine's report of this stop is not taken for a second failure.
  activeNavigation_.reset();
  readiness_.reset();
  if (auto view = view_.lock())
    view->stopLoading();
  handleFailure(LoadError::timedOut());
}

void WorkspaceSurfaceCoordinator::navigationCommitted(NavigationId id, const std::string& uri) {
  if (dismantled_ || activeNavigation_ != id)
    return;
  currentDocumentCommitted_ = true;
  // A commit of a page outside the web is treated as a load failure with the policy's backstop
  // error.
  if (NavigationPolicy::isCommitOutsideWeb(uri)) {
    handleFailure({std::string(NavigationPolicy::kBackstopErrorDomain),
                   NavigationPolicy::kBackstopErrorCode});
    return;
  }
  auto url = Url::parse(uri);
  // An unparseable URI leaves no committed origin, so no readiness message can match this
  // document.
  readiness_.setCommittedOrigin(url ? SurfaceReadiness::readinessOrigin(*url) : std::nullopt);
  model_->setDidFailToLoad(false);
  model_->setOffline(false);
  model_->setReadinessError(std::nullopt);

  const auto& environment = model_->environment();
  // The port is 0 when the URL has none. The arm call is made only for allowed origins, and only
  // into the readiness world.
  if (url && url->lowercasedHost() && readiness_.ticket() &&
      environment.isAllowedOrigin(url->scheme(), *url->lowercasedHost(), url->port().value_or(0))) {
    if (auto arguments = WebSurfaceScripts::armSurfaceArguments(*readiness_.ticket(), *url)) {
      if (auto view = view_.lock()) {
        startDetached(
            discard(view->callFunction(std::string(WebSurfaceScripts::kArmSurfaceFunctionBody),
                                       *arguments, ScriptWorld::readiness)));
      }
    }
  }
  // Surface checking runs from commit until the page reports ready or a failure is shown.
  surfaceChecking_ = true;
  updateSurfaceTimer();
}

void WorkspaceSurfaceCoordinator::stopSurfaceTimer() {
  surfaceChecking_ = false;
  surfaceTimer_.cancel();
}

// The timer ticks only while the tab renders: a hidden tab's checks would only record, four
// times a second for as long as it stays hidden, that it is hidden. Its last check records the
// moment it stopped rendering, so that the time hidden never counts.
void WorkspaceSurfaceCoordinator::updateSurfaceTimer() {
  if (dismantled_)
    return;
  const bool ticking = surfaceChecking_ && model_->isActiveForRendering();
  // Nothing changes when the state already matches, so an active repeating timer is never
  // restarted.
  if (ticking == surfaceTimer_.isActive())
    return;
  if (!ticking) {
    surfaceCheck();
    surfaceTimer_.cancel();
    return;
  }
  std::weak_ptr<WorkspaceSurfaceCoordinator> weak = weak_from_this();
  // The repeating timer holds only a weak pointer, so it stops acting once the coordinator is
  // gone.
  surfaceTimer_ = services_.scheduler.scheduleRepeating(timings_.surfaceCheckInterval, [weak] {
    if (auto self = weak.lock())
      self->surfaceCheck();
  });
}

void WorkspaceSurfaceCoordinator::navigationFinished(NavigationId id) {
  if (dismantled_ || activeNavigation_ != id)
    return;
  model_->setLoading(false);
  model_->setDidFailToLoad(false);
  model_->setOffline(false);
  historyChanged();
  model_->markLoadedOnce();
  activeNavigation_.reset();
  loadDeadline_.cancel();
  // Finishing the load is not being ready: readiness comes from the page's report, which may
  // arrive before or after this.
  model_->setReady(readiness_.isReady());
  if (readiness_.isReady() && sessionIsCurrent())
    model_->startCommandDeliveryIfNeeded();
}

void WorkspaceSurfaceCoordinator::navigationFailed(NavigationId id, const EngineError& error) {
  if (dismantled_ || activeNavigation_ != id)
    return;
  activeNavigation_.reset();
  loadDeadline_.cancel();
  handleFailure(LoadError::fromEngine(error));
}

void WorkspaceSurfaceCoordinator::handleFailure(const LoadError& error) {
  model_->setLoading(false);
  // An interruption, such as a second click before the first page committed, after the tab has
  // loaded once leaves the old page on screen. The readiness from before the navigation is
  // restored and no failure is shown.
  if (error.isInterruption() && model_->hasLoadedOnce() && !currentDocumentCommitted_) {
    model_->setReady(wasReadyBeforeNavigation_);
    return;
  }
  // The failure is what the tab shows; a surface check must not replace it.
  stopSurfaceTimer();
  const bool offline = error.isOffline();
  model_->setOffline(offline);
  model_->setDidFailToLoad(true);
  model_->setReady(false);
  // Offline and other failures are reported under different names, each with its domain and code.
  send(offline ? "app_offline" : "app_load_failed",
       {{"domain", error.domain}, {"code", std::to_string(error.code)}});
}

void WorkspaceSurfaceCoordinator::surfaceCheck() {
  if (dismantled_)
    return;
  // A true answer is handled as the surface having failed to become ready within the limit given
  // to readiness_ at construction.
  if (!readiness_.recordSurfaceCheck(model_->isActiveForRendering(), uptime()))
    return;
  stopSurfaceTimer();
  model_->setLoading(false);
  model_->setReady(false);
  model_->setOffline(false);
  model_->setDidFailToLoad(true);
  model_->setReadinessError(std::string(kUnstyledSurfaceMessage));
  send("app_load_failed", {{"reason", "unstyled_surface_timeout"}});
}

void WorkspaceSurfaceCoordinator::titleChanged(const std::optional<std::string>& title) {
  if (dismantled_)
    return;
  model_->setPageTitle(cleanPageTitle(title));
}

void WorkspaceSurfaceCoordinator::locationChanged() {
  if (dismantled_)
    return;
  if (model_->onRecoveryLocationChanged)
    model_->onRecoveryLocationChanged();
}

void WorkspaceSurfaceCoordinator::historyChanged() {
  if (dismantled_)
    return;
  if (auto view = view_.lock()) {
    model_->setCanGoBack(view->canGoBack());
    model_->setCanGoForward(view->canGoForward());
  }
}

bool WorkspaceSurfaceCoordinator::sessionIsCurrent() const {
  // A session without a currency callback always counts as current.
  return !session_.isSessionCurrent || session_.isSessionCurrent();
}

void WorkspaceSurfaceCoordinator::endSession(std::string_view reason) {
  // Signals at most once per session; only update with a new revision re-enables it.
  if (dismantled_ || didSignalSessionEnd_)
    return;
  didSignalSessionEnd_ = true;
  send("session_expired", {{"reason", std::string(reason)}});
  // A copy: the callback may update this coordinator with a new session.
  auto onSessionEnded = session_.onSessionEnded;
  if (onSessionEnded)
    onSessionEnded();
}

void WorkspaceSurfaceCoordinator::channelMessageReceived(const std::string& frameUri,
                                                         std::string_view json) {
  // Oversized messages are dropped before parsing. The sending frame must be on an allowed origin,
  // with port 0 when none is given.
  if (dismantled_ || json.size() > kMaxChannelMessageBytes)
    return;
  auto frame = Url::parse(frameUri);
  if (!frame || !frame->lowercasedHost() ||
      !model_->environment().isAllowedOrigin(frame->scheme(), *frame->lowercasedHost(),
                                             frame->port().value_or(0)))
    return;
  auto body = parseObject(json);
  if (!body || body->empty())
    return;
  const std::string* channel = stringMember(*body, "channel");
  if (!channel)
    return;
  // A missing payload reads as an empty object, so each branch can test its members the same way.
  static const Json kEmpty = Json::object();
  auto payloadEntry = body->find("payload");
  const Json& payload = payloadEntry == body->end() ? kEmpty : *payloadEntry;

  if (*channel == "orlith:desktop-ready") {
    if (model_->isReady() && sessionIsCurrent())
      model_->startCommandDeliveryIfNeeded();
  } else if (*channel == "orlith:signed-out" || *channel == "orlith:session-expired") {
    // A stale end is already being handled by whoever made the session stale.
    if (sessionIsCurrent())
      endSession(*channel);
  } else if (*channel == "orlith:print") {
    std::weak_ptr<WorkspaceSurfaceCoordinator> weak = weak_from_this();
    // Posted rather than called, so printing happens after this message is handled. The tab may be
    // dismantled by then, hence the check.
    MainQueue::shared().post([weak] {
      auto self = weak.lock();
      if (self && !self->dismantled_ && self->services_.print)
        self->services_.print();
    });
  } else if (*channel == "orlith:web-theme") {
    if (!view_.lock() || !isUnderAppPath(*frame) || !sessionIsCurrent())
      return;
    syncTheme();
  } else if (*channel == "orlith:open-external") {
    // Only external schemes are handed on, and the page's own string is passed rather than a
    // re-serialised URL.
    const std::string* target = payload.is_object() ? stringMember(payload, "url") : nullptr;
    auto url = target ? Url::parse(*target) : std::nullopt;
    if (url && NavigationPolicy::isExternalScheme(url->scheme()) && services_.openExternally)
      services_.openExternally(*target);
  } else if (*channel == "orlith:sidebar-state") {
    if (!payload.is_object())
      return;
    auto collapsed = payload.find("collapsed");
    if (collapsed == payload.end() || !collapsed->is_boolean())
      return;
    // Writing the preference may throw, and that must not escape the message handler.
    try {
      services_.preferences.setValue(std::string(kSidebarCollapsedKey), collapsed->get<bool>());
    } catch (const std::exception&) {
      // A choice that could not be saved stays the page's own; the page keeps working.
    }
  }
}

void WorkspaceSurfaceCoordinator::readinessMessageReceived(std::string_view json) {
  if (dismantled_)
    return;
  auto view = view_.lock();
  if (!view)
    return;
  auto frameUri = view->currentUri();
  auto frame = frameUri ? Url::parse(*frameUri) : std::nullopt;
  // The view's current page must be allowed and must have the origin recorded at commit, so
  // reports from a page that moved since commit are ignored.
  if (!frame || !model_->environment().isAllowedURL(*frame))
    return;
  auto frameOrigin = SurfaceReadiness::readinessOrigin(*frame);
  if (!frameOrigin || frameOrigin != readiness_.committedOrigin())
    return;
  auto body = parseObject(json);
  if (!body)
    return;
  const std::string* ticket = stringMember(*body, "ticket");
  const std::string* origin = stringMember(*body, "origin");
  // markReportedReady decides whether ticket and origin match the armed navigation. A mismatch
  // leaves every state unchanged.
  if (!ticket || !origin || !readiness_.markReportedReady(*ticket, *origin))
    return;
  stopSurfaceTimer();
  model_->setReady(true);
  model_->setLoading(false);
  model_->setDidFailToLoad(false);
  model_->setOffline(false);
  model_->setReadinessError(std::nullopt);
  if (sessionIsCurrent())
    model_->startCommandDeliveryIfNeeded();
  // Once ready, the page's own theme is read, so the app can follow a theme the page chose.
  syncTheme();
  send("app_ready");
}

void WorkspaceSurfaceCoordinator::syncTheme() {
  if (dismantled_)
    return;
  auto view = view_.lock();
  if (!view)
    return;
  // Each probe gets a new revision, so only the latest probe's answer is used.
  ++themeReadRevision_;
  startDetached(readTheme(
      weak_from_this(),
      view->evaluateScript(std::string(WebSurfaceScripts::kThemeProbeScript), ScriptWorld::page),
      themeReadRevision_));
}

Task<void> WorkspaceSurfaceCoordinator::readTheme(std::weak_ptr<WorkspaceSurfaceCoordinator> weak,
                                                  Task<std::optional<Json>> probe,
                                                  std::uint64_t revision) {
  std::optional<Json> answer = co_await std::move(probe);
  auto self = weak.lock();
  // Any navigation, session change, theme push, dismantle or later sync since the probe started
  // makes its answer stale.
  if (!self || self->dismantled_ || self->themeReadRevision_ != revision)
    co_return;
  auto view = self->view_.lock();
  // The expected URL is read after the probe returns, so an answer whose href differs from where
  // the view now is gets rejected.
  auto uri = view ? view->currentUri() : std::nullopt;
  auto expected = uri ? Url::parse(*uri) : std::nullopt;
  if (!expected)
    co_return;
  if (auto theme = WebSurfaceScripts::parseThemeProbe(answer, *expected)) {
    self->services_.appearance.adoptWebTheme(*theme);
    // appearanceChanged pushes back to the page only when darkness actually changed.
    self->appearanceChanged();
  }
}

Task<void> WorkspaceSurfaceCoordinator::discard(Task<std::optional<Json>> task) {
  // Awaits the task and drops its result, so the script call can be started detached.
  co_await std::move(task);
}

void WorkspaceSurfaceCoordinator::appearanceChanged() {
  if (dismantled_)
    return;
  const PageTheme theme = services_.appearance.resolvedPageTheme();
  if (lastPushedIsDark_ == (theme == PageTheme::dark))
    return;
  // Reinstalling makes the next document seed the new theme, and the push below updates the page
  // already open.
  installScripts();
  auto view = view_.lock();
  if (!view)
    return;
  // A theme read before this push reports what the page had, not a change of its own.
  ++themeReadRevision_;
  startDetached(discard(view->evaluateScript(scripts_.themePush(theme), ScriptWorld::page)));
}

void WorkspaceSurfaceCoordinator::applyOutcome(const NavigationOutcome& outcome) {
  if (outcome.openExternally && !dismantled_ && services_.openExternally)
    services_.openExternally(*outcome.openExternally);
  if (outcome.endSession)
    endSession(*outcome.endSession);
}

PolicyDecision WorkspaceSurfaceCoordinator::decideAction(const NavigationActionFacts& facts,
                                                         Redirect redirect) {
  NavigationActionFacts known = facts;
  // Only plain main-frame link clicks without frame facts and without a redirect are matched
  // against a recorded activation. take consumes it by URI and time.
  if (!known.frames && known.type == NavigationType::linkActivated && redirect == Redirect::no &&
      !dismantled_) {
    auto activation = activations_.take(known.uri, uptime());
    if (activation && MainFrameActivations::targetsOwnFrame(activation->target)) {
      // The engine counts script the app runs in the page as a gesture; the person's own
      // click is the one the page reported as trusted.
      known.isUserGesture = known.isUserGesture && activation->trusted;
      ActionFrameFacts frames;
      frames.targetFrame = FrameKind::main;
      frames.sourceIsMainFrame = true;
      frames.shouldPerformDownload = activation->download;
      auto view = view_.lock();
      auto page = view ? view->currentUri() : std::nullopt;
      auto pageUrl = page ? Url::parse(*page) : std::nullopt;
      if (pageUrl && pageUrl->lowercasedHost())
        frames.sourceOrigin = SecurityOrigin{pageUrl->scheme(), *pageUrl->lowercasedHost(),
                                             pageUrl->port().value_or(0)};
      known.frames = frames;
    }
  }
  NavigationOutcome outcome =
      policy_.decideAction(known, dismantled_ ? Dismantled::yes : Dismantled::no);
  applyOutcome(outcome);
  // Recorded so that admitDownload knows the download was started by the policy.
  if (outcome.decision == PolicyDecision::download)
    responseDownloads_.insert(known.uri);
  return outcome.decision;
}

PolicyDecision WorkspaceSurfaceCoordinator::decideResponse(const NavigationResponseFacts& facts) {
  NavigationOutcome outcome = policy_.decideResponse(
      facts, ActionFrameFactsKnown::no, dismantled_ ? Dismantled::yes : Dismantled::no);
  applyOutcome(outcome);
  if (outcome.decision == PolicyDecision::download)
    responseDownloads_.insert(facts.uri);
  return outcome.decision;
}

void WorkspaceSurfaceCoordinator::requestNewWindow(const std::string& uri, bool isUserGesture) {
  // One user input allows at most one new window. Example: with userInputs_ at 3 and
  // inputUsedByNewWindow_ at 3, the next request is not fresh until another input arrives. The
  // input must also be within kUserInputLifetimeSeconds.
  const bool fresh = isUserGesture && userInputs_ > inputUsedByNewWindow_ && !dismantled_ &&
                     uptime() - lastUserInputAt_ <= kUserInputLifetimeSeconds;
  if (fresh)
    inputUsedByNewWindow_ = userInputs_;
  NewWindowOutcome outcome =
      policy_.decideNewWindow(uri, fresh ? FreshUserInput::yes : FreshUserInput::no,
                              dismantled_ ? Dismantled::yes : Dismantled::no);
  if (outcome.loadInThisView) {
    if (auto view = view_.lock())
      view->load(*outcome.loadInThisView);
  }
  if (outcome.openExternally && services_.openExternally)
    services_.openExternally(*outcome.openExternally);
}

bool WorkspaceSurfaceCoordinator::admitDownload(const std::string& uri) {
  DownloadFacts facts;
  facts.uri = uri;
  // Each policy-started entry is used once: it is erased when matched, so a second download of the
  // same URI counts as not started by policy.
  if (auto found = responseDownloads_.find(uri); found != responseDownloads_.end()) {
    responseDownloads_.erase(found);
    facts.startedByPolicy = true;
  }
  if (auto view = view_.lock())
    facts.viewUri = view->currentUri();
  return policy_.admitDownload(facts, dismantled_ ? Dismantled::yes : Dismantled::no);
}

void WorkspaceSurfaceCoordinator::mainFrameLinkActivated(LinkActivation activation) {
  if (dismantled_)
    return;
  activations_.record(std::move(activation), uptime());
}

void WorkspaceSurfaceCoordinator::userInputReceived() {
  if (dismantled_)
    return;
  ++userInputs_;
  lastUserInputAt_ = uptime();
}

PageFacts WorkspaceSurfaceCoordinator::pageFacts() const {
  PageFacts facts;
  // Gathers the state that the permission decisions below read.
  if (auto view = view_.lock())
    facts.mainFrameUri = view->currentUri();
  facts.frameGuard = frameGuard_;
  facts.dismantled = dismantled_;
  return facts;
}

ScriptDialogDecision WorkspaceSurfaceCoordinator::decideScriptDialog(ScriptDialogKind kind) const {
  return WebPermissions::decideScriptDialog(kind, pageFacts(), model_->environment());
}

void WorkspaceSurfaceCoordinator::printRequested() {
  // The same post-and-recheck path as the page's print message, after the permission check.
  if (!WebPermissions::allowsPrint(pageFacts(), model_->environment()))
    return;
  std::weak_ptr<WorkspaceSurfaceCoordinator> weak = weak_from_this();
  MainQueue::shared().post([weak] {
    auto self = weak.lock();
    if (self && !self->dismantled_ && self->services_.print)
      self->services_.print();
  });
}

MediaCaptureDecision WorkspaceSurfaceCoordinator::decideMediaCapture(
    const MediaCaptureRequest& request) const {
  return WebPermissions::decideMediaCapture(request, pageFacts(), model_->environment(),
                                            services_.preferences);
}

void WorkspaceSurfaceCoordinator::microphoneAnswered(bool allowed) {
  // Remembered even when the tab is gone meanwhile: it was the person's answer.
  WebPermissions::rememberMicrophoneAnswer(services_.preferences, allowed);
}

void WorkspaceSurfaceCoordinator::webProcessTerminated() {
  if (dismantled_)
    return;
  // Readiness and timers are reset first, because a terminated renderer can send nothing more for
  // this document.
  loadDeadline_.cancel();
  activeNavigation_.reset();
  stopSurfaceTimer();
  readiness_.reset();
  const double now = uptime();
  // Only one automatic retry is allowed per window. Example: with a retry at 100 s and a window
  // longer than 10 s, a termination at 110 s shows a failure instead of retrying.
  if (lastAutomaticRetry_ && now - *lastAutomaticRetry_ < timings_.rendererRetryWindowSeconds) {
    model_->setLoading(false);
    model_->setDidFailToLoad(true);
    send("app_load_failed", {{"reason", "renderer_repeatedly_terminated"}});
    return;
  }
  lastAutomaticRetry_ = now;
  model_->setDidFailToLoad(false);
  model_->setOffline(false);
  model_->setLoading(true);
  auto view = view_.lock();
  if (!view)
    return;
  auto uri = view->currentUri();
  auto current = uri ? Url::parse(*uri) : std::nullopt;
  // A web page is reloaded bypassing the cache; any other page is replaced by the app page.
  if (current && current->isHttpOrHttps())
    view->reload(ReloadCache::bypass);
  else
    view->load(model_->appPageURL());
}

void WorkspaceSurfaceCoordinator::networkChanged(bool satisfied) {
  if (dismantled_)
    return;
  const std::optional<bool> last = std::exchange(lastPathSatisfied_, satisfied);
  // Only a change from a known unsatisfied network to satisfied counts. A first report with no
  // previous value does not.
  if (!satisfied || last != false)
    return;
  send("app_online");
  // Only an offline failure reloads; other failures stay on screen.
  if (model_->didFailToLoad() && model_->isOffline()) {
    model_->setOffline(false);
    model_->reload(ReloadCache::use);
  }
}

void WorkspaceSurfaceCoordinator::setHostVisible(bool visible) {
  if (dismantled_ || hostVisible_ == visible)
    return;
  hostVisible_ = visible;
  probeVisibility();
}

void WorkspaceSurfaceCoordinator::probeVisibility() {
  if (dismantled_)
    return;
  const bool active = hostVisible_ && model_->isActiveForRendering();
  // Repeats are suppressed. navigationStarted clears the last value, so each new document is told
  // its state once.
  if (lastProbeActivity_ == active)
    return;
  lastProbeActivity_ = active;
  if (auto view = view_.lock()) {
    startDetached(discard(view->evaluateScript(WebSurfaceScripts::surfaceActiveScript(active),
                                               ScriptWorld::readiness)));
  }
  // Becoming active while checking records a check at once, without waiting for the timer's first
  // tick.
  if (active && surfaceChecking_)
    surfaceCheck();
}

}  // namespace orlith
