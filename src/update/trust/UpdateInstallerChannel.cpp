// The installer connection's client end.
#include "update/trust/UpdateInstallerChannel.h"

#include <sys/socket.h>

#include "base/files/SystemError.h"
#include "update/trust/UpdateWire.h"

namespace orlith {

UpdateInstallerChannel::UpdateInstallerChannel(UniqueFd socket)
    : stream_(std::move(socket)), reader_([this] { readReplies(); }) {}

UpdateInstallerChannel::~UpdateInstallerChannel() {
  // close() shuts the socket down first, so the reader's blocked read returns and join cannot
  // hang.
  close();
  reader_.join();
}

void UpdateInstallerChannel::close() {
  ::shutdown(stream_.descriptor(), SHUT_RDWR);
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::filesystem::path UpdateInstallerChannel::serviceBundleOf(
    const std::filesystem::path& application) {
  return application / "Contents" / "XPCServices" / "OrlithUpdateInstaller.xpc";
}

std::unique_ptr<UpdateInstallerChannel> UpdateInstallerChannel::spawn(
    const std::filesystem::path& serviceBundle, const UpdateTeam& team, AppLauncher& launcher) {
  int pair[2];
  // SOCK_CLOEXEC keeps both ends out of unrelated children. Only the end passed to the launcher is
  // meant for the service.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throwErrno(errno);
  }
  UniqueFd ours(pair[0]);
  UniqueFd theirs(pair[1]);
  // The service accepts only bytes that carry our credentials; the kernel attaches them to what
  // we write only once its end asks for them, so that is set before anything is written.
  UpdateFrameStream::passCredentials(theirs.get());
  LaunchRequest request;
  request.bundle = serviceBundle;
  request.identifier = std::string(update_wire::kServiceIdentifier);
  request.connection = theirs.get();
  request.settle = std::chrono::milliseconds(0);
  auto service = launcher.launch(request, team);
  if (!service) {
    // A failed launch surfaces as a system_error with ECHILD. Both socket ends close as the
    // UniqueFds go out of scope.
    throwErrno(ECHILD);
  }
  // Only the service may hold the other end, or its end of the stream would never be seen.
  theirs.reset();
  // However the connection ends, the app never waits for the service, so its exit is collected
  // by itself.
  SystemAppLauncher::reapWhenEnded(*service);
  auto channel = std::make_unique<UpdateInstallerChannel>(std::move(ours));
  // The service is recorded after the channel and its reader thread already exist.
  channel->service_.emplace(std::move(*service));
  return channel;
}

std::optional<pid_t> UpdateInstallerChannel::servicePid() const {
  return service_ ? std::optional<pid_t>(service_->pid()) : std::nullopt;
}

void UpdateInstallerChannel::reapServiceIfEnded() const {
  if (service_) {
    SystemAppLauncher::reapIfEnded(*service_);
  }
}

bool UpdateInstallerChannel::isClosed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

void UpdateInstallerChannel::readReplies() {
  for (;;) {
    std::optional<UpdateInstallerReply> reply;
    try {
      reply = stream_.readReply();
    } catch (const std::exception&) {
      // A broken stream ends the connection like its end does.
      reply.reset();
    }
    const std::lock_guard lock(mutex_);
    // A clean end, a read error or a malformed reply all mark the channel closed and wake every
    // waiter.
    if (!reply) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
    const auto waiting = pending_.find(reply->id);
    // Replies to unknown ids, to calls that already gave up, or a second answer to the same id are
    // dropped.
    if (waiting != pending_.end() && !waiting->second) {
      waiting->second = std::move(*reply);
      changed_.notify_all();
    }
  }
}

std::optional<UpdateInstallerReply> UpdateInstallerChannel::call(UpdateInstallerRequest request,
                                                                 Timeout timeout, CallEnd* end) {
  CallEnd ignored = CallEnd::unanswered;
  // Callers that pass no end still get the same bookkeeping through a local.
  CallEnd& how = end ? *end : ignored;
  how = CallEnd::unanswered;
  // One deadline covers both sending the request and waiting for its reply.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      return std::nullopt;
    }
    // The pending slot exists before the request is written, so even an immediate reply finds it.
    request.id = nextId_++;
    pending_.emplace(request.id, std::nullopt);
  }
  try {
    stream_.writeRequest(request, deadline);
  } catch (const UpdateSendTimeout&) {
    // Half a frame may be out: the stream cannot resume, so the connection ends here.
    close();
    const std::lock_guard lock(mutex_);
    pending_.erase(request.id);
    how = CallEnd::sendTimedOut;
    return std::nullopt;
  } catch (const std::exception&) {
    // The peer is gone or the request cannot be framed: the call goes unanswered.
    const std::lock_guard lock(mutex_);
    pending_.erase(request.id);
    return std::nullopt;
  }
  std::unique_lock lock(mutex_);
  // The predicate survives spurious wakeups. The wait ends on a reply, on the channel closing, or
  // at the deadline.
  changed_.wait_until(lock, deadline,
                      [&] { return closed_ || pending_.at(request.id).has_value(); });
  // The slot is still present, since only this call erases its own id.
  auto reply = std::move(pending_.at(request.id));
  pending_.erase(request.id);
  // A timeout or a closed channel leaves how at unanswered and returns nothing.
  if (reply) {
    how = CallEnd::answered;
  }
  return reply;
}

UpdatePrepareReply UpdateInstallerChannel::prepare(std::string package, std::string manifest,
                                                   Timeout timeout, CallEnd* end) {
  UpdateInstallerRequest request;
  request.method = UpdateInstallerMethod::prepare;
  request.package = std::move(package);
  request.manifest = std::move(manifest);
  const auto reply = call(std::move(request), timeout, end);
  // A reply whose body is not a prepare reply is treated the same as no reply.
  const auto* body = reply ? std::get_if<UpdatePrepareReply>(&reply->body) : nullptr;
  return body ? *body : UpdatePrepareReply::unanswered();
}

UpdatePrepareReply UpdateInstallerChannel::prepareCurrentApplication(Timeout timeout,
                                                                     CallEnd* end) {
  UpdateInstallerRequest request;
  request.method = UpdateInstallerMethod::prepareCurrentApplication;
  const auto reply = call(std::move(request), timeout, end);
  const auto* body = reply ? std::get_if<UpdatePrepareReply>(&reply->body) : nullptr;
  return body ? *body : UpdatePrepareReply::unanswered();
}

UpdateCompletionReply UpdateInstallerChannel::install(std::string token, Timeout timeout,
                                                      CallEnd* end) {
  return callWithToken(UpdateInstallerMethod::install, std::move(token), timeout, end);
}

UpdateCompletionReply UpdateInstallerChannel::cancel(std::string token, Timeout timeout,
                                                     CallEnd* end) {
  return callWithToken(UpdateInstallerMethod::cancel, std::move(token), timeout, end);
}

UpdateCompletionReply UpdateInstallerChannel::callWithToken(UpdateInstallerMethod method,
                                                            std::string token, Timeout timeout,
                                                            CallEnd* end) {
  UpdateInstallerRequest request;
  request.method = method;
  request.token = std::move(token);
  const auto reply = call(std::move(request), timeout, end);
  // Both install and cancel expect a completion body. Any other body, or none, yields
  // unanswered().
  const auto* body = reply ? std::get_if<UpdateCompletionReply>(&reply->body) : nullptr;
  return body ? *body : UpdateCompletionReply::unanswered();
}

}  // namespace orlith
