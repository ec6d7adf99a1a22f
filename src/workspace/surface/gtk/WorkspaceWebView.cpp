// Constructs the tab's WebKitWebView and translates its signals for the coordinator; it decides
// nothing itself. The page dialogs, the microphone question and the downloads are handed to
// classes of their own. Every closure handed to GLib holds the engine weakly.
#include "workspace/surface/gtk/WorkspaceWebView.h"

#include <pwd.h>
#include <unistd.h>

#include <coroutine>
#include <cstring>
#include <utility>
#include <vector>

#include "base/BundleInfo.h"
#include "base/appearance/OrlithPalette.h"
#include "session/OrlithWire.h"
#include "workspace/surface/gtk/DownloadRecorder.h"
#include "workspace/surface/gtk/GdkColour.h"
#include "workspace/surface/gtk/MicrophonePrompt.h"
#include "workspace/surface/gtk/ScriptDialogs.h"
#include "workspace/surface/gtk/WebProcessExtensions.h"

namespace orlith {
namespace {

// The view reads by its page, the tab's title, rather than by the engine's class name.
void nameByPage(WebKitWebView* view, const WorkspaceModel& model) {
  // Called once at start and again on each title change, so the accessible label follows whatever
  // title the model reports at that moment; the final -1 ends the variadic property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 model.pageTitle().c_str(), -1);
}

// State shared by the engine's completion callback (finishScript) and the coroutine that awaits
// it. Shared ownership keeps it alive whichever side finishes last.
struct ScriptCall {
  // Set by finishScript once the engine has answered.
  bool done = false;
  // Stays nullopt for undefined, for values with no JSON form and for failed or cancelled calls,
  // so a caller cannot tell these apart.
  std::optional<Json> result;
  // Empty until the coroutine suspends; finishScript resumes through it only when it is set.
  detail::ResumeSlot slot;
};

// Awaits one ScriptCall. If the callback has already run, await_ready is true and the coroutine
// never suspends; otherwise the handle is armed and its resume slot is published in the call for
// finishScript.
class ScriptAwaiter {
 public:
  explicit ScriptAwaiter(std::shared_ptr<ScriptCall> call) : call_(std::move(call)) {}
  bool await_ready() const noexcept { return call_->done; }
  // Arms the pending resume with this coroutine first, then hands its slot to the shared call so
  // the callback can find it.
  void await_suspend(std::coroutine_handle<> handle) {
    pending_.arm(handle);
    call_->slot = pending_.slot();
  }
  // Moves the result out of the call, so it can be taken only once.
  std::optional<Json> await_resume() { return std::move(call_->result); }

 private:
  std::shared_ptr<ScriptCall> call_;
  detail::PendingResume pending_;
};

// Goes through the value's JSON text rather than its JS type. Undefined, a null pointer, a value
// with no JSON text and text that fails to parse all give nullopt.
std::optional<Json> jsonOfValue(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value))
    return std::nullopt;
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text)
    return std::nullopt;
  // The third argument, false, turns off exceptions: text that does not parse gives a discarded
  // value instead of throwing.
  Json parsed = Json::parse(text.get(), nullptr, false);
  if (parsed.is_discarded())
    return std::nullopt;
  return parsed;
}

// Shared completion for both kinds of script. It takes back the heap-held shared_ptr that
// runScript passed as user data, which the unique_ptr frees on every path, and finishes whichever
// async call was made. It then records the result and resumes the waiting coroutine.
void finishScript(GObject* source, GAsyncResult* result, gpointer data, bool isCall) {
  std::unique_ptr<std::shared_ptr<ScriptCall>> holder(
      static_cast<std::shared_ptr<ScriptCall>*>(data));
  // Copied out before the holder, and the heap pointer with it, is freed at the end of the
  // function.
  std::shared_ptr<ScriptCall> call = *holder;
  GError* rawError = nullptr;
  // isCall must match the function that started the call, or the wrong finish function would be
  // given the result.
  JSCValue* value = isCall ? webkit_web_view_call_async_javascript_function_finish(
                                 WEBKIT_WEB_VIEW(source), result, &rawError)
                           : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                        result, &rawError);
  GErrorPtr error(rawError);
  GObjectPtr<JSCValue> owned(value);
  // Any error gives nullopt, including the cancellation that dismantle causes through the shared
  // cancellable.
  call->result = error ? std::nullopt : jsonOfValue(value);
  call->done = true;
  // With no slot the coroutine has not suspended yet; its await_ready then sees done and does not
  // wait.
  if (call->slot)
    detail::resumeOnMainQueue(call->slot);
}

// Turns a JSON object's scalar members into an a{sv} dictionary for a function call's arguments.
// Arrays, nested objects and nulls are dropped silently, and a non-object gives an empty
// dictionary. Example: {"a":1,"b":"x","c":[1],"d":2.5} becomes {a: int64 1, b: 'x', d: double
// 2.5}.
GVariant* vardictOf(const Json& arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  if (arguments.is_object()) {
    for (const auto& [key, value] : arguments.items()) {
      GVariant* item = nullptr;
      // Integers are tested before other numbers, so 3 goes as an int64 and 3.5 as a double.
      if (value.is_string())
        item = g_variant_new_string(value.get_ref<const std::string&>().c_str());
      else if (value.is_boolean())
        item = g_variant_new_boolean(value.get<bool>());
      else if (value.is_number_integer())
        item = g_variant_new_int64(value.get<std::int64_t>());
      else if (value.is_number())
        item = g_variant_new_double(value.get<double>());
      if (item)
        g_variant_builder_add(&builder, "{sv}", key.c_str(), item);
    }
  }
  // Returns a new dictionary that runScript passes straight into the function call.
  return g_variant_builder_end(&builder);
}

