// Tests for SHA-256: known vectors, streaming equals one shot, files hashed in blocks.
#include "base/Sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "base/files/UniqueFd.h"
#include "support/TemporaryDirectory.h"

namespace orlith {
namespace {

// kEmptyHash is the digest expected for no input at all. Both the empty string and a descriptor
// that is already at end of file must produce it.
constexpr const char* kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// kAbcHash is shared by three cases: the one-shot vector, the streamed pieces "a", "", "bc", and
// the descriptor read after skipping the first two bytes of "xxabc".
constexpr const char* kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps every byte as given, so the file's digest can be compared with sha256Hex of
  // the same string. The temporary stream is flushed and closed at the end of the statement,
  // before the file is hashed.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Sha256Test, KnownVectorsInLowerCaseHex) {
  EXPECT_EQ(sha256Hex(""), kEmptyHash);
  EXPECT_EQ(sha256Hex("abc"), kAbcHash);
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // The explicit length of 3 keeps the embedded NUL. The inequality check that follows shows that
  // the hash covers the bytes after the NUL instead of stopping at it.
  EXPECT_EQ(sha256Hex(std::string("a\0b", 3)), sha256Hex(std::string("a\0b", 3)));
  EXPECT_NE(sha256Hex(std::string("a\0b", 3)), sha256Hex("a"));
}

TEST(Sha256Test, StreamingInPiecesEqualsOneShot) {
  Sha256 hasher;
  hasher.update("a");
  hasher.update("");
  hasher.update("bc");
  EXPECT_EQ(hasher.finishHex(), kAbcHash);
  // Once finishHex has run, the hasher refuses both further input and a second finish with
  // std::logic_error, so one Sha256 object yields one digest.
  EXPECT_THROW(hasher.update("x"), std::logic_error);
  EXPECT_THROW(hasher.finishHex(), std::logic_error);
}

TEST(Sha256Test, FileHashEqualsHashOfItsBytes) {
  TemporaryDirectory directory;
  // Empty, small, exactly one read block then an empty read, and several blocks with a partial
  // last one.
  std::string large;
  // Appending multiples of 7919 as decimal lines grows the text past 3 << 20 plus 12345 bytes. The
  // file therefore spans several blocks of the size oneBlock treats as one read, and it ends in a
  // partial block.
  for (std::uint64_t i = 0; large.size() < (3u << 20) + 12345; ++i) {
    large += std::to_string(i * 7919) + '\n';
  }
  const std::string oneBlock(1 << 20, 'a');
  for (const std::string& bytes : {std::string(), std::string("abc"), oneBlock, large}) {
    writeFile(directory.path() / "f", bytes);
    // Streaming the size labels a failing case by its length, since the contents are too long to
    // print usefully.
    EXPECT_EQ(sha256HexOfFile(directory.path() / "f"), sha256Hex(bytes)) << bytes.size();
  }
  // A fixed digest for the one-block file ties it to an independent value, so a fault shared by
  // sha256Hex and the file path cannot pass the loop above unnoticed.
  writeFile(directory.path() / "f", oneBlock);
  EXPECT_EQ(sha256HexOfFile(directory.path() / "f"),
            "9bc1b2a288b26af7257a36277ae3816a7d4f16e89c1e7e77d0a5c48bad62b360");
}

TEST(Sha256Test, DescriptorHashCoversTheRestOfTheFile) {
  TemporaryDirectory directory;
  writeFile(directory.path() / "f", "xxabc");
  const UniqueFd file(::open((directory.path() / "f").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  // Skipping "xx" shows that sha256HexOf reads from the descriptor's current offset. The second
  // call then starts at end of file and gets the empty digest.
  ASSERT_EQ(::lseek(file.get(), 2, SEEK_SET), 2);
  EXPECT_EQ(sha256HexOf(file.get()), kAbcHash);
  EXPECT_EQ(sha256HexOf(file.get()), kEmptyHash);
}

TEST(Sha256Test, UnreadableFileThrowsTheSystemErrorWithoutItsPath) {
  TemporaryDirectory directory;
  try {
    sha256HexOfFile(directory.path() / "missing");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    // The missing file fails at open, while the directory below opens and fails on read. Both
    // surface as std::system_error carrying the errno code and a message without the path.
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    // The text may cross the installer connection.
    EXPECT_EQ(std::string(error.what()).find(directory.path().string()), std::string::npos)
        << error.what();
  }
  // A directory opens but cannot be read.
  try {
    sha256HexOfFile(directory.path());
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
    EXPECT_EQ(std::string(error.what()).find(directory.path().string()), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace orlith
