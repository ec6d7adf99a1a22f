// The settings' state: login item statuses, changes against a scripted login item, the error
// line and its clearing, diagnostics consent, the account section and the version line.
#include "app/GeneralSettingsView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/LoginItem.h"
#include "base/BundleInfo.h"
#include "unit/app/AppFixture.h"

namespace orlith {
namespace {

// Registration as the test scripts it: the status each call leaves, or a refusal.
class ScriptedLoginItem final : public LoginItem {
 public:
  LoginItemState status() const override { return current; }
  // The call is recorded before a refusal is thrown, so a refused call still appears in calls and
  // leaves current unchanged.
  void registerItem() override {
    calls.push_back("register");
    if (refuse)
      throw LoginItemError("refused");
    // afterRegister lets a case make registration succeed yet leave a state other than enabled.
    current = afterRegister;
  }
  void unregisterItem() override {
    calls.push_back("unregister");
    if (refuse)
      throw LoginItemError("refused");
    current = LoginItemState::notRegistered;
  }

  LoginItemState current = LoginItemState::notRegistered;
  LoginItemState afterRegister = LoginItemState::enabled;
  bool refuse = false;
  std::vector<std::string> calls;
};

// No call is made when the item already has the wanted state, with awaiting approval counting as
// on and unavailable as off; after registering, the resulting state decides success, so
// "registered but still off" fails.
TEST(LoginItemState, SetEnabledCallsOnlyWhenNeededAndChecksTheOutcome) {
  constexpr LoginItemState off = LoginItemState::notRegistered;
  constexpr LoginItemState on = LoginItemState::enabled;
  constexpr LoginItemState approval = LoginItemState::requiresApproval;
  constexpr LoginItemState unavailable = LoginItemState::unavailable;
  struct Case {
    const char* name;
    LoginItemState status;
    LoginItemState afterRegister;
    bool refuse;
    bool enable;
    std::vector<std::string> calls;
    bool ok;
  } cases[] = {
      {"already on", on, on, false, true, {}, true},
      {"awaiting approval counts as on", approval, on, false, true, {}, true},
      {"already off", off, on, false, false, {}, true},
      {"unavailable counts as off", unavailable, on, false, false, {}, true},
      {"turn on", off, on, false, true, {"register"}, true},
      {"turn on, approval needed", off, approval, false, true, {"register"}, true},
      {"registered but still off", off, off, false, true, {"register"}, false},
      {"refused", off, on, true, true, {"register"}, false},
      {"turn off", on, on, false, false, {"unregister"}, true},
      {"refused off", approval, on, true, false, {"unregister"}, false},
  };
  for (const Case& c : cases) {
    // A fresh item per case keeps calls and states from leaking between cases.
    ScriptedLoginItem item;
    item.current = c.status;
    item.afterRegister = c.afterRegister;
    item.refuse = c.refuse;
    EXPECT_EQ(setLoginItemEnabled(item, c.enable), c.ok) << c.name;
    EXPECT_EQ(item.calls, c.calls) << c.name;
  }
}

// The view gets a runner that queues each job instead of running it, and a cancel callback that
// only counts.
class GeneralSettingsViewTest : public ::testing::Test, protected testing::AppFixture {
 protected:
  // Jobs wait until the test runs them, as a worker would finish later.
  void runJobs() {
    // Moving out then clearing leaves pending empty, so jobs queued while these run wait for the
    // next runJobs.
    auto jobs = std::move(pending);
    pending.clear();
    for (auto& job : jobs)
      job();
  }

