/*
 * Builds the GTK sign-in screen over an AuthView and keeps the two in step: four scenes in a
 * stack, a back row and the terms text, inside a scrolled, centred column under a loading overlay.
 * Input goes to the view through signal handlers (typing, Enter, clicks), and each changed signal
 * from the view schedules one high-priority idle refresh. Refresh reads the whole state from the
 * view and writes it back into the widgets and into three secondary windows: the two-factor sheet,
 * the account question and the error alert. Entry text is written back with its change handler
 * blocked, so a refresh never echoes into the view, and a focus request runs any pending refresh
 * first so that its field is shown.
 */
#include "signin/gtk/SignInView.h"

#include "signin/gtk/AuthBrandLockup.h"
#include "signin/gtk/AuthLinkButtonStyle.h"
#include "signin/gtk/AuthSocialButtonStyle.h"
#include "ui/AccessibleParts.h"
#include "ui/AuthFilledButtonStyle.h"
#include "ui/WindowDisposal.h"

namespace orlith {

namespace {

// The toolkit takes no name from a label a button holds as its child: the button is named after
// the text it shows.
void nameAfterText(Gtk::Widget& button, const Glib::ustring& text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 text.c_str(), -1);
}

// A title that changes with the view's state: its button's name follows it.
void showTitle(Gtk::Button& button, ShrinkingLabel& title, const Glib::ustring& text) {
  title.label().set_text(text);
  nameAfterText(button, text);
}

// Left-aligned and filling the width, so lines wrap at the column's width; WORD_CHAR breaks inside
// a word only when the word alone is too long for a line.
void wrapLabel(Gtk::Label& label, const char* cssClass) {
  label.add_css_class(cssClass);
  label.set_wrap(true);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label.set_xalign(0);
  label.set_halign(Gtk::Align::FILL);
}

void markAsHeading(Gtk::Label& title) {
  // Level 1 marks each scene's title as a top-level heading.
  gtk_accessible_update_property(GTK_ACCESSIBLE(title.gobj()), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1,
                                 -1);
}

}  // namespace

SignInView::SignInView(std::shared_ptr<AuthView> view, UriOpener& opener, Announcer& announcer)
    : view_(std::move(view)), opener_(opener), announcer_(announcer) {
  build();
  // Changes are coalesced: any number of changed signals before the idle runs lead to one refresh.
  viewChanged_ = view_->changed().connect([this] { scheduleRefresh(); });
  focusRequested_ = view_->focusRequested().connect([this](AuthField field) { focusField(field); });
  // A closed window is unrealized whether or not anything deletes it; a minimized one is not.
  signal_unrealize().connect([this] { view_->close(); });
  // Runs at once, so the widgets show the view's state before the first frame.
  refresh();
}

SignInView::~SignInView() {
  viewChanged_.disconnect();
  focusRequested_.disconnect();
  // The idle callback captures this, so it is dropped before the widgets go.
  refreshIdle_.disconnect();
  // The view's tasks may outlive the widgets; its attempt must not outlive the window.
  view_->close();
  // The secondary windows are handed to destroyWindowSoon instead of being destroyed here.
  destroyWindowSoon(std::move(sheet_));
  destroyWindowSoon(std::move(alert_));
  destroyWindowSoon(std::move(accountQuestion_));
}

