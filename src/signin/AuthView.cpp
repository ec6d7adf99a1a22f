/*
 * AuthView keeps the sign-in screen's state and turns widget edits and button presses into calls
 * on the AuthStore. Edits go through setters that emit changed only on a real change. Store
 * changes arrive through the store's signal, are coalesced into one storeChanged call per turn,
 * and move the view to the verify scene when a new sign-up challenge appears. Account operations
 * are coroutines that run and runStartProviderSignIn start detached, each holding the view by
 * shared_ptr. Focus moves and spoken announcements are deferred through the scheduler and the main
 * queue, and both are dropped once the view is gone.
 */
#include "signin/AuthView.h"

#include <glib.h>

#include "base/MainQueue.h"
#include "base/Text.h"
#include "platform/icu/UnicodeText.h"
#include "signin/TermsNotice.h"

namespace orlith {

namespace {

// Clears a flag however the awaiting coroutine leaves its scope.
class FlagReset {
 public:
  explicit FlagReset(bool& flag, std::function<void()> after) : flag_(flag), after_(after) {}
  // The flag is cleared before after_ runs, so listeners that after_ notifies already read it as
  // false.
  ~FlagReset() {
    flag_ = false;
    after_();
  }
  FlagReset(const FlagReset&) = delete;
  FlagReset& operator=(const FlagReset&) = delete;

