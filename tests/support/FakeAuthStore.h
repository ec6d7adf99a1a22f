// A scripted account model for the sign-in views: published values the test sets, operations
// that record their calls and finish on a later turn (or when released), with results and
// effects the test chooses.
#pragma once

#include <coroutine>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/MainQueue.h"
#include "signin/AuthStore.h"

namespace orlith::testing {

// Published values are public fields set directly or through set, which emits changed only on a
// real change; each operation appends a call string to calls, then suspends in Reply until a later
// main-queue turn, or until release for a held operation, and on resuming runs any effect
// registered for it.
class FakeAuthStore final : public AuthStore {
 public:
  // The environment is fixed at the example origin, matching the other auth fixtures.
  FakeAuthStore()
      : environment_(
            *Url::parse("https://orlith.example"),
            ServiceHosts{"https://orlith.example", "orlith.example", "www.orlith.example"}) {}

  // The one signal through which every field change is announced, carrying which field changed.
  sigc::signal<void(SessionField)>& changed() override { return changed_; }
  bool isBusy() const override { return busy; }
  std::optional<std::string> errorMessage() const override { return error; }
  bool showingError() const override { return showing; }
  std::optional<std::string> pendingTwoFactorToken() const override { return pending; }
  std::optional<std::string> twoFactorError() const override { return twoFactorErrorText; }
  std::optional<std::string> signupChallengeId() const override { return challenge; }
  std::string signupCode() const override { return code; }
  const OrlithEnvironment& environment() const override { return environment_; }

  void setSignupCode(std::string value) override {
    // Each override logs before changing anything, so takeCalls shows the order in which the views
    // called.
    calls.push_back("setSignupCode(" + value + ")");
    set(code, std::move(value), SessionField::signupCode);
  }
  void setShowingError(bool value) override {
    // Logged as 1 or 0 so the call text stays comparable.
    calls.push_back(value ? "setShowingError(1)" : "setShowingError(0)");
    set(showing, value, SessionField::showingError);
  }
  void clearSignupChallenge() override {
    // Clearing the challenge also empties the code, announcing the two fields in that order.
    calls.push_back("clearSignupChallenge");
    set(challenge, std::optional<std::string>(), SessionField::signupChallengeId);
    set(code, std::string(), SessionField::signupCode);
  }
  void clearTwoFactorError() override {
    calls.push_back("clearTwoFactorError");
    set(twoFactorErrorText, std::optional<std::string>(), SessionField::twoFactorError);
  }
  // Only the ticket of the latest startProviderSignIn counts; with no current ticket every ticket
  // is stale.
  bool isProviderAttemptCurrent(const Ticket& ticket) const override {
    return currentTicket && *currentTicket == ticket;
  }
  // An open challenge for this ticket is closed and the pending token cleared whether or not the
  // attempt is still current; true only when it was current, after which it no longer is.
  bool finishProviderAttempt(const Ticket& ticket) override {
    calls.push_back("finishProviderAttempt(" + ticket.id + ")");
    if (challengeTicket == ticket) {
      challengeTicket.reset();
      challengeAccount.reset();
      set(pending, std::optional<std::string>(), SessionField::pendingTwoFactorToken);
    }
    // A stale ticket leaves the current attempt untouched.
    if (!isProviderAttemptCurrent(ticket))
      return false;
    currentTicket.reset();
    return true;
  }

