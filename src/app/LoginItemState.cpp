// The login item change that checks its own outcome.
#include "app/LoginItemState.h"

#include <exception>

#include "app/LoginItem.h"

namespace orlith {

namespace {

bool isRegistered(LoginItemState status) {
  return status == LoginItemState::enabled || status == LoginItemState::requiresApproval;
}

}  // namespace

bool setLoginItemEnabled(LoginItem& item, bool enable) {
  const bool registered = isRegistered(item.status());
  try {
    if (enable && !registered)
      item.registerItem();
    else if (!enable && registered)
      item.unregisterItem();
  } catch (const std::exception&) {
    // The caller shows the one message for every refusal and the status as it now is.
    return false;
  }
  return isRegistered(item.status()) == enable;
}

}  // namespace orlith