// Keeps the raw domain name and code, and also sorts the error into one of the coordinator's
// kinds; the first test that matches decides.
EngineError engineErrorOf(const GError* error) {
  EngineError result;
  result.domain = g_quark_to_string(error->domain);
  result.code = error->code;
  // Tests run in order: engine network cancel, policy interruption, I/O codes, resolver codes,
  // TLS, then other. Example: G_IO_ERROR with TIMED_OUT gives timedOut, and any G_TLS_ERROR code
  // gives tls.
  auto kindOf = [&]() {
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
      return EngineErrorKind::cancelled;
    if (error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
      return EngineErrorKind::interruptedByPolicy;
    // Every I/O code returns from inside this switch; codes not listed become other.
    if (error->domain == G_IO_ERROR) {
      switch (error->code) {
        case G_IO_ERROR_CANCELLED:
          return EngineErrorKind::cancelled;
        case G_IO_ERROR_CONNECTION_REFUSED:
          return EngineErrorKind::connectionRefused;
        case G_IO_ERROR_TIMED_OUT:
          return EngineErrorKind::timedOut;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
          return EngineErrorKind::unreachable;
        case G_IO_ERROR_CONNECTION_CLOSED:
          return EngineErrorKind::connectionLost;
        default:
          return EngineErrorKind::other;
      }
    }
    // Resolver codes other than these two match no later test and end as other.
    if (error->domain == G_RESOLVER_ERROR) {
      if (error->code == G_RESOLVER_ERROR_NOT_FOUND)
        return EngineErrorKind::hostNotFound;
      if (error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE)
        return EngineErrorKind::dnsTemporaryFailure;
    }
    if (error->domain == G_TLS_ERROR)
      return EngineErrorKind::tls;
    return EngineErrorKind::other;
  };
  result.kind = kindOf();
  return result;
}

// The switch has no default case. OTHER and any value not listed reach the final return and become
// other.
NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return NavigationType::other;
}

// Never null: a missing action, request or URI all give the empty string.
std::string requestUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Maps the coordinator's decision to the engine's answer. Cancel, and any value outside the three,
// falls through to ignore.
void answer(WebKitPolicyDecision* decision, PolicyDecision outcome) {
  switch (outcome) {
    case PolicyDecision::allow:
      webkit_policy_decision_use(decision);
      return;
    case PolicyDecision::download:
      webkit_policy_decision_download(decision);
      return;
    case PolicyDecision::cancel:
      break;
  }
  webkit_policy_decision_ignore(decision);
}

// Connected after the engine's own handlers and never disconnected: once those are gone (the
// view dismantled), the page still gets an answer to every request, and every answer is no.
void connectInertAnswers(WebKitWebView* view) {
  // Any navigation or response left after dismantle is ignored; returning TRUE marks the decision
  // as handled.
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType, gpointer) -> gboolean {
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
  // A dialog after dismantle gets the inert answer, so the page is never left waiting.
  g_signal_connect(
      view, "script-dialog",
      G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer) -> gboolean {
        ScriptDialogs::answerInertly(dialog);
        return TRUE;
      }),
      nullptr);
  // TRUE with no action means no print dialog is shown.
  g_signal_connect(
      view, "print",
      G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }),
      nullptr);
  // Denies every permission request that arrives after the engine's own handler is gone.
  g_signal_connect(
      view, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      nullptr);
  // Marked handled, so no error page of the engine's own appears on a dismantled view.
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
}

}  // namespace

