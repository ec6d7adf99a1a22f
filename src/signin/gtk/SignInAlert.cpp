/*
 * Builds the modal alert (a wrapped title, an optional subject line, the message and a
 * right-aligned row of buttons) and sends every way of ending it through one path. Each button's
 * click, Escape and the window manager's close request call end, which acts at most once: it hides
 * the window, runs the chosen action if there is one, then onDismissed. Guarded buttons start
 * insensitive and are armed by a one-shot timer started on map; buttons_ and guarded_ are filled
 * together, so a button's position is its index in both.
 */
#include "signin/gtk/SignInAlert.h"

#include <memory>

namespace orlith {

namespace {

// Wraps at any character, so that one long word (an account's name) cannot widen the alert,
// and adds no hyphen where it breaks one: a name must read exactly as it is.
void wrapAnywhere(Gtk::Label& label) {
  label.set_wrap(true);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label.set_max_width_chars(SignInAlert::kMaxWidthChars);
  // The list is released by the deleter when the function returns, after the label has been given
  // it.
  std::unique_ptr<PangoAttrList, decltype(&pango_attr_list_unref)> attributes(
      pango_attr_list_new(), &pango_attr_list_unref);
  pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
  gtk_label_set_attributes(label.gobj(), attributes.get());
}

}  // namespace

SignInAlert::SignInAlert(const std::string& title, const std::string& message,
                         std::vector<Button> buttons, const std::string& okTitle,
                         std::function<void()> onDismissed)
    : onDismissed_(std::move(onDismissed)) {
  add_css_class("orlith-alert");
  set_modal(true);
  set_resizable(false);
  set_title(title);
  title_.set_text(title);
  title_.add_css_class("orlith-alert-title");
  wrapAnywhere(title_);
  subject_.set_visible(false);
  subject_.set_selectable(false);
  wrapAnywhere(subject_);
  message_.set_text(message);
  wrapAnywhere(message_);
  message_.set_selectable(false);
  // The fallback is default and accent, unguarded and without action, so pressing it only
  // dismisses.
  if (buttons.empty())
    buttons.push_back(Button{okTitle, nullptr, true, true, false});
  row_.set_halign(Gtk::Align::END);
  Gtk::Button* defaultButton = nullptr;
  for (Button& choice : buttons) {
    auto button = std::make_unique<Gtk::Button>(choice.title);
    if (choice.isAccent)
      button->add_css_class("suggested-action");
    if (choice.isDefault)
      defaultButton = button.get();
    // Taken before the push below, so it is this button's position in both buttons_ and guarded_.
    const std::size_t index = buttons_.size();
    button->signal_clicked().connect([this, index, action = choice.action] {
      // An insensitive button takes no click from the pointer; this also holds against one
      // activated any other way.
      if (guarded_[index] && !armed_)
        return;
      end(action);
    });
    if (choice.isGuarded)
      button->set_sensitive(false);
    guarded_.push_back(choice.isGuarded);
    row_.append(*button);
    buttons_.push_back(std::move(button));
  }
  column_.set_margin(20);
  column_.set_size_request(260, -1);
  column_.append(title_);
  column_.append(subject_);
  column_.append(message_);
  column_.append(row_);
  set_child(column_);
  if (defaultButton != nullptr)
    set_default_widget(*defaultButton);

  auto keys = Gtk::EventControllerKey::create();
  // Connected ahead of the default handler; Escape returns true so it goes no further, and every
  // other key returns false and passes on.
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape)
          return false;
        dismiss();
        return true;
      },
      false);
  add_controller(keys);
  // Returning true stops the default close; the window is only hidden through end, and destroying
  // it is left to the owner.
  signal_close_request().connect(
      [this] {
        dismiss();
        return true;
      },
      false);
  // Each map gives the default button the focus; the timer starts only while the buttons are
  // unarmed and no timer is pending, so a second map does not restart the guard.
  signal_map().connect([this, defaultButton] {
    if (defaultButton != nullptr)
      defaultButton->grab_focus();
    if (!armed_ && !guardTimer_.connected()) {
      guardTimer_ = Glib::signal_timeout().connect(
          [this] {
            armGuardedButtons();
            // Returning false makes the timeout fire once.
            return false;
          },
          static_cast<unsigned>(kGuardTime.count()));
    }
  });
}

void SignInAlert::setSubject(const std::string& text) {
  // Isolated left to right: the name reads as a whole, in its own order, whatever surrounds it.
  subject_.set_text("\u2066" + text + "\u2069");
  // An empty text hides the line, so the isolate marks are never shown on their own.
  subject_.set_visible(!text.empty());
}

void SignInAlert::armGuardedButtons() {
  armed_ = true;
  for (std::size_t index = 0; index < buttons_.size(); ++index) {
    if (guarded_[index])
      buttons_[index]->set_sensitive(true);
  }
}

void SignInAlert::dismiss() {
  end(nullptr);
}

void SignInAlert::end(const std::function<void()>& action) {
  // A button press and a later close request can both arrive; this flag lets the action and
  // onDismissed run only once.
  if (ended_)
    return;
  ended_ = true;
  // Hidden before the callbacks run, so the alert leaves the screen whatever they do.
  set_visible(false);
  // The action runs before onDismissed, so an owner can record the choice first and then see the
  // dismissal; a dismissal without a button calls only onDismissed.
  if (action)
    action();
  if (onDismissed_)
    onDismissed_();
}

}  // namespace orlith
