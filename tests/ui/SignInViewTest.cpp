// The sign-in view on real GTK over the fake store: its scenes as a person sees them (saved as
// pictures), the focus moves, Return in the form's fields, the alert, the two-factor sheet and a
// right-to-left layout.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "RealInput.h"
#include "UiHarness.h"
#include "platform/glib/GObjectPtr.h"
#include "platform/glib/GlibScheduler.h"
#include "signin/gtk/GtkPresentationWindows.h"
#include "signin/gtk/SignInStyleSheet.h"
#include "signin/gtk/SignInView.h"
#include "support/FakeAuthStore.h"
#include "support/RecordingOpener.h"

namespace orlith {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::RecordingOpener;

class NoWebAuth final : public WebAuthSessionFactory {
 public:
  std::unique_ptr<WebAuthSession> makeSession(Url, std::string, std::optional<PresentationAnchor>,
                                              WebAuthSession::Completion) override {
    return nullptr;
  }
};

class SignInViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styles_ = AppearanceStyleProvider::palette(Gdk::Display::get_default(), false);
    addSignInStyleSheets(*styles_);
  }
  void TearDown() override {
    // The window is destroyed first, so the view is no longer its child when resetting signIn_
    // deletes it.
    if (window_) {
      window_->destroy();
      window_.reset();
    }
    signIn_.reset();
    // The default direction is process-wide and the right-to-left test changes it, so it is put
    // back here; otherwise later tests in the same run would lay out mirrored.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    // The condition never holds, so this simply turns the main loop for 50 ms and lets callbacks
    // queued by the destruction run before the next test starts.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(50));
  }

  // Each call builds a fresh AuthView and SignInView over the fixture's shared dependencies; the
  // small-window test passes 460 by 480 instead of the default.
  void show(int width = 900, int height = 700) {
    // The last dependency returns each key unchanged, so the texts the tests compare against, such
    // as "Send verification code", are the keys themselves.
    auto view =
        AuthView::create(AuthView::Dependencies{store_, scheduler_, announcer_, webAuth_, windows_,
                                                [](const std::string& key) { return key; }});
    signIn_ = std::make_unique<SignInView>(view, opener_, announcer_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    window_->set_child(*signIn_);
    // Waits until the window is presented, so the first assertions already see mapped widgets.
    testing::presentAndWait(window_->gobj());
  }
  // Lets the view redraw after a change.
  void settle() {
    // The same never-true wait as in TearDown, only longer: 120 ms of main-loop turns for layout
    // and drawing to catch up.
    testing::spinUntil([] { return false; }, std::chrono::milliseconds(120));
  }
  // Emits "clicked" directly instead of sending pointer input, so neither window activation nor
  // the pointer's position matters.
  void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
  // An entry's keyboard focus sits in a child widget, so the check also accepts a focus widget
  // that lies inside the given one.
  bool focused(Gtk::Widget& widget) {
    Gtk::Widget* focus = window_->get_focus();
    return focus && (focus == &widget || focus->is_ancestor(widget));
  }
  // From the e-mail form: its sign-in mode, then "Forgot password?", until the field has focus.
  bool openPasswordResetFromSignIn() {
    // The reset scene is reached through the sign-in mode, so that tab is chosen first even if the
    // form already shows it.
    click(signIn_->modeSwitch().tab(EmailAuthMode::signIn));
    settle();
    click(signIn_->forgotPasswordButton());
    // Returns false if the reset field has not gained focus within 5 s; callers assert on the
    // result.
    return testing::spinUntil([&] { return focused(signIn_->resetEmailEntry()); },
                              std::chrono::seconds(5));
  }
  void picture(const std::string& name) {
    settle();
    // The whole window is rendered after settling and saved under the given name for a person to
    // look at; nothing in this file compares these pictures.
    testing::renderWidget(GTK_WIDGET(window_->gobj())).save(name);
  }

  std::unique_ptr<AppearanceStyleProvider> styles_;
  // Shared with the view through its dependencies; tests drive the store directly (challenges,
  // errors, pending tokens, busy state) and read back what the view asked of it in calls.
  std::shared_ptr<testing::FakeAuthStore> store_ = std::make_shared<testing::FakeAuthStore>();
  GlibScheduler scheduler_;
  SilentAnnouncer announcer_;
  NoWebAuth webAuth_;
  GtkPresentationWindows windows_;
  RecordingOpener opener_;
  // The view and window are declared after everything they refer to, so even without TearDown they
  // would be destroyed before the store, scheduler and the rest.
  std::unique_ptr<SignInView> signIn_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(SignInViewTest, WalksThroughTheScenesWithTheFocusWhereItBelongs) {
  show();
  // On the welcome scene there is no way back yet, and the provider buttons are showing.
  EXPECT_FALSE(signIn_->backButton().get_mapped());
  EXPECT_TRUE(signIn_->googleButton().get_mapped());
  picture("signin-welcome");

  click(signIn_->emailButton());
  // Choosing e-mail moves focus into the e-mail field by itself; no test code focuses it.
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->emailEntry()); }, std::chrono::seconds(5)));
  EXPECT_TRUE(signIn_->backButton().get_mapped());
  EXPECT_FALSE(signIn_->nameEntry().get_mapped());
  EXPECT_FALSE(signIn_->submitButton().get_sensitive());
  signIn_->emailEntry().set_text("demo@orlith.test");
  signIn_->passwordEntry().set_text("pw");
  settle();
  EXPECT_TRUE(signIn_->submitButton().get_sensitive());
  picture("signin-email");

  // Switching to sign-up keeps the typed e-mail, moves focus to the name field and, with the name
  // still empty, leaves submit insensitive.
  click(signIn_->modeSwitch().tab(EmailAuthMode::signUp));
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->nameEntry()); }, std::chrono::seconds(5)));
  EXPECT_EQ(std::string(signIn_->emailEntry().get_text()), "demo@orlith.test");
  EXPECT_FALSE(signIn_->submitButton().get_sensitive());
  picture("signin-create");

  // A challenge raised by the store takes the view to the verify scene with focus in the code
  // field.
  store_->setChallenge("c1");
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->codeEntry()); }, std::chrono::seconds(5)));
  // Typing letters and more than six digits keeps six digits.
  signIn_->codeEntry().set_text("12a3-4567");
  // Traced: "12a3-4567" keeps the digits 1234567, and only the first six survive, so both the
  // field and the store's code read "123456".
  EXPECT_EQ(std::string(signIn_->codeEntry().get_text()), "123456");
  EXPECT_EQ(store_->code, "123456");
  settle();
  EXPECT_TRUE(signIn_->verifyButton().get_sensitive());
  picture("signin-verify");

  click(signIn_->backButton());
  settle();
  click(signIn_->forgotPasswordButton());
  settle();
  ASSERT_TRUE(openPasswordResetFromSignIn());
  // The reset scene's e-mail field starts out with the address typed in the form earlier.
  EXPECT_EQ(std::string(signIn_->resetEmailEntry().get_text()), "demo@orlith.test");
  picture("signin-reset");
}

