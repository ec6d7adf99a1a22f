// The launch-at-login state of the login item, as the settings show it.
#pragma once

namespace orlith {

class LoginItem;

enum class LoginItemState { notRegistered, enabled, requiresApproval, unavailable };

// Registers or unregisters as asked when the item is not in that state yet, and returns
// whether it ended in the asked state. A refused call gives false. Blocks: off the main thread.
bool setLoginItemEnabled(LoginItem& item, bool enable);

}  // namespace orlith
