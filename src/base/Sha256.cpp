// SHA-256 on OpenSSL EVP.
#include "base/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "base/files/SystemError.h"
#include "base/files/UniqueFd.h"

namespace orlith {

namespace {

// A 1 MiB block, allocated once on the heap for each call of sha256HexOf().
constexpr std::size_t kFileBlockSize = 1 << 20;

std::string toHex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(std::size_t{size} * 2, '\0');
  for (unsigned int i = 0; i < size; ++i) {
    // The high nibble comes first, so byte 0xA5 gives "a5".
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // A failed allocation or initialisation throws, so a constructed hasher always has a ready
  // context.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256: cannot initialise the digest");
  }
}

Sha256::~Sha256() = default;
// A moved-from hasher has a null context, so update() or finishHex() on it throws
// std::logic_error.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}

void Sha256::update(const void* bytes, std::size_t size) {
  if (finished_ || !context_) {
    throw std::logic_error("SHA-256: update after finishHex");
  }
  if (size > 0 && EVP_DigestUpdate(context_.get(), bytes, size) != 1) {
    throw std::runtime_error("SHA-256: digest update failed");
  }
}

std::string Sha256::finishHex() {
  if (finished_ || !context_) {
    throw std::logic_error("SHA-256: finishHex called twice");
  }
  // finished_ is set before finalising, so even a failed finalisation forbids further calls.
  finished_ = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) {
    throw std::runtime_error("SHA-256: digest finalisation failed");
  }
  return toHex(digest, size);
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

std::string sha256HexOf(int fd) {
  Sha256 hasher;
  std::vector<unsigned char> block(kFileBlockSize);
  for (;;) {
    // Reading starts at the descriptor's current offset and runs to end of file. Reads interrupted
    // by a signal are retried, and any other error throws.
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwErrno(errno);
    }
    if (got == 0) {
      break;
    }
    hasher.update(block.data(), static_cast<std::size_t>(got));
  }
  return hasher.finishHex();
}

std::string sha256HexOfFile(const std::filesystem::path& file) {
  UniqueFd input;
  do {
    // The open is retried while a signal interrupts it. UniqueFd closes the descriptor on return
    // and on a throw alike.
    input.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  } while (!input && errno == EINTR);
  if (!input) {
    throwErrno(errno);
  }
  return sha256HexOf(input.get());
}

}  // namespace orlith