// Owns the view and every GLib and sigc connection to it, and implements the coordinator's view
// and user-content interfaces by forwarding to WebKit. It is held by shared_ptr: each callback
// gets only a weak pointer and reaches the engine through live, which also refuses once dismantle
// has run.
class WorkspaceWebView::Engine final : public WebEngineView,
                                       public UserContentController,
                                       public std::enable_shared_from_this<Engine> {
 public:
  using Weak = std::weak_ptr<Engine>;

  // Only stores its inputs. start does the real work, because it needs weak_from_this and
  // shared_from_this, and those work only once a shared_ptr owns the object.
  Engine(WorkspaceNetworkSession& session, std::shared_ptr<WorkspaceModel> model,
         WorkspaceWebViewOptions options)
      : session_(session.get()),
        model_(std::move(model)),
        options_(std::move(options)),
        cancellable_(adoptObject(g_cancellable_new())) {}

  // dismantle is idempotent, so this is harmless after an explicit dismantle.
  ~Engine() override { dismantle(); }

  void start(SurfaceServices services, SurfaceSession surfaceSession);
  void dismantle();

  GtkWidget* container() const { return container_.get(); }
  WebKitWebView* view() const { return view_.get(); }
  WorkspaceSurfaceCoordinator& coordinator() const { return *coordinator_; }
  // Emitted for each accepted channel message, before the coordinator handles it.
  sigc::signal<void(const std::string&)> messageReceived;
  // Emitted for a finished load only, never for the finish that follows a failure.
  sigc::signal<void()> loadFinished;

  // WebEngineView
  void load(const Url& url) override {
    // The engine is given the URL's absolute string form.
    webkit_web_view_load_uri(view_.get(), url.absoluteString().c_str());
  }
  // bypass reloads without the cache; any other value does a normal reload.
  void reload(ReloadCache cache) override {
    if (cache == ReloadCache::bypass)
      webkit_web_view_reload_bypass_cache(view_.get());
    else
      webkit_web_view_reload(view_.get());
  }
  void stopLoading() override { webkit_web_view_stop_loading(view_.get()); }
  bool canGoBack() const override { return webkit_web_view_can_go_back(view_.get()); }
  bool canGoForward() const override { return webkit_web_view_can_go_forward(view_.get()); }
  void goBack() override { webkit_web_view_go_back(view_.get()); }
  void goForward() override { webkit_web_view_go_forward(view_.get()); }
  double zoomLevel() const override { return webkit_web_view_get_zoom_level(view_.get()); }
  void setZoomLevel(double level) override { webkit_web_view_set_zoom_level(view_.get(), level); }
  // The web view itself, not its container: the container takes no focus of its own.
  void focus() override { gtk_widget_grab_focus(GTK_WIDGET(view_.get())); }
  // True only when the view is visible and its root is a window that is active; a view not yet in
  // a window gives false.
  bool isShownInActiveWindow() const override {
    GtkWidget* widget = GTK_WIDGET(view_.get());
    GtkRoot* root = gtk_widget_get_root(widget);
    return gtk_widget_is_visible(widget) && root && GTK_IS_WINDOW(root) &&
           gtk_window_is_active(GTK_WINDOW(root));
  }
  // nullopt while the view has no URI, such as before the first load.
  std::optional<std::string> currentUri() const override {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri)
      return std::nullopt;
    return std::string(uri);
  }
  // Passes a weak pointer, so a script that is still waiting does not keep the engine alive.
  Task<std::optional<Json>> evaluateScript(std::string source, ScriptWorld world) override {
    return runScript(weak_from_this(), std::move(source), std::nullopt, world);
  }
  // Supplying arguments, even an empty object, makes runScript use the function-call path instead
  // of evaluation.
  Task<std::optional<Json>> callFunction(std::string body, Json arguments,
                                         ScriptWorld world) override {
    return runScript(weak_from_this(), std::move(body), std::move(arguments), world);
  }

  // UserContentController
  void removeAllScripts() override {
    // Removes the scripts from this tab's own content manager only.
    webkit_user_content_manager_remove_all_scripts(content_.get());
  }
  void addScript(const UserScript& script) override {
    // Any frames value other than topFrameOnly injects into all frames.
    auto frames = script.frames == ScriptFrames::topFrameOnly
                      ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    // Any time other than documentStart injects at document end.
    auto time = script.time == ScriptInjectionTime::documentStart
                    ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                    : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    // The same world name is used for the message handler, so scripts in this world can post to
    // onReadinessMessage while the page's own scripts run in another world.
    const std::string world(kReadinessWorldName);
    WebKitUserScript* userScript =
        script.world == ScriptWorld::readiness
            ? webkit_user_script_new_for_world(script.source.c_str(), frames, time, world.c_str(),
                                               nullptr, nullptr)
            : webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), userScript);
    // Drops this function's reference once the script has been added.
    webkit_user_script_unref(userScript);
  }

 private:
  // Static, taking a weak pointer: the coroutine must be able to outlive the engine and find it
  // gone.
  static Task<std::optional<Json>> runScript(Weak weak, std::string source,
                                             std::optional<Json> arguments, ScriptWorld world);

  // Connects a handler whose user data is a heap-held weak pointer; the destroy notify frees it
  // when the handler is disconnected. It also records the instance and the id so that dismantle
  // can disconnect every handler. Each handler must therefore treat its data as a Weak*.
  template <class Instance>
  void connect(Instance* instance, const char* signal, GCallback callback) {
    gulong id = g_signal_connect_data(
        instance, signal, callback, new Weak(weak_from_this()),
        [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags(0));
    // Retaining the instance keeps it alive until dismantle disconnects from it.
    connections_.emplace_back(retainObject(G_OBJECT(instance)), id);
  }
  // Gives null for an expired engine and for a dismantled one, so handlers then do nothing or give
  // the inert answer.
  static std::shared_ptr<Engine> live(gpointer data) {
    auto self = static_cast<Weak*>(data)->lock();
    if (!self || self->dismantled_)
      return nullptr;
    return self;
  }

  void updateHostVisibility();
  void appearanceChanged();
  void print();
  GtkWindow* hostWindow() const;

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                               gpointer data);
  // Returns FALSE: the TLS failure is not handled here and is left to the engine's further
  // handling.
  static gboolean onTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                              gpointer) {
    return FALSE;
  }
  static void onTitle(GObject*, GParamSpec*, gpointer data);
  static void onUri(GObject*, GParamSpec*, gpointer data);
  static void onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                        gpointer data);
  static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  static gboolean onPrintRequested(WebKitWebView*, WebKitPrintOperation*, gpointer data);
  static gboolean onInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer data);
  static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data);
  static void onReadinessMessage(WebKitUserContentManager*, JSCValue* value, gpointer data);
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer data);
  static void onMapChanged(GtkWidget*, gpointer data);
  static void onToplevelState(GObject*, GParamSpec*, gpointer data);
  static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data);

  // Not owned. connect retains it for as long as the download handler is connected.
  WebKitNetworkSession* session_;
  std::shared_ptr<WorkspaceModel> model_;
  // relatedView is cleared in start once the view is made; the other defaults are filled in there.
  WorkspaceWebViewOptions options_;
  // Set in start; appearanceChanged reads it.
  AppearanceSettings* appearance_ = nullptr;
  sigc::connection appearanceConnection_;
  // Shared by every script call; dismantle cancels it, so any script still pending finishes with
  // nullopt.
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GtkWidget> container_;
  std::shared_ptr<WorkspaceSurfaceCoordinator> coordinator_;
  // Every handler made through connect, each with the instance it was connected to.
  std::vector<std::pair<GObjectPtr<GObject>, gulong>> connections_;
  // Holds the open page dialogs; dismantle closes them all with the inert answer.
  ScriptDialogs dialogs_;
  // Made at the start, with what the tab's services give.
  std::unique_ptr<MicrophonePrompt> microphone_;
  // Made in start; onDownloadStarted hands it each download the coordinator admits.
  std::unique_ptr<DownloadRecorder> downloads_;
  // The last toplevel whose state is watched, so each new toplevel is connected to only once.
  GdkToplevel* watchedToplevel_ = nullptr;
  // Counts load starts: 0 before any load, and each STARTED event adds one. Commit, finish and
  // failure report the current count.
  WorkspaceSurfaceCoordinator::NavigationId navigation_ = 0;
  // Set by onLoadFailed and consumed by the next FINISHED event.
  bool navigationFailed_ = false;
  // Set once and never cleared; live and the other callbacks check it.
  bool dismantled_ = false;
};

