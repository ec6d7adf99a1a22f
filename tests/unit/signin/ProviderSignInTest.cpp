// Provider sign-in from the welcome scene: the start, the session's outcomes one row each, the
// attempt's transitions over the links that come while it waits (a table), the question about
// a hand-off's account, the attempt's expiry and its end with the view, a stale attempt, a
// second press, and the anchor of the waiting sheet.
#include <cctype>
#include <sstream>

#include "AuthViewFixture.h"
#include "support/AccountsTheQuestionRefuses.h"

namespace orlith::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = ProviderSignInAttempt::State;

// The message the start rows expect the store to present when the start address is plain http, or
// when the web session will not start.
constexpr const char* kCouldNotOpen = "Could not open sign-in. Please try again.";
// Expected both as a store error, when the session returns neither callback nor error, and as a
// notice on the waiting sheet, when a callback carries no usable token or names no account that
// can be asked about.
constexpr const char* kInvalid = "Sign-in did not return a valid Orlith session.";
// Expected as a sheet notice when links arrive faster than the attempt holds them; in the rows it
// comes once, ahead of any later notice.
constexpr const char* kForeign = ProviderSignInAttempt::kForeignLinksMessage;

// Builds on the view fixture; every test here starts from the welcome scene with a fresh store,
// web-auth recorder, clock and window list.
class ProviderSignIn : public AuthViewFixture {
 protected:
  // Settling after the press lets the store's start and the web session's opening run before
  // anything is checked.
  void startGoogle() {
    view_->runStartProviderSignIn("google");
    settle();
  }
  // True once the view reports no provider sign-in in progress, whether the attempt ended or never
  // began.
  bool idle() const { return !view_->providerSignInInProgress(); }
};

// The store's start is held, so the attempt stays in its starting phase while the labels and the
// second press are checked.
TEST_F(ProviderSignIn, ShowsOpeningOnThePressedButtonOnlyWhileStarting) {
  store_->hold("startProviderSignIn");
  view_->runStartProviderSignIn("google");
  settle();
  EXPECT_EQ(view_->providerButtonLabel("google", "Continue with Google"),
            (AuthView::ProviderButtonLabel{"Opening…", true}));
  EXPECT_EQ(view_->providerButtonLabel("github", "Continue with GitHub"),
            (AuthView::ProviderButtonLabel{"Continue with GitHub", false}));
  EXPECT_TRUE(view_->providerSignInInProgress());

  // A second press, of either button, does nothing.
  view_->runStartProviderSignIn("github");
  // The github press was ignored before the release, so releasing sees only the google start.
  settle();
  store_->release("startProviderSignIn");
  settle();
  // Exactly one start, for the first press; the github press left no call.
  EXPECT_THAT(store_->takeCalls(), ElementsAre("startProviderSignIn(hidden,google)"));
  // One web session, opened at the store's address with the callback scheme and actually started.
  ASSERT_EQ(webAuth_.records.size(), 1u);
  EXPECT_EQ(webAuth_.records[0]->url, "https://accounts.provider.example/start");
  EXPECT_EQ(webAuth_.records[0]->scheme, "orlith");
  EXPECT_TRUE(webAuth_.records[0]->started);
  // Still in progress after the release, now because the session waits for a callback.
  EXPECT_TRUE(view_->providerSignInInProgress());

  // A press while the session is open still opens no second session, so the record count stays
  // one.
  view_->runStartProviderSignIn("github");
  settle();
  EXPECT_EQ(webAuth_.records.size(), 1u);
}

// One row of the start table: the address the store hands back, what the web session's start
// returns, the store calls expected, and whether the attempt ends waiting.
struct StartCase {
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // No value means the store returns no address at all.
  std::optional<std::string> url;
  // The result the web session's start reports; false means it could not open.
  bool sessionStarts;
  // Compared in full and in order with every call the store recorded, the start included.
  std::vector<std::string> storeCalls;
  // True when the attempt should end waiting with the session open; false when it should end.
  bool sessionOpen;
};

class ProviderStart : public ProviderSignIn, public ::testing::WithParamInterface<StartCase> {};

