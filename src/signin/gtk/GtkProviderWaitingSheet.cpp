/*
 * Shows the provider waiting sheet as a modal GTK window with the host, a spinner, an "Opening…"
 * line, an optional notice and a Cancel link. Pressing Cancel or closing the window runs onCancel
 * once; the window then stays until close() is called. show() replaces any window this sheet
 * already holds and records the new window and its notice label in file-wide pointers, which
 * openSheet() and openSheetNotice() return. close() hands the window to destroyWindowSoon, and the
 * destructor closes too.
 */
#include "signin/gtk/GtkProviderWaitingSheet.h"

#include "signin/gtk/AuthLinkButtonStyle.h"
#include "ui/OnScreenSpinner.h"
#include "ui/WindowDisposal.h"

namespace orlith {

namespace {
// Shared by all instances: these point at the most recently shown sheet. An instance clears them
// only while they point at its own window.
Gtk::Window* shownSheet = nullptr;
Gtk::Label* shownNotice = nullptr;
}  // namespace

class GtkProviderWaitingSheet::Window : public Gtk::Window {
 public:
  Window(const Localizer& localize, const std::string& host, const std::string& notice,
         std::function<void()> onCancel)
      : onCancel_(std::move(onCancel)) {
    add_css_class("orlith-sheet");
    set_modal(true);
    set_resizable(false);
    set_title(host);
    host_.set_text(host);
    host_.add_css_class("orlith-sheet-title");
    opening_.set_text(localize("Opening…"));
    opening_.add_css_class("orlith-subtitle");
    notice_.set_text(notice);
    // An empty notice hides the line, so the sheet keeps its plain layout.
    notice_.set_visible(!notice.empty());
    notice_.add_css_class("orlith-text-13");
    notice_.set_wrap(true);
    notice_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    notice_.set_max_width_chars(36);
    notice_.set_justify(Gtk::Justification::CENTER);
    spinner_.setTurning(true);
    spinner_.set_size_request(24, 24);
    cancel_.set_label(localize("Cancel"));
    cancel_.add_css_class("orlith-text-13");
    AuthLinkButtonStyle(OrlithPalette::ink).apply(cancel_);
    column_.set_margin(28);
    column_.set_size_request(280, -1);
    column_.append(host_);
    column_.append(spinner_);
    column_.append(opening_);
    column_.append(notice_);
    column_.append(cancel_);
    set_child(column_);
    cancel_.signal_clicked().connect([this] { cancelled(); });
    // Connected before the default handler and returning true, so the window does not close
    // itself; it waits for the owner's close().
    signal_close_request().connect(
        [this] {
          cancelled();
          return true;
        },
        false);
  }

  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Label& notice() { return notice_; }

 private:
  // onCancel_ is emptied before it runs, so a later click or close request does nothing.
  void cancelled() {
    // The session closes the sheet in return; the callback may destroy this window.
    if (auto cancel = std::exchange(onCancel_, nullptr))
      cancel();
  }

  std::function<void()> onCancel_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 14};
  Gtk::Label host_;
  OnScreenSpinner spinner_;
  Gtk::Label opening_;
  Gtk::Label notice_;
  Gtk::Button cancel_;
};

GtkProviderWaitingSheet::GtkProviderWaitingSheet(Localizer localize)
    : localize_(std::move(localize)) {}

GtkProviderWaitingSheet::~GtkProviderWaitingSheet() {
  close();
}

void GtkProviderWaitingSheet::show(const std::string& host, const std::string& notice,
                                   std::optional<PresentationAnchor> anchor,
                                   std::function<void()> onCancel) {
  // A second show() replaces the earlier window instead of stacking another.
  close();
  window_ = std::make_unique<Window>(localize_, host, notice, std::move(onCancel));
  if (anchor && anchor->window != nullptr) {
    window_->set_transient_for(
        *const_cast<Gtk::Window*>(static_cast<const Gtk::Window*>(anchor->window)));
  }
  shownSheet = window_.get();
  shownNotice = &window_->notice();
  window_->present();
}

void GtkProviderWaitingSheet::close() {
  if (!window_)
    return;
  // Another instance's newer sheet may own these pointers; only this window's entries are cleared.
  if (shownSheet == window_.get()) {
    shownSheet = nullptr;
    shownNotice = nullptr;
  }
  // close() may run inside the window's own button handler.
  destroyWindowSoon(std::move(window_));
}

Gtk::Window* GtkProviderWaitingSheet::openSheet() {
  return shownSheet;
}

Gtk::Label* GtkProviderWaitingSheet::openSheetNotice() {
  return shownNotice;
}

}  // namespace orlith