// A strong reference is held only while the call is started; it is dropped before suspending, so
// the result reaches the coroutine through the shared ScriptCall alone. An engine that is gone or
// dismantled gives nullopt at once.
Task<std::optional<Json>> WorkspaceWebView::Engine::runScript(Weak weak, std::string source,
                                                              std::optional<Json> arguments,
                                                              ScriptWorld world) {
  auto call = std::make_shared<ScriptCall>();
  {
    auto self = weak.lock();
    if (!self || self->dismantled_)
      co_return std::nullopt;
    // The name is kept in a local string that lives through the call; a null world means the
    // page's main world.
    const std::string worldName(kReadinessWorldName);
    const char* worldArgument = world == ScriptWorld::readiness ? worldName.c_str() : nullptr;
    // Freed by finishScript. If the callback never ran, this copy would never be freed.
    auto* data = new std::shared_ptr<ScriptCall>(call);
    if (arguments) {
      // -1 lets the engine measure the NUL-terminated source itself.
      webkit_web_view_call_async_javascript_function(
          self->view_.get(), source.c_str(), -1, vardictOf(*arguments), worldArgument, nullptr,
          self->cancellable_.get(),
          [](GObject* object, GAsyncResult* result, gpointer userData) {
            finishScript(object, result, userData, true);
          },
          data);
    } else {
      webkit_web_view_evaluate_javascript(
          self->view_.get(), source.c_str(), -1, worldArgument, nullptr, self->cancellable_.get(),
          [](GObject* object, GAsyncResult* result, gpointer userData) {
            finishScript(object, result, userData, false);
          },
          data);
    }
  }
  // Constructed after the engine call has started, so a callback that has already run is seen
  // through await_ready.
  ScriptAwaiter awaiter(call);
  std::optional<Json> result = co_await awaiter;
  co_return result;
}