// A screen reader reads the form's button, and the title inside it, as the text it shows now.
TEST_F(SignInViewTest, TheFormsButtonIsReadAsTheTextItShowsInEachMode) {
  // Returns an empty string when the widget's accessible label equals the text; otherwise it
  // returns GTK's failure message, copied before the allocated original is freed.
  const auto readAs = [](Gtk::Widget& widget, const char* text) -> std::string {
    char* failure = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()),
                                                       GTK_ACCESSIBLE_PROPERTY_LABEL, text);
    const std::string result = failure ? failure : "";
    g_free(failure);
    return result;
  };
  show();
  click(signIn_->emailButton());
  settle();
  // The submit button's child must be the view's own label type; the cast yields null for any
  // other child, and the test stops there.
  auto* label = dynamic_cast<AuthPrimaryButtonLabel*>(signIn_->submitButton().get_child());
  ASSERT_NE(label, nullptr);
  // Sign-up comes twice so that switching back from sign-in must update the label again, not only
  // on the first change.
  const std::pair<EmailAuthMode, const char*> modes[] = {
      {EmailAuthMode::signUp, "Send verification code"},
      {EmailAuthMode::signIn, "Sign in"},
      {EmailAuthMode::signUp, "Send verification code"}};
  for (const auto& [mode, text] : modes) {
    SCOPED_TRACE(text);
    click(signIn_->modeSwitch().tab(mode));
    settle();
    // The visible title is asserted first, so both accessibility checks compare against what the
    // button actually shows.
    ASSERT_EQ(std::string(label->title().label().get_text()), text);
    EXPECT_EQ(readAs(signIn_->submitButton(), text), "");
    EXPECT_EQ(readAs(label->title(), text), "");
  }
}

