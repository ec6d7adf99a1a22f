// Frame reading and writing on a socket.
#include "update/trust/UpdateFrameStream.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"
#include "update/trust/UpdateFailureText.h"

namespace orlith {
namespace {

// Without a deadline the send blocks as the socket does; with one, each wait for room is bounded
// by the time left.
void sendAll(int fd, std::string_view bytes, const UpdateFrameStream::Deadline& deadline) {
  while (!bytes.empty()) {
    int flags = MSG_NOSIGNAL;
    if (deadline) {
      // Rounding up to whole milliseconds means 0.4 ms left becomes 1 ms rather than 0, which
      // would count as already expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        throw UpdateSendTimeout();
      }
      pollfd room{fd, POLLOUT, 0};
      // poll takes an int timeout, so very long waits are clamped to INT32_MAX milliseconds.
      const int ready =
          ::poll(&room, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX)));
      if (ready < 0 && errno != EINTR) {
        throwErrno(errno);
      }
      // A poll that timed out or was interrupted loops back. The time left is recomputed, and it
      // throws once that time is spent.
      if (ready <= 0) {
        continue;
      }
      // After poll reports room, the send must not block, or it could outlast the deadline.
      // Whatever part fits goes out, and the loop continues.
      flags |= MSG_DONTWAIT;
    }
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), flags);
    if (sent < 0) {
      // EAGAIN after a racing poll is retried. With a deadline, that means polling again first.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      throwErrno(errno);
    }
    // send may take only part of the bytes, so the rest is sent on the next turn.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// A body of many megabytes is faulted in far faster in large pages, where the system offers them
// on request; the advice covers the whole large pages inside the buffer and may be ignored.
void adviseLargePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // first rounds the start up and end rounds the finish down to 2 MiB. For example, begin 0x1F0000
  // with size 5 MiB gives first 0x200000 and end 0x600000, so 4 MiB is advised.
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (begin + size) & ~(kLargePage - 1);
  if (end > first) {
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
}

}  // namespace

void UpdateFrameStream::writeFrame(std::string_view header,
                                   std::initializer_list<std::string_view> bodies,
                                   Deadline deadline) {
  // The header length is checked before anything is sent, so a refused frame leaves the stream
  // untouched.
  if (header.empty() || header.size() > UpdateInstallerProtocol::kMaximumHeaderSize) {
    throw UpdateProtocolError(update_text::kFrameHeaderSize);
  }
  const auto length = static_cast<std::uint32_t>(header.size());
  // Little-endian prefix: a length of 300 (0x12C) is sent as 0x2C, 0x01, 0x00, 0x00.
  const char prefix[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                          static_cast<char>((length >> 16) & 0xFF),
                          static_cast<char>((length >> 24) & 0xFF)};
  // The lock is held across prefix, header and every body, so no other writer's bytes land inside
  // this frame.
  const std::lock_guard lock(writeMutex_);
  sendAll(socket_.get(), std::string_view(prefix, sizeof prefix), deadline);
  sendAll(socket_.get(), header, deadline);
  for (const auto body : bodies) {
    sendAll(socket_.get(), body, deadline);
  }
}

void UpdateFrameStream::writeRequest(const UpdateInstallerRequest& request, Deadline deadline) {
  if (request.method == UpdateInstallerMethod::prepare) {
    // The prepare header announces only the two sizes. Package and manifest then follow as raw
    // bodies in that order, which readRequest relies on.
    UpdateInstallerRequest announced{request.id,
                                     request.method,
                                     std::nullopt,
                                     request.package.size(),
                                     request.manifest.size(),
                                     {},
                                     {}};
    writeFrame(UpdateInstallerProtocol::encodeRequestHeader(announced),
               {request.package, request.manifest}, deadline);
  } else {
    writeFrame(UpdateInstallerProtocol::encodeRequestHeader(request), {}, deadline);
  }
}

void UpdateFrameStream::writeReply(const UpdateInstallerReply& reply) {
  writeFrame(UpdateInstallerProtocol::encodeReplyHeader(reply));
}

void UpdateFrameStream::passCredentials(int socket) {
  const int on = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    throwErrno(errno);
  }
}

void UpdateFrameStream::requireSender(pid_t pid) {
  // Credentials are switched on before sender_ is set, so every later receive goes through recvmsg
  // with them attached.
  passCredentials(socket_.get());
  sender_ = pid;
}

