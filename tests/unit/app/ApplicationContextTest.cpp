// The application context hands windows and tabs the process's single instances: each tab's
// services carry diagnostics and, while there is a session, the cookie bootstrap.
#include "app/ApplicationContext.h"

#include <gtest/gtest.h>

#include "unit/session/SessionStoreFixture.h"

namespace orlith {
namespace {

// Contexts are built over the base fixture's session store, clock, transport and cookie jar, with
// a desktop that never reports dark, so each check reads those same objects back.
class ApplicationContextTest : public testing::SessionStoreFixture {
 protected:
  std::unique_ptr<ApplicationContext> makeContext() {
    // The opener only appends each URI to opened_, so openExternally can be checked without
    // starting anything; diagnostics post through transport_, whose sent list shows any request.
    return std::make_unique<ApplicationContext>(ApplicationContext::Dependencies{
        testing::exampleEnvironment(), *time_, *time_, *ids_, preferences_, appearance_, store_,
        std::make_shared<SessionCookieCoordinator>(testing::exampleHosts(), time_), webCookies_,
        std::make_unique<DesktopDiagnostics>(testing::exampleEnvironment(), preferences_,
                                             *transport_, "2.3"),
        nullptr, [this](const std::string& uri) { opened_.push_back(uri); }});
  }

  // The system side always reports light, while the app appearance simply stores what was last set
  // and starts at system.
  class LightEnvironment final : public AppearanceEnvironment {
   public:
    bool systemIsDark() const override { return false; }
    void setAppAppearance(AppAppearance appearance) override { appearance_ = appearance; }
    AppAppearance appAppearance() const override { return appearance_; }

   private:
    AppAppearance appearance_ = AppAppearance::system;
  };

  LightEnvironment environment_;
  // Declared after environment_ so that environment_ is constructed before the settings are bound
  // to it.
  AppearanceSettings appearance_{preferences_, environment_};
  std::vector<std::string> opened_;
};

TEST_F(ApplicationContextTest, TabsGetTheCookieBootstrapOnlyWithASession) {
  auto context = makeContext();
  SurfaceServices signedOut = context->surfaceServices();
  EXPECT_FALSE(signedOut.installSessionCookie);
  ASSERT_TRUE(signedOut.sendDiagnostics);
  signedOut.sendDiagnostics("app_ready", {});  // not opted in: nothing is sent
  // Settles before looking at the transport so that a send queued by sendDiagnostics would have
  // landed and shown up.
  settle();
  EXPECT_TRUE(transport_->sent.empty());
  signedOut.openExternally("https://example.invalid/");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/"});

  // Only services fetched after the session is activated are expected to carry the cookie
  // bootstrap.
  store_->activate(storedSession("a@orlith.example", "cookie-1"));
  SurfaceServices signedIn = context->surfaceServices();
  ASSERT_TRUE(signedIn.installSessionCookie);
  // The bootstrap's result must be run and settled before the jar is read; the one cookie's value
  // comes from the stored session, "cookie-1".
  run(signedIn.installSessionCookie({}));
  settle();
  ASSERT_EQ(webCookies_->cookies.size(), 1u);
  EXPECT_EQ(webCookies_->cookies[0].value, "cookie-1");
}

TEST_F(ApplicationContextTest, WindowsShareTheProcessInstancesAndFollowTheSession) {
  auto context = makeContext();
  WorkspaceWindowServices first = context->windowServices();
  WorkspaceWindowServices second = context->windowServices();
  // Comparing addresses, not contents, is what proves both windows hold the very same hub, claim
  // list and command queue.
  EXPECT_EQ(&first.hub, &second.hub);
  EXPECT_EQ(&first.claimedWindows, &second.claimedWindows);
  EXPECT_EQ(&first.pendingWindowCommands, &second.pendingWindowCommands);
  EXPECT_EQ(&first.pendingWindowCommands, &context->pendingWindowCommands());
  EXPECT_EQ(&first.preferences, &preferences_);
  // Every tab records its downloads where the update client looks before a restart.
  EXPECT_EQ(first.makeSurfaceServices().activeDownloads.get(), &context->activeDownloads());
  EXPECT_EQ(second.makeSurfaceServices().activeDownloads.get(), &context->activeDownloads());
  EXPECT_EQ(first.session, second.session);
  EXPECT_FALSE(context->updates().isInstallerBundled());

  int changes = 0;
  // The listener stays connected only while connection lives, so it hears the activation below.
  ScopedConnection connection = first.session->changed().connect([&] { ++changes; });
  store_->activate(storedSession("a@orlith.example", "cookie-2"));
  // Greater than zero, not an exact count, because activation may announce more than one change.
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(first.session->state().isAuthenticated());
  EXPECT_EQ(first.session->sessionRevision(), store_->sessionRevision());
}

}  // namespace
}  // namespace orlith
