// Signing in through the window's own widgets against the stand-in over HTTPS, with the real
// keyring of the test session: the workspace replaces the sign-in view, a new launch finds the
// session in the keyring, the two-factor sheet refuses a wrong code and takes the right one,
// and a provider's callback link is consumed once, its account asked about first (on Cancel,
// Continue waiting a moment), while links from elsewhere are set aside and the attempt waits on.
#include <gmock/gmock.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "RecordingBrowser.h"
#include "WorkspaceWindowFixture.h"
#include "base/BundleInfo.h"
#include "platform/secret/LibsecretSecretStore.h"
#include "session/SessionKeychain.h"
#include "signin/gtk/GtkProviderWaitingSheet.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;
using testing::RecordingBrowser;

// Signs in end to end through the real window. SignInRoad builds on the workspace fixture's
// launch() and openWindow(), drives widgets by emitting their signals, and checks outcomes in the
// window and in what the local HTTPS server recorded or minted over its own test routes.
// keyringSessionEmail reads the session item under the key the app uses, so a test can tell
// whether anything was kept. The provider tests start from startProviderAttempt, which leaves a
// signed-out window whose browser was opened, and feed callback links into that window's callback
// route through deliver.
class SignInRoad : public testing::WorkspaceWindowFixture {
 protected:
  // Emits clicked directly, without pointer input; GObject runs it even on an insensitive button,
  // so the guard tests below see whether the app itself ignores an early press.
  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

  SignInView& signInViewOf(MainWindow& window) {
    EXPECT_TRUE(testing::spinUntil(
        [&] { return window.signInView() && window.signInView()->get_mapped(); }, 10s));
    return *window.signInView();
  }

  void typeCredentials(SignInView& view, const std::string& account) {
    click(view.emailButton());
    // A short spin lets the email button's change of fields take effect before they are filled.
    testing::spinUntil([] { return false; }, 100ms);
    view.emailEntry().set_text(account);
    view.passwordEntry().set_text(testing::kPassword);
    // Submit turns sensitive only once the fields are acceptable, which the spin waits for.
    ASSERT_TRUE(testing::spinUntil([&] { return view.submitButton().get_sensitive(); }, 5s));
    click(view.submitButton());
  }

  nlohmann::json standinRequests() {
    httplib::SSLClient client("127.0.0.1", standin_.port());
    // The server's certificate is not checked on this side channel, which only reads the server's
    // record.
    client.enable_server_certificate_verification(false);
    auto reply = client.Get("/__standin/requests");
    // No reply gives an empty list, so counts drop to zero instead of throwing.
    return reply ? nlohmann::json::parse(reply->body) : nlohmann::json::array();
  }
  // The account of the session item in the test session's keyring, read as the app reads it.
  std::optional<std::string> keyringSessionEmail() const {
    const BundleInfo& bundle = BundleInfo::main();
    auto secrets =
        std::make_shared<LibsecretSecretStore>(AppIdentity::fromBundle(bundle).bundleIdentifier);
    SessionKeychain keychain(secrets, keychainService_);
    SecretReadResult result = secrets->read(keychain.key());
    // A missing item and a read error both count as no session.
    if (result.kind != SecretReadResult::Kind::data)
      return std::nullopt;
    return StoredSession::decode(result.data).email;
  }
  std::string handoffToken(const std::string& email) {
    return mint("/__standin/handoff", nlohmann::json{{"email", email}});
  }
  std::string mint(const char* route, const nlohmann::json& body) {
    httplib::SSLClient client("127.0.0.1", standin_.port());
    client.enable_server_certificate_verification(false);
    auto reply = client.Post(route, body.dump(), "application/json");
    // Empty when there is no reply or the reply has no token, which callers assert against.
    return reply ? nlohmann::json::parse(reply->body).value("token", "") : "";
  }
  int requestsTo(const std::string& path) {
    int count = 0;
    for (const auto& request : standinRequests())
      count += request.value("path", "") == path;
    return count;
  }