// The order matters: dependencies, then settings and the content manager, then the view and its
// container, then the coordinator. Handlers are connected only after that, then the initial title,
// network state and frame guard are set, and attach comes last.
void WorkspaceWebView::Engine::start(SurfaceServices services, SurfaceSession surfaceSession) {
  appearance_ = &services.appearance;
  // Empty options fall back to the user's downloads folder and the bundle's version.
  if (options_.downloadsFolder.empty())
    options_.downloadsFolder = userDownloadsFolder();
  if (options_.appVersion.empty())
    options_.appVersion = BundleInfo::main().appVersion();
  downloads_ = std::make_unique<DownloadRecorder>(
      DownloadRecorder::Dependencies{services.activeDownloads, services.uuids,
                                     options_.downloadsFolder, options_.notifyDownloadProblem});
  // The callback holds the engine weakly, so an answer after the engine is gone does nothing.
  microphone_ = std::make_unique<MicrophonePrompt>([weak = weak_from_this()](bool allowed) {
    if (auto self = weak.lock())
      self->coordinator_->microphoneAnswered(allowed);
  });
  // Supplies a print action only when the services bring none; it does nothing once the engine is
  // dismantled.
  if (!services.print) {
    Weak weak = weak_from_this();
    services.print = [weak] {
      if (auto self = weak.lock(); self && !self->dismantled_)
        self->print();
    };
  }

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Uses every character of the wire prefix except the last as the product name; the engine then
  // adds the app version to the user agent.
  const std::string product(
      wire::kWebUserAgentPrefix.substr(0, wire::kWebUserAgentPrefix.size() - 1));
  webkit_settings_set_user_agent_with_application_details(settings.get(), product.c_str(),
                                                          options_.appVersion.c_str());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  // Off, so swipe gestures never move through history on their own.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // Mock capture devices are enabled only when the options ask for them.
  if (options_.mockCaptureDevices)
    webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
  // Autoplay is allowed only without sound; the nullptr ends the list of policies.
  auto policies = adoptObject(webkit_website_policies_new_with_policies(
      "autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));

  // Each tab has its own content manager, so scripts added or removed here touch only this view.
  content_ = adoptObject(webkit_user_content_manager_new());
  const std::string world(kReadinessWorldName);
  // The handler name must match the signal detail connected below and the name dismantle
  // unregisters.
  webkit_user_content_manager_register_script_message_handler(content_.get(), "orlithSurface",
                                                              world.c_str());
  // A related view brings its network session along; the engine refuses both at once.
  view_ = retainObject(WEBKIT_WEB_VIEW(
      options_.relatedView
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", options_.relatedView,
                         "user-content-manager", content_.get(), "settings", settings.get(),
                         "website-policies", policies.get(), nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_, "user-content-manager",
                         content_.get(), "settings", settings.get(), "website-policies",
                         policies.get(), nullptr)));
  // Only valid while the view is made.
  options_.relatedView = nullptr;
  // The page's own background, so nothing flashes before it paints.
  const GdkRGBA colour =
      gdkColour(OrlithPalette::canvas.resolved(services.appearance.resolvedIsDark()));
  // Set again by appearanceChanged when light and dark switch.
  webkit_web_view_set_background_color(view_.get(), &colour);
  // The box is what callers place in their layout; the view fills it through the expand flags.
  container_ = retainObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_hexpand(GTK_WIDGET(view_.get()), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view_.get()), TRUE);
  gtk_box_append(GTK_BOX(container_.get()), GTK_WIDGET(view_.get()));

  // Built from the model's environment, the app version and the configured hosts before being
  // handed to the coordinator.
  WebSurfaceScripts scripts(model_->environment(), options_.appVersion, options_.hosts);
  // Made before any handler is connected, since every handler uses coordinator_ without checking
  // it.
  coordinator_ = WorkspaceSurfaceCoordinator::create(
      model_, std::move(scripts), std::move(services), std::move(surfaceSession), options_.timings);

  connect(content_.get(), "script-message-received::orlithSurface", G_CALLBACK(onReadinessMessage));
  connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged));
  connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed));
  // Connected like the others, but its handler ignores the engine and only returns FALSE.
  connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors));
  connect(view_.get(), "notify::title", G_CALLBACK(onTitle));
  connect(view_.get(), "notify::uri", G_CALLBACK(onUri));
  // The back-forward list is its own object, so its signal is connected, retained and disconnected
  // separately.
  connect(webkit_web_view_get_back_forward_list(view_.get()), "changed", G_CALLBACK(onHistory));
  connect(view_.get(), "web-process-terminated", G_CALLBACK(onTerminated));
  connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy));
  connect(view_.get(), "create", G_CALLBACK(onCreate));
  connect(view_.get(), "permission-request", G_CALLBACK(onPermission));
  connect(view_.get(), "script-dialog", G_CALLBACK(onScriptDialog));
  connect(view_.get(), "print", G_CALLBACK(onPrintRequested));
  // Connected after every handler above, so these answer only once dismantle has disconnected the
  // engine's own handlers.
  connectInertAnswers(view_.get());
  // The capture phase sees input before the view's own handlers; the view takes the controller
  // with gtk_widget_add_controller.
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  connect(input, "event", G_CALLBACK(onInput));
  gtk_widget_add_controller(GTK_WIDGET(view_.get()), input);
  connect(view_.get(), "user-message-received", G_CALLBACK(onUserMessage));
  connect(container_.get(), "map", G_CALLBACK(onMapChanged));
  connect(container_.get(), "unmap", G_CALLBACK(onMapChanged));
  // The session is shared by every tab, so onDownloadStarted ignores downloads from other views.
  connect(session_, "download-started", G_CALLBACK(onDownloadStarted));
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // The default monitor is process-wide; its handler is retained and disconnected like the others.
  connect(monitor, "network-changed", G_CALLBACK(onNetworkChanged));

  Weak weak = weak_from_this();
  // A sigc connection rather than a GLib one, so dismantle disconnects it separately.
  appearanceConnection_ = appearance_->resolvedAppearanceChanged().connect([weak] {
    if (auto self = weak.lock(); self && !self->dismantled_)
      self->appearanceChanged();
  });

  // The view may already have a title, and notify::title reports only later changes.
  const char* title = webkit_web_view_get_title(view_.get());
  coordinator_->titleChanged(title ? std::optional<std::string>(title) : std::nullopt);
  nameByPage(view_.get(), *model_);
  // GNetworkMonitor reports only changes; the first state is read here.
  coordinator_->networkChanged(g_network_monitor_get_network_available(monitor));
  // Tells the coordinator whether the web process extension was installed.
  coordinator_->setFrameGuard(WebProcessExtensions::isInstalled() ? FrameGuard::present
                                                                  : FrameGuard::absent);
  // Last, once the coordinator has the initial title, network state and frame guard.
  coordinator_->attach(shared_from_this(), *this);
}

