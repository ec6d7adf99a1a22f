// A D-Bus session of the test's own, in folders of its own (home, XDG folders, runtime folder):
// the services it starts, such as a keyring daemon and its prompter, see those folders and the
// test's display. The daemon ends with the object, or with the test process.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"

namespace orlith::testing {

class PrivateSessionBus {
 public:
  // Throws std::runtime_error when the daemon cannot be started.
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // What a program on this bus needs on top of this process's environment, as NAME=value.
  const std::vector<std::string>& environment() const { return environment_; }

 private:
  TemporaryDirectory folder_;
  std::vector<std::string> environment_;
  GPid daemon_ = 0;
};

}  // namespace orlith::testing
