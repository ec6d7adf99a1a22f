// The launch-at-login registration of the app as the desktop reports it. Its calls may block on
// files: the settings run them on a worker thread.
#pragma once

#include <stdexcept>

#include "app/LoginItemState.h"

namespace orlith {

class LoginItem {
 public:
  virtual ~LoginItem() = default;

  virtual LoginItemState status() const = 0;
  // Each throws LoginItemError when the desktop refuses the change.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
};

class LoginItemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orlith