  // A window signed out with a provider attempt waiting in the browser.
  struct Waiting {
    MainWindow& window;
    SignInView& view;
    std::shared_ptr<SignInServices> services;
  };
  // The window gets its own SignInServices so the test can reach its callback route; pressing the
  // Google button opens the recording browser, which the wait checks.
  Waiting startProviderAttempt(RecordingBrowser& browser) {
    launch();
    auto services = std::make_shared<SignInServices>();
    MainWindow::Options options;
    options.signIn = services;
    MainWindow& window = openWindow(std::move(options));
    SignInView& view = signInViewOf(window);
    click(view.googleButton());
    EXPECT_TRUE(testing::spinUntil([&] { return !browser.firstOpened().empty(); }, 30s));
    return {window, view, services};
  }
  bool deliver(Waiting& waiting, const std::string& query) {
    // The parse result is dereferenced, so the query must make a valid callback URL.
    return waiting.services->callbackRoute().deliver(
        *Url::parse("orlith://auth/callback?" + query));
  }
  static SignInAlert* shownQuestion(SignInView& view) {
    // Null unless a question exists and is mapped, so a closed one does not count.
    return view.accountQuestion() && view.accountQuestion()->get_mapped() ? view.accountQuestion()
                                                                          : nullptr;
  }
  // The waiting sheet is back, saying this.
  static bool sheetSays(const std::string& notice) {
    return GtkProviderWaitingSheet::openSheet() != nullptr &&
           GtkProviderWaitingSheet::openSheet()->get_mapped() &&
           std::string(GtkProviderWaitingSheet::openSheetNotice()->get_text()) == notice;
  }
};

TEST_F(SignInRoad, APasswordSignInReachesTheWorkspaceAndSurvivesARestart) {
  launch();
  MainWindow& window = openWindow();
  SignInView& view = signInViewOf(window);
  testing::renderWidget(GTK_WIDGET(window.gobj())).save("road-signed-out");
  typeCredentials(view, testing::kDemoAccount);

  ASSERT_TRUE(testing::spinUntil([&] { return window.workspace() != nullptr; }, 30s));
  EXPECT_EQ(window.signInView(), nullptr);
  // The signed-in window shows no visible update indicator.
  EXPECT_FALSE(window.updateIndicator() && window.updateIndicator()->get_visible());
  auto tab = window.tabs()->selectedTab();
  ASSERT_TRUE(waitReady(window, tab, 60s));
  testing::saveSnapshot(webViewOf(window, tab), "road-workspace");

  // The keyring holds the session (it is saved right after the sign-in, in the background).
  EXPECT_TRUE(testing::spinUntil(
      [&] { return keyringSessionEmail() == std::optional<std::string>(testing::kDemoAccount); },
      30s));
  // A new launch restores the session from the keyring without signing in.
  launch();
  // On failure the message shows the state kind and what the keyring holds.
  ASSERT_TRUE(context_->sessionStore().state().isAuthenticated())
      << static_cast<int>(context_->sessionStore().state().kind) << " keyring "
      << keyringSessionEmail().value_or("none");
  EXPECT_EQ(context_->sessionStore().currentSession()->email, testing::kDemoAccount);
  MainWindow& again = openWindow();
  EXPECT_NE(again.workspace(), nullptr);

  // Signing out returns to the sign-in view and destroys the workspace with its web views.
  context_->sessionStore().signOut();
  ASSERT_TRUE(testing::spinUntil([&] { return again.signInView() != nullptr; }, 10s));
  EXPECT_EQ(again.workspace(), nullptr);
}

TEST_F(SignInRoad, TheTwoFactorSheetRefusesAWrongCodeAndTakesTheRightOne) {
  launch();
  MainWindow& window = openWindow();
  SignInView& view = signInViewOf(window);
  typeCredentials(view, testing::kTwoFactorAccount);
  ASSERT_TRUE(testing::spinUntil(
      [&] { return view.twoFactorSheet() && view.twoFactorSheet()->get_mapped(); }, 30s));
  TwoFactorChallengeSheet& sheet = *view.twoFactorSheet();

  sheet.codeEntry().set_text("000000");
  // Enter in the code entry submits, as the Verify button would.
  g_signal_emit_by_name(sheet.codeEntry().gobj(), "activate");
  ASSERT_TRUE(testing::spinUntil([&] { return sheet.errorLabel().get_visible(); }, 30s));
  EXPECT_EQ(std::string(sheet.errorLabel().get_text()), kTwoFactorRetryMessage);
  // The wrong code is cleared from the entry for the next try.
  EXPECT_EQ(std::string(sheet.codeEntry().get_text()), "");
  testing::waitForDraw(GTK_WIDGET(sheet.gobj()));
  testing::renderWidget(GTK_WIDGET(sheet.gobj())).save("road-two-factor-wrong");

  sheet.codeEntry().set_text(" 123456 ");
  // Passes when the error is already hidden or hides within 2 s after new text is typed.
  EXPECT_FALSE(sheet.errorLabel().get_visible() &&
               testing::spinUntil([&] { return !sheet.errorLabel().get_visible(); }, 2s) == false);
  click(sheet.verifyButton());
  ASSERT_TRUE(testing::spinUntil([&] { return window.workspace() != nullptr; }, 30s));
  EXPECT_TRUE(context_->sessionStore().state().isAuthenticated());
}

