// Reading a whole (small) file into memory. Files are replaced with the atomic writer, which this
// header brings along for the code that reads and writes one file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/files/AtomicFile.h"

namespace orlith {

// The file's bytes. A failure to open or read throws std::system_error with the errno value;
// a file longer than maxSize throws it with EFBIG, and anything but a regular file (a link to one
// is followed) with EISDIR for a folder or EINVAL, without ever waiting on a FIFO or device.
// A file another process holds a lease on is read once that lease is let go or broken, waiting
// at most the kernel's lease-break time (EWOULDBLOCK after it).
std::string readFileContents(const std::filesystem::path& file, std::size_t maxSize);

}  // namespace orlith