// Sets the store's address and the session's start result, presses google, then checks the calls
// and where the attempt stopped.
TEST_P(ProviderStart, EndsIdleOrWaitingAsTheStartGoes) {
  const StartCase& c = GetParam();
  store_->providerUrl = c.url;
  webAuth_.startResult = c.sessionStarts;
  startGoogle();
  EXPECT_EQ(store_->takeCalls(), c.storeCalls);
  // Only the two outcomes of the start are expected here: waiting with an open session, or ended.
  EXPECT_EQ(view_->providerAttemptState(), c.sessionOpen ? State::waiting : State::ended);
  EXPECT_EQ(view_->providerSignInInProgress(), c.sessionOpen);
}

// A missing address ends the attempt with the start call alone, no error and no finish; an http
// address or a session that fails to start presents kCouldNotOpen and finishes ticket T1; an
// upper-case HTTPS scheme is accepted like the lower-case one.
INSTANTIATE_TEST_SUITE_P(
    AuthView, ProviderStart,
    ::testing::Values(
        StartCase{
            "NoStartAddress", std::nullopt, true, {"startProviderSignIn(hidden,google)"}, false},
        StartCase{"PlainHttpRefused",
                  "http://accounts.provider.example/start",
                  true,
                  {"startProviderSignIn(hidden,google)",
                   std::string("presentError(") + kCouldNotOpen + ")", "finishProviderAttempt(T1)"},
                  false},
        StartCase{"CapitalSchemeAccepted",
                  "HTTPS://accounts.provider.example/start",
                  true,
                  {"startProviderSignIn(hidden,google)"},
                  true},
        StartCase{"SessionFailsToStart",
                  "https://accounts.provider.example/start",
                  false,
                  {"startProviderSignIn(hidden,google)",
                   std::string("presentError(") + kCouldNotOpen + ")", "finishProviderAttempt(T1)"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the outcome table: the callback URL or error the web session reports, the store calls
// that follow, and where the attempt is afterwards.
struct FinishCase {
  friend void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::optional<std::string> callback;
  // No value, with no callback either, is the case where the session returns nothing at all.
  std::optional<WebAuthError> error;
  std::vector<std::string> storeCalls;
  // Where the attempt is after it: ended, or going on (waiting with the sheet's line, or in the
  // two-factor challenge).
  State state = State::ended;
  // The lines expected on the waiting sheet, in order; empty when it shows none.
  std::vector<std::string> notices = {};
};

class ProviderFinish : public ProviderSignIn, public ::testing::WithParamInterface<FinishCase> {};

// After the start, the session completes once with the row's callback or error, and the checks tie
// together state, ticket, cancellation and the two-factor sheet.
TEST_P(ProviderFinish, HandsTheOutcomeToTheStoreAndEndsTheAttempt) {
  const FinishCase& c = GetParam();
  // H2 names no account and its session is s2, so consuming it must lead to a decline of s2.
  store_->issueHandoff("H2", std::nullopt, "s2");
  // The store refuses H1 with this reason, which then becomes the sheet's notice.
  store_->refusals["H1"] = "That sign-in link is no longer valid.";
  startGoogle();
  // Drops the start call so the row's list holds only what the outcome caused.
  store_->takeCalls();
  webAuth_.complete(c.callback, c.error);
  settle();
  EXPECT_EQ(store_->takeCalls(), c.storeCalls);
  EXPECT_EQ(view_->providerAttemptState(), c.state);
  // The ticket is kept whenever the attempt goes on, waiting or in two-factor, and cleared only
  // when it ends.
  EXPECT_EQ(store_->currentTicket.has_value(), c.state != State::ended);
  EXPECT_EQ(webAuth_.records.back()->notices, c.notices);
  // The web session is cancelled exactly when the attempt ends; a waiting attempt keeps it open.
  EXPECT_EQ(webAuth_.records.back()->cancelled, c.state == State::ended);
  // Only the consuming state presents the two-factor sheet.
  EXPECT_EQ(view_->isTwoFactorSheetPresented(), c.state == State::consuming);
}

// Cancelled ends quietly with just the finish; Failed presents the browser's own message; an empty
// return presents kInvalid; a callback without token, a refused hand-off and one without an
// account keep waiting with a notice; a pending token begins two-factor with ticket T1.
INSTANTIATE_TEST_SUITE_P(
    AuthView, ProviderFinish,
    ::testing::Values(
        FinishCase{
            "Cancelled", std::nullopt, WebAuthError::cancelled(), {"finishProviderAttempt(T1)"}},
        FinishCase{"Failed",
                   std::nullopt,
                   WebAuthError::failed("The browser could not start."),
                   {"presentError(The browser could not start.)", "finishProviderAttempt(T1)"}},
        FinishCase{"NoCallback",
                   std::nullopt,
                   std::nullopt,
                   {"presentError(Sign-in did not return a valid Orlith session.)",
                    "finishProviderAttempt(T1)"}},
        FinishCase{"CallbackWithoutToken",
                   "orlith://auth/callback?state=1",
                   std::nullopt,
                   {},
                   State::waiting,
                   {kInvalid}},
        FinishCase{"PendingTwoFactor",
                   "orlith://auth/callback?pending=P9",
                   std::nullopt,
                   {"beginProviderTwoFactor(P9,T1)"},
                   State::consuming},
        FinishCase{"HandOffTheStoreRefuses",
                   "orlith://auth/callback?token=H1",
                   std::nullopt,
                   {"consumeProviderHandoff(H1,T1)"},
                   State::waiting,
                   {"That sign-in link is no longer valid."}},
        FinishCase{"HandOffWithoutAnAccount",
                   "orlith://auth/callback?token=H2",
                   std::nullopt,
                   {"consumeProviderHandoff(H2,T1)", "declineProviderHandoff(s2)"},
                   State::waiting,
                   {kInvalid}}),
    [](const auto& info) { return std::string(info.param.name); });

// What happens to the links that come while an attempt waits, one script per row: each step,
// then the turns it takes; the store's calls after the start, and where the attempt is at the
// end.
struct Step {
  // The events a script can feed: a batch of callbacks, the person's Cancel or Accept on the
  // question, a two-factor code accepted, and the two-factor sheet dismissed.
  enum class Kind { links, decline, accept, codeAccepted, challengeCancelled };
  Kind kind;
  // links: tokens (or a query of the callback) by spaces; codeAccepted: the account's e-mail.
  std::optional<std::string> text = std::nullopt;
};

// Builds a links step; each space-separated word later becomes its own callback.
Step links(std::string text) {
  return {Step::Kind::links, std::move(text)};
}
// Builds a codeAccepted step; no e-mail stands for an account that names none.
Step codeAccepted(std::optional<std::string> email) {
  return {Step::Kind::codeAccepted, std::move(email)};
}
// Steps that carry no text, shared by many rows.
const Step kDecline{Step::Kind::decline};
const Step kAccept{Step::Kind::accept};
const Step kChallengeCancelled{Step::Kind::challengeCancelled};

// One script: hand-offs to issue, steps to run, then the store calls, state, open question and
// sheet notices expected at its end.
struct TransitionCase {
  friend void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // The account a hand-off token names; its session is the token lowercased.
  std::vector<std::pair<std::string, std::optional<std::string>>> handoffs;
  // Run in order, each followed by a settle.
  std::vector<Step> steps;
  // Every store call after the start, in order.
  std::vector<std::string> storeCalls;
  State state;
  // The e-mail the open question is about, or none when no question is open.
  std::optional<std::string> question = std::nullopt;
  // Compared with every line the waiting sheet received, in order.
  std::vector<std::string> notices = {};
};

class ProviderTransitions : public ProviderSignIn,
                            public ::testing::WithParamInterface<TransitionCase> {};

// Issues the row's hand-offs, starts, clears the start call, runs each step and settles, then
// checks where everything ended.
TEST_P(ProviderTransitions, SetAsideAskOrGoOn) {
  const TransitionCase& c = GetParam();
  // Each token is issued with its lowercased session, so OWN later shows up in the store calls as
  // own.
  for (const auto& [token, email] : c.handoffs) {
    std::string session = token;
    // tolower takes an unsigned char value; casting first keeps bytes above 127 from passing a
    // negative number.
    for (char& ch : session)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    store_->issueHandoff(token, email, session);
  }
  startGoogle();
  // Only calls caused by the steps stay in the record.
  store_->takeCalls();
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::Kind::links: {
        // Splits on whitespace, so a trailing space adds no empty word.
        std::istringstream words(*step.text);
        for (std::string word; words >> word;) {
          webAuth_.complete("orlith://auth/callback?" +
                                (word.find('=') == std::string::npos ? "token=" + word : word),
                            std::nullopt);
        }
        break;
      }
      case Step::Kind::decline:
        view_->declineAccount();
        break;
      case Step::Kind::accept:
        view_->run(&AuthView::acceptAccount);
        break;
      case Step::Kind::codeAccepted:
        // The string "code" is what the later declineProviderHandoff(code) and
        // acceptProviderHandoff(code,T1) calls carry.
        store_->acceptChallengeCode(step.text, "code");
        break;
      case Step::Kind::challengeCancelled:
        view_->twoFactorSheetDismissed();
        break;
    }
    // Settling after every step lets each event's turns finish before the next one arrives.
    settle();
  }
  EXPECT_EQ(store_->takeCalls(), c.storeCalls);
  EXPECT_EQ(view_->providerAttemptState(), c.state);
  EXPECT_EQ(view_->accountQuestion(), c.question);
  EXPECT_EQ(webAuth_.records.back()->notices, c.notices);
  // No row may raise an alert; errors from links show only as sheet notices.
  EXPECT_FALSE(store_->showing) << "a link of the attempt never raises an alert";
}

// The table of scripts: hand-written rows, then a generated burst, one row per account name that
// must not be asked about, and a long name that still is.
std::vector<TransitionCase> transitionCases() {
  std::vector<TransitionCase> cases = {
      {"AStrangersPendingLinkIsAskedAboutAfterItsCodeAndKeepsTheQueue",
       {{"OWN", "me@orlith.example"}},
       {links("pending=P9"), links("OWN"), codeAccepted("stranger@orlith.example")},
       {"beginProviderTwoFactor(P9,T1)"},
       State::asking,
       "stranger@orlith.example"},
      {"ARefusedPendingAccountIsLoggedOutAndTheHeldLinkComesNext",
       {{"OWN", "me@orlith.example"}},
       {links("pending=P9"), links("OWN"), codeAccepted("stranger@orlith.example"), kDecline},
       {"beginProviderTwoFactor(P9,T1)", "declineProviderHandoff(code)",
        "consumeProviderHandoff(OWN,T1)"},
       State::asking,
       "me@orlith.example"},
      {"APendingAccountThatNamesNoEmailIsLoggedOut",
       {},
       {links("pending=P9"), codeAccepted(std::nullopt)},
       {"beginProviderTwoFactor(P9,T1)", "declineProviderHandoff(code)"},
       State::waiting,
       std::nullopt,
       {kInvalid}},
      {"ACancelledChallengeWaitsOn",
       {},
       {links("pending=P9"), kChallengeCancelled},
       {"beginProviderTwoFactor(P9,T1)", "cancelTwoFactor"},
       State::waiting,
       std::nullopt,
       {""}},
      {"AnAcceptedPendingAccountIsEntered",
       {},
       {links("pending=P9"), codeAccepted("me@orlith.example"), kAccept},
       {"beginProviderTwoFactor(P9,T1)", "acceptProviderHandoff(code,T1)",
        "finishProviderAttempt(T1)"},
       State::ended},
      {"ABadLinkThenThePersonsOwnSignsThePersonIn",
       {{"OWN", "me@orlith.example"}},
       {links("state=1"), links("OWN"), kAccept},
       {"consumeProviderHandoff(OWN,T1)", "acceptProviderHandoff(own,T1)",
        "finishProviderAttempt(T1)"},
       State::ended,
       std::nullopt,
       {kInvalid}},
      {"AfterABurstALinkSetAsideSaysItsOwnReason",
       {{"S0", "a@orlith.example"}, {"S1", "b@orlith.example"}, {"S2", "c@orlith.example"}},
       {links("S0 S1 S2 S3"), kDecline, kDecline, kDecline, links("state=1")},
       {"consumeProviderHandoff(S0,T1)", "declineProviderHandoff(s0)",
        "consumeProviderHandoff(S1,T1)", "declineProviderHandoff(s1)",
        "consumeProviderHandoff(S2,T1)", "declineProviderHandoff(s2)"},
       State::waiting,
       std::nullopt,
       {kForeign, kInvalid}},
      {"ABadLinkHeldBehindAQuestionIsSetAsideInTurn",
       {{"S1", "stranger@orlith.example"}, {"OWN", "me@orlith.example"}},
       {links("S1 state=1 OWN"), kDecline},
       {"consumeProviderHandoff(S1,T1)", "declineProviderHandoff(s1)",
        "consumeProviderHandoff(OWN,T1)"},
       State::asking,
       "me@orlith.example"},
  };
  // A burst of ten: one asked about, two held, seven refused without their tokens consumed.
  TransitionCase burst{"TenLinksGiveAtMostThreeQuestions", {}, {}, {}, State::waiting};
  // Space-separated so the one links step yields ten callbacks, S0 to S9.
  std::string tokens;
  for (int i = 0; i < 10; ++i) {
    const std::string token = "S" + std::to_string(i);
    burst.handoffs.push_back({token, token + "@orlith.example"});
    tokens += token + " ";
  }
  // Three declines clear the question and the two held links; the fourth finds nothing left and
  // adds no store call.
  burst.steps = {links(tokens), kDecline, kDecline, kDecline, kDecline};
  // Only S0, S1 and S2 are ever consumed, each followed by its decline; S3 to S9 leave no store
  // call.
  for (int i = 0; i < 3; ++i) {
    burst.storeCalls.push_back("consumeProviderHandoff(S" + std::to_string(i) + ",T1)");
    burst.storeCalls.push_back("declineProviderHandoff(s" + std::to_string(i) + ")");
  }
  // The seven refused links give one kForeign notice, not one each.
  burst.notices = {kForeign};
  cases.push_back(std::move(burst));
  // An account that cannot be shown as it is: logged out, and the attempt waits on.
  std::vector<std::pair<const char*, std::string>> hostile = {
      {"InvalidUtf8",
       "me@orlith.exa\xff"
       "mple"},
      {"BidiOverride", "\u202Eelpmaxe.htilro@em"},
      {"InvisibleSeparator", "me@orlith\u2063.example"},
      {"LineBreak", "me@orlith.example\nSign in as you@orlith.example"},
      {"LineSeparator", "me@orlith.example\u2028"},
      {"CombiningGraphemeJoiner", "me@orlith.example\u034F"},
      {"HangulFiller", "me@orlith\u3164.example"},
      {"Unassigned", "me@orlith.example\u0378"},
      {"Nul", std::string("me@orlith.example\0x", 19)},
      {"Over254Bytes", std::string(300 - 18, 'm') + "@orlith.example.xx"},
      {"TwoAts", "me@you@orlith.example"},
      {"NoAt", "me.orlith.example"},
      {"Empty", ""},
  };
  // The service signs such names in too; their records are kept, but the question is not asked.
  for (const ServiceAccountName& account : accountsTheQuestionRefuses())
    hostile.emplace_back(account.name, account.email);
  // Every such account gets the same script: one link X, consumed and then declined as session x,
  // the attempt waiting on, no question, and kInvalid on the sheet.
  for (const auto& [name, email] : hostile) {
    cases.push_back({name,
                     {{"X", email}},
                     {links("X")},
                     {"consumeProviderHandoff(X,T1)", "declineProviderHandoff(x)"},
                     State::waiting,
                     std::nullopt,
                     {kInvalid}});
  }
  // 236 'm's and the 18 bytes of "@orlith.example.xx" make 254 bytes, still asked about; the
  // Over254Bytes row's 282 plus 18 makes 300 and is refused.
  cases.push_back({"ALongAccountWithinBoundsIsAsked",
                   {{"X", std::string(254 - 18, 'm') + "@orlith.example.xx"}},
                   {links("X")},
                   {"consumeProviderHandoff(X,T1)"},
                   State::asking,
                   std::string(254 - 18, 'm') + "@orlith.example.xx"});
  return cases;
}

// Each row is named by its name field, so failures show the script's name.
INSTANTIATE_TEST_SUITE_P(AuthView, ProviderTransitions, ::testing::ValuesIn(transitionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Three hand-offs are arriving while one attempt waits; the title is checked through a German
// translation of its format.
TEST_F(ProviderSignIn, AHandOffIsKeptOnlyForAnAccountThePersonAgreesTo) {
  store_->issueHandoff("S1", "stranger@orlith.example", "s1");
  store_->issueHandoff("S2", "other@orlith.example", "s2");
  store_->issueHandoff("OWN", "me@orlith.example", "own");
  // The format's %@ takes the e-mail, so the title reads as the translation with the account
  // filled in.
  translations_["Sign in as %@?"] = "Anmelden als %@?";
  startGoogle();
  store_->takeCalls();
  // Each call completes the waiting session once more with a hand-off callback for the given
  // token.
  auto link = [&](const char* token) {
    webAuth_.complete(std::string("orlith://auth/callback?token=") + token, std::nullopt);
  };

  // Another program's link: its account is asked about, nothing else happens.
  link("S1");
  settle();
  EXPECT_EQ(view_->accountQuestion(), "stranger@orlith.example");
  EXPECT_EQ(view_->accountQuestionTitle(), "Anmelden als stranger@orlith.example?");
  // Asking consumes the hand-off and nothing more; nothing is accepted or declined yet.
  EXPECT_THAT(store_->takeCalls(), ElementsAre("consumeProviderHandoff(S1,T1)"));
  EXPECT_TRUE(view_->providerSignInInProgress());

  // Links that come meanwhile wait for the answer, and Cancel turns to the next.
  link("S2");
  settle();
  // While the question is open, S2 is held and not consumed.
  EXPECT_THAT(store_->takeCalls(), IsEmpty());
  view_->declineAccount();
  settle();
  // The answer declines S1's session first, and only then is the held S2 consumed and asked about.
  EXPECT_THAT(store_->takeCalls(),
              ElementsAre("declineProviderHandoff(s1)", "consumeProviderHandoff(S2,T1)"));
  EXPECT_EQ(view_->accountQuestion(), "other@orlith.example");

  // With none left, the attempt waits on for the person's own callback.
  view_->declineAccount();
  settle();
  // Declining S2 leaves no question and no held link, so only its decline is recorded.
  EXPECT_THAT(store_->takeCalls(), ElementsAre("declineProviderHandoff(s2)"));
  EXPECT_FALSE(view_->accountQuestion());
  // The session is resumed once to wait for more callbacks, not cancelled; the button still reads
  // Opening… and ticket T1 stays.
  EXPECT_EQ(webAuth_.records.back()->resumed, 1);
  EXPECT_FALSE(webAuth_.records.back()->cancelled);
  EXPECT_EQ(view_->providerButtonLabel("google", "Continue with Google").title, "Opening…");
  EXPECT_EQ(store_->currentTicket, AuthStore::Ticket{"T1"});

  link("OWN");
  settle();
  EXPECT_EQ(view_->accountQuestion(), "me@orlith.example");
  // Accepting runs as an operation; it accepts own on T1 and finishes the attempt, after which the
  // session is cancelled.
  runOperation(&AuthView::acceptAccount);
  EXPECT_THAT(store_->takeCalls(),
              ElementsAre("consumeProviderHandoff(OWN,T1)", "acceptProviderHandoff(own,T1)",
                          "finishProviderAttempt(T1)"));
  EXPECT_TRUE(idle());
  EXPECT_TRUE(webAuth_.records.back()->cancelled);
  EXPECT_FALSE(store_->showing);
}

// The expiry is checked on both sides: a link arriving a second before the lifetime is still asked
// about, and the lifetime itself ends the attempt.
TEST_F(ProviderSignIn, TheAttemptExpiresAfterItsLifetimeRefusingAnAccountStillAsked) {
  store_->issueHandoff("S1", "stranger@orlith.example", "s1");
  startGoogle();
  store_->takeCalls();
  // One second short of the lifetime, so the attempt is still alive when S1 arrives.
  time_.advance(ProviderSignInAttempt::kLifetime - std::chrono::seconds(1));
  settle();
  webAuth_.complete("orlith://auth/callback?token=S1", std::nullopt);
  settle();
  ASSERT_TRUE(view_->accountQuestion());
  store_->takeCalls();

  // Reaching exactly the lifetime ends the attempt: the open question's session is declined first,
  // then the error, then the finish.
  time_.advance(std::chrono::seconds(1));
  settle();
  EXPECT_THAT(store_->takeCalls(),
              ElementsAre("declineProviderHandoff(s1)",
                          "presentError(That sign-in attempt expired. Please start again.)",
                          "finishProviderAttempt(T1)"));
  EXPECT_FALSE(view_->accountQuestion());
  EXPECT_TRUE(idle());
  EXPECT_TRUE(webAuth_.records.back()->cancelled);
}

// The view closes while the store's start is held, so the start returns to a closed view.
TEST_F(ProviderSignIn, AStartThatReturnsAfterTheViewClosedOpensNothing) {
  store_->hold("startProviderSignIn");
  view_->runStartProviderSignIn("google");
  settle();
  view_->close();
  store_->release("startProviderSignIn");
  settle();
  // No web session was opened after the close.
  EXPECT_TRUE(webAuth_.records.empty());
  // The ticket the late start produced is still finished and cleared.
  EXPECT_THAT(store_->takeCalls(),
              ElementsAre("startProviderSignIn(hidden,google)", "finishProviderAttempt(T1)"));
  EXPECT_FALSE(store_->currentTicket);
  EXPECT_TRUE(idle());
  EXPECT_FALSE(store_->showing);
  // A closed view starts nothing more.
  startGoogle();
  EXPECT_THAT(store_->takeCalls(), IsEmpty());
}

// Closing the view while a question is open declines its session before finishing the attempt, and
// cancels the web session.
TEST_F(ProviderSignIn, ClosingTheViewEndsItsAttemptAndRefusesAnAccountStillAsked) {
  store_->issueHandoff("S1", "stranger@orlith.example", "s1");
  startGoogle();
  webAuth_.complete("orlith://auth/callback?token=S1", std::nullopt);
  settle();
  ASSERT_TRUE(view_->accountQuestion());
  store_->takeCalls();
  view_->close();
  settle();
  EXPECT_THAT(store_->takeCalls(),
              ElementsAre("declineProviderHandoff(s1)", "finishProviderAttempt(T1)"));
  EXPECT_TRUE(webAuth_.records.back()->cancelled);
  EXPECT_FALSE(store_->currentTicket);
}

// The two-factor sheet opens over the welcome scene; the scene itself does not change.
TEST_F(ProviderSignIn, APendingTokenOpensTheTwoFactorSheetAndLeavesTheSceneAlone) {
  startGoogle();
  webAuth_.complete("orlith://auth/callback?pending=P9", std::nullopt);
  settle();
  EXPECT_TRUE(view_->isTwoFactorSheetPresented());
  EXPECT_EQ(view_->scene(), AuthScene::welcome);
}

// The store's ticket is replaced before the callback, so it no longer names this attempt.
TEST_F(ProviderSignIn, ACompletionForAnAttemptTheStoreDroppedOnlyClearsTheView) {
  startGoogle();
  // A password sign-in elsewhere replaced the attempt.
  store_->currentTicket = AuthStore::Ticket{"newer"};
  store_->takeCalls();
  webAuth_.complete("orlith://auth/callback?token=H1", std::nullopt);
  settle();
  EXPECT_TRUE(idle());
  // No consume, error or finish is sent; the newer ticket stays as it was.
  EXPECT_THAT(store_->takeCalls(), IsEmpty());
  EXPECT_EQ(store_->currentTicket, AuthStore::Ticket{"newer"});
  EXPECT_FALSE(store_->showing);
}

// Dropping the view without closing it still cancels its web session.
TEST_F(ProviderSignIn, DestroyingTheViewCancelsItsSession) {
  startGoogle();
  // Taken before the reset so the session's record can be checked once the view is gone.
  auto record = webAuth_.records.back();
  view_.reset();
  EXPECT_TRUE(record->cancelled);
}

// One row of the anchor table; every number is an index into the test's three windows.
struct AnchorCase {
  friend void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // The active window, or none.
  std::optional<int> active;
  // Every listed window, in the order the window list reports them.
  std::vector<int> listed;
  // The window the session should be anchored to, or none.
  std::optional<int> anchor;
};

class Anchor : public ProviderSignIn, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(Anchor, IsTheActiveWindowElseTheFirstElseNone) {
  // Static so each window has a fixed, distinct address for the anchors to point at.
  static int windows[3];
  const AnchorCase& c = GetParam();
  if (c.active)
    windows_.active = PresentationAnchor{&windows[*c.active]};
  for (int index : c.listed)
    windows_.all.push_back(PresentationAnchor{&windows[index]});
  startGoogle();
  ASSERT_EQ(webAuth_.records.size(), 1u);
  // Stays empty when the row expects no anchor at all.
  std::optional<PresentationAnchor> expected;
  if (c.anchor)
    expected = PresentationAnchor{&windows[*c.anchor]};
  EXPECT_EQ(webAuth_.records[0]->anchor, expected);
}

// An active window wins over the list; without one the first listed window is used, 2 in {2, 0};
// with no windows the session gets no anchor.
INSTANTIATE_TEST_SUITE_P(AuthView, Anchor,
                         ::testing::Values(AnchorCase{"Active", 1, {0, 1, 2}, 1},
                                           AnchorCase{"FirstListed", std::nullopt, {2, 0}, 2},
                                           AnchorCase{"NoWindow", std::nullopt, {}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlith::testing