TEST_F(SignInViewTest, ReturnInTheFormSubmitsOnlyFromThePassword) {
  show();
  click(signIn_->createAccountButton());
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->nameEntry()); }, std::chrono::seconds(5)));
  signIn_->nameEntry().set_text("Sam Example");
  // "activate" is the signal Return emits on an entry: in the name field it moves focus on,
  // without submitting.
  g_signal_emit_by_name(signIn_->nameEntry().gobj(), "activate");
  EXPECT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->emailEntry()); }, std::chrono::seconds(5)));
  g_signal_emit_by_name(signIn_->emailEntry().gobj(), "activate");
  EXPECT_TRUE(testing::spinUntil([&] { return focused(signIn_->passwordEntry()); },
                                 std::chrono::seconds(5)));
  // Empty password: the operation's own guard refuses.
  g_signal_emit_by_name(signIn_->passwordEntry().gobj(), "activate");
  settle();
  // Nothing reached the store, so Return in an empty password is refused.
  EXPECT_THAT(store_->calls, IsEmpty());

  signIn_->emailEntry().set_text("sam@orlith.test");
  signIn_->passwordEntry().set_text("12345678");
  g_signal_emit_by_name(signIn_->passwordEntry().gobj(), "activate");
  ASSERT_TRUE(testing::spinUntil([&] { return !store_->calls.empty(); }, std::chrono::seconds(5)));
  // With a name, an e-mail and an eight-character password, Return in the password field sends
  // exactly one request carrying the three values in order.
  EXPECT_THAT(store_->calls,
              ElementsAre("requestSignupCode(Sam Example,sam@orlith.test,12345678)"));
}

