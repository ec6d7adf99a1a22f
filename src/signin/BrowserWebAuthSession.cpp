/*
 * BrowserWebAuthSession opens a sign-in URL through the UriOpener and waits for the callback link
 * to come back through AuthCallbackRoute, optionally showing a waiting sheet whose dismissal
 * cancels the wait. It moves from idle to waiting on start and to ended on failure, cancel or
 * dismissal, and start works only once, from idle. A received link is passed on without ending the
 * wait: the session registers again and stays waiting. Every completion is posted to a later
 * main-queue turn and guarded by the shared alive_ flag, which the destructor and cancel turn off.
 */
#include "signin/BrowserWebAuthSession.h"

#include <utility>

#include "base/MainQueue.h"

namespace orlith {

BrowserWebAuthSession::BrowserWebAuthSession(Url url, std::optional<PresentationAnchor> anchor,
                                             Completion completion, UriOpener& opener,
                                             AuthCallbackRoute& route,
                                             std::unique_ptr<ProviderWaitingSheet> sheet)
    : url_(std::move(url)),
      anchor_(anchor),
      completion_(std::move(completion)),
      opener_(opener),
      route_(route),
      sheet_(std::move(sheet)) {}

BrowserWebAuthSession::~BrowserWebAuthSession() {
  *alive_ = false;
  stopWaiting();
}

bool BrowserWebAuthSession::start() {
  if (phase_ != Phase::idle)
    return false;
  phase_ = Phase::waiting;
  // The registration exists before the browser opens, so a quick callback cannot arrive unheard;
  // if opening fails, start returns false and no completion is posted.
  listen();
  showSheet({});
  if (!opener_.open(url_.absoluteString())) {
    phase_ = Phase::ended;
    stopWaiting();
    return false;
  }
  return true;
}

void BrowserWebAuthSession::resumeWaiting(const std::string& notice) {
  if (phase_ != Phase::waiting)
    return;
  // showSheet does nothing while a sheet is shown, so the sheet is closed first to show it again
  // with the notice.
  closeSheet();
  showSheet(notice);
}

void BrowserWebAuthSession::listen() {
  std::weak_ptr<bool> alive = alive_;
  // The alive guard stops a route callback that arrives after destruction or cancellation from
  // touching this.
  registration_ = route_.waitForCallback([this, alive](const Url& link) {
    if (alive.lock())
      received(link);
  });
}

void BrowserWebAuthSession::showSheet(const std::string& notice) {
  if (!sheet_ || sheetShown_)
    return;
  sheetShown_ = true;
  std::weak_ptr<bool> alive = alive_;
  // The sheet shows the URL's host, or an empty string when the URL has none.
  sheet_->show(url_.host().value_or(""), notice, anchor_, [this, alive] {
    if (alive.lock())
      finish(WebAuthError::cancelled());
  });
}

void BrowserWebAuthSession::received(const Url& link) {
  if (phase_ != Phase::waiting)
    return;
  // The route has let go of the registration that brought the link; the next one may be the
  // person's own.
  listen();
  closeSheet();
  // The phase stays waiting, so later links are delivered too, each through its own completion.
  complete(link, std::nullopt);
}

void BrowserWebAuthSession::cancel() {
  // A completion already posted is dropped too.
  *alive_ = false;
  // The old flag is set false and then released, so every weak pointer to it, in route and sheet
  // callbacks and in posted completions, now fails; the fresh flag guards anything registered
  // afterwards.
  alive_ = std::make_shared<bool>(true);
  if (phase_ == Phase::ended)
    return;
  phase_ = Phase::ended;
  stopWaiting();
}

void BrowserWebAuthSession::finish(WebAuthError error) {
  // Only the first finish from waiting posts an error; finish after an end, or before start, posts
  // nothing.
  if (phase_ != Phase::waiting)
    return;
  phase_ = Phase::ended;
  stopWaiting();
  complete(std::nullopt, std::move(error));
}

void BrowserWebAuthSession::complete(std::optional<Url> url, std::optional<WebAuthError> error) {
  // Always on a later turn, and not at all once the session is gone or cancelled.
  MainQueue::shared().post([alive = std::weak_ptr<bool>(alive_), completion = completion_,
                            url = std::move(url), error = std::move(error)] {
    std::shared_ptr<bool> live = alive.lock();
    if (live && *live)
      completion(url, error);
  });
}

void BrowserWebAuthSession::stopWaiting() {
  registration_.reset();
  closeSheet();
}

void BrowserWebAuthSession::closeSheet() {
  // The exchange means each shown sheet is closed once, whichever path reaches this first.
  if (sheet_ && std::exchange(sheetShown_, false))
    sheet_->close();
}

BrowserWebAuthSessionFactory::BrowserWebAuthSessionFactory(UriOpener& opener,
                                                           AuthCallbackRoute& route,
                                                           SheetMaker makeSheet)
    : opener_(opener), route_(route), makeSheet_(std::move(makeSheet)) {}

// The unnamed string argument is not used; each session gets its own sheet from makeSheet_, or
// none when no maker was given.
std::unique_ptr<WebAuthSession> BrowserWebAuthSessionFactory::makeSession(
    Url url, std::string, std::optional<PresentationAnchor> anchor,
    WebAuthSession::Completion completion) {
  return std::make_unique<BrowserWebAuthSession>(std::move(url), anchor, std::move(completion),
                                                 opener_, route_,
                                                 makeSheet_ ? makeSheet_() : nullptr);
}

}  // namespace orlith
