// The text of a failed system call as it may reach the person.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/files/SystemError.h"

namespace orlith {
namespace {

TEST(SystemErrorTest, TextIsTheSystemsOwnAfterAnyContext) {
  struct Case {
    const char* what;
    std::string expected;
  };
  const Case cases[] = {
      {"", std::strerror(ENOENT)},
      {"cannot open x", std::string("cannot open x: ") + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    try {
      throwErrno(ENOENT, c.what);
      FAIL() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
  }
}

}  // namespace
}  // namespace orlith