TEST_F(SignInViewTest, ShowsTheAlertAndTheTwoFactorSheetWhileTheStoreAsks) {
  show();
  store_->presentError("Incorrect e-mail or password.");
  ASSERT_TRUE(testing::spinUntil([&] { return signIn_->alert() && signIn_->alert()->get_mapped(); },
                                 std::chrono::seconds(5)));
  EXPECT_EQ(std::string(signIn_->alert()->messageLabel().get_text()),
            "Incorrect e-mail or password.");
  testing::waitForDraw(GTK_WIDGET(signIn_->alert()->gobj()));
  testing::renderWidget(GTK_WIDGET(signIn_->alert()->gobj())).save("signin-alert");
  // Pressing the alert's only checked button closes it, and the store is told it is no longer
  // showing.
  click(signIn_->alert()->button(0));
  ASSERT_TRUE(testing::spinUntil([&] { return !signIn_->alert(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(store_->showing);

  store_->setPending("p1");
  ASSERT_TRUE(testing::spinUntil(
      [&] { return signIn_->twoFactorSheet() && signIn_->twoFactorSheet()->get_mapped(); },
      std::chrono::seconds(5)));
  TwoFactorChallengeSheet* sheet = signIn_->twoFactorSheet();
  // A wrong code brings a new token: the same sheet stays.
  store_->setPending("p2");
  settle();
  EXPECT_EQ(signIn_->twoFactorSheet(), sheet);
  testing::waitForDraw(GTK_WIDGET(sheet->gobj()));
  testing::renderWidget(GTK_WIDGET(sheet->gobj())).save("signin-two-factor");
  click(sheet->cancelButton());
  ASSERT_TRUE(
      testing::spinUntil([&] { return !signIn_->twoFactorSheet(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(store_->pending);
}

// Escape, pressed on the keyboard while the code field has the focus, ends the sheet exactly as
// its Cancel button and its window's close button do: the store cancels the challenge once.
TEST_F(SignInViewTest, EscapeCancelsTheTwoFactorSheetAsCancelDoes) {
  // Each way pairs a name for the failure trace with one way of ending the sheet.
  struct Way {
    const char* name;
    std::function<void(TwoFactorChallengeSheet&)> end;
  };
  const Way ways[] = {
      {"Cancel", [&](TwoFactorChallengeSheet& sheet) { click(sheet.cancelButton()); }},
      {"Escape",
       [&](TwoFactorChallengeSheet& sheet) {
         // Escape arrives as real keyboard input, so the sheet's window must first be active and
         // its focus inside the code entry; otherwise the key would go elsewhere.
         ASSERT_TRUE(testing::activate(GTK_WINDOW(sheet.gobj()), std::chrono::seconds(20)));
         ASSERT_TRUE(testing::spinUntil(
             [&] {
               Gtk::Widget* focus = sheet.get_focus();
               return focus && focus->is_ancestor(sheet.codeEntry());
             },
             std::chrono::seconds(5)));
         // Sends Escape with no modifiers as a real key press, unlike click(), which only emits a
         // signal.
         testing::pressKeys({}, XK_Escape);
       }},
      {"the window's close button", [&](TwoFactorChallengeSheet& sheet) { sheet.close(); }},
  };
  show();
  // What Cancel asks of the store, the first way tried.
  std::vector<std::string> byCancel;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Cleared each round, so the comparison covers only the calls this way made.
    store_->calls.clear();
    store_->setPending("p1");
    ASSERT_TRUE(testing::spinUntil(
        [&] { return signIn_->twoFactorSheet() && signIn_->twoFactorSheet()->get_mapped(); },
        std::chrono::seconds(5)));
    way.end(*signIn_->twoFactorSheet());
    EXPECT_TRUE(
        testing::spinUntil([&] { return !signIn_->twoFactorSheet(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(store_->pending);
    EXPECT_THAT(store_->calls, ::testing::Contains("cancelTwoFactor"));
    if (byCancel.empty())
      byCancel = store_->calls;
    EXPECT_EQ(store_->calls, byCancel);
    // Clearing the token and settling returns the store to no challenge, so the next round's "p1"
    // is a change that opens a fresh sheet.
    store_->setPending(std::nullopt);
    settle();
  }
}

// A screen reader finds the controls of the scene on screen only: a press on a scene not yet shown
// would be dropped while the toolkit reports it done.
TEST_F(SignInViewTest, OnlyTheSceneOnScreenIsOnTheAccessibilityBus) {
  // Climbs from the control to the widget directly under a GtkStack, the scene's page, and reports
  // whether that page carries the hidden state set to TRUE; the check returns null on a match.
  const auto hiddenPageOf = [](Gtk::Widget& control) {
    Gtk::Widget* page = &control;
    while (page->get_parent() && !GTK_IS_STACK(page->get_parent()->gobj()))
      page = page->get_parent();
    return gtk_test_accessible_has_state(GTK_ACCESSIBLE(page->gobj()),
                                         GTK_ACCESSIBLE_STATE_HIDDEN) &&
           gtk_test_accessible_check_state(GTK_ACCESSIBLE(page->gobj()),
                                           GTK_ACCESSIBLE_STATE_HIDDEN, TRUE) == nullptr;
  };
  show();
  Gtk::Widget& welcome = signIn_->emailButton();
  Gtk::Widget& form = signIn_->modeSwitch().tab(EmailAuthMode::signUp);
  // Before any click the welcome page is exposed and the form's page is hidden.
  EXPECT_FALSE(hiddenPageOf(welcome));
  EXPECT_TRUE(hiddenPageOf(form));
  click(signIn_->emailButton());
  // The swap is checked only after the form is mapped, since the stack changes pages in a later
  // main-loop turn.
  ASSERT_TRUE(testing::spinUntil([&] { return form.get_mapped(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(hiddenPageOf(welcome));
  EXPECT_FALSE(hiddenPageOf(form));
}

// A view dropped while a change waits to be drawn leaves nothing to run after it: the e-mail
// button's focus request draws at once, ahead of the refresh its change had asked for, and a
// mode chosen then asks for another.
TEST_F(SignInViewTest, AViewDroppedWithARefreshPendingLeavesNoneBehind) {
  // The two clicks run back to back without settling, so a refresh is still pending when
  // everything is dropped.
  show();
  click(signIn_->emailButton());
  click(signIn_->modeSwitch().tab(EmailAuthMode::signUp));
  window_->destroy();
  window_.reset();
  signIn_.reset();
  // There is nothing to assert: the test passes if 120 ms of main-loop turns run nothing against
  // the deleted view.
  settle();
}

// The loading veil is on the bus only while something loads: a scene it does not cover reads
// no "Loading" after its last control.
TEST_F(SignInViewTest, TheLoadingVeilIsOnTheAccessibilityBusOnlyWhileSomethingLoads) {
  show();
  LoadingOverlay& veil = signIn_->loadingOverlay();
  GtkWidget* spinner = GTK_WIDGET(veil.spinner().gobj());
  // Before anything loads, the spinner is not exposed to assistive technology.
  EXPECT_FALSE(testing::onAccessibilityBus(spinner));
  for (bool busy : {true, false}) {
    store_->setBusy(busy);
    ASSERT_TRUE(
        testing::spinUntil([&] { return veil.isLoading() == busy; }, std::chrono::seconds(5)));
    EXPECT_EQ(testing::onAccessibilityBus(spinner), busy) << (busy ? "loading" : "done");
  }
}

// The e-mail form's mode switch says which mode is on: its choices are radios and the mode's is
// checked, so its "Sign in" is told apart from the submit button's.
TEST_F(SignInViewTest, TheModeSwitchSaysWhichModeIsOn) {
  show();
  click(signIn_->emailButton());
  AuthModeSwitch& modes = signIn_->modeSwitch();
  // True when the tab reports the checked state; the failure message is freed and only its
  // null-ness is used.
  const auto checked = [&](EmailAuthMode mode) {
    char* failure =
        gtk_test_accessible_check_state(GTK_ACCESSIBLE(modes.tab(mode).gobj()),
                                        GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE);
    g_free(failure);
    return failure == nullptr;
  };
  for (EmailAuthMode mode : {EmailAuthMode::signUp, EmailAuthMode::signIn}) {
    // rawValue names the mode in the failure output.
    SCOPED_TRACE(std::string(rawValue(mode)));
    click(modes.tab(mode));
    const EmailAuthMode other =
        mode == EmailAuthMode::signIn ? EmailAuthMode::signUp : EmailAuthMode::signIn;
    EXPECT_TRUE(testing::spinUntil([&] { return checked(mode) && !checked(other); },
                                   std::chrono::seconds(5)));
    // Both tabs keep the radio role whichever one is checked.
    for (EmailAuthMode each : {mode, other})
      EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(modes.tab(each).gobj()),
                                               GTK_ACCESSIBLE_ROLE_RADIO));
  }
}

// A dismissed sheet leaves the application's windows at once: GTK 4.8 answers a screen reader's
// stale index into them with the last one, and a window only hidden has no address on the bus.
TEST_F(SignInViewTest, ADismissedSheetLeavesTheApplicationsWindowsAtOnce) {
  const auto listed = [](GtkWidget* window) {
    // Each item taken from the toplevels model comes with a new reference, which adoptObject takes
    // over so it is released at the end of every turn.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      GObjectPtr<GObject> item = adoptObject(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (item.get() == G_OBJECT(window))
        return true;
    }
    return false;
  };
  show();
  store_->setPending("p1");
  ASSERT_TRUE(testing::spinUntil(
      [&] { return signIn_->twoFactorSheet() && signIn_->twoFactorSheet()->get_mapped(); },
      std::chrono::seconds(5)));
  // An extra reference keeps the sheet object alive after the view lets go of it, so its pointer
  // can still be compared.
  GObjectPtr<GObject> sheet =
      adoptObject(G_OBJECT(g_object_ref(signIn_->twoFactorSheet()->gobj())));
  click(signIn_->twoFactorSheet()->cancelButton());
  // Looked at in the turn that drops it, before any later one could destroy it.
  bool listedWhenDropped = true;
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        // The sheet is looked up in the toplevels only on the first turn in which the view no
        // longer reports one.
        if (signIn_->twoFactorSheet())
          return false;
        listedWhenDropped = listed(GTK_WIDGET(sheet.get()));
        return true;
      },
      std::chrono::seconds(5)));
  EXPECT_FALSE(listedWhenDropped);
}

TEST_F(SignInViewTest, TermsLinksGoToTheOpener) {
  show();
  // The first emission passes no return location and the second passes one; both links must reach
  // the opener, in order. The handled value itself is not checked.
  g_signal_emit_by_name(signIn_->termsLabel().gobj(), "activate-link",
                        "https://orlith.example/terms", nullptr);
  gboolean handled = FALSE;
  g_signal_emit_by_name(signIn_->termsLabel().gobj(), "activate-link",
                        "https://orlith.example/privacy", &handled);
  EXPECT_THAT(opener_.opened,
              ElementsAre("https://orlith.example/terms", "https://orlith.example/privacy"));
}

TEST_F(SignInViewTest, ConfirmationsShowTheCheckAsAnIconBesideTheTextThatScreenReadersSkip) {
  // Shown: the exact text, and before it the icon, which assistive technology skips.
  const auto expectConfirmation = [&](AuthConfirmationLine& line, const std::string& text) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(testing::spinUntil([&] { return line.get_mapped(); }, std::chrono::seconds(5)));
    EXPECT_EQ(std::string(line.label().get_text()), text);
    EXPECT_EQ(line.get_first_child(), &line.icon());
    EXPECT_TRUE(line.icon().get_mapped());
    EXPECT_EQ(std::string(line.icon().get_icon_name()), "emblem-ok-symbolic");
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(line.icon().gobj()),
                                             GTK_ACCESSIBLE_ROLE_PRESENTATION));
    char* failure = gtk_test_accessible_check_state(GTK_ACCESSIBLE(line.icon().gobj()),
                                                    GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    EXPECT_EQ(failure, nullptr) << failure;
    g_free(failure);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(line.label().gobj()),
                                             GTK_ACCESSIBLE_ROLE_LABEL));
  };

  show();
  click(signIn_->createAccountButton());
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->nameEntry()); }, std::chrono::seconds(5)));
  store_->setChallenge("c1");
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->codeEntry()); }, std::chrono::seconds(5)));
  // The confirmation stays unmapped until a resend is requested.
  EXPECT_FALSE(signIn_->resentConfirmation().get_mapped());
  click(signIn_->resendButton());
  expectConfirmation(signIn_->resentConfirmation(), "A new code is on its way.");
  picture("signin-verify-resent");

  click(signIn_->backButton());
  settle();
  // The reset scene is reached from the verify scene by going back to the form first.
  ASSERT_TRUE(openPasswordResetFromSignIn());
  EXPECT_FALSE(signIn_->resetSentConfirmation().get_mapped());
  signIn_->resetEmailEntry().set_text("sam@orlith.test");
  click(signIn_->sendResetButton());
  expectConfirmation(signIn_->resetSentConfirmation(),
                     "If an account exists, we've emailed a reset link.");
  picture("signin-reset-sent");
}

