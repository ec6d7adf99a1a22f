// A downloaded update package and the claim of the folder it lies in.
#pragma once

#include <filesystem>
#include <memory>

#include "base/files/FolderClaim.h"

namespace orlith {

struct UpdatePackage {
  std::filesystem::path file;
  // Held for as long as the package is wanted (the coordinator's current one): while it is, no
  // clean-up of this or another instance removes the folder. Empty in tests without files.
  std::shared_ptr<const FolderClaim> claim;
};

}  // namespace orlith