std::size_t UpdateFrameStream::receive(char* data, std::size_t size) {
  for (;;) {
    if (!sender_) {
      // Without a required sender this is a plain recv, retried on EINTR.
      const ssize_t got = ::recv(socket_.get(), data, size, 0);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        throwErrno(errno);
      }
      return static_cast<std::size_t>(got);
    }
    // A stream read never spans data of two senders with different credentials, so one check
    // per read covers every byte of it.
    iovec part{data, size};
    // The control buffer has room for one ucred and up to 16 descriptors. Anything larger sets
    // MSG_CTRUNC, and the read is refused.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks any received descriptors close-on-exec until they are closed below.
    const ssize_t got = ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      throwErrno(errno);
    }
    // The end of the stream carries no credentials and returns 0 unchecked.
    if (got == 0) {
      return 0;
    }
    // Truncated control data may have lost credentials or descriptors, so it is refused from the
    // start.
    bool fromSender = (message.msg_flags & MSG_CTRUNC) == 0;
    bool credentialsSeen = false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
        // Descriptors are never part of our protocol: they are closed and the stream refused.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int fd = -1;
          std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
          // The temporary UniqueFd takes each descriptor and closes it.
          UniqueFd(fd).reset();
        }
        fromSender = false;
      } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
                 header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
        ucred credentials{};
        std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
        credentialsSeen = true;
        // Once false, fromSender stays false. A matching pid cannot undo a truncation or a
        // descriptor.
        fromSender = fromSender && credentials.pid == *sender_;
      }
    }
    // Data with no credentials message at all is refused like data from another pid.
    if (!fromSender || !credentialsSeen) {
      throw UpdateProtocolError("The installer connection carries another process's data.");
    }
    return static_cast<std::size_t>(got);
  }
}

bool UpdateFrameStream::readExactly(char* data, std::size_t size, bool endAllowed) {
  // Receives until size bytes are filled. An end is a clean finish only before the first byte, and
  // only where endAllowed holds.
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t got = receive(data + filled, size - filled);
    if (got == 0) {
      if (endAllowed && filled == 0) {
        return false;
      }
      throw UpdateProtocolError(update_text::kEndedInsideFrame);
    }
    filled += got;
  }
  return true;
}

// A package body is up to 250 MB: the string is reserved but never zero-filled, and the socket is
// drained through a small buffer that stays in the cache, so each fresh page is written once.
std::string UpdateFrameStream::readBody(std::uint64_t size) {
  // The chunk is allocated lazily, so a zero-size body allocates nothing.
  // make_unique_for_overwrite skips zeroing it.
  constexpr std::size_t kChunk = 256 * 1024;
  std::string body;
  body.reserve(static_cast<std::size_t>(size));
  adviseLargePages(body.data(), body.capacity());
  std::unique_ptr<char[]> chunk;
  while (body.size() < size) {
    if (!chunk) {
      chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    }
    // Never asks for more than the body still needs, so the next frame's bytes stay in the socket.
    const std::size_t wanted = std::min<std::size_t>(kChunk, size - body.size());
    const std::size_t got = receive(chunk.get(), wanted);
    if (got == 0) {
      throw UpdateProtocolError(update_text::kEndedInsideFrame);
    }
    body.append(chunk.get(), got);
  }
  return body;
}

std::optional<std::string> UpdateFrameStream::readHeader() {
  unsigned char prefix[4];
  if (!readExactly(reinterpret_cast<char*>(prefix), sizeof prefix, true)) {
    return std::nullopt;
  }
  // prefix[3] is widened to uint32 before the 24-bit shift, since a promoted int could not hold a
  // top byte of 0x80 or more.
  const std::uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                               (static_cast<std::uint32_t>(prefix[3]) << 24);
  if (length == 0 || length > UpdateInstallerProtocol::kMaximumHeaderSize) {
    throw UpdateProtocolError(update_text::kFrameHeaderSize);
  }
  std::string header(length, '\0');
  readExactly(header.data(), header.size(), false);
  return header;
}

std::optional<std::variant<UpdateInstallerRequest, UpdateOversizedRequest>>
UpdateFrameStream::readRequest(const std::function<void()>& beforeBodies) {
  const auto header = readHeader();
  if (!header) {
    return std::nullopt;
  }
  // A malformed header throws here, before any body is read.
  UpdateInstallerRequest request = UpdateInstallerProtocol::decodeRequestHeader(*header);
  // Oversized bodies are refused before beforeBodies or any allocation. Their bytes are left
  // unread, so the caller must close the stream.
  if (auto refusal = UpdateInstallerProtocol::sizeRefusal(request)) {
    return UpdateOversizedRequest{std::move(request), std::move(*refusal)};
  }
  if (request.method == UpdateInstallerMethod::prepare) {
    if (beforeBodies) {
      beforeBodies();
    }
    // Package then manifest, matching the order writeRequest sends them.
    request.package = readBody(request.packageSize);
    request.manifest = readBody(request.manifestSize);
  }
  return request;
}

std::optional<UpdateInstallerReply> UpdateFrameStream::readReply() {
  const auto header = readHeader();
  if (!header) {
    return std::nullopt;
  }
  return UpdateInstallerProtocol::decodeReplyHeader(*header);
}

}  // namespace orlith