// Runs only once. The coordinator is dismantled first, then scripts are cancelled and handlers
// disconnected. Open downloads, dialogs and microphone questions are then ended, and finally
// loading stops and the message handler is unregistered.
void WorkspaceWebView::Engine::dismantle() {
  if (dismantled_)
    return;
  if (coordinator_)
    coordinator_->dismantle();
  dismantled_ = true;
  // Pending scripts finish with an error and give nullopt to whoever awaits them.
  g_cancellable_cancel(cancellable_.get());
  appearanceConnection_.disconnect();
  // After this, only the inert handlers from connectInertAnswers remain on the view.
  for (auto& [instance, id] : connections_)
    g_signal_handler_disconnect(instance.get(), id);
  connections_.clear();
  // Guarded because start may not have got as far as making these.
  if (downloads_)
    downloads_->cancelAll();
  dialogs_.closeAll();
  // nullopt answers every question still waiting with no choice made.
  if (microphone_)
    microphone_->answerAll(std::nullopt);
  if (view_) {
    webkit_web_view_stop_loading(view_.get());
    const std::string world(kReadinessWorldName);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), "orlithSurface",
                                                                  world.c_str());
  }
}

// The host counts as visible only while the container is mapped and its toplevel is not minimised.
// Example: mapped in a minimised window gives false. Each toplevel seen for the first time is
// watched for state changes.
void WorkspaceWebView::Engine::updateHostVisibility() {
  GtkRoot* root = gtk_widget_get_root(container_.get());
  GdkSurface* surface = root ? gtk_native_get_surface(GTK_NATIVE(root)) : nullptr;
  GdkToplevel* toplevel = surface && GDK_IS_TOPLEVEL(surface) ? GDK_TOPLEVEL(surface) : nullptr;
  if (toplevel && toplevel != watchedToplevel_) {
    watchedToplevel_ = toplevel;
    connect(toplevel, "notify::state", G_CALLBACK(onToplevelState));
  }
  const bool minimised =
      toplevel && (gdk_toplevel_get_state(toplevel) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  coordinator_->setHostVisible(gtk_widget_get_mapped(container_.get()) && !minimised);
}

void WorkspaceWebView::Engine::appearanceChanged() {
  // Both the view's background and the coordinator follow the new light or dark resolution.
  const GdkRGBA colour = gdkColour(OrlithPalette::canvas.resolved(appearance_->resolvedIsDark()));
  webkit_web_view_set_background_color(view_.get(), &colour);
  coordinator_->appearanceChanged();
}

// Runs the print dialog, over the containing window when the root is one and with no parent
// otherwise.
void WorkspaceWebView::Engine::print() {
  auto operation = adoptObject(webkit_print_operation_new(view_.get()));
  GtkRoot* root = gtk_widget_get_root(container_.get());
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
}

// Numbers each load and reports it to the coordinator. Example: the first load gives started(1),
// committed(1, uri) and finished(1); the next load starts at 2.
void WorkspaceWebView::Engine::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event,
                                             gpointer data) {
  auto self = live(data);
  if (!self)
    return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A new load starts with no failure recorded.
      self->navigationFailed_ = false;
      self->coordinator_->navigationStarted(++self->navigation_);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const char* uri = webkit_web_view_get_uri(view);
      self->coordinator_->navigationCommitted(self->navigation_, uri ? uri : "");
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // After a failure the engine still reports a finish, for the address before it.
      if (std::exchange(self->navigationFailed_, false))
        break;
      self->coordinator_->navigationFinished(self->navigation_);
      self->loadFinished.emit();
      break;
    // A redirect keeps the same number; no new navigation is reported.
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

gboolean WorkspaceWebView::Engine::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*,
                                                GError* error, gpointer data) {
  // Handled here either way, so the engine shows no error page of its own.
  auto self = live(data);
  if (!self)
    return TRUE;
  // Makes the next FINISHED event silent for this load.
  self->navigationFailed_ = true;
  self->coordinator_->navigationFailed(self->navigation_, engineErrorOf(error));
  return TRUE;
}

// The coordinator gets nullopt when the view has no title; the accessible label is updated
// afterwards.
void WorkspaceWebView::Engine::onTitle(GObject* object, GParamSpec*, gpointer data) {
  auto self = live(data);
  if (!self)
    return;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
  self->coordinator_->titleChanged(title ? std::optional<std::string>(title) : std::nullopt);
  nameByPage(WEBKIT_WEB_VIEW(object), *self->model_);
}

void WorkspaceWebView::Engine::onUri(GObject*, GParamSpec*, gpointer data) {
  // Only signals the change; the coordinator reads the location itself.
  if (auto self = live(data))
    self->coordinator_->locationChanged();
}

void WorkspaceWebView::Engine::onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*,
                                         gpointer, gpointer data) {
  // Any change to the back-forward list is reported the same way, whatever item changed.
  if (auto self = live(data))
    self->coordinator_->historyChanged();
}

void WorkspaceWebView::Engine::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                            gpointer data) {
  // The termination reason is not passed on.
  if (auto self = live(data))
    self->coordinator_->webProcessTerminated();
}

