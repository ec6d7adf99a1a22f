// An update indicator's model for tests: it publishes the snapshots it is given and counts the
// panel's main action.
#pragma once

#include <string>
#include <utility>

#include "update/client/UpdateIndicatorModel.h"

namespace orlith::testing {

class FakeIndicatorModel final : public UpdateIndicatorModel {
 public:
  const UpdateSnapshot& snapshot() override { return snapshot_; }
  ChangeSignal& changed() override { return changed_; }
  void performPrimaryAction() override { ++primaryActions; }
  std::string appVersion() const override { return "1.2.3"; }

  void publish(UpdateSnapshot snapshot) {
    snapshot_ = std::move(snapshot);
    changed_.emit();
  }

  int primaryActions = 0;

 private:
  UpdateSnapshot snapshot_;
  ChangeSignal changed_;
};

}  // namespace orlith::testing