 private:
  bool& flag_;
  std::function<void()> after_;
};

// The shared_ptr parameter sits in the coroutine frame, so the view lives until the member
// operation finishes even if the widgets release it.
Task<void> runHeld(std::shared_ptr<AuthView> view, AuthView::Operation operation) {
  co_await (view.get()->*operation)();
}

Task<void> runProviderStart(std::shared_ptr<AuthView> view, std::string provider) {
  co_await view->startProviderSignIn(std::move(provider));
}

}  // namespace

// The constructor is private because attach() calls weak_from_this(), which only works once a
// shared_ptr owns the object, so it cannot run inside the constructor.
std::shared_ptr<AuthView> AuthView::create(Dependencies dependencies) {
  std::shared_ptr<AuthView> view(new AuthView(std::move(dependencies)));
  view->attach();
  return view;
}

AuthView::AuthView(Dependencies dependencies)
    : store_(std::move(dependencies.store)),
      scheduler_(dependencies.scheduler),
      announcer_(dependencies.announcer),
      webAuth_(dependencies.webAuth),
      presentationProvider_(dependencies.windows),
      localize_(std::move(dependencies.localize)) {}

AuthView::~AuthView() {
  // Disconnecting first matters because the connection's lambda captures a raw this; a store
  // change emitted after destruction would otherwise reach a dead view.
  storeConnection_.disconnect();
  // The attempt's tasks may outlive the view; the attempt itself ends with it.
  if (providerAttempt_)
    providerAttempt_->close();
}

void AuthView::attach() {
  // Seeding with the current id means a challenge that already exists at creation does not move
  // the view to the verify scene.
  lastChallengeId_ = store_->signupChallengeId();
  std::weak_ptr<AuthView> weak = weak_from_this();
  storeChange_ = std::make_unique<CoalescedCallback>([weak] {
    if (std::shared_ptr<AuthView> view = weak.lock())
      view->storeChanged();
  });
  // Many store changes in one turn schedule a single storeChanged; the weak capture at 292 makes a
  // callback still pending after destruction do nothing.
  storeConnection_ = store_->changed().connect([this](SessionField) { storeChange_->schedule(); });
}

void AuthView::storeChanged() {
  std::optional<std::string> challenge = store_->signupChallengeId();
  // Only a change of id acts: none to "a" or "a" to "b" moves to verify, "a" to none just records
  // it, and an unchanged id does nothing.
  if (challenge != lastChallengeId_) {
    lastChallengeId_ = challenge;
    if (challenge) {
      if (scene_ != AuthScene::verifyEmail)
        announce("Check your email");
      scene_ = AuthScene::verifyEmail;
      // The verify scene takes the focus to its code field when shown.
      setFocusNow(AuthField::code);
    }
  }
  if (providerAttempt_)
    providerAttempt_->storeChanged();
  // Emitted on every store change, whether or not anything the view holds changed.
  emitChanged();
}

std::size_t AuthView::graphemes(std::string_view text) {
  // Text from the entries is UTF-8; anything else is counted by bytes rather than refused.
  return graphemeClusterCount(text).value_or(text.size());
}

ProviderSignInAttempt::State AuthView::providerAttemptState() const {
  return providerAttempt_ ? providerAttempt_->state() : ProviderSignInAttempt::State::idle;
}

bool AuthView::providerSignInInProgress() const {
  return providerAttempt_ && providerAttempt_->inProgress();
}

std::string AuthView::sceneTitle(AuthScene scene, EmailAuthMode mode) {
  switch (scene) {
    case AuthScene::welcome:
      return "Sign in to Orlith";
    case AuthScene::email:
      return mode == EmailAuthMode::signIn ? "Sign in" : "Create account";
    case AuthScene::verifyEmail:
      return "Check your email";
    case AuthScene::forgotPassword:
      return "Reset password";
  }
  return {};
}

std::string AuthView::emailSceneSubtitle() const {
  return emailMode_ == EmailAuthMode::signIn ? "Use your Orlith email." : "Use a verified email.";
}

std::string AuthView::emailSubmitTitle() const {
  return emailMode_ == EmailAuthMode::signIn ? "Sign in" : "Send verification code";
}

std::string AuthView::passwordPlaceholder() const {
  return emailMode_ == EmailAuthMode::signIn ? "Password" : "At least 8 characters";
}

std::string AuthView::verifySubtitle() const {
  return formatTemplate(localize_("Enter the 6-digit code sent to %@."), email_);
}

std::string AuthView::backButtonLabel() const {
  return scene_ == AuthScene::email ? "Back to sign-in options" : "Back to sign in";
}

AuthView::ProviderButtonLabel AuthView::providerButtonLabel(std::string_view provider,
                                                            std::string title) const {
  const ProviderSignInAttempt::State state = providerAttemptState();
  // providerAttempt_ is non-null here, because providerAttemptState() returns idle when there is
  // no attempt.
  if ((state == ProviderSignInAttempt::State::starting ||
       state == ProviderSignInAttempt::State::waiting) &&
      providerAttempt_->provider() == provider) {
    return {"Opening…", true};
  }
  return {std::move(title), false};
}

std::string AuthView::termsNoticeMarkup() const {
  const OrlithEnvironment& environment = store_->environment();
  const std::string markdown =
      formatTemplate(localize_(std::string(kTermsNoticeKey)), environment.originString());
  return orlith::termsNoticeMarkup(markdown, environment.hosts().host);
}

bool AuthView::isEmailSubmitDisabled() const {
  if (store_->isBusy() || isSubmittingEmail_)
    return true;
  if (emailMode_ == EmailAuthMode::signUp) {
    // Sign-up needs a name of at least two graphemes after trimming (" A " counts 1, so it stays
    // disabled), an '@' somewhere in the e-mail, and at least eight graphemes of untrimmed
    // password; sign-in needs only a non-blank e-mail and a non-empty password.
    if (graphemes(trimWhitespaceAndNewlines(signupName_)) < 2)
      return true;
    if (email_.find('@') == std::string::npos)
      return true;
    return graphemes(password_) < 8;
  }
  if (trimWhitespaceAndNewlines(email_).empty())
    return true;
  return password_.empty();
}

bool AuthView::isVerifyDisabled() const {
  // The store's code is ASCII digits from the filter, so counting graphemes here equals counting
  // digits.
  return graphemes(store_->signupCode()) != kSignupCodeLength || store_->isBusy();
}

bool AuthView::isSendResetDisabled() const {
  return email_.find('@') == std::string::npos || isSendingReset_ || store_->isBusy();
}

std::string AuthView::alertMessage() const {
  if (std::optional<std::string> message = store_->errorMessage())
    return *message;
  return localize_("Please try again.");
}

void AuthView::alertDismissed() {
  if (store_->showingError())
    store_->setShowingError(false);
}

void AuthView::twoFactorSheetDismissed() {
  store_->cancelTwoFactor();
}

void AuthView::setEmail(std::string text) {
  if (text == email_)
    return;
  email_ = std::move(text);
  emitChanged();
}

void AuthView::setPassword(std::string text) {
  if (text == password_)
    return;
  password_ = std::move(text);
  emitChanged();
}

void AuthView::setSignupName(std::string text) {
  if (text == signupName_)
    return;
  signupName_ = std::move(text);
  emitChanged();
}

// For example, "12 34-5678" gives "123456": separators are skipped, and the scan stops after six
// digits, so "78" is never read.
std::string AuthView::filteredVerificationCode(std::string_view typed) {
  std::string digits;
  std::size_t kept = 0;
  const char* at = typed.data();
  const char* const end = typed.data() + typed.size();
  while (at < end && kept < kSignupCodeLength) {
    const gunichar character = g_utf8_get_char_validated(at, static_cast<gssize>(end - at));
    // -1 marks an invalid sequence and -2 one cut off at the end of the text; skipping a single
    // byte lets the scan resync on the next one.
    if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
      ++at;  // not UTF-8: dropped like any other non-digit
      continue;
    }
    // Only decimal digits (Nd) can be typed back as the e-mailed code; other numerals can
    // never verify.
    if (g_unichar_isdigit(character)) {
      digits += static_cast<char>('0' + g_unichar_digit_value(character));
      ++kept;
    }
    // Advances by the whole character, so a multi-byte digit is read only once.
    at = g_utf8_next_char(at);
  }
  return digits;
}

