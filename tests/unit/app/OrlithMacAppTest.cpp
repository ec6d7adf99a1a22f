// Start-up rules of the application: the launch work once, the update client at every
// appearance, the appearance applied at every appearance and every change of the choice.
#include <gmock/gmock.h>

#include "app/OrlithMacApp.h"
#include "support/FakeAppearanceEnvironment.h"
#include "support/SessionStoreFixture.h"

namespace orlith::testing {
namespace {

using ::testing::ElementsAre;

// The constructor opts in to diagnostics so the launch event actually reaches
// diagnosticsTransport_.
class OrlithMacAppTest : public SessionStoreFixture {
 protected:
  OrlithMacAppTest() { preferences_.setBoolean(std::string(DesktopDiagnostics::kOptInKey), true); }

  testing::FakeAppearanceEnvironment environment_;
  AppearanceSettings appearance_{preferences_, environment_};
  std::shared_ptr<FakeHttpTransport> diagnosticsTransport_ = std::make_shared<FakeHttpTransport>();
  DesktopDiagnostics diagnostics_{exampleEnvironment(), preferences_, *diagnosticsTransport_,
                                  "2.3"};
  NoUpdateClient updates_;
  // Declared last, as the app is built from the store and every member above it.
  OrlithMacApp app_{{*store_, appearance_, preferences_, diagnostics_, updates_}};
};

TEST_F(OrlithMacAppTest, RunsTheLaunchWorkOnceAndStartsUpdatesAtEveryAppearance) {
  // The session is stored before the first appearance so the launch bootstrap finds it.
  secrets_->setItem(storedSession("a@b", "v1").encode());
  app_.handleWindowAppear();
  EXPECT_TRUE(store_->didBootstrap());
  EXPECT_TRUE(updates_.isStarted());
  // The session becomes authenticated only after settling, since the bootstrap finishes
  // asynchronously.
  settle();
  EXPECT_TRUE(store_->state().isAuthenticated());
  app_.handleWindowAppear();
  settle();
  // Counts requests whose body mentions app_started: one over two appearances shows the launch
  // work ran once, while two applied appearances show it was applied at each.
  std::size_t started = 0;
  for (const auto& sent : diagnosticsTransport_->sent)
    started += sent.request.body.value_or("").find("app_started") != std::string::npos;
  EXPECT_EQ(started, 1u);
  EXPECT_EQ(environment_.applied.size(), 2u);
}

TEST_F(OrlithMacAppTest, MapsTheStoredAppearance) {
  // Only the exact lowercase names map; the empty string and "Dark" both fall back to system.
  const std::pair<const char*, AppAppearance> cases[] = {
      {"system", AppAppearance::system}, {"light", AppAppearance::light},
      {"dark", AppAppearance::dark},     {"", AppAppearance::system},
      {"Dark", AppAppearance::system},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(OrlithMacApp::applicationAppearance(raw), expected) << raw;
    // Writing the stored key alone changes the applied appearance, through the preferences and no
    // call into the app.
    preferences_.setString(std::string(AppearanceSettings::kPreferenceKey), raw);
    // Applied at once, by whatever writer, with no window involved.
    EXPECT_EQ(environment_.appAppearance(), expected) << raw;
  }
}

TEST(OrlithMacApp, AcceptsOnlyItsOwnBundleIdentifier) {
  EXPECT_TRUE(OrlithMacApp::isBundleIdentifierConsistent("com.tolvik.orlith.mac"));
  // An absent identifier is accepted as well as the app's own.
  EXPECT_TRUE(OrlithMacApp::isBundleIdentifierConsistent(std::nullopt));
  EXPECT_FALSE(OrlithMacApp::isBundleIdentifierConsistent("com.tolvik.orlith.other"));
}

}  // namespace
}  // namespace orlith::testing
