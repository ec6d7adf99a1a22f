// The auth error an operation ends with, for fixtures that run it in their own way.
#pragma once

#include <gtest/gtest.h>

#include "session/OrlithAuthError.h"

namespace orlith::testing {

// Fails the test when the operation ends without one.
template <class Operation>
OrlithAuthError authErrorOf(Operation&& operation) {
  try {
    operation();
  } catch (const OrlithAuthError& error) {
    return error;
  }
  ADD_FAILURE() << "the operation did not fail";
  return OrlithAuthError::cancelled();
}

}  // namespace orlith::testing