TEST_F(SignInRoad, AnUnreadableStoredSessionShowsTheRecoveryScreenUntilSignOut) {
  const BundleInfo& bundle = BundleInfo::main();
  auto secrets =
      std::make_shared<LibsecretSecretStore>(AppIdentity::fromBundle(bundle).bundleIdentifier);
  SessionKeychain keychain(secrets, keychainService_);
  // Text that does not decode as a stored session, written under the app's session key.
  ASSERT_TRUE(SessionKeychain::writeItem(*secrets, keychain.key(), "not a stored session"));

  launch();
  ASSERT_EQ(context_->sessionStore().state().kind, SessionState::Kind::recoveryUnavailable);
  MainWindow& window = openWindow();
  ASSERT_NE(window.recoveryView(), nullptr);
  EXPECT_EQ(std::string(window.recoveryView()->title().get_text()),
            "Couldn’t read your saved sign-in");
  // Unlike the signed-in window, the recovery screen keeps any update indicator visible.
  EXPECT_TRUE(window.updateIndicator() == nullptr || window.updateIndicator()->get_visible());
  testing::spinUntil([] { return false; }, 200ms);
  testing::renderWidget(GTK_WIDGET(window.gobj())).save("road-recovery");

  click(window.recoveryView()->signOutButton());
  ASSERT_TRUE(testing::spinUntil([&] { return window.signInView() != nullptr; }, 10s));
  EXPECT_EQ(window.recoveryView(), nullptr);
}

TEST_F(SignInRoad, ASignUpWithTheEmailedCodeReachesTheWorkspace) {
  launch();
  MainWindow& window = openWindow();
  SignInView& view = signInViewOf(window);
  click(view.createAccountButton());
  ASSERT_TRUE(testing::spinUntil([&] { return view.nameEntry().get_mapped(); }, 5s));
  view.nameEntry().set_text("Sam Example");
  view.emailEntry().set_text("sam@orlith.test");
  view.passwordEntry().set_text("correct horse");
  ASSERT_TRUE(testing::spinUntil([&] { return view.submitButton().get_sensitive(); }, 5s));
  click(view.submitButton());
  // The code entry appears only after the sign-up request is accepted.
  ASSERT_TRUE(testing::spinUntil([&] { return view.codeEntry().get_mapped(); }, 30s));
  view.codeEntry().set_text("123456");
  g_signal_emit_by_name(view.codeEntry().gobj(), "activate");
  ASSERT_TRUE(testing::spinUntil([&] { return window.workspace() != nullptr; }, 30s));
  EXPECT_EQ(context_->sessionStore().currentSession()->email, "sam@orlith.test");
}

TEST_F(SignInRoad, APasswordResetShowsItsConfirmation) {
  launch();
  MainWindow& window = openWindow();
  SignInView& view = signInViewOf(window);
  click(view.emailButton());
  testing::spinUntil([] { return false; }, 100ms);
  click(view.forgotPasswordButton());
  ASSERT_TRUE(testing::spinUntil([&] { return view.resetEmailEntry().get_mapped(); }, 5s));
  view.resetEmailEntry().set_text(testing::kDemoAccount);
  g_signal_emit_by_name(view.resetEmailEntry().gobj(), "activate");
  // The model's flag marks that the reset mail was sent.
  ASSERT_TRUE(testing::spinUntil([&] { return view.model().resetEmailSent(); }, 30s));
  testing::spinUntil([] { return false; }, 200ms);
  testing::renderWidget(GTK_WIDGET(window.gobj())).save("road-reset-sent");
  int requests = 0;
  for (const auto& request : standinRequests())
    requests += request.value("path", "") == "/api/auth/forgot-password";
  // Exactly one reset request reached the server.
  EXPECT_EQ(requests, 1);
}