TEST_F(SignInViewTest, LaysOutRightToLeftForARightToLeftLanguage) {
  // Set before show() so the view is built right-to-left; TearDown restores left-to-right.
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  show();
  click(signIn_->emailButton());
  settle();
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), inWindow;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(signIn_->backButton().gobj()),
                                       GTK_WIDGET(window_->gobj()), &origin, &inWindow));
  // The back button's top-left corner, mapped into window coordinates, must lie in the right half:
  // in a 900-pixel window, x above 450.
  EXPECT_GT(inWindow.x, window_->get_width() / 2);
  picture("signin-email-rtl");
}

TEST_F(SignInViewTest, DrawsWithTheDarkPalette) {
  // The palette is switched before the view exists, so the view is drawn dark from the start.
  styles_->setDark(true);
  show();
  settle();
  testing::WidgetPixels pixels = testing::renderWidget(GTK_WIDGET(window_->gobj()));
  pixels.save("signin-welcome-dark");
  // The canvas in a corner; the provider buttons stay white.
  EXPECT_TRUE(pixels.at(5, pixels.height() - 5).near({18, 18, 18, 255}, 4));
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), inWindow;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(signIn_->googleButton().gobj()),
                                       GTK_WIDGET(window_->gobj()), &origin, &inWindow));
  // A point 40 px right of and 6 px below the Google button's top-left corner must read white
  // within 4 per channel.
  EXPECT_TRUE(pixels.at(static_cast<int>(inWindow.x) + 40, static_cast<int>(inWindow.y) + 6)
                  .near({255, 255, 255, 255}, 4));
}

