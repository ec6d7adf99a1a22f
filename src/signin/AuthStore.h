// What the sign-in views read and do of the account model. SessionAuthStore forwards to the
// process's SessionStore; tests use a fake. Main thread only.
#pragma once

#include <optional>
#include <string>

#include <sigc++/sigc++.h>

#include "base/Task.h"
#include "session/OrlithEnvironment.h"
#include "session/ProviderSignInGate.h"
#include "session/SessionStore.h"

namespace orlith {

// The sign-in view talks to the account model only through this interface. The test fake and
// SessionAuthStore must both answer every query from current state, because the view reads these
// values again on each changed emission rather than caching them.
class AuthStore {
 public:
  using Ticket = ProviderSignInGate::Ticket;
  using ProviderStart = SessionStore::ProviderSignInStart;
  using ProviderHandoff = SessionStore::ProviderHandoff;
  using ProviderHandoffResult = SessionStore::ProviderHandoffResult;

  virtual ~AuthStore() = default;

  // Emitted synchronously after each change; a handler must not call back into the store.
  virtual sigc::signal<void(SessionField)>& changed() = 0;

  // The view disables each submit button while this is true, in addition to its own in-flight
  // flags.
  virtual bool isBusy() const = 0;
  virtual std::optional<std::string> errorMessage() const = 0;
  virtual bool showingError() const = 0;
  virtual std::optional<std::string> pendingTwoFactorToken() const = 0;
  virtual std::optional<std::string> twoFactorError() const = 0;
  virtual std::optional<std::string> signupChallengeId() const = 0;
  // The view writes only filtered ASCII digits here and compares the length with six to enable
  // verification.
  virtual std::string signupCode() const = 0;
  virtual const OrlithEnvironment& environment() const = 0;

  virtual void setSignupCode(std::string code) = 0;
  virtual void setShowingError(bool showing) = 0;
  virtual void clearSignupChallenge() = 0;
  virtual void clearTwoFactorError() = 0;

  // Tickets come from ProviderSignInGate; each call about a provider attempt passes the ticket of
  // the attempt it belongs to, so the store can tell that attempt apart from any other.
  virtual bool isProviderAttemptCurrent(const Ticket& ticket) const = 0;
  virtual bool finishProviderAttempt(const Ticket& ticket) = 0;

  virtual Task<void> submitEmailSignIn(std::string email, std::string password) = 0;
  virtual Task<void> submitTwoFactorCode(BusyIndicator busy, std::string pendingToken,
                                         std::string code) = 0;
  // Called on any close of the two-factor sheet from the user's side, since the sheet's presence
  // follows pendingTwoFactorToken.
  virtual void cancelTwoFactor() = 0;
  virtual Task<bool> requestSignupCode(BusyIndicator busy, std::string name, std::string email,
                                       std::string password) = 0;
  virtual Task<void> submitSignupCode() = 0;
  virtual Task<bool> requestPasswordReset(BusyIndicator busy, std::string email) = 0;
  // The caller gets an optional start; callers must handle an empty result, which carries no
  // ProviderStart.
  virtual Task<std::optional<ProviderStart>> startProviderSignIn(BusyIndicator busy,
                                                                 std::string provider) = 0;
  virtual Task<ProviderHandoffResult> consumeProviderHandoff(std::string token, Ticket ticket) = 0;
  virtual Task<void> acceptProviderHandoff(ProviderHandoff handoff, Ticket ticket) = 0;
  virtual void declineProviderHandoff(const ProviderHandoff& handoff) = 0;
  virtual bool beginProviderTwoFactor(std::string pendingToken, Ticket ticket) = 0;
  virtual bool isProviderChallengeOpen(const Ticket& ticket) const = 0;
  virtual std::optional<ProviderHandoff> takeProviderChallengeAccount(const Ticket& ticket) = 0;
  virtual void presentError(std::string message) = 0;
};

// Queries and setters forward synchronously to the SessionStore within the caller's own call. The
// Task-returning operations are defined out of line, where each copies store_ into its coroutine
// frame.
class SessionAuthStore final : public AuthStore {
 public:
  explicit SessionAuthStore(std::shared_ptr<SessionStore> store);

  // This returns the SessionStore's own signal, so a connection made here is a connection to the
  // SessionStore and lasts until it is disconnected, regardless of this wrapper's lifetime.
  sigc::signal<void(SessionField)>& changed() override { return store_->changed(); }

  bool isBusy() const override { return store_->isBusy(); }
  std::optional<std::string> errorMessage() const override { return store_->errorMessage(); }
  bool showingError() const override { return store_->showingError(); }
  std::optional<std::string> pendingTwoFactorToken() const override {
    return store_->pendingTwoFactorToken();
  }
  std::optional<std::string> twoFactorError() const override { return store_->twoFactorError(); }
  std::optional<std::string> signupChallengeId() const override {
    return store_->signupChallengeId();
  }
  std::string signupCode() const override { return store_->signupCode(); }
  // The reference points into the SessionStore and stays valid as long as that store lives.
  const OrlithEnvironment& environment() const override { return store_->environment(); }

  // The code is moved through, so there is no copy on each keystroke's write.
  void setSignupCode(std::string code) override { store_->setSignupCode(std::move(code)); }
  void setShowingError(bool showing) override { store_->setShowingError(showing); }
  void clearSignupChallenge() override { store_->clearSignupChallenge(); }
  void clearTwoFactorError() override { store_->clearTwoFactorError(); }

  bool isProviderAttemptCurrent(const Ticket& ticket) const override {
    return store_->isProviderAttemptCurrent(ticket);
  }
  bool finishProviderAttempt(const Ticket& ticket) override {
    return store_->finishProviderAttempt(ticket);
  }

  Task<void> submitEmailSignIn(std::string email, std::string password) override;
  Task<void> submitTwoFactorCode(BusyIndicator busy, std::string pendingToken,
                                 std::string code) override;
  void cancelTwoFactor() override { store_->cancelTwoFactor(); }
  Task<bool> requestSignupCode(BusyIndicator busy, std::string name, std::string email,
                               std::string password) override;
  Task<void> submitSignupCode() override;
  Task<bool> requestPasswordReset(BusyIndicator busy, std::string email) override;
  Task<std::optional<ProviderStart>> startProviderSignIn(BusyIndicator busy,
                                                         std::string provider) override;
  Task<ProviderHandoffResult> consumeProviderHandoff(std::string token, Ticket ticket) override;
  Task<void> acceptProviderHandoff(ProviderHandoff handoff, Ticket ticket) override;
  void declineProviderHandoff(const ProviderHandoff& handoff) override {
    store_->declineProviderHandoff(handoff);
  }
  bool beginProviderTwoFactor(std::string pendingToken, Ticket ticket) override {
    // The token and ticket are moved to the store, which receives this call's only copies.
    return store_->beginProviderTwoFactor(std::move(pendingToken), std::move(ticket));
  }
  bool isProviderChallengeOpen(const Ticket& ticket) const override {
    return store_->isProviderChallengeOpen(ticket);
  }
  std::optional<ProviderHandoff> takeProviderChallengeAccount(const Ticket& ticket) override {
    return store_->takeProviderChallengeAccount(ticket);
  }
  void presentError(std::string message) override { store_->presentError(std::move(message)); }

 private:
  // Shared ownership: the SessionStore outlives every SessionAuthStore that holds it and every
  // forwarded task still running.
  std::shared_ptr<SessionStore> store_;
};

}  // namespace orlith
