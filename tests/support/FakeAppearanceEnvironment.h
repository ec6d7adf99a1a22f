// The desktop's light/dark state and the app's appearance, held in memory: light until a test
// sets `systemDark`, and every appearance the app applies recorded in order.
#pragma once

#include <vector>

#include "base/appearance/AppearanceEnvironment.h"

namespace orlith::testing {

class FakeAppearanceEnvironment final : public AppearanceEnvironment {
 public:
  bool systemIsDark() const override { return systemDark; }
  void setAppAppearance(AppAppearance appearance) override {
    applied.push_back(appearance);
    current = appearance;
  }
  AppAppearance appAppearance() const override { return current; }

  bool systemDark = false;
  AppAppearance current = AppAppearance::system;
  std::vector<AppAppearance> applied;
};

}  // namespace orlith::testing
