// What a person names on a tool's command line: a file or a pipe (/dev/stdin, a FIFO), read to
// its end. Unlike the app's own reader it waits for a slow writer, as a tool in a pipeline must.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orlith {

// The bytes at `input` (a link is followed), read until its writer closes it. Throws
// std::system_error with the errno value, EFBIG for more than maxSize bytes.
std::string readCommandLineInput(const std::filesystem::path& input, std::size_t maxSize);

}  // namespace orlith