void SignInView::build() {
  add_css_class("orlith-signin");
  set_size_request(kMinimumWidth, kMinimumHeight);
  set_hexpand(true);
  set_vexpand(true);

  back_.set_label("‹");
  back_.add_css_class("orlith-back");
  back_.set_has_frame(false);
  // Where back leads is up to the view; its name and tooltip are set in refresh from
  // backButtonLabel.
  back_.signal_clicked().connect([this] { view_->navigateBack(); });
  AuthLinkButtonStyle(OrlithPalette::ink).apply(back_);
  back_.add_css_class("orlith-back");
  backRow_.append(back_);
  backRow_.set_margin_bottom(18);

  buildWelcome();
  buildEmail();
  buildVerify();
  buildReset();
  // With no transition and no homogeneous sizing, the stack takes the size of the shown scene
  // alone, so a scene change resizes the column at once.
  scenes_.set_transition_type(Gtk::StackTransitionType::NONE);
  scenes_.set_vhomogeneous(false);
  scenes_.set_hhomogeneous(false);
  // These names must match sceneNames in refresh, which picks a page by the AuthScene value.
  scenes_.add(welcome_, "welcome");
  scenes_.add(emailScene_, "email");
  scenes_.add(verifyScene_, "verifyEmail");
  scenes_.add(resetScene_, "forgotPassword");
  presentOnlyTheShownPage(scenes_);

  terms_.set_use_markup(true);
  terms_.set_markup(view_->termsNoticeMarkup());
  terms_.add_css_class("orlith-terms");
  terms_.set_wrap(true);
  terms_.set_justify(Gtk::Justification::CENTER);
  terms_.set_halign(Gtk::Align::FILL);
  // Connected ahead of the default handler and returning true, so each link in the terms opens
  // through the opener.
  terms_.signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        opener_.open(uri);
        return true;
      },
      false);

  content_.append(backRow_);
  content_.append(scenes_);
  content_.append(terms_);
  // Made once content_ is filled; with horizontal scrolling off, the column's height-for-width
  // measure decides how tall the scrolled page is.
  column_ = std::make_unique<SignInColumn>(content_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The column always holds controls that take the focus; the pane itself would be a nameless stop.
  scroller_.set_focusable(false);
  scroller_.set_child(*column_);
  set_child(scroller_);
  add_overlay(overlay_);
  exposeAsGroup(*this);
}

Gtk::Box& SignInView::header(Gtk::Label& title, Gtk::Label& subtitle) {
  // The box is managed, so it belongs to the scene it is appended to; the labels it holds are
  // members.
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  wrapLabel(title, "orlith-scene-title");
  markAsHeading(title);
  wrapLabel(subtitle, "orlith-subtitle");
  box->append(title);
  box->append(subtitle);
  return *box;
}

void SignInView::linkButton(Gtk::Button& button, const std::string& key) {
  button.set_label(text(key));
  button.add_css_class("orlith-text-13");
  AuthLinkButtonStyle(OrlithPalette::ink).apply(button);
}

void SignInView::buildWelcome() {
  lockup_ = std::make_unique<AuthBrandLockup>(text("Sign in to sync your workspace."));
  lockup_->set_margin_top(40);
  welcome_.append(*lockup_);

  struct Provider {
    Gtk::Button& button;
    std::unique_ptr<AuthSocialButtonLabel>& label;
    ProviderGlyph& glyph;
    AuthSocialButtonKind kind;
    const char* title;
  };
  // Each entry refers to the members, so assigning provider.label fills googleLabel_, githubLabel_
  // and emailLabel_ in place.
  Provider buttons[] = {
      {google_, googleLabel_, googleGlyph_, AuthSocialButtonKind::google, "Continue with Google"},
      {github_, githubLabel_, githubGlyph_, AuthSocialButtonKind::github, "Continue with GitHub"},
      {emailWelcome_, emailLabel_, emailGlyph_, AuthSocialButtonKind::email, "Continue with email"},
  };
  for (Provider& provider : buttons) {
    provider.label =
        std::make_unique<AuthSocialButtonLabel>(text(provider.title), false, provider.glyph);
    provider.button.set_child(*provider.label);
    nameAfterText(provider.button, text(provider.title));
    AuthSocialButtonStyle(provider.kind, true).apply(provider.button);
    providers_.append(provider.button);
  }
  google_.signal_clicked().connect([this] { view_->runStartProviderSignIn("google"); });
  github_.signal_clicked().connect([this] { view_->runStartProviderSignIn("github"); });
  // The email button starts no browser sign-in; it moves to the email scene in sign-in mode with
  // the email field focused.
  emailWelcome_.signal_clicked().connect(
      [this] { view_->transition(AuthScene::email, EmailAuthMode::signIn, AuthField::email); });

  newTo_.set_text(text("New to Orlith?"));
  newTo_.add_css_class("orlith-text-13");
  newTo_.add_css_class("orlith-muted");
  linkButton(createAccount_, "Create account");
  createAccount_.signal_clicked().connect(
      [this] { view_->transition(AuthScene::email, EmailAuthMode::signUp, AuthField::name); });
  createRow_.set_halign(Gtk::Align::CENTER);
  createRow_.append(newTo_);
  createRow_.append(createAccount_);
  createRow_.set_margin_top(6);
  providers_.append(createRow_);

  // A fixed width of 304, centred, so the buttons keep one width however wide the column is.
  providers_.set_size_request(304, -1);
  providers_.set_halign(Gtk::Align::CENTER);
  providers_.set_margin_top(44);
  welcome_.append(providers_);
}