std::string AuthView::filterVerificationCode(std::string_view typed) {
  std::string filtered = filteredVerificationCode(typed);
  // The store is written on every keystroke, even when the filtered code is unchanged.
  store_->setSignupCode(filtered);
  if (resendConfirmation_) {
    resendConfirmation_ = false;
    emitChanged();
  }
  return filtered;
}

void AuthView::transition(AuthScene scene, std::optional<EmailAuthMode> mode,
                          std::optional<AuthField> focus) {
  // This also cancels any delayed focus from an earlier transition, so that transition cannot take
  // the focus later.
  setFocusNow(std::nullopt);
  resetEmailSent_ = false;
  resendConfirmation_ = false;
  // The mode is set before announce below, so the announced title is the new mode's title.
  if (mode)
    emailMode_ = *mode;
  scene_ = scene;
  announce(sceneTitle(scene));
  if (focus) {
    std::weak_ptr<AuthView> weak = weak_from_this();
    // The focus is applied kFocusDelay later rather than at once; a setFocusNow call in between
    // cancels it.
    focusTimer_ = scheduler_.scheduleAfter(kFocusDelay, [weak, field = *focus] {
      if (std::shared_ptr<AuthView> view = weak.lock())
        view->setFocusNow(field);
    });
  }
  emitChanged();
}

void AuthView::selectEmailMode(EmailAuthMode mode) {
  emailMode_ = mode;
  emitChanged();
  // Unlike transition, this focuses at once and announces nothing; the scene stays as it is.
  setFocusNow(mode == EmailAuthMode::signUp ? AuthField::name : AuthField::email);
}

void AuthView::switchToSignIn() {
  emailMode_ = EmailAuthMode::signIn;
  emitChanged();
  setFocusNow(AuthField::email);
}

void AuthView::focus(AuthField field) {
  setFocusNow(field);
}

void AuthView::setFocusNow(std::optional<AuthField> field) {
  focusTimer_.cancel();
  focusedField_ = field;
  if (field)
    focusRequested_.emit(*field);
}

void AuthView::changeSignupEmail() {
  // Clearing the challenge first means storeChanged later sees it gone and records that, without
  // moving the scene back to verify.
  store_->clearSignupChallenge();
  transition(AuthScene::email, EmailAuthMode::signUp, AuthField::email);
}

void AuthView::navigateBack() {
  // From the e-mail scene this goes to welcome, and from any other scene it goes to the e-mail
  // scene, keeping the mode and setting no focus.
  transition(scene_ == AuthScene::email ? AuthScene::welcome : AuthScene::email, std::nullopt,
             std::nullopt);
}

