// What the test process itself holds right now, as the kernel lists it: its threads and its open
// descriptors, for tests of work that must not leave either behind.
#pragma once

#include <cstddef>

namespace orlith::testing {

std::size_t ownThreadCount();
// Counts the descriptor it opens to list them too, the same on every call.
std::size_t ownDescriptorCount();

}  // namespace orlith::testing