void SignInView::buildEmail() {
  emailScene_.append(header(emailTitle_, emailSubtitle_));
  // The switch reports a choice to the view and is given the view's mode back in refresh through
  // setSelection.
  modeSwitch_ = std::make_unique<AuthModeSwitch>(
      view_->emailMode(), [this](EmailAuthMode mode) { view_->selectEmailMode(mode); },
      [this](const std::string& key) { return text(key); });
  emailScene_.append(modeSwitch_->widget());

  name_.set_placeholder_text(text("Sam Example"));
  email_.set_placeholder_text(text("name@company.com"));
  email_.set_input_purpose(Gtk::InputPurpose::EMAIL);
  email_.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
  nameRow_ = std::make_unique<AuthInputRow>(text("Name"), name_);
  emailRow_ = std::make_unique<AuthInputRow>(text("Email"), email_);
  passwordRow_ = std::make_unique<AuthInputRow>(text("Password"), password_);
  // The entry's Caps Lock sign reads as its tooltip says.
  nameToolkitImages(password_);
  fields_.append(*nameRow_);
  fields_.append(*emailRow_);
  fields_.append(*passwordRow_);
  emailScene_.append(fields_);

  // The connections are kept so that refresh can block them while it writes the view's values
  // back.
  nameChanged_ = name_.signal_changed().connect([this] { view_->setSignupName(name_.get_text()); });
  emailChanged_ = email_.signal_changed().connect([this] { view_->setEmail(email_.get_text()); });
  passwordChanged_ =
      password_.signal_changed().connect([this] { view_->setPassword(password_.get_text()); });
  // Enter moves from name to email to password; Enter in the password field submits.
  name_.signal_activate().connect([this] { view_->focus(AuthField::email); });
  email_.signal_activate().connect([this] { view_->focus(AuthField::password); });
  // gtkmm 4.8 has no wrapper of the password entry's activate signal.
  g_signal_connect(password_.gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) {
                     static_cast<SignInView*>(self)->view_->run(&AuthView::submitEmail);
                   }),
                   this);

  // The title is replaced in refresh with emailSubmitTitle, and the spinner follows
  // isSubmittingEmail.
  submitLabel_ = std::make_unique<AuthPrimaryButtonLabel>(text("Sign in"), false);
  submit_.set_child(*submitLabel_);
  AuthFilledButtonStyle::apply(submit_);
  submit_.signal_clicked().connect([this] { view_->run(&AuthView::submitEmail); });
  emailScene_.append(submit_);

  linkButton(forgot_, "Forgot password?");
  linkButton(otherOptions_, "Other options");
  forgot_.signal_clicked().connect(
      [this] { view_->transition(AuthScene::forgotPassword, std::nullopt, AuthField::email); });
  otherOptions_.signal_clicked().connect(
      [this] { view_->transition(AuthScene::welcome, std::nullopt, std::nullopt); });
  // The expanding spacer pushes the two links to opposite ends of the row.
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  signInFooter_.append(forgot_);
  signInFooter_.append(*spacer);
  signInFooter_.append(otherOptions_);
  emailScene_.append(signInFooter_);

  haveAccount_.set_text(text("Already have an account?"));
  haveAccount_.add_css_class("orlith-text-13");
  haveAccount_.add_css_class("orlith-muted");
  linkButton(switchToSignIn_, "Sign in");
  switchToSignIn_.signal_clicked().connect([this] { view_->switchToSignIn(); });
  signUpFooter_.set_halign(Gtk::Align::CENTER);
  signUpFooter_.append(haveAccount_);
  signUpFooter_.append(switchToSignIn_);
  emailScene_.append(signUpFooter_);
}

