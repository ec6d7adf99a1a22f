// The window's session port over the real SessionStore, and the fake that window tests use.
#include "workspace/window/WorkspaceSession.h"

#include <gtest/gtest.h>

#include "support/FakeWorkspaceSession.h"
#include "support/SessionStoreFixture.h"

namespace orlith {
namespace {

class SessionStoreWorkspaceSessionTest : public testing::SessionStoreFixture {
 protected:
  SessionStoreWorkspaceSession session_{store_};
  int changes_ = 0;
  // Connected when the fixture is built, so every signal from the first sign-in on is counted.
  ScopedConnection counting_ = session_.changed().connect([this] { ++changes_; });
};

TEST_F(SessionStoreWorkspaceSessionTest, FollowsTheStoreAndSignalsOnlyTheWindowsFields) {
  EXPECT_EQ(session_.state().kind, SessionState::Kind::loading);
  signInWith("cookie-1", "ada@orlith.example");
  EXPECT_TRUE(session_.state().isAuthenticated());
  EXPECT_EQ(session_.state().email, "ada@orlith.example");
  ASSERT_TRUE(session_.currentSession());
  EXPECT_EQ(session_.currentSession()->cookie.value, "cookie-1");
  EXPECT_EQ(session_.sessionRevision(), store_->sessionRevision());
  // Sign-in also publishes busy and error fields, which the window does not follow.
  int windowFields = 0;
  // takeTrail lists the fields the store published. Only the state, session and revision entries
  // should each cause one signal.
  for (const std::string& entry : takeTrail()) {
    if (entry.starts_with("state=") || entry.starts_with("session=") ||
        entry.starts_with("revision="))
      ++windowFields;
  }
  EXPECT_EQ(changes_, windowFields);

  changes_ = 0;
  // The error flag is a store field the window does not follow, so no signal fires.
  store_->setShowingError(true);
  EXPECT_EQ(changes_, 0);

  const auto revision = session_.sessionRevision();
  session_.signOut();
  // Sign-out completes asynchronously, so its queued work must run before the state is checked.
  settle();
  EXPECT_EQ(session_.state().kind, SessionState::Kind::unauthenticated);
  EXPECT_FALSE(session_.currentSession());
  EXPECT_GT(session_.sessionRevision(), revision);
  EXPECT_GT(changes_, 0);
}

TEST_F(SessionStoreWorkspaceSessionTest, RecoveryReachesTheStore) {
  signInWith("cookie-1");
  const std::size_t requests = transport_->sent.size();
  // Scripts the reply for the one request the forced recovery is expected to send.
  transport_->reply(200);
  // The current revision and true, which the failure message calls forced, make the store ask the
  // service again.
  session_.recoverSession(session_.sessionRevision(), true);
  settle();
  EXPECT_EQ(transport_->sent.size(), requests + 1) << "a forced recovery asks the service";
}

TEST(FakeWorkspaceSessionTest, SignInRaisesTheRevisionAndSignals) {
  testing::FakeWorkspaceSession session;
  int changes = 0;
  ScopedConnection counting = session.changed().connect([&] { ++changes; });
  session.signIn("ada@orlith.example");
  EXPECT_TRUE(session.state().isAuthenticated());
  ASSERT_TRUE(session.currentSession());
  EXPECT_TRUE(session.currentSession()->cookie.httpCookie());
  // The fake's first sign-in gives revision 1.
  EXPECT_EQ(session.sessionRevision(), 1);
  session.recoverSession(1, false);
  session.signOut();
  // Recovery and sign-out are recorded with their arguments, but the count of 1 shows neither
  // signals on the fake.
  EXPECT_EQ(session.recoveries, (std::vector<testing::FakeWorkspaceSession::Recovery>{{1, false}}));
  EXPECT_EQ(session.signOuts, 1);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace orlith
