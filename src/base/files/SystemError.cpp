// Reporting failed system calls.
#include "base/files/SystemError.h"

#include <system_error>

namespace orlith {

void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace orlith
