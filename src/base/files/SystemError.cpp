// Reporting failed system calls.
#include "base/files/SystemError.h"

#include <system_error>

namespace orlith {

void throwErrno(int error, const std::string& what) {
  // With no context the text is the system's alone, not one that opens with ": ".
  if (what.empty()) {
    throw std::system_error(error, std::generic_category());
  }
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace orlith