// Every decision is answered here, and with ignore when the engine is gone. Navigations and
// responses go to the coordinator; new-window requests are always ignored in this view and
// reported to the coordinator instead.
gboolean WorkspaceWebView::Engine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                  WebKitPolicyDecisionType type, gpointer data) {
  auto self = live(data);
  if (!self) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      NavigationActionFacts facts;
      facts.uri = requestUri(action);
      facts.type = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
      facts.isUserGesture = webkit_navigation_action_is_user_gesture(action);
      // The redirect flag is passed separately from the other facts of the action.
      answer(decision, self->coordinator_->decideAction(
                           facts, webkit_navigation_action_is_redirect(action)
                                      ? WorkspaceSurfaceCoordinator::Redirect::yes
                                      : WorkspaceSurfaceCoordinator::Redirect::no));
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const bool gesture = webkit_navigation_action_is_user_gesture(action);
      const std::string uri = requestUri(action);
      // Ignored before the coordinator is told, so no new window is opened by the engine whatever
      // the coordinator decides.
      webkit_policy_decision_ignore(decision);
      self->coordinator_->requestNewWindow(uri, gesture);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
      SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
      NavigationResponseFacts facts;
      const char* uri = webkit_uri_response_get_uri(response);
      facts.uri = uri ? uri : "";
      // A response without HTTP headers counts as non-HTTP.
      facts.isHttp = headers != nullptr;
      facts.isMainFrame =
          webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
      facts.canShowMimeType =
          webkit_response_policy_decision_is_mime_type_supported(responseDecision);
      facts.status = static_cast<int>(webkit_uri_response_get_status_code(response));
      // Only whether the header is present is passed on, not its value.
      facts.hasWwwAuthenticate =
          headers && soup_message_headers_get_one(headers, "WWW-Authenticate") != nullptr;
      answer(decision, self->coordinator_->decideResponse(facts));
      return TRUE;
    }
  }
  // Any other decision type is ignored.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returns nullptr so the engine creates no new view; the coordinator is told of the request
// instead, if the engine is live.
GtkWidget* WorkspaceWebView::Engine::onCreate(WebKitWebView*, WebKitNavigationAction* action,
                                              gpointer data) {
  if (auto self = live(data))
    self->coordinator_->requestNewWindow(requestUri(action),
                                         webkit_navigation_action_is_user_gesture(action));
  return nullptr;
}