TEST_F(SignInViewTest, KeyboardFocusDrawsARingOfTwoPixelsThatStandsOutInLightAndDark) {
  show();
  // Each entry pairs a name with a widget; the helper focuses each in turn and switches the
  // palette with setDark for the second pass.
  const testing::FocusedControl welcome[] = {
      {"email", GTK_WIDGET(signIn_->emailButton().gobj())},
      {"google", GTK_WIDGET(signIn_->googleButton().gobj())},
      {"github", GTK_WIDGET(signIn_->githubButton().gobj())},
      {"create account", GTK_WIDGET(signIn_->createAccountButton().gobj())}};
  const testing::FocusedControl form[] = {
      {"back", GTK_WIDGET(signIn_->backButton().gobj())},
      {"sign-up tab", GTK_WIDGET(signIn_->modeSwitch().tab(EmailAuthMode::signUp).gobj())},
      {"sign in", GTK_WIDGET(signIn_->submitButton().gobj())},
      {"forgot password", GTK_WIDGET(signIn_->forgotPasswordButton().gobj())}};
  const auto setDark = [&](bool dark) { styles_->setDark(dark); };
  // The last argument names this set of controls.
  testing::expectFocusRingsInLightAndDark(window_->gobj(), welcome, setDark, "signin");

  // The form's sign-in mode, filled so that "Sign in" takes the focus.
  click(signIn_->emailButton());
  ASSERT_TRUE(
      testing::spinUntil([&] { return focused(signIn_->emailEntry()); }, std::chrono::seconds(5)));
  signIn_->emailEntry().set_text("demo@orlith.test");
  signIn_->passwordEntry().set_text("pw");
  settle();
  ASSERT_TRUE(signIn_->submitButton().get_sensitive());
  testing::expectFocusRingsInLightAndDark(window_->gobj(), form, setDark, "signin-form");
}

TEST_F(SignInViewTest, TheColumnLiftsAboveTheCentreAsTheWindowGrows) {
  // Traced: a 480-pixel height gives 44 extra pixels, 800 gives 140, and 200 gives none, so the
  // padding grows with the height and is zero for a short window.
  EXPECT_EQ(SignInColumn::extraBottomPadding(480), 44);
  EXPECT_EQ(SignInColumn::extraBottomPadding(800), 140);
  EXPECT_EQ(SignInColumn::extraBottomPadding(200), 0);
  show(460, 480);
  // Even in a 460-pixel-wide window, the view is at least its minimum width.
  EXPECT_GE(signIn_->get_width(), SignInView::kMinimumWidth);
  picture("signin-welcome-small");
}

}  // namespace
}  // namespace orlith
