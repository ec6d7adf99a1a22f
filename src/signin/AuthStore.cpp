// Forwards each operation to the SessionStore, keeping the store alive while it runs.
#include "signin/AuthStore.h"

namespace orlith {

// Every forward dereferences store_ without a check, so the pointer passed in must not be null.
SessionAuthStore::SessionAuthStore(std::shared_ptr<SessionStore> store)
    : store_(std::move(store)) {}

Task<void> SessionAuthStore::submitEmailSignIn(std::string email, std::string password) {
  // The frame keeps its own reference to the SessionStore, so the SessionStore stays alive through
  // the awaited call even if this SessionAuthStore is destroyed while it is suspended.
  auto store = store_;
  co_await store->submitEmailSignIn(std::move(email), std::move(password));
}

Task<void> SessionAuthStore::submitTwoFactorCode(BusyIndicator busy, std::string pendingToken,
                                                 std::string code) {
  auto store = store_;
  co_await store->submitTwoFactorCode(busy, std::move(pendingToken), std::move(code));
}

// All arguments are taken by value, so they live in the coroutine frame and the caller's strings
// may go away once the first suspension is reached.
Task<bool> SessionAuthStore::requestSignupCode(BusyIndicator busy, std::string name,
                                               std::string email, std::string password) {
  auto store = store_;
  co_return co_await store->requestSignupCode(busy, std::move(name), std::move(email),
                                              std::move(password));
}

Task<void> SessionAuthStore::submitSignupCode() {
  auto store = store_;
  co_await store->submitSignupCode();
}

Task<bool> SessionAuthStore::requestPasswordReset(BusyIndicator busy, std::string email) {
  auto store = store_;
  co_return co_await store->requestPasswordReset(busy, std::move(email));
}

Task<std::optional<AuthStore::ProviderStart>> SessionAuthStore::startProviderSignIn(
    BusyIndicator busy, std::string provider) {
  auto store = store_;
  co_return co_await store->startProviderSignIn(busy, std::move(provider));
}

// The ticket is moved on to the store, so the caller keeps no copy of it.
Task<AuthStore::ProviderHandoffResult> SessionAuthStore::consumeProviderHandoff(std::string token,
                                                                                Ticket ticket) {
  auto store = store_;
  co_return co_await store->consumeProviderHandoff(std::move(token), std::move(ticket));
}

Task<void> SessionAuthStore::acceptProviderHandoff(ProviderHandoff handoff, Ticket ticket) {
  auto store = store_;
  co_await store->acceptProviderHandoff(std::move(handoff), std::move(ticket));
}

}  // namespace orlith
