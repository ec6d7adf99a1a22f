// The overlays follow the tab's model through one coalesced refresh per main-loop turn.
#include "workspace/window/gtk/WorkspaceContainerView.h"

#include "base/MainQueue.h"
#include "ui/AccessibleParts.h"
#include "workspace/window/WorkspaceContainerPresentation.h"
#include "workspace/window/gtk/WorkspaceViewStyle.h"

namespace orlith {

// Stacks the canvas, the startup cover and the error revealer in one overlay parented directly to
// `parent`. It puts the web view's widget in the canvas and subscribes to tab changes. A final
// `refresh()` sets the overlays for the tab's current state.
WorkspaceContainerView::WorkspaceContainerView(Gtk::Widget& parent,
                                               std::shared_ptr<WorkspaceModel> tab,
                                               WorkspaceWindowServices& services,
                                               WorkspaceNetworkSession& network,
                                               WorkspaceWebViewOptions options)
    : tab_(std::move(tab)),
      services_(services),
      canvas_(Gtk::Orientation::VERTICAL),
      errorView_([weak = std::weak_ptr<WorkspaceModel>(tab_)] {
        // The retry callback holds only a weak pointer, so the error view never keeps the tab
        // alive. Once the tab is gone, a click does nothing. Otherwise it reloads without the
        // cache.
        if (auto tab = weak.lock())
          tab->reload(ReloadCache::bypass);
      }),
      refresh_([this] { refresh(); }) {
  canvas_.add_css_class(kCanvasClass);
  canvas_.set_hexpand(true);
  canvas_.set_vexpand(true);
  exposeAsGroup(overlay_);
  overlay_.set_child(canvas_);
  overlay_.add_overlay(cover_);
  errorRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  errorRevealer_.set_transition_duration(kErrorTransitionMs);
  errorRevealer_.set_child(errorView_);
  presentOnlyWhatIsRevealed(errorRevealer_);
  // An unrevealed revealer still covers the page and would take its clicks.
  errorRevealer_.set_can_target(false);
  overlay_.add_overlay(errorRevealer_);
  // Made hidden: a page mapped even for a moment keeps its drawing resources, which twenty
  // background tabs cannot afford. The host shows the selected one.
  overlay_.set_visible(false);
  // The overlay is attached with `set_parent` rather than a container's append. `dismantle()` must
  // therefore `unparent` it.
  overlay_.set_parent(parent);

  webView_ =
      std::make_unique<WorkspaceWebView>(network, tab_, services_.makeSurfaceServices(),
                                         makeSurfaceSession(services_.session), std::move(options));
  GtkWidget* page = webView_->widget();
  gtk_widget_set_hexpand(page, TRUE);
  gtk_widget_set_vexpand(page, TRUE);
  gtk_box_append(GTK_BOX(canvas_.gobj()), page);

  // `alive_` is reset in `dismantle()`. A post that runs after that finds the weak pointer expired
  // and skips `applyZoom`, so it never touches a torn-down view.
  overlay_.signal_map().connect([this, alive = std::weak_ptr<bool>(alive_)] {
    // After the view has been created and laid out: one main-queue turn later.
    MainQueue::shared().post([this, alive] {
      if (alive.lock())
        applyZoom();
    });
  });
  tabChanged_ = tab_->changed().connect([this] { refresh_.schedule(); });
  // `wasReady_` is set before the first refresh. A tab that is already ready therefore gets no
  // zoom here; its zoom comes from the map handler instead.
  wasReady_ = tab_->isReady();
  refresh();
}

WorkspaceContainerView::~WorkspaceContainerView() {
  dismantle();
}

// Unchanged visibility is a no-op, so repeated calls with the same flag cost nothing.
void WorkspaceContainerView::setHidden(bool hidden) {
  if (overlay_.get_visible() == !hidden)
    return;
  overlay_.set_visible(!hidden);
}

void WorkspaceContainerView::update() {
  if (!dismantled_)
    webView_->update(makeSurfaceSession(services_.session));
}

// Idempotent, and also run by the destructor. The guard flags go first so pending refreshes and
// posts bail out. Then come the subscription, the web view and the overlay, and the callback is
// notified last.
void WorkspaceContainerView::dismantle() {
  if (dismantled_)
    return;
  dismantled_ = true;
  *alive_ = false;
  alive_.reset();
  tabChanged_.disconnect();
  webView_->dismantle();
  overlay_.unparent();
  if (onDismantled)
    onDismantled();
}

void WorkspaceContainerView::refresh() {
  if (dismantled_)
    return;
  // The tab's readiness and load failure pick exactly one overlay. The cover is visible only for
  // `startupCover`.
  ContainerOverlay shown = containerOverlay(tab_->isReady(), tab_->didFailToLoad());
  cover_.set_visible(shown == ContainerOverlay::startupCover);
  // The error view is refilled only while the error is shown. When the state leaves the error, the
  // revealer fades out with the last text still in place.
  if (shown == ContainerOverlay::error)
    errorView_.show(tab_->isOffline(), tab_->readinessError());
  errorRevealer_.set_reveal_child(shown == ContainerOverlay::error);
  // Targeting follows the reveal, so the page takes clicks again as soon as the error is
  // dismissed.
  errorRevealer_.set_can_target(shown == ContainerOverlay::error);
  bool ready = tab_->isReady();
  // Zoom is applied on the transition into ready, not on every refresh while ready.
  if (ready && !wasReady_)
    applyZoom();
  wasReady_ = ready;
}

void WorkspaceContainerView::applyZoom() {
  if (dismantled_)
    return;
  if (auto view = tab_->webView())
    PageZoom::apply(*view, services_.preferences);
}

}  // namespace orlith