  std::shared_ptr<ScriptedLoginItem> item = std::make_shared<ScriptedLoginItem>();
  std::vector<std::function<void()>> pending;
  int cancels = 0;
  // Declared after item, pending and cancels, which must already be initialized when the view is
  // created from them.
  std::shared_ptr<GeneralSettingsView> view = GeneralSettingsView::create(
      {session, preferences, appearance, item,
       [this](std::function<GeneralSettingsView::LoginItemResult()> job,
              std::function<void(GeneralSettingsView::LoginItemResult)> done) {
         // The job and its completion both run later, on the caller of runJobs, with the job's
         // result handed straight to done.
         pending.push_back([job, done] { done(job()); });
       },
       [this] { ++cancels; }});
};

// Until the queued job reports back, the toggle shows busy and still reads off.
TEST_F(GeneralSettingsViewTest, ToggleIsBusyUntilTheRealStateArrives) {
  view->loginItemToggleChanged(true);
  EXPECT_TRUE(view->loginItemBusy());
  EXPECT_FALSE(view->loginItemToggleOn());
  runJobs();
  EXPECT_FALSE(view->loginItemBusy());
  EXPECT_TRUE(view->loginItemToggleOn());
  EXPECT_FALSE(view->loginItemError());

  // A registration that ends in requiresApproval reads as on, shows the approval hint and is no
  // error.
  item->afterRegister = LoginItemState::requiresApproval;
  item->current = LoginItemState::notRegistered;
  view->loginItemToggleChanged(true);
  runJobs();
  EXPECT_TRUE(view->loginItemToggleOn());
  EXPECT_TRUE(view->showsApprovalHint());
  EXPECT_FALSE(view->loginItemError());
}

TEST_F(GeneralSettingsViewTest, ARefusalShowsTheErrorUntilTheAppBecomesActive) {
  item->refuse = true;
  view->loginItemToggleChanged(true);
  runJobs();
  EXPECT_FALSE(view->loginItemToggleOn());
  EXPECT_EQ(view->loginItemError(),
            "Couldn't change launch at login. Check your autostart settings.");
  // The state changed while the error showed; becoming active queues a fresh read, which clears
  // the error once run.
  item->current = LoginItemState::enabled;  // changed elsewhere meanwhile
  view->applicationDidBecomeActive();
  runJobs();
  EXPECT_FALSE(view->loginItemError());
  EXPECT_EQ(view->loginItemState(), LoginItemState::enabled);

  item->refuse = true;
  view->loginItemToggleChanged(false);
  runJobs();
  ASSERT_TRUE(view->loginItemError());
  item->refuse = false;
  view->loginItemToggleChanged(false);
  runJobs();
  EXPECT_FALSE(view->loginItemError()) << "a later success clears it";
}

TEST_F(GeneralSettingsViewTest, AnUnavailableItemShowsOffWithNoHintOrError) {
  item->current = LoginItemState::unavailable;
  view->refreshLoginItemState();
  runJobs();
  EXPECT_EQ(view->loginItemState(), LoginItemState::unavailable);
  EXPECT_FALSE(view->loginItemToggleOn());
  EXPECT_FALSE(view->showsApprovalHint());
  EXPECT_FALSE(view->loginItemError());
}

// The view is released before its job runs; the job itself still registers the item, and the run
// must go through without touching the released view.
TEST_F(GeneralSettingsViewTest, WorkFinishingAfterTheSettingsAreGoneIsDropped) {
  view->loginItemToggleChanged(true);
  view.reset();
  runJobs();
  EXPECT_EQ(item->current, LoginItemState::enabled);
}

// Turning diagnostics on cancels nothing; turning them off calls the cancel callback exactly once.
TEST_F(GeneralSettingsViewTest, DiagnosticsOffStopsEventsAndOnSendsNothing) {
  EXPECT_FALSE(view->diagnostics());
  view->diagnosticsChanged(true);
  EXPECT_EQ(preferences.boolean(GeneralSettingsView::kDiagnosticsKey), true);
  EXPECT_EQ(cancels, 0);
  view->diagnosticsChanged(false);
  EXPECT_EQ(preferences.boolean(GeneralSettingsView::kDiagnosticsKey), false);
  EXPECT_EQ(cancels, 1);
}

// Only an authenticated session gives a section; no e-mail or an empty one gives a section without
// an address.
TEST_F(GeneralSettingsViewTest, AccountSectionFollowsTheSession) {
  using Section = GeneralSettingsView::AccountSection;
  struct Case {
    const char* name;
    SessionState state;
    std::optional<Section> section;
  } cases[] = {
      {"signed out", SessionState::unauthenticated(), std::nullopt},
      {"loading", SessionState::loading(), std::nullopt},
      {"no e-mail", SessionState::authenticated(std::nullopt), Section{}},
      {"empty e-mail", SessionState::authenticated(""), Section{}},
      {"e-mail", SessionState::authenticated("ada@example.com"), Section{"ada@example.com"}},
  };
  for (const Case& c : cases) {
    session.setState(c.state);
    EXPECT_EQ(view->accountSection(), c.section) << c.name;
  }
  view->signOut();
  EXPECT_EQ(session.signOuts, 1);
}

// Choosing dark stores the raw "dark" and applies dark to the fixture's desktop; the version line
// is built from the bundle's values, here "1.0" and "1".
TEST_F(GeneralSettingsViewTest, AppearanceAndVersion) {
  view->setAppearance(OrlithAppearancePreference::dark);
  EXPECT_EQ(preferences.string("orlith.appearance"), "dark");
  EXPECT_EQ(view->appearance(), OrlithAppearancePreference::dark);
  EXPECT_EQ(desktop.current, AppAppearance::dark);
  EXPECT_EQ(
      GeneralSettingsView::versionLine(BundleInfo().appVersion(), BundleInfo().buildVersion()),
      "Version 1.0 (1)");
}

}  // namespace
}  // namespace orlith