gboolean WorkspaceWebView::Engine::onPermission(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
  // Every request is answered: left alone, each kind would get its own default.
  auto self = live(data);
  // Only user-media requests reach the coordinator. All other kinds, and every request made after
  // dismantle, are denied.
  if (self && WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    MediaCaptureRequest capture;
    capture.audio = webkit_user_media_permission_is_for_audio_device(media);
    capture.video = webkit_user_media_permission_is_for_video_device(media);
    capture.display = webkit_user_media_permission_is_for_display_device(media);
    switch (self->coordinator_->decideMediaCapture(capture)) {
      case MediaCaptureDecision::grant:
        webkit_permission_request_allow(request);
        return TRUE;
      case MediaCaptureDecision::ask:
        // The microphone prompt keeps the request until it is answered, or until dismantle answers
        // it with nullopt.
        self->microphone_->ask(self->hostWindow(), request);
        return TRUE;
      case MediaCaptureDecision::deny:
        break;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean WorkspaceWebView::Engine::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                                  gpointer data) {
  auto self = live(data);
  const ScriptDialogKind kind = ScriptDialogs::kindOf(dialog);
  // Only an explicit show opens a window; every other decision, and a gone engine, gives the inert
  // answer at once.
  if (!self || self->coordinator_->decideScriptDialog(kind) != ScriptDialogDecision::show) {
    ScriptDialogs::answerInertly(dialog);
    return TRUE;
  }
  // Modal over the containing window when there is one.
  self->dialogs_.show(self->hostWindow(), dialog, kind);
  return TRUE;
}

gboolean WorkspaceWebView::Engine::onPrintRequested(WebKitWebView*, WebKitPrintOperation*,
                                                    gpointer data) {
  // The engine's own print dialog never shows: the app prints, when the page may.
  if (auto self = live(data))
    self->coordinator_->printRequested();
  // TRUE even when the engine is gone, so the engine's own dialog never opens.
  return TRUE;
}

gboolean WorkspaceWebView::Engine::onInput(GtkEventControllerLegacy*, GdkEvent* event,
                                           gpointer data) {
  // Only presses and touch beginnings count as user input; moves and releases are not reported.
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_TOUCH_BEGIN:
      if (auto self = live(data))
        self->coordinator_->userInputReceived();
      break;
    default:
      break;
  }
  // FALSE lets every event go on to the page.
  return FALSE;
}

GtkWindow* WorkspaceWebView::Engine::hostWindow() const {
  GtkRoot* root = gtk_widget_get_root(container_.get());
  // nullptr while the container is in no window; dialogs then open with no parent.
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// Two message names are handled. "orlith:activation" carries a main-frame link activation as
// (frame URI, URI, target, download, trusted); "orlith" carries a channel message as (frame URI,
// JSON). Any other name returns FALSE and is left to others.
gboolean WorkspaceWebView::Engine::onUserMessage(WebKitWebView*, WebKitUserMessage* message,
                                                 gpointer data) {
  if (std::strcmp(webkit_user_message_get_name(message), "orlith:activation") == 0) {
    auto self = live(data);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (self && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sssbb)"))) {
      const char* frameUri = nullptr;
      const char* uri = nullptr;
      const char* target = nullptr;
      gboolean download = FALSE;
      gboolean trusted = FALSE;
      // &s borrows the strings from the parameters, which stay valid while the message exists; the
      // frame URI is read but not used.
      g_variant_get(parameters, "(&s&s&sbb)", &frameUri, &uri, &target, &download, &trusted);
      self->coordinator_->mainFrameLinkActivated(
          {uri, target, download != FALSE, trusted != FALSE});
    }
    // Handled even when the parameters are malformed or the engine is gone; such messages are
    // dropped.
    return TRUE;
  }
  if (std::strcmp(webkit_user_message_get_name(message), "orlith") != 0)
    return FALSE;
  auto self = live(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!self || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
    return TRUE;
  const char* frameUri = nullptr;
  const char* json = nullptr;
  g_variant_get(parameters, "(&s&s)", &frameUri, &json);
  // A message longer than the limit is dropped, yet still marked handled.
  if (std::strlen(json) > WorkspaceSurfaceCoordinator::kMaxChannelMessageBytes)
    return TRUE;
  // Listeners are told before the coordinator sees the message.
  self->messageReceived.emit(json);
  self->coordinator_->channelMessageReceived(frameUri, json);
  return TRUE;
}

void WorkspaceWebView::Engine::onReadinessMessage(WebKitUserContentManager*, JSCValue* value,
                                                  gpointer data) {
  auto self = live(data);
  if (!self)
    return;
  // The posted value is passed on as JSON text; a value with no JSON form is dropped.
  GCharPtr json(jsc_value_to_json(value, 0));
  if (json)
    self->coordinator_->readinessMessageReceived(json.get());
}

void WorkspaceWebView::Engine::onNetworkChanged(GNetworkMonitor*, gboolean available,
                                                gpointer data) {
  if (auto self = live(data))
    self->coordinator_->networkChanged(available);
}

void WorkspaceWebView::Engine::onMapChanged(GtkWidget*, gpointer data) {
  // Map and unmap both lead to a full recheck of visibility.
  if (auto self = live(data))
    self->updateHostVisibility();
}

void WorkspaceWebView::Engine::onToplevelState(GObject*, GParamSpec*, gpointer data) {
  // Minimising or restoring the window changes visibility without any map or unmap.
  if (auto self = live(data))
    self->updateHostVisibility();
}

// The session reports every tab's downloads. This tab ignores, without cancelling, any download
// that belongs to another view. Its own downloads are cancelled when the engine is dismantled, the
// URI is missing or the coordinator refuses; otherwise they are recorded.
void WorkspaceWebView::Engine::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download,
                                                 gpointer data) {
  // lock, not live: the view check must come first, so a dismantled engine still cancels its own
  // downloads.
  auto self = static_cast<Weak*>(data)->lock();
  if (!self || webkit_download_get_web_view(download) != self->view_.get())
    return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (self->dismantled_ || !uri || !self->coordinator_->admitDownload(uri)) {
    webkit_download_cancel(download);
    return;
  }
  self->downloads_->record(download);
}

WorkspaceWebView::WorkspaceWebView(WorkspaceNetworkSession& session,
                                   std::shared_ptr<WorkspaceModel> model, SurfaceServices services,
                                   SurfaceSession surfaceSession, WorkspaceWebViewOptions options)
    : engine_(std::make_shared<Engine>(session, std::move(model), std::move(options))) {
  // Installed before start makes the view, so its web process can load the extension; start reads
  // isInstalled afterwards.
  WebProcessExtensions::installFromBundle();
  // The engine is already owned by a shared_ptr here, which start relies on.
  engine_->start(std::move(services), std::move(surfaceSession));
}

WorkspaceWebView::~WorkspaceWebView() {
  // Dismantled explicitly rather than left to the engine's destructor: attach gives the
  // coordinator a shared pointer to the engine, so the engine need not be destroyed here.
  engine_->dismantle();
}

GtkWidget* WorkspaceWebView::widget() const {
  return engine_->container();
}

WebKitWebView* WorkspaceWebView::webView() const {
  return engine_->view();
}

WorkspaceSurfaceCoordinator& WorkspaceWebView::coordinator() const {
  return engine_->coordinator();
}

double WorkspaceWebView::zoomLevel() const {
  return engine_->zoomLevel();
}

void WorkspaceWebView::setZoomLevel(double level) {
  engine_->setZoomLevel(level);
}

void WorkspaceWebView::update(SurfaceSession surfaceSession) {
  // Goes straight to the coordinator; the view itself is not touched.
  engine_->coordinator().update(std::move(surfaceSession));
}

void WorkspaceWebView::dismantle() {
  engine_->dismantle();
}

sigc::signal<void(const std::string&)>& WorkspaceWebView::scriptMessageReceived() {
  return engine_->messageReceived;
}

sigc::signal<void()>& WorkspaceWebView::loadFinished() {
  return engine_->loadFinished;
}

// Uses the XDG downloads folder when one is set. Otherwise it uses the home folder from the
// password database plus Downloads, and as a last resort a Downloads path under /nonexistent.
std::filesystem::path WorkspaceWebView::userDownloadsFolder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    return folder;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; 16384 bytes is then used for the buffer.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return std::filesystem::path(found->pw_dir) / "Downloads";
  return std::filesystem::path("/nonexistent") / "Downloads";
}

}  // namespace orlith
