// The one way a file is replaced so that a reader sees the whole old content or the whole new
// one: a temporary beside the name, made exclusively, never through a link, mode 0600 until it is
// complete, then given its mode, synced, renamed over the name, and the folder synced.
// Every file gets this, the strictest rule: a preference is read back as trustingly as an install
// plan, so no file is worth a weaker one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orlith {

// Whether a link at the folder's own name is followed. A folder of the user's configuration may
// be a link they made (a dotfile manager); a folder the program made for itself never is.
enum class FolderLink { refuse, follow };

// Replaces `file` with `bytes`. The folder must exist; a link at `file` itself is replaced, not
// followed. The file gets exactly `mode`, whatever the umask. On failure the old file stays as
// it was, the temporary file is gone and std::system_error is thrown. Once the rename is done the
// write has succeeded: a failed sync of the folder after it is not reported.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode,
                         FolderLink link = FolderLink::refuse);
// The same for `name` in the open folder `folder`.
void writeFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes,
                           mode_t mode);

// The start of the names of the temporary files the writer makes for `file` (its last component
// counts), by which those an interrupted write left behind are known.
std::string temporaryFilePrefix(const std::filesystem::path& file);

}  // namespace orlith