  // Unlike the two-factor and signup operations, this one never touches busy.
  Task<void> submitEmailSignIn(std::string email, std::string password) override {
    calls.push_back("submitEmailSignIn(" + email + "," + password + ")");
    co_await reply("submitEmailSignIn");
  }
  Task<void> submitTwoFactorCode(BusyIndicator indicator, std::string token,
                                 std::string value) override {
    calls.push_back("submitTwoFactorCode(" + token + "," + value + ")");
    // Busy is raised only for a shown indicator but cleared after the reply either way.
    if (indicator == BusyIndicator::shown)
      setBusy(true);
    co_await reply("submitTwoFactorCode");
    setBusy(false);
  }
  void cancelTwoFactor() override {
    calls.push_back("cancelTwoFactor");
    // Without a pending token the call is only logged.
    if (!pending)
      return;
    challengeTicket.reset();
    challengeAccount.reset();
    setBusy(false);
    set(pending, std::optional<std::string>(), SessionField::pendingTwoFactorToken);
    set(twoFactorErrorText, std::optional<std::string>(), SessionField::twoFactorError);
  }
  Task<bool> requestSignupCode(BusyIndicator indicator, std::string name, std::string email,
                               std::string password) override {
    calls.push_back("requestSignupCode(" + name + "," + email + "," + password + ")");
    if (indicator == BusyIndicator::shown)
      setBusy(true);
    co_await reply("requestSignupCode");
    setBusy(false);
    // Read after the reply, so an effect can change signupResult before it is returned.
    co_return signupResult;
  }
  Task<void> submitSignupCode() override {
    calls.push_back("submitSignupCode");
    co_await reply("submitSignupCode");
  }
  // The indicator is only logged; busy is not touched.
  Task<bool> requestPasswordReset(BusyIndicator indicator, std::string email) override {
    calls.push_back(std::string("requestPasswordReset(") +
                    (indicator == BusyIndicator::shown ? "shown," : "hidden,") + email + ")");
    co_await reply("requestPasswordReset");
    co_return resetResult;
  }
  Task<std::optional<ProviderStart>> startProviderSignIn(BusyIndicator indicator,
                                                         std::string provider) override {
    calls.push_back(std::string("startProviderSignIn(") +
                    (indicator == BusyIndicator::shown ? "shown," : "hidden,") + provider + ")");
    // Ticket ids count up from T1; the new ticket becomes current before suspending, so a second
    // start during the wait makes the first return nullopt.
    Ticket ticket{"T" + std::to_string(++ticketCount)};
    currentTicket = ticket;
    co_await reply("startProviderSignIn");
    // Clearing providerUrl also makes the start return nullopt.
    if (!providerUrl || !isProviderAttemptCurrent(ticket))
      co_return std::nullopt;
    co_return ProviderStart{*Url::parse(*providerUrl), ticket};
  }
  Task<ProviderHandoffResult> consumeProviderHandoff(std::string token, Ticket ticket) override {
    calls.push_back("consumeProviderHandoff(" + token + "," + ticket.id + ")");
    co_await reply("consumeProviderHandoff");
    // Looked up after the reply, so a hand-off issued by an effect counts; an unknown token gets
    // its refusal text, and operator[] gives an empty string when none was set.
    auto found = handoffs.find(token);
    if (found == handoffs.end())
      co_return ProviderHandoffResult{std::nullopt, refusals[token]};
    co_return ProviderHandoffResult{found->second, {}};
  }
  Task<void> acceptProviderHandoff(ProviderHandoff handoff, Ticket ticket) override {
    calls.push_back("acceptProviderHandoff(" + handoff.cookie.value + "," + ticket.id + ")");
    co_await reply("acceptProviderHandoff");
  }
  void declineProviderHandoff(const ProviderHandoff& handoff) override {
    calls.push_back("declineProviderHandoff(" + handoff.cookie.value + ")");
  }
  // The account and session a token names, as the service's consume reply gives them.
  void issueHandoff(const std::string& token, std::optional<std::string> email,
                    const std::string& session) {
    // The cookie named as the session cookie, with the session text as its value.
    StoredCookie cookie;
    cookie.name = "orlith_session";
    cookie.value = session;
    handoffs[token] = ProviderHandoff{std::move(email), std::move(cookie)};
  }
  bool beginProviderTwoFactor(std::string token, Ticket ticket) override {
    calls.push_back("beginProviderTwoFactor(" + token + "," + ticket.id + ")");
    // Only the current attempt can open a challenge; its token then becomes the pending one.
    if (!isProviderAttemptCurrent(ticket))
      return false;
    challengeTicket = ticket;
    set(pending, std::optional<std::string>(token), SessionField::pendingTwoFactorToken);
    return true;
  }
  bool isProviderChallengeOpen(const Ticket& ticket) const override {
    return challengeTicket == ticket;
  }
  std::optional<ProviderHandoff> takeProviderChallengeAccount(const Ticket& ticket) override {
    // Needs both the matching ticket and an accepted account from acceptChallengeCode.
    if (challengeTicket != ticket || !challengeAccount)
      return std::nullopt;
    // The ticket and account are both cleared, so a second take for the same ticket returns
    // nullopt.
    challengeTicket.reset();
    return std::exchange(challengeAccount, {});
  }
  // The open challenge's code was accepted: the account the service names for its session.
  void acceptChallengeCode(std::optional<std::string> email, const std::string& session) {
    // Clears the pending token, then always announces providerChallenge, even when nothing else
    // changed.
    StoredCookie cookie;
    cookie.name = "orlith_session";
    cookie.value = session;
    challengeAccount = ProviderHandoff{std::move(email), std::move(cookie)};
    set(pending, std::optional<std::string>(), SessionField::pendingTwoFactorToken);
    changed_.emit(SessionField::providerChallenge);
  }
  void presentError(std::string message) override {
    calls.push_back("presentError(" + message + ")");
    // While a two-factor token is pending the message goes to the two-factor error and the general
    // error stays as it was.
    if (pending) {
      set(twoFactorErrorText, std::optional<std::string>(message), SessionField::twoFactorError);
      return;
    }
    set(error, std::optional<std::string>(message), SessionField::errorMessage);
    set(showing, true, SessionField::showingError);
  }