void SignInView::buildVerify() {
  verifyTitle_.set_text(text("Check your email"));
  verifyScene_.append(header(verifyTitle_, verifySubtitle_));
  // The placeholder is digits and is not localized.
  code_.set_placeholder_text("123456");
  code_.add_css_class("orlith-code");
  code_.set_input_purpose(Gtk::InputPurpose::DIGITS);
  codeRow_ = std::make_unique<AuthInputRow>(text("Verification code"), code_);
  verifyScene_.append(*codeRow_);
  // If the filter refuses a keystroke, say a letter typed after 123, the typed 123a differs from
  // the kept 123, so the field is set back to 123 with this handler blocked and no second change
  // reaches the view.
  codeChanged_ = code_.signal_changed().connect([this] {
    const std::string typed = code_.get_text();
    const std::string kept = view_->filterVerificationCode(typed);
    // A refused keystroke leaves the store's value as it was, so no change comes back: the
    // field is put right here.
    if (kept != typed)
      setText(code_, kept, codeChanged_);
  });
  code_.signal_activate().connect([this] { view_->run(&AuthView::verifySignupCode); });

  verifyLabel_ = std::make_unique<AuthPrimaryButtonLabel>(text("Verify and continue"), false);
  verify_.set_child(*verifyLabel_);
  nameAfterText(verify_, text("Verify and continue"));
  AuthFilledButtonStyle::apply(verify_);
  verify_.signal_clicked().connect([this] { view_->run(&AuthView::verifySignupCode); });
  verifyScene_.append(verify_);

  linkButton(changeEmail_, "Change email");
  linkButton(resend_, "Resend code");
  changeEmail_.signal_clicked().connect([this] { view_->changeSignupEmail(); });
  resend_.signal_clicked().connect([this] { view_->run(&AuthView::resendSignupCode); });
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  verifyRow_.append(changeEmail_);
  verifyRow_.append(*spacer);
  verifyRow_.append(resend_);
  verifyScene_.append(verifyRow_);

  // Shown only while the view reports a resend confirmation (see refresh).
  resent_.setText(text("A new code is on its way."));
  verifyScene_.append(resent_);
}

void SignInView::buildReset() {
  resetTitle_.set_text(text("Reset password"));
  resetSubtitle_.set_text(text("Enter the email for your Orlith account."));
  resetScene_.append(header(resetTitle_, resetSubtitle_));
  resetEmail_.set_placeholder_text(text("name@company.com"));
  resetEmail_.set_input_purpose(Gtk::InputPurpose::EMAIL);
  resetEmail_.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
  resetRow_ = std::make_unique<AuthInputRow>(text("Email"), resetEmail_);
  resetScene_.append(*resetRow_);
  resetChanged_ =
      resetEmail_.signal_changed().connect([this] { view_->setEmail(resetEmail_.get_text()); });
  // The reset form shares the email with the sign-in form: both call setEmail, and refresh writes
  // view.email() back into both entries.
  resetEmail_.signal_activate().connect([this] { view_->run(&AuthView::sendPasswordReset); });

  resetSent_.setText(text("If an account exists, we've emailed a reset link."));
  resetScene_.append(resetSent_);

  sendResetLabel_ = std::make_unique<AuthPrimaryButtonLabel>(text("Send reset link"), false);
  sendReset_.set_child(*sendResetLabel_);
  nameAfterText(sendReset_, text("Send reset link"));
  AuthFilledButtonStyle::apply(sendReset_);
  sendReset_.signal_clicked().connect([this] { view_->run(&AuthView::sendPasswordReset); });
  resetScene_.append(sendReset_);

  linkButton(backToSignIn_, "Back to sign in");
  backToSignIn_.set_halign(Gtk::Align::CENTER);
  backToSignIn_.signal_clicked().connect(
      [this] { view_->transition(AuthScene::email, EmailAuthMode::signIn, AuthField::email); });
  resetScene_.append(backToSignIn_);
}

