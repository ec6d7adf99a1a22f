// A small modal alert: a title, a message and buttons. OK, Escape and a close from the window
// manager all end it through onDismissed; the owner destroys it. It is never wider than a few
// dozen characters, however long a word it shows.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/Observable.h"

namespace orlith {

class SignInAlert : public Gtk::Window {
 public:
  struct Button {
    std::string title;
    std::function<void()> action;
    // The button that takes the focus when the alert opens, and Enter.
    bool isDefault = false;
    // Drawn as the suggested action, whether or not it is the default.
    bool isAccent = false;
    // Takes no press until kGuardTime after the alert is shown, so that keys already on their
    // way to another window cannot press it.
    bool isGuarded = false;
  };

  static constexpr std::chrono::milliseconds kGuardTime{1000};
  static constexpr int kMaxWidthChars = 40;

  // With no buttons given, one "OK" (as `okTitle`) that only dismisses.
  SignInAlert(const std::string& title, const std::string& message, std::vector<Button> buttons,
              const std::string& okTitle, std::function<void()> onDismissed);

  Gtk::Label& messageLabel() { return message_; }
  // A line of its own between the title and the message, shown whole and isolated left to
  // right, for a name from elsewhere (an account) that must not be read as anything else.
  void setSubject(const std::string& text);
  Gtk::Label& subjectLabel() { return subject_; }
  Gtk::Button& button(std::size_t index) { return *buttons_.at(index); }
  // Ends the alert as a dismissal (no button's action).
  void dismiss();

 private:
  void end(const std::function<void()>& action);
  void armGuardedButtons();

  Gtk::Box column_{Gtk::Orientation::VERTICAL, 12};
  Gtk::Label title_;
  Gtk::Label subject_;
  Gtk::Label message_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
  std::vector<std::unique_ptr<Gtk::Button>> buttons_;
  std::vector<bool> guarded_;
  bool armed_ = false;
  ScopedConnection guardTimer_;
  std::function<void()> onDismissed_;
  bool ended_ = false;
};

}  // namespace orlith