void AuthView::announce(std::string key) {
  // The key is localized when the post runs, on a later turn, and the announcement is dropped if
  // the view is gone by then.
  MainQueue::shared().post([weak = weak_from_this(), key = std::move(key)] {
    if (std::shared_ptr<AuthView> view = weak.lock())
      view->announcer_.announce(view->localize_(key));
  });
}

Task<void> AuthView::submitEmail() {
  // The guard is checked again here because a press can arrive after the state that enabled the
  // button has changed.
  if (isEmailSubmitDisabled())
    co_return;
  isSubmittingEmail_ = true;
  // The flag is emitted before the await so the button disables while the request is in flight;
  // FlagReset clears it on every exit.
  emitChanged();
  FlagReset reset(isSubmittingEmail_, [this] { emitChanged(); });
  if (emailMode_ == EmailAuthMode::signIn) {
    co_await store_->submitEmailSignIn(email_, password_);
  } else {
    // The move to the verify scene follows the store's challenge, not this result.
    co_await store_->requestSignupCode(BusyIndicator::shown, signupName_, email_, password_);
  }
}

Task<void> AuthView::verifySignupCode() {
  co_await store_->submitSignupCode();
}

Task<void> AuthView::resendSignupCode() {
  const bool sent =
      co_await store_->requestSignupCode(BusyIndicator::shown, signupName_, email_, password_);
  // No confirmation is shown when the store reports the code was not sent.
  if (!sent)
    co_return;
  resendConfirmation_ = true;
  emitChanged();
  announce("A new code is on its way.");
}

Task<void> AuthView::sendPasswordReset() {
  if (email_.find('@') == std::string::npos || isSendingReset_)
    co_return;
  isSendingReset_ = true;
  emitChanged();
  FlagReset reset(isSendingReset_, [this] { emitChanged(); });
  // A failed send sets resetEmailSent_ back to false, which hides an earlier success message.
  resetEmailSent_ = co_await store_->requestPasswordReset(BusyIndicator::hidden, email_);
  if (resetEmailSent_)
    announce("If an account exists, we've emailed a reset link.");
}

Task<void> AuthView::startProviderSignIn(std::string provider) {
  // After close(), or while an attempt is still running, a start does nothing; a finished attempt
  // is replaced.
  if (closed_ || providerSignInInProgress())
    co_return;
  std::weak_ptr<AuthView> weak = weak_from_this();
  providerAttempt_ = ProviderSignInAttempt::create(ProviderSignInAttempt::Dependencies{
      store_, scheduler_, webAuth_, presentationProvider_.presentationAnchor(), localize_, [weak] {
        if (std::shared_ptr<AuthView> view = weak.lock())
          view->emitChanged();
      }});
  // The local copy keeps this attempt alive for the whole await, even if the view is destroyed
  // meanwhile.
  std::shared_ptr<ProviderSignInAttempt> attempt = providerAttempt_;
  co_await attempt->start(std::move(provider));
}

void AuthView::close() {
  if (closed_)
    return;
  closed_ = true;
  focusTimer_.cancel();
  if (providerAttempt_)
    providerAttempt_->close();
  emitChanged();
}

std::optional<std::string> AuthView::accountQuestion() const {
  return providerAttempt_ ? providerAttempt_->accountQuestion() : std::nullopt;
}

std::string AuthView::accountQuestionTitle() const {
  // With no question, the title is formatted with an empty account.
  return formatTemplate(localize_(std::string(kAccountQuestionTitle)),
                        accountQuestion().value_or(""));
}

Task<void> AuthView::acceptAccount() {
  if (!providerAttempt_)
    co_return;
  std::shared_ptr<ProviderSignInAttempt> attempt = providerAttempt_;
  co_await attempt->accept();
}

void AuthView::declineAccount() {
  if (providerAttempt_)
    providerAttempt_->decline();
}

void AuthView::run(Operation operation) {
  // shared_from_this requires ownership by a shared_ptr, which create() guarantees.
  startDetached(runHeld(shared_from_this(), operation));
}

void AuthView::runStartProviderSignIn(std::string provider) {
  startDetached(runProviderStart(shared_from_this(), std::move(provider)));
}

}  // namespace orlith
