#include "signin/ProviderSignInAttempt.h"

#include "session/AccountName.h"
#include "session/DeepLinks.h"

namespace orlith {

namespace {

constexpr std::size_t kMaxAccountBytes = 254;

// Holds the attempt for as long as the handling of one link runs.
Task<void> runHandle(std::shared_ptr<ProviderSignInAttempt> attempt, Task<void> handling) {
  co_await std::move(handling);
  attempt.reset();
}

}  // namespace

std::shared_ptr<ProviderSignInAttempt> ProviderSignInAttempt::create(Dependencies dependencies) {
  return std::shared_ptr<ProviderSignInAttempt>(new ProviderSignInAttempt(std::move(dependencies)));
}

ProviderSignInAttempt::ProviderSignInAttempt(Dependencies dependencies)
    : store_(std::move(dependencies.store)),
      scheduler_(dependencies.scheduler),
      webAuth_(dependencies.webAuth),
      anchor_(dependencies.anchor),
      localize_(std::move(dependencies.localize)),
      changed_(std::move(dependencies.changed)) {}

ProviderSignInAttempt::~ProviderSignInAttempt() = default;

bool ProviderSignInAttempt::isNameableAccount(const std::optional<std::string>& email) {
  // Asked about as it stands, so judged untrimmed; a longer name does not fit the question.
  return email && email->size() <= kMaxAccountBytes && AccountName::isValid(*email);
}

std::optional<std::string> ProviderSignInAttempt::accountQuestion() const {
  if (state_ != State::asking || !asked_)
    return std::nullopt;
  return asked_->email;
}

void ProviderSignInAttempt::notify() const {
  if (changed_)
    changed_();
}

bool ProviderSignInAttempt::attemptCurrent() const {
  return ticket_ && store_->isProviderAttemptCurrent(*ticket_);
}

Task<void> ProviderSignInAttempt::start(std::string provider) {
  if (state_ != State::idle)
    co_return;
  std::shared_ptr<ProviderSignInAttempt> self = shared_from_this();
  state_ = State::starting;
  provider_ = provider;
  notify();

  std::optional<AuthStore::ProviderStart> start =
      co_await store_->startProviderSignIn(BusyIndicator::hidden, provider);
  if (state_ != State::starting) {
    // The window went away meanwhile: nothing is opened for it.
    if (start)
      store_->finishProviderAttempt(start->ticket);
    co_return;
  }
  if (!start) {
    // The store has said why.
    end(std::nullopt, StoreAttempt::keep);
    co_return;
  }
  ticket_ = start->ticket;
  // The store checks the start address too; this keeps a plain-http page out whatever it said.
  if (start->url.scheme() != "https") {
    end(localize_(kCouldNotOpenMessage), StoreAttempt::finish);
    co_return;
  }
  std::weak_ptr<ProviderSignInAttempt> weak = weak_from_this();
  session_ =
      webAuth_.makeSession(start->url, std::string(kCallbackScheme), anchor_,
                           [weak](std::optional<Url> url, std::optional<WebAuthError> error) {
                             if (std::shared_ptr<ProviderSignInAttempt> attempt = weak.lock())
                               attempt->completed(std::move(url), std::move(error));
                           });
  if (!session_->start()) {
    end(localize_(kCouldNotOpenMessage), StoreAttempt::finish);
    co_return;
  }
  state_ = State::waiting;
  // Time asleep counts: a sign-in left waiting overnight has expired by the morning.
  expiry_ = scheduler_.scheduleAfter(
      kLifetime,
      [weak] {
        if (std::shared_ptr<ProviderSignInAttempt> attempt = weak.lock())
          attempt->end(attempt->localize_(kSignInAttemptExpiredMessage), StoreAttempt::finish);
      },
      TimerClock::continuous);
  notify();
}

void ProviderSignInAttempt::completed(std::optional<Url> url, std::optional<WebAuthError> error) {
  if (!inProgress() || state_ == State::starting)
    return;
  // The store dropped the attempt (a newer sign-in, a sign-out): the view's side goes quietly.
  if (!attemptCurrent()) {
    end(std::nullopt, StoreAttempt::keep);
    return;
  }
  if (error) {
    end(error->kind == WebAuthError::Kind::cancelled ? std::nullopt
                                                     : std::optional<std::string>(error->message),
        StoreAttempt::finish);
    return;
  }
  if (!url) {
    end(localize_(kInvalidSessionMessage), StoreAttempt::finish);
    return;
  }
  if (state_ == State::consuming || state_ == State::asking) {
    // One link at a time, and only a few held: a burst from elsewhere is refused unread, so
    // the person's own link is not buried behind it.
    if (held_.size() + 1 < kHeldLinks) {
      held_.push_back(std::move(*url));
    } else {
      refusedLinks_ = true;
    }
    return;
  }
  take(std::move(*url));
}

void ProviderSignInAttempt::take(Url link) {
  // Consuming from now on, not from when the task first runs: links that come meanwhile wait.
  state_ = State::consuming;
  notify();
  startDetached(runHandle(shared_from_this(), handle(std::move(link))));
}

Task<void> ProviderSignInAttempt::handle(Url link) {
  if (state_ != State::consuming)
    co_return;
  std::optional<NativeAuthCallback> callback = nativeAuthCallbackToken(link);
  if (!callback) {
    setAside(localize_(kInvalidSessionMessage));
    co_return;
  }
  if (callback->isPending) {
    // The code typed for it opens a session that may be anyone's: asked about like a hand-off.
    consumingChallenge_ = store_->beginProviderTwoFactor(callback->value, *ticket_);
    if (!consumingChallenge_)
      setAside({});
    co_return;
  }
  AuthStore::ProviderHandoffResult result =
      co_await store_->consumeProviderHandoff(std::move(callback->value), *ticket_);
  if (state_ != State::consuming) {
    // Ended meanwhile: nobody will be asked.
    if (result.handoff)
      store_->declineProviderHandoff(*result.handoff);
    co_return;
  }
  if (!attemptCurrent()) {
    if (result.handoff)
      store_->declineProviderHandoff(*result.handoff);
    end(std::nullopt, StoreAttempt::keep);
    co_return;
  }
  if (!result.handoff) {
    setAside(result.refusal.empty() ? localize_(kInvalidSessionMessage) : result.refusal);
    co_return;
  }
  consider(std::move(*result.handoff));
}

void ProviderSignInAttempt::storeChanged() {
  if (state_ != State::consuming || !consumingChallenge_ || !ticket_)
    return;
  if (std::optional<AuthStore::ProviderHandoff> account =
          store_->takeProviderChallengeAccount(*ticket_)) {
    consumingChallenge_ = false;
    consider(std::move(*account));
  } else if (!store_->isProviderChallengeOpen(*ticket_)) {
    // Cancelled, expired or refused: the two-factor sheet has said what it had to.
    consumingChallenge_ = false;
    setAside({});
  }
}

void ProviderSignInAttempt::consider(AuthStore::ProviderHandoff handoff) {
  if (!isNameableAccount(handoff.email)) {
    // An account that cannot be shown as it is cannot be agreed to.
    store_->declineProviderHandoff(handoff);
    setAside(localize_(kInvalidSessionMessage));
    return;
  }
  asked_ = std::move(handoff);
  state_ = State::asking;
  notify();
}

void ProviderSignInAttempt::setAside(std::string notice) {
  if (!notice.empty())
    notice_ = std::move(notice);
  if (!held_.empty()) {
    Url next = std::move(held_.front());
    held_.pop_front();
    take(std::move(next));
    return;
  }
  state_ = State::waiting;
  // Links refused unread say more than why the last one came to nothing, once: a later link set
  // aside says its own reason.
  std::string shown = std::exchange(notice_, {});
  if (std::exchange(refusedLinks_, false))
    shown = localize_(kForeignLinksMessage);
  session_->resumeWaiting(std::move(shown));
  notify();
}

Task<void> ProviderSignInAttempt::accept() {
  if (state_ != State::asking || !asked_ || !ticket_)
    co_return;
  std::shared_ptr<ProviderSignInAttempt> self = shared_from_this();
  AuthStore::ProviderHandoff handoff = *std::exchange(asked_, {});
  const AuthStore::Ticket ticket = *ticket_;
  // Links still held are someone else's, or the person's own for this same account.
  end(std::nullopt, StoreAttempt::keep);
  co_await store_->acceptProviderHandoff(std::move(handoff), ticket);
  store_->finishProviderAttempt(ticket);
}

void ProviderSignInAttempt::decline() {
  if (state_ != State::asking || !asked_)
    return;
  store_->declineProviderHandoff(*std::exchange(asked_, {}));
  setAside({});
}

void ProviderSignInAttempt::end(std::optional<std::string> message, StoreAttempt storeAttempt) {
  if (state_ == State::ended)
    return;
  state_ = State::ended;
  if (std::optional<AuthStore::ProviderHandoff> asked = std::exchange(asked_, {}))
    store_->declineProviderHandoff(*asked);
  // Destroying the browser session cancels it: no completion of it comes after this.
  session_.reset();
  held_.clear();
  consumingChallenge_ = false;
  expiry_.cancel();
  if (message)
    store_->presentError(std::move(*message));
  if (ticket_ && storeAttempt == StoreAttempt::finish)
    store_->finishProviderAttempt(*ticket_);
  notify();
}

}  // namespace orlith
