// Provider sign-in in the browser: the page goes to the opener, the waiting sheet shows the
// host, and each callback link is handed on, on a later turn, until the session ends.
#include <gmock/gmock.h>

#include "signin/BrowserWebAuthSession.h"
#include "support/ManualMainQueue.h"
#include "support/RecordingOpener.h"

namespace orlith {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::RecordingOpener;

// Shared by the test and each FakeSheet. It holds the sheet's shows and closes in order, and the
// latest cancel handler so that a test can press cancel.
struct SheetLog {
  std::vector<std::string> events;
  std::function<void()> cancel;
};

class FakeSheet final : public ProviderWaitingSheet {
 public:
  explicit FakeSheet(SheetLog& log) : log_(log) {}
  void show(const std::string& host, const std::string& notice, std::optional<PresentationAnchor>,
            std::function<void()> onCancel) override {
    // Records the host, followed by the notice in parentheses only when there is one.
    log_.events.push_back("show " + host + (notice.empty() ? "" : " (" + notice + ")"));
    log_.cancel = std::move(onCancel);
  }
  void close() override { log_.events.push_back("close"); }

 private:
  SheetLog& log_;
};

class BrowserSession : public ::testing::Test {
 protected:
  // Every session starts on the same provider page with the "orlith" callback scheme.
  std::unique_ptr<WebAuthSession> make() {
    return factory_.makeSession(
        *Url::parse("https://accounts.provider.example/start?x=1"), "orlith", std::nullopt,
        [this](std::optional<Url> url, std::optional<WebAuthError> error) {
          // A link is recorded as its text. Without one, the error is read and mapped to
          // "cancelled" or "failed".
          outcomes_.push_back(url                                            ? url->absoluteString()
                              : error->kind == WebAuthError::Kind::cancelled ? "cancelled"
                                                                             : "failed");
        });
  }
  Url link(const char* text) { return *Url::parse(text); }

  testing::ManualMainQueue queue_;
  MainQueue::Installation installation_{queue_};
  RecordingOpener opener_;
  AuthCallbackRoute route_;
  SheetLog sheet_;
  // The factory gets a new FakeSheet on the shared log each time it asks for one.
  BrowserWebAuthSessionFactory factory_{opener_, route_,
                                        [this] { return std::make_unique<FakeSheet>(sheet_); }};
  std::vector<std::string> outcomes_;
};

TEST_F(BrowserSession, HandsOnEveryCallbackOnALaterTurnUntilItEnds) {
  auto session = make();
  ASSERT_TRUE(session->start());
  EXPECT_THAT(opener_.opened, ElementsAre("https://accounts.provider.example/start?x=1"));
  EXPECT_THAT(sheet_.events, ElementsAre("show accounts.provider.example"));
  EXPECT_TRUE(route_.hasWaitingReceiver());

  // deliver reports the link as taken at once, but the outcome appears only after the queue runs.
  EXPECT_TRUE(route_.deliver(link("orlith://auth/callback?token=A")));
  EXPECT_THAT(outcomes_, IsEmpty());
  // Any program can send a link: the first may be foreign, and the person's own still comes.
  EXPECT_TRUE(route_.deliver(link("orlith://auth/callback?token=B")));
  queue_.runUntilIdle();
  EXPECT_THAT(outcomes_,
              ElementsAre("orlith://auth/callback?token=A", "orlith://auth/callback?token=B"));
  EXPECT_THAT(sheet_.events, ElementsAre("show accounts.provider.example", "close"));

  // Waiting again shows the sheet with why it is back, without opening the page again.
  session->resumeWaiting("set aside");
  EXPECT_THAT(sheet_.events, ElementsAre("show accounts.provider.example", "close",
                                         "show accounts.provider.example (set aside)"));
  EXPECT_EQ(opener_.opened.size(), 1u);
  // After cancel the route has no receiver, so a later link is refused and no outcome is added.
  session->cancel();
  EXPECT_FALSE(route_.deliver(link("orlith://auth/callback?token=C")));
  queue_.runUntilIdle();
  EXPECT_EQ(outcomes_.size(), 2u);
}

TEST_F(BrowserSession, ALinkWithNobodyWaitingIsDropped) {
  EXPECT_FALSE(route_.deliver(link("orlith://auth/callback?token=A")));
  auto session = make();
  session->start();
  session->cancel();
  EXPECT_FALSE(route_.deliver(link("orlith://auth/callback?token=A")));
  queue_.runUntilIdle();
  EXPECT_THAT(outcomes_, IsEmpty());
}

TEST_F(BrowserSession, ABrowserThatCannotBeStartedFailsTheStart) {
  // The sheet is shown before the opener is tried and closed when it refuses. The route keeps no
  // receiver and nothing is reported.
  opener_.result = false;
  auto session = make();
  EXPECT_FALSE(session->start());
  EXPECT_FALSE(route_.hasWaitingReceiver());
  EXPECT_THAT(sheet_.events, ElementsAre("show accounts.provider.example", "close"));
  queue_.runUntilIdle();
  EXPECT_THAT(outcomes_, IsEmpty());
}

TEST_F(BrowserSession, ClosingTheSheetCancels) {
  auto session = make();
  session->start();
  // Pressing the sheet's cancel stops the route taking links and reports "cancelled" on a later
  // turn.
  sheet_.cancel();
  EXPECT_FALSE(route_.deliver(link("orlith://auth/callback?token=A")));
  queue_.runUntilIdle();
  EXPECT_THAT(outcomes_, ElementsAre("cancelled"));
}

TEST_F(BrowserSession, CancelDropsACompletionAlreadyOnItsWay) {
  auto session = make();
  session->start();
  route_.deliver(link("orlith://auth/callback?token=A"));
  // The delivered link is already queued, but cancel and destruction come before the queue runs,
  // so it is never reported.
  session->cancel();
  session.reset();
  queue_.runUntilIdle();
  EXPECT_THAT(outcomes_, IsEmpty());
  EXPECT_FALSE(session);
}

TEST_F(BrowserSession, TheNewestWaitingSessionGetsTheLink) {
  auto first = make();
  first->start();
  auto second = make();
  second->start();
  // With two sessions waiting, only the newer one receives the link. Once both are destroyed the
  // route has no receiver.
  route_.deliver(link("orlith://auth/callback?token=B"));
  queue_.runUntilIdle();
  ASSERT_THAT(outcomes_, ElementsAre("orlith://auth/callback?token=B"));
  first.reset();
  second.reset();
  EXPECT_FALSE(route_.hasWaitingReceiver());
}

TEST(AuthCallbackRoute, TakesOnlyTheAppsAuthLinks) {
  // Only the orlith scheme with the auth host counts, matched without regard to case. Another
  // host, another scheme, or a link with no authority is refused.
  const std::pair<const char*, bool> cases[] = {
      {"orlith://auth/callback?token=A", true},
      {"ORLITH://AUTH/callback", true},
      {"orlith://billing/return", false},
      {"https://auth/callback", false},
      {"orlith:auth", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(AuthCallbackRoute::isAuthCallbackLink(*Url::parse(text)), expected) << text;
}

}  // namespace
}  // namespace orlith
