// Ed25519 sealing keys on OpenSSL's EVP interface.
#include "SealingKey.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "base/Base64.h"

namespace orlith {
namespace {

// Deleters that let unique_ptr release the C stream and the OpenSSL contexts on every return and
// throw path.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// Frees the owned EVP_PKEY when a SealingKey's key_ is released.
void SealingKey::KeyFree::operator()(evp_pkey_st* key) const {
  EVP_PKEY_free(key);
}

// Makes a fresh Ed25519 key through an EVP_PKEY context. If any step fails it throws, and the
// context is still freed by its deleter. The returned SealingKey takes ownership of the new
// EVP_PKEY.
SealingKey SealingKey::generate() {
  const std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &key) != 1) {
    throw std::runtime_error("Ed25519 key generation failed");
  }
  return SealingKey(key);
}

SealingKey SealingKey::readPem(const std::filesystem::path& file) {
  const std::unique_ptr<std::FILE, FileClose> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) {
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  EVP_PKEY* key = PEM_read_PrivateKey(stream.get(), nullptr, nullptr, nullptr);
  // A key of any other type is freed and refused, so a SealingKey read from PEM only ever holds
  // Ed25519. EVP_PKEY_free accepts null, so one path serves both failures.
  if (key == nullptr || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    throw std::runtime_error(file.string() + ": not an Ed25519 private key");
  }
  return SealingKey(key);
}

void SealingKey::writePem(const std::filesystem::path& file) const {
  // O_EXCL makes the open fail if the file exists, so an existing key is never overwritten. A new
  // file gets mode 0600.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  // Once fdopen succeeds, the stream owns fd and closing the stream closes it. If fdopen fails,
  // the descriptor is closed by hand.
  const std::unique_ptr<std::FILE, FileClose> stream(::fdopen(fd, "wb"));
  if (!stream) {
    ::close(fd);
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  if (PEM_write_PrivateKey(stream.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error(file.string() + ": cannot write the key");
  }
}

std::string SealingKey::publicKeyText() const {
  // Ed25519 public keys are 32 bytes. The string is trimmed to the size OpenSSL reports and then
  // base64-encoded, which gives 44 characters for 32 bytes.
  std::string raw(32, '\0');
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                  &size) != 1) {
    throw std::runtime_error("cannot read the public key");
  }
  raw.resize(size);
  return base64Encode(raw);
}

std::string SealingKey::sign(std::string_view message) const {
  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  // Ed25519 signatures are 64 bytes. The digest passed to init is null because Ed25519 signs the
  // whole message in one pass, which is why the one-shot EVP_DigestSign is used.
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  signature.resize(size);
  return signature;
}

}  // namespace orlith
