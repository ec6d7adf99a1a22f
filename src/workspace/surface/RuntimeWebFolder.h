// Where the web views keep what must not outlive the login session (the cookie jar with the
// session cookie, the HTTP cache with the replies' headers): a folder in the user's runtime
// folder, and only when that folder is the user's alone and lives in memory.
#pragma once

#include <filesystem>
#include <optional>

namespace orlith {

class RuntimeWebFolder final {
 public:
  RuntimeWebFolder() = delete;

  // Opens `runtime` without following a link and, when it is a folder of this user's with mode
  // 0700 on tmpfs or ramfs, makes or opens `orlith/web` relative to it, refusing at each step a
  // link, another owner, another mode or a folder not in memory. The path of `web`, or nothing
  // (the caller then keeps that data in memory).
  //
  // WebKit opens what it keeps there by path, in its own process: a program of the same user
  // could still swap a folder between this check and that open. Such a program is inside the
  // user's own trust boundary.
  static std::optional<std::filesystem::path> open(const std::filesystem::path& runtime);
};

}  // namespace orlith