TEST_F(SignInRoad, AProviderCallbackIsConsumedOnceAndASecondOneIsIgnored) {
  RecordingBrowser browser;
  Waiting waiting = startProviderAttempt(browser);
  MainWindow& window = waiting.window;
  SignInView& view = waiting.view;
  const std::shared_ptr<SignInServices>& services = waiting.services;
  const std::string opened = browser.firstOpened();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.rfind("https://", 0), 0u) << opened;
  ASSERT_NE(GtkProviderWaitingSheet::openSheet(), nullptr);
  // The button stays insensitive while the browser attempt runs.
  EXPECT_FALSE(view.googleButton().get_sensitive());
  // Read as the text it shows while the browser is open.
  char* misread = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view.googleButton().gobj()),
                                                     GTK_ACCESSIBLE_PROPERTY_LABEL, "Opening…");
  EXPECT_EQ(misread, nullptr) << misread;
  g_free(misread);
  testing::waitForDraw(GTK_WIDGET(GtkProviderWaitingSheet::openSheet()->gobj()));
  testing::renderWidget(GTK_WIDGET(GtkProviderWaitingSheet::openSheet()->gobj()))
      .save("road-provider-waiting");

  const std::string token = handoffToken(testing::kDemoAccount);
  ASSERT_FALSE(token.empty());
  const Url callback = *Url::parse("orlith://auth/callback?token=" + token);
  // Delivered twice; both deliveries are accepted, yet only one consume request is expected below.
  EXPECT_TRUE(services->callbackRoute().deliver(callback));
  EXPECT_TRUE(services->callbackRoute().deliver(callback));
  // The account is named and agreed to before anything of it is kept.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return view.accountQuestion() && view.accountQuestion()->get_mapped(); }, 30s));
  EXPECT_EQ(std::string(view.accountQuestion()->get_title()),
            std::string("Sign in as ") + testing::kDemoAccount + "?");
  EXPECT_EQ(window.workspace(), nullptr);
  // Nothing is in the keyring before the account is agreed to.
  EXPECT_FALSE(keyringSessionEmail());
  // Continue takes a press only after a moment.
  ASSERT_TRUE(testing::spinUntil([&] { return view.accountQuestion()->button(1).get_sensitive(); },
                                 SignInAlert::kGuardTime + 2s));
  click(view.accountQuestion()->button(1));
  ASSERT_TRUE(testing::spinUntil([&] { return window.workspace() != nullptr; }, 30s));
  EXPECT_EQ(GtkProviderWaitingSheet::openSheet(), nullptr);

  int consumed = 0;
  for (const auto& request : standinRequests())
    consumed += request.value("path", "") == "/api/auth/native/consume";
  // One consume request despite the two deliveries.
  EXPECT_EQ(consumed, 1);
}

TEST_F(SignInRoad, TheAccountQuestionOpensOnCancelAndContinueTakesAPressOnlyAfterAMoment) {
  RecordingBrowser browser;
  Waiting waiting = startProviderAttempt(browser);
  ASSERT_TRUE(deliver(waiting, "token=" + handoffToken(testing::kDemoAccount)));
  SignInAlert* question = nullptr;
  ASSERT_TRUE(testing::spinUntil([&] { return (question = shownQuestion(waiting.view)); }, 30s));
  // Cancel is both focused and default, so Enter or a reflex press cancels.
  EXPECT_EQ(question->get_focus(), &question->button(0)) << "Cancel has the focus";
  EXPECT_EQ(question->get_default_widget(), &question->button(0)) << "Cancel is the default";
  EXPECT_FALSE(question->button(1).get_sensitive());
  EXPECT_TRUE(question->button(1).has_css_class("suggested-action"));

  // A press in the first moment does nothing; one after it enters the account.
  click(question->button(1));
  testing::spinUntil([] { return false; }, 300ms);
  EXPECT_EQ(shownQuestion(waiting.view), question);
  EXPECT_EQ(waiting.window.workspace(), nullptr);
  ASSERT_TRUE(testing::spinUntil([&] { return question->button(1).get_sensitive(); },
                                 SignInAlert::kGuardTime + 2s));
  click(question->button(1));
  ASSERT_TRUE(testing::spinUntil([&] { return waiting.window.workspace() != nullptr; }, 30s));
}

