// The session store's launch restore, session activation and cookie reconciliation.
#include <gtest/gtest.h>

#include "support/SessionStoreFixture.h"

namespace orlith::testing {
namespace {

using namespace std::chrono_literals;
using Trail = std::vector<std::string>;

// Adds no members. Each test works on the fixture's store, fake keyring, fake web cookies,
// transport, manual queue and recorded trail.
class SessionStoreTest : public SessionStoreFixture {};

TEST_F(SessionStoreTest, RestoreMapsEachVaultOutcomeOnceTheKeyringAnswers) {
  // Each case is one launch. It sets the keyring item, whether reading it fails and the sign-out
  // flag, then gives the state the store must reach, the entered cookie's expiry and whether the
  // item is still in the keyring afterwards.
  struct Case {
    const char* name;
    std::optional<std::string> item;
    bool flagSet;
    bool readFails;
    SessionState state;
    std::optional<double> expiresAt;  // of the entered session
    bool itemKept;
  };
  // These are one hour before and one hour after the manual clock's default wall start, in
  // reference seconds, so one stored cookie is past its expiry and the other is not.
  const double expired = referenceSecondsFrom(ManualTime::kDefaultWallStart - 1h);
  const double later = referenceSecondsFrom(ManualTime::kDefaultWallStart + 1h);
  // Encodes a keyring item for one account with a secure root-path cookie. Only the expiry varies
  // between calls.
  auto stored = [](std::optional<double> expiresAt) {
    StoredSession session{"a@orlith.example",
                          StoredCookie{"orlith_session", "v", "orlith.example", "/", true, {}}};
    session.cookie.expiresAt = expiresAt;
    return session.encode();
  };
  // An expired cookie is still entered, but with its expiry cleared. A corrupt or unreadable item
  // stays in the keyring. Only the "missing" case ends with no item.
  const Case cases[] = {
      {"usable", stored(later), false, false, SessionState::authenticated("a@orlith.example"),
       later, true},
      {"expired, entered without expiry", stored(expired), false, false,
       SessionState::authenticated("a@orlith.example"), std::nullopt, true},
      {"missing", std::nullopt, false, false, SessionState::unauthenticated(), {}, false},
      {"signed out", stored(later), true, false, SessionState::unauthenticated(), {}, true},
      {"unavailable", stored(later), false, true, SessionState::recoveryUnavailable(), {}, true},
      {"corrupt, item kept",
       std::string("{not json"),
       false,
       false,
       SessionState::recoveryUnavailable(),
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tears the fixture down by hand so each case starts from fresh shared state. The case then
    // builds its own secret store and preferences instead of the fixture's.
    SessionStoreFixture::TearDown();
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->setItem(c.item);
    if (c.readFails)
      secrets->setReads(FakeSecretStore::Answer::fails);
    FakePreferences preferences;
    // The flag is written even when false, so every case has a recorded value.
    preferences.setBoolean(std::string(kExplicitlySignedOutKey), c.flagSet);
    auto store = storeOn(secrets, preferences);

    // StartedTask begins the restore at once. With the flag clear the store must still be loading
    // here, because the keyring read is answered only when the queue runs.
    StartedTask<void> restoring(store->restoreStoredSession());
    if (!c.flagSet) {
      EXPECT_EQ(store->state(), SessionState::loading()) << "decided before the keyring answered";
    }
    // Runs queued work one item at a time until the restore ends. The assertion stops the case if
    // no work turns up within five seconds.
    while (!restoring.isDone()) {
      ASSERT_TRUE(queue_.runOne() || queue_.waitForWork(5s));
    }
    EXPECT_EQ(store->state(), c.state);
    if (c.state.isAuthenticated()) {
      ASSERT_TRUE(store->currentSession());
      EXPECT_EQ(store->currentSession()->cookie.expiresAt, c.expiresAt);
      // Entering a restored session takes the revision to exactly 1.
      EXPECT_EQ(store->sessionRevision(), 1);
    } else {
      EXPECT_FALSE(store->currentSession());
    }
    EXPECT_EQ(secrets->item().has_value(), c.itemKept);
    // No outcome of a restore sends anything over the transport.
    EXPECT_TRUE(transport_->sent.empty());
  }
}

TEST_F(SessionStoreTest, ActivatingTwiceRaisesTheRevisionTwiceAndLeavesOneWatcher) {
  // Each activation records the revision, then the session's cookie value, then the state, in that
  // order.
  store_->activate(storedSession("a@orlith.example", "one"));
  store_->activate(storedSession("b@orlith.example", "two"));
  EXPECT_EQ(store_->sessionRevision(), 2);
  EXPECT_EQ(takeTrail(),
            (Trail{"revision=1", "session=one", "state=authenticated(a@orlith.example)",
                   "revision=2", "session=two", "state=authenticated(b@orlith.example)"}));

  // One cookie change after two activations leads to a single cookie read, so the second
  // activation did not add a second watcher.
  webCookies_->changed().emit();
  settle();
  EXPECT_EQ(std::count(webCookies_->calls.begin(), webCookies_->calls.end(), "read"), 1);
}

TEST_F(SessionStoreTest, ReconciliationAdoptsOnlyAChangeOfTheSameLiveSessionCookie) {
  struct Case {
    const char* name;
    std::function<void(std::vector<HttpCookie>&)> engine;  // applied to the stored cookie's copy
    bool adopts;
  };
  // Expiry moves of 30 s either way are ignored, while moves of 120 s and a dropped expiry are
  // adopted. A vanished cookie, or one whose secure flag, path or domain differs, is never
  // adopted, even when its value is new.
  const Case cases[] = {
      {"value changed", [](auto& c) { c[0].value = "rotated"; }, true},
      {"expiry +30 s", [](auto& c) { *c[0].expires += 30s; }, false},
      {"expiry -30 s", [](auto& c) { *c[0].expires -= 30s; }, false},
      {"expiry +120 s", [](auto& c) { *c[0].expires += 120s; }, true},
      {"expiry -120 s", [](auto& c) { *c[0].expires -= 120s; }, true},
      {"expiry dropped", [](auto& c) { c[0].expires.reset(); }, true},
      {"vanished", [](auto& c) { c.clear(); }, false},
      {"not secure",
       [](auto& c) {
         c[0].secure = false;
         c[0].value = "rotated";
       },
       false},
      {"path /app",
       [](auto& c) {
         c[0].path = "/app";
         c[0].value = "rotated";
       },
       false},
      {"another host",
       [](auto& c) {
         c[0].domain = "other.example";
         c[0].value = "rotated";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case activates afresh and seeds the keyring with the same session, so an adoption
    // shows in both the store and the keyring.
    const StoredSession session = storedSession("a@orlith.example", "v");
    store_->activate(session);
    secrets_->setItem(session.encode());
    // The engine starts from the stored cookie's own HTTP form, which the case then changes.
    std::vector<HttpCookie> engine = {*session.cookie.httpCookie()};
    c.engine(engine);
    webCookies_->cookies = engine;
    // Discards the activation's trail so that only what the cookie change adds is compared.
    takeTrail();

    webCookies_->changed().emit();
    settle();
    if (c.adopts) {
      StoredSession expected = session;
      // Adoption replaces only the cookie and keeps the e-mail. The trail gets a single session
      // entry, with no revision or state entry.
      expected.cookie = StoredCookie::fromHttpCookie(engine[0]);
      EXPECT_EQ(store_->currentSession(), expected);
      EXPECT_EQ(keyringSession(), expected);
      EXPECT_EQ(takeTrail(), Trail{"session=" + expected.cookie.value});
    } else {
      EXPECT_EQ(store_->currentSession(), session);
      EXPECT_EQ(keyringSession(), session);
      EXPECT_EQ(takeTrail(), Trail{});
    }
  }
}

TEST_F(SessionStoreTest, CookieReportOfAnEndedSessionIsDropped) {
  store_->activate(storedSession("a@orlith.example", "v"));
  webCookies_->cookies = {sessionCookie("rotated")};
  // Holds cookie reads so that the read started for the first session answers only after the
  // second activation.
  webCookies_->holdCalls(true);
  webCookies_->changed().emit();
  queue_.runUntilIdle();
  ASSERT_EQ(webCookies_->heldCount(), 1u);

  store_->activate(storedSession("b@orlith.example", "w"));
  webCookies_->holdCalls(false);
  webCookies_->releaseOne();
  // The held report carries "rotated" for the ended session. It must not replace the new session's
  // "w" or write anything to the keyring.
  settle();
  EXPECT_EQ(store_->currentSession()->cookie.value, "w");
  EXPECT_FALSE(secrets_->item());
}

TEST_F(SessionStoreTest, AdoptionKeepsTheSessionWhenTheKeyringRefuses) {
  store_->activate(storedSession("a@orlith.example", "v"));
  // Both the update and the add steps of a keyring write fail, so no route can save the adopted
  // cookie.
  secrets_->setUpdates(FakeSecretStore::Answer::fails);
  secrets_->setAdds(FakeSecretStore::Answer::fails);
  webCookies_->cookies = {sessionCookie("rotated")};
  webCookies_->changed().emit();
  settle();
  // The rotated cookie is still adopted in memory, without a new revision and without leaving the
  // authenticated state.
  EXPECT_EQ(store_->currentSession()->cookie.value, "rotated");
  EXPECT_EQ(store_->sessionRevision(), 1);
  EXPECT_TRUE(store_->state().isAuthenticated());
}

// The session adopted is the one in use: preferences that refuse the sign-out flag's write (not
// read at the start, say) fail its save, but the keyring keeps it for the next start.
TEST_F(SessionStoreTest, AdoptionWhoseFlagCannotBeClearedKeepsTheSessionInTheKeyring) {
  secrets_->setItem(storedSession("a@orlith.example", "v").encode());
  store_->activate(storedSession("a@orlith.example", "v"));
  // Flag writes fail from here on. The keyring is still updated, and the flag stays absent rather
  // than being set.
  preferences_.setFailWrites(true);
  webCookies_->cookies = {sessionCookie("rotated")};
  webCookies_->changed().emit();
  settle();
  EXPECT_EQ(store_->currentSession()->cookie.value, "rotated");
  ASSERT_TRUE(keyringSession());
  EXPECT_EQ(keyringSession()->cookie.value, "rotated");
  EXPECT_EQ(preferences_.boolean(std::string(kExplicitlySignedOutKey)), std::nullopt);
}

}  // namespace
}  // namespace orlith::testing