// refreshPending_ stops a second idle from being queued and lets the idle skip its work once a
// focus request has already refreshed.
void SignInView::scheduleRefresh() {
  if (refreshPending_)
    return;
  refreshPending_ = true;
  // Before the next frame is laid out, so a change is drawn in the frame that follows it.
  refreshIdle_ = Glib::signal_idle().connect(
      [this] {
        if (refreshPending_)
          refresh();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void SignInView::setText(Gtk::Editable& entry, const std::string& value,
                         sigc::connection& handler) {
  // Equal text is left alone, so a refresh does not rewrite an entry the person is typing in.
  if (std::string(entry.get_text()) == value)
    return;
  // Blocked so the write does not fire the change handler and send the same value straight back to
  // the view.
  handler.block();
  entry.set_text(value);
  handler.unblock();
}

void SignInView::refresh() {
  refreshPending_ = false;
  // Drawn ahead of the refresh asked for (a focus request): that one is dropped, or it would be
  // left behind when the next is asked for, and could run after the view is gone.
  refreshIdle_.disconnect();
  AuthView& view = *view_;
  const AuthScene scene = view.scene();
  const EmailAuthMode mode = view.emailMode();
  const bool busy = view.store().isBusy();
  // Indexed by the AuthScene value, so the order must follow the enum and the page names given to
  // scenes_ in build.
  const char* sceneNames[] = {"welcome", "email", "verifyEmail", "forgotPassword"};
  scenes_.set_visible_child(sceneNames[static_cast<int>(scene)]);
  backRow_.set_visible(scene != AuthScene::welcome);
  const std::string backLabel = text(view.backButtonLabel());
  back_.set_tooltip_text(backLabel);
  gtk_accessible_update_property(GTK_ACCESSIBLE(back_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 backLabel.c_str(), -1);
  terms_.set_margin_top(scene == AuthScene::welcome ? 22 : 28);

  // Welcome.
  const bool providerBusy = view.providerSignInInProgress();
  // Only the two browser providers have a loading state; a loading title is a key and is localized
  // here, while any other title comes back from the view as the localized default passed in.
  struct Provider {
    Gtk::Button& button;
    AuthSocialButtonLabel& label;
    const char* id;
    const char* title;
  };
  const Provider providers[] = {
      {google_, *googleLabel_, "google", "Continue with Google"},
      {github_, *githubLabel_, "github", "Continue with GitHub"},
  };
  for (const Provider& provider : providers) {
    AuthView::ProviderButtonLabel shown =
        view.providerButtonLabel(provider.id, text(provider.title));
    showTitle(provider.button, provider.label.title(),
              shown.isLoading ? text(shown.title) : shown.title);
    provider.label.setLoading(shown.isLoading);
  }
  // While a provider sign-in runs, all three welcome buttons are insensitive, so no second sign-in
  // can start.
  google_.set_sensitive(!providerBusy);
  github_.set_sensitive(!providerBusy);
  emailWelcome_.set_sensitive(!providerBusy);

  // E-mail form.
  emailTitle_.set_text(text(view.sceneTitle(AuthScene::email)));
  emailSubtitle_.set_text(text(view.emailSceneSubtitle()));
  modeSwitch_->setSelection(mode);
  nameRow_->set_visible(mode == EmailAuthMode::signUp);
  setText(name_, view.signupName(), nameChanged_);
  setText(email_, view.email(), emailChanged_);
  setText(password_, view.password(), passwordChanged_);
  password_.set_property("placeholder-text", Glib::ustring(text(view.passwordPlaceholder())));
  showTitle(submit_, submitLabel_->title(), text(view.emailSubmitTitle()));
  submitLabel_->setLoading(view.isSubmittingEmail());
  submit_.set_sensitive(!view.isEmailSubmitDisabled());
  signInFooter_.set_visible(mode == EmailAuthMode::signIn);
  signUpFooter_.set_visible(mode == EmailAuthMode::signUp);

  // Verify.
  verifySubtitle_.set_text(view.verifySubtitle());
  // The code shown is the store's, so a code refused by the filter never stays in the field.
  setText(code_, view.store().signupCode(), codeChanged_);
  verifyLabel_->setLoading(busy);
  verify_.set_sensitive(!view.isVerifyDisabled());
  resent_.set_visible(view.resendConfirmation());

  // Forgot password.
  setText(resetEmail_, view.email(), resetChanged_);
  resetSent_.set_visible(view.resetEmailSent());
  // The reset spinner also turns while the store is busy with anything else.
  sendResetLabel_->setLoading(view.isSendingReset() || busy);
  sendReset_.set_sensitive(!view.isSendResetDisabled());

  // While the store is busy, the overlay covers the whole view and takes its clicks.
  overlay_.setLoading(busy);
  refreshSheets();
}

Gtk::Window* SignInView::toplevel() {
  return dynamic_cast<Gtk::Window*>(get_root());
}

void SignInView::presentOverWindow(Gtk::Window& dialog) {
  // With no window as root, the dialog is presented without a parent.
  if (Gtk::Window* window = toplevel())
    dialog.set_transient_for(*window);
  dialog.present();
}

void SignInView::refreshSheets() {
  // The sheet is created once when wanted; when it is no longer wanted it is dismissed, and its
  // own close callback tells the view and disposes of it, so every close takes that one path.
  const bool sheetWanted = view_->isTwoFactorSheetPresented();
  if (sheetWanted && !sheet_) {
    sheet_ = std::make_unique<TwoFactorChallengeSheet>(
        TwoFactorChallengeView::create(view_->sharedStore(), announcer_),
        [this](const std::string& key) { return text(key); },
        [this] {
          // Any close of the sheet, also one after the store ended the challenge itself.
          view_->twoFactorSheetDismissed();
          // The callback is run by the sheet, which is moved out here and so outlives the call
          // until destroyWindowSoon disposes of it.
          destroyWindowSoon(std::move(sheet_));
        });
    presentOverWindow(*sheet_);
  } else if (!sheetWanted && sheet_) {
    sheet_->dismiss();
  }

  const bool questionWanted = view_->accountQuestion().has_value();
  if (questionWanted && !accountQuestion_) {
    // Shared by Continue's action and onDismissed: end runs the action first, so after Continue
    // the flag is already true when onDismissed reads it.
    auto accepted = std::make_shared<bool>(false);
    // The link may come from any program while the person types elsewhere: Cancel takes the
    // focus and Enter, and Continue waits for a deliberate press.
    accountQuestion_ = std::make_unique<SignInAlert>(
        view_->accountQuestionTitle(), text(std::string(AuthView::kAccountQuestionMessage)),
        std::vector<SignInAlert::Button>{{text("Cancel"), nullptr, true, false, false},
                                         {text("Continue"),
                                          [this, accepted] {
                                            *accepted = true;
                                            view_->run(&AuthView::acceptAccount);
                                          },
                                          false, true, true}},
        text("OK"), [this, accepted] {
          // Cancel, Escape and the window's close button all refuse the account.
          if (!*accepted)
            view_->declineAccount();
          destroyWindowSoon(std::move(accountQuestion_));
        });
    accountQuestion_->setSubject(view_->accountQuestion().value_or(""));
    presentOverWindow(*accountQuestion_);
  } else if (!questionWanted && accountQuestion_) {
    destroyWindowSoon(std::move(accountQuestion_));
  }

  // The error alert waits while the sheet or the account question is open; a refresh after they
  // close shows it.
  const bool alertWanted = view_->isAlertPresented() && !sheet_ && !accountQuestion_;
  if (alertWanted && !alert_) {
    alert_ = std::make_unique<SignInAlert>(text("Something went wrong"), view_->alertMessage(),
                                           std::vector<SignInAlert::Button>{}, text("OK"), [this] {
                                             view_->alertDismissed();
                                             destroyWindowSoon(std::move(alert_));
                                           });
    presentOverWindow(*alert_);
  } else if (alertWanted && alert_) {
    // An open alert takes the newest message instead of opening a second window.
    alert_->messageLabel().set_text(view_->alertMessage());
  } else if (!view_->isAlertPresented() && alert_) {
    destroyWindowSoon(std::move(alert_));
  }
}

void SignInView::focusField(AuthField field) {
  // The field must be shown before it can take the focus.
  if (refreshPending_)
    refresh();
  switch (field) {
    case AuthField::name:
      name_.grab_focus();
      break;
    case AuthField::email:
      // The reset scene has its own email entry, so the field to focus depends on the scene.
      if (view_->scene() == AuthScene::forgotPassword)
        resetEmail_.grab_focus();
      else
        email_.grab_focus();
      break;
    case AuthField::password:
      password_.grab_focus();
      break;
    case AuthField::code:
      code_.grab_focus();
      break;
  }
}

}  // namespace orlith