TEST_F(SignInRoad, AccountsThatCannotBeShownAsTheyAreAreSetAsideAndLoggedOut) {
  RecordingBrowser browser;
  Waiting waiting = startProviderAttempt(browser);
  // Lowercase hex, high half first: byte 0xff gives "ff" and the letter m gives "6d".
  auto hex = [](const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
    return out;
  };
  // Each address must be turned away after the server opened a session for it; the 300-byte case
  // is 288 m's plus the 12-byte "@orlith.test".
  const std::pair<const char*, std::string> cases[] = {
      {"invalid UTF-8", "me@orlith.te\xffst"},
      {"bidi override", "\u202Etset.htilro@em"},
      {"invisible separator", "me@orlith\u2063.test"},
      {"line break", "me@orlith.test\nSign in as you@orlith.test"},
      {"300 bytes", std::string(300 - 12, 'm') + "@orlith.test"},
      {"two @", "me@you@orlith.test"},
      {"no @", "me.orlith.test"},
  };
  // The logout count before the loop, raised by one per case so each case expects exactly one
  // more.
  int logouts = requestsTo("/api/auth/logout");
  for (const auto& [name, email] : cases) {
    SCOPED_TRACE(name);
    // Sent as bytes, so that the reply carries them exactly.
    const std::string token = mint("/__standin/handoff-bytes", {{"emailHex", hex(email)}});
    ASSERT_TRUE(deliver(waiting, "token=" + token));
    EXPECT_TRUE(
        testing::spinUntil([&] { return requestsTo("/api/auth/logout") == logouts + 1; }, 30s))
        << "the session it opened is logged out";
    ++logouts;
    // The waiting sheet comes back with a non-empty notice, while no question, alert or keyring
    // item appears.
    EXPECT_TRUE(testing::spinUntil(
        [] {
          return GtkProviderWaitingSheet::openSheet() &&
                 GtkProviderWaitingSheet::openSheet()->get_mapped() &&
                 !std::string(GtkProviderWaitingSheet::openSheetNotice()->get_text()).empty();
        },
        10s))
        << "the waiting sheet is back, saying why";
    EXPECT_EQ(shownQuestion(waiting.view), nullptr);
    EXPECT_EQ(waiting.view.alert(), nullptr) << "no alert";
    EXPECT_FALSE(keyringSessionEmail());
  }

  // A long name that is sound is shown whole, isolated, within the monitor.
  const std::string longName = std::string(254 - 12, 'm') + "@orlith.test";
  ASSERT_TRUE(deliver(waiting, "token=" + handoffToken(longName)));
  SignInAlert* question = nullptr;
  ASSERT_TRUE(testing::spinUntil([&] { return (question = shownQuestion(waiting.view)); }, 30s));
  testing::waitForDraw(GTK_WIDGET(question->gobj()));
  EXPECT_EQ(std::string(question->get_title()), "Sign in as " + longName + "?");
  // The label wraps the address in the Unicode left-to-right isolate and pop-isolate marks,
  // setting it apart from the text around it.
  EXPECT_EQ(std::string(question->subjectLabel().get_text()), "\u2066" + longName + "\u2069");
  // More than one line means it wraps, and no ellipsizing means no part is cut.
  EXPECT_GT(pango_layout_get_line_count(question->subjectLabel().get_layout()->gobj()), 1);
  EXPECT_EQ(question->subjectLabel().get_ellipsize(), Pango::EllipsizeMode::NONE);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(question->gobj()));
  // The monitor showing the question's surface, whose width bounds the question.
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(
      display, gtk_native_get_surface(GTK_NATIVE(question->gobj())));
  ASSERT_NE(monitor, nullptr);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  EXPECT_LE(question->get_width(), area.width);
  // Also no wider than 600 pixels, whatever the monitor.
  EXPECT_LE(question->get_width(), 600);
  testing::renderWidget(GTK_WIDGET(question->gobj())).save("road-account-question-long");
  question->dismiss();
}