  // What tests change from the outside, announced like the store does.
  template <class T>
  void set(T& field, T value, SessionField name) {
    // Equal values announce nothing, so tests can count emissions.
    if (field == value)
      return;
    field = std::move(value);
    changed_.emit(name);
  }
  void setBusy(bool value) { set(busy, value, SessionField::isBusy); }
  void setChallenge(std::optional<std::string> value) {
    set(challenge, std::move(value), SessionField::signupChallengeId);
  }
  void setPending(std::optional<std::string> value) {
    set(pending, std::move(value), SessionField::pendingTwoFactorToken);
  }
  void setTwoFactorError(std::optional<std::string> value) {
    set(twoFactorErrorText, std::move(value), SessionField::twoFactorError);
  }

  // Operations named here wait for release() instead of the next turn.
  void hold(const std::string& operation) { held_[operation]; }
  // hold creates an empty waiting list and Reply checks only that the entry exists, so a held
  // operation waits even if first called after hold; release moves the list out and erases the
  // entry before posting, so later calls return to next-turn replies, and releasing a name never
  // held does nothing.
  void release(const std::string& operation) {
    auto found = held_.find(operation);
    if (found == held_.end())
      return;
    std::vector<std::coroutine_handle<>> waiting = std::move(found->second);
    held_.erase(found);
    for (std::coroutine_handle<> handle : waiting)
      MainQueue::shared().post([handle] { handle.resume(); });
  }

  // Returns the log and empties it, so each assertion sees only calls made since the last take.
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

  bool busy = false;
  std::optional<std::string> error;
  bool showing = false;
  std::optional<std::string> pending;
  std::optional<std::string> twoFactorErrorText;
  std::optional<std::string> challenge;
  std::string code;
  bool signupResult = true;
  bool resetResult = true;
  // Set by default, so a provider start succeeds unless a test clears it.
  std::optional<std::string> providerUrl = "https://accounts.provider.example/start";
  std::optional<Ticket> currentTicket;
  int ticketCount = 0;
  std::map<std::string, ProviderHandoff> handoffs;
  // Why the service refused a token that names no hand-off.
  std::map<std::string, std::string> refusals;
  std::optional<Ticket> challengeTicket;
  std::optional<ProviderHandoff> challengeAccount;
  // Runs when an operation's reply arrives, before it returns: the store's own effects.
  std::map<std::string, std::function<void()>> effects;
  std::vector<std::string> calls;

 private:
  // An awaitable bound to the store by reference, so the store must outlive every suspended
  // operation.
  struct Reply {
    FakeAuthStore& store;
    std::string operation;
    // Never ready, so even an operation that is not held always finishes on a later turn.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto found = store.held_.find(operation);
      if (found != store.held_.end()) {
        found->second.push_back(handle);
        return;
      }
      MainQueue::shared().post([handle] { handle.resume(); });
    }
    // Runs the operation's effect, when one is set and non-empty, before the operation's remaining
    // body.
    void await_resume() const {
      auto effect = store.effects.find(operation);
      if (effect != store.effects.end() && effect->second)
        effect->second();
    }
  };
  Reply reply(std::string operation) { return Reply{*this, std::move(operation)}; }

  OrlithEnvironment environment_;
  std::map<std::string, std::vector<std::coroutine_handle<>>> held_;
  sigc::signal<void(SessionField)> changed_;
};

}  // namespace orlith::testing
