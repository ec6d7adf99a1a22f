// Reporting failed system calls.
#include "base/files/SystemError.h"

#include <system_error>

namespace orlith {

void throwErrno(int error, const std::string& what) {
  // An empty text of our own would still put ": " before the system's.
  if (what.empty())
    throw std::system_error(error, std::generic_category());
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace orlith
