// The one way file code reports a failed system call: std::system_error with the errno value,
// whose text is the system's own (it may reach the person, also across the installer connection).
#pragma once

#include <string>

namespace orlith {

// Throws std::system_error for `error` (an errno value), with `what` saying what failed; without
// it, the text is the system's alone ("No space left on device").
[[noreturn]] void throwErrno(int error, const std::string& what = {});

}  // namespace orlith