TEST_F(SignInRoad, AStrangersPendingLinkIsAskedAboutAfterItsCodeAndTheAttemptGoesOn) {
  RecordingBrowser browser;
  Waiting waiting = startProviderAttempt(browser);
  // A pending link for another account opens the two-factor sheet first.
  ASSERT_TRUE(deliver(
      waiting, "pending=" + mint("/__standin/pending", {{"email", "stranger@orlith.test"}})));
  ASSERT_TRUE(testing::spinUntil(
      [&] { return waiting.view.twoFactorSheet() && waiting.view.twoFactorSheet()->get_mapped(); },
      30s));
  // The person's own link waits behind it.
  ASSERT_TRUE(deliver(waiting, "token=" + handoffToken(testing::kDemoAccount)));
  waiting.view.twoFactorSheet()->codeEntry().set_text("123456");
  click(waiting.view.twoFactorSheet()->verifyButton());

  SignInAlert* question = nullptr;
  ASSERT_TRUE(testing::spinUntil([&] { return (question = shownQuestion(waiting.view)); }, 30s));
  EXPECT_EQ(std::string(question->get_title()), "Sign in as stranger@orlith.test?");
  // The account name comes from reading the bootstrap with the session the code opened.
  EXPECT_GE(requestsTo("/api/app/bootstrap"), 1) << "the account is read with the new session";
  EXPECT_FALSE(keyringSessionEmail());
  EXPECT_EQ(waiting.window.workspace(), nullptr);
  // Cancelling the stranger's question must log that session out: one logout more than before.
  const int logouts = requestsTo("/api/auth/logout");
  click(question->button(0));
  ASSERT_TRUE(
      testing::spinUntil([&] { return requestsTo("/api/auth/logout") == logouts + 1; }, 20s));

  // Then the person's own.
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        // Reassigned so the next steps act on the second question, not the dismissed one.
        question = shownQuestion(waiting.view);
        return question && std::string(question->get_title()) ==
                               std::string("Sign in as ") + testing::kDemoAccount + "?";
      },
      30s));
  ASSERT_TRUE(testing::spinUntil([&] { return question->button(1).get_sensitive(); }, 5s));
  click(question->button(1));
  ASSERT_TRUE(testing::spinUntil([&] { return waiting.window.workspace() != nullptr; }, 30s));
  EXPECT_EQ(context_->sessionStore().currentSession()->email, testing::kDemoAccount);
}

TEST_F(SignInRoad, TenLinksInABurstGiveAtMostThreeQuestions) {
  RecordingBrowser browser;
  Waiting waiting = startProviderAttempt(browser);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(
        deliver(waiting, "token=" + handoffToken("s" + std::to_string(i) + "@orlith.test")));
  }
  int questions = 0;
  auto shownTitle = [&] {
    SignInAlert* question = shownQuestion(waiting.view);
    return question ? std::string(question->get_title()) : std::string();
  };
  // Each question shown within 5 s is counted and cancelled; the loop ends when none appears.
  while (testing::spinUntil([&] { return !shownTitle().empty(); }, 5s)) {
    ++questions;
    const std::string title = shownTitle();
    click(shownQuestion(waiting.view)->button(0));
    // Waits for the title to change so one question is not counted twice.
    ASSERT_TRUE(testing::spinUntil([&] { return shownTitle() != title; }, 10s));
  }
  EXPECT_LE(questions, 3);
  // At most three of the ten tokens are consumed, leaving at least seven unused.
  EXPECT_LE(requestsTo("/api/auth/native/consume"), 3) << "at least 7 tokens left unconsumed";
  EXPECT_TRUE(testing::spinUntil(
      [] {
        // After the burst the waiting sheet warns that the links came from elsewhere.
        return sheetSays(
            "Sign-in links came from somewhere else. If you didn’t expect them, cancel and start "
            "again.");
      },
      10s));
  testing::renderWidget(GTK_WIDGET(GtkProviderWaitingSheet::openSheet()->gobj()))
      .save("road-provider-foreign-links");
}

}  // namespace
}  // namespace orlith
