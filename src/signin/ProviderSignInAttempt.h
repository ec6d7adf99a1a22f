// One provider sign-in, from its start to its end: the browser session, the callback links that
// come back while it waits (from the person's browser or from any other program), the account
// each one names, asked about before anything of it is kept, and the attempt's expiry.
// A link that cannot be asked about is set aside and the attempt waits on; it ends only by the
// person's answer, Cancel, its expiry or its window. Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Scheduler.h"
#include "base/Task.h"
#include "base/Url.h"
#include "signin/AuthPresentationProvider.h"
#include "signin/AuthStore.h"
#include "signin/WebAuthSession.h"

namespace orlith {

class ProviderSignInAttempt : public std::enable_shared_from_this<ProviderSignInAttempt> {
 public:
  enum class State {
    idle,       // not started
    starting,   // the service is asked for the provider's page
    waiting,    // the page is open in the browser; the waiting sheet stands in the app
    consuming,  // a link is being turned into an account: its token, or its two-factor code
    asking,     // the person is asked about the account
    ended,
  };

  using Localizer = std::function<std::string(const std::string& key)>;

  struct Dependencies {
    std::shared_ptr<AuthStore> store;
    Scheduler& scheduler;
    WebAuthSessionFactory& webAuth;
    std::optional<PresentationAnchor> anchor;
    Localizer localize;
    // Any change of what the attempt shows.
    std::function<void()> changed;
  };

  // How long the attempt waits in the browser for its callback.
  static constexpr std::chrono::minutes kLifetime{10};
  // The links held at once, the one asked about included; newer ones are refused unread.
  static constexpr std::size_t kHeldLinks = 3;
  static constexpr std::string_view kCallbackScheme = "orlith";
  static constexpr const char* kCouldNotOpenMessage = "Could not open sign-in. Please try again.";
  static constexpr const char* kInvalidSessionMessage =
      "Sign-in did not return a valid Orlith session.";
  static constexpr const char* kForeignLinksMessage =
      "Sign-in links came from somewhere else. If you didn’t expect them, cancel and start "
      "again.";

  static std::shared_ptr<ProviderSignInAttempt> create(Dependencies dependencies);
  ProviderSignInAttempt(const ProviderSignInAttempt&) = delete;
  ProviderSignInAttempt& operator=(const ProviderSignInAttempt&) = delete;
  ~ProviderSignInAttempt();

  // Whether an account's name can be shown to the person as it is and agreed to: an account name
  // exactly as it stands (AccountName::isValid) of at most 254 bytes.
  static bool isNameableAccount(const std::optional<std::string>& email);

  State state() const { return state_; }
  const std::string& provider() const { return provider_; }
  bool inProgress() const { return state_ != State::idle && state_ != State::ended; }
  // The account asked about, while asking.
  std::optional<std::string> accountQuestion() const;

  Task<void> start(std::string provider);
  // The person's answer. Continue enters the account; Cancel ends its session at the service
  // and turns to the next held link, or waits on.
  Task<void> accept();
  void decline();
  // The window or its view went away.
  void close() { end(std::nullopt, StoreAttempt::finish); }
  // The store changed: a two-factor challenge of the attempt may have ended.
  void storeChanged();

 private:
  // Whether ending also ends the attempt in the store, or leaves that to the caller.
  enum class StoreAttempt { finish, keep };

  explicit ProviderSignInAttempt(Dependencies dependencies);
  void notify() const;
  void completed(std::optional<Url> url, std::optional<WebAuthError> error);
  void take(Url link);
  Task<void> handle(Url link);
  void consider(AuthStore::ProviderHandoff handoff);
  // The link in hand came to nothing: the next held one is taken, or the attempt waits on.
  void setAside(std::string notice);
  // The one way an attempt ends: the account asked about is refused, the browser session, the
  // held links and the expiry go, and the message, if any, is presented.
  void end(std::optional<std::string> message, StoreAttempt storeAttempt);
  bool attemptCurrent() const;

  std::shared_ptr<AuthStore> store_;
  Scheduler& scheduler_;
  WebAuthSessionFactory& webAuth_;
  std::optional<PresentationAnchor> anchor_;
  Localizer localize_;
  std::function<void()> changed_;

  State state_ = State::idle;
  std::string provider_;
  std::optional<AuthStore::Ticket> ticket_;
  std::unique_ptr<WebAuthSession> session_;
  std::deque<Url> held_;
  bool consumingChallenge_ = false;
  std::optional<AuthStore::ProviderHandoff> asked_;
  std::string notice_;
  bool refusedLinks_ = false;
  TimerHandle expiry_;
};

}  // namespace orlith
