// The status an autostart entry gives.
#include "app/AutostartEntry.h"

#include "app/DesktopEntry.h"

namespace orlith {

LoginItemState AutostartEntry::status(const std::optional<AutostartEntry>& entry,
                                      const std::filesystem::path& executable) {
  // Any one of these gives "not registered": no entry, the desktop refuses it, it is hidden,
  // autostart is off, or it has no Exec.
  if (!entry || entry->desktop == Desktop::refuses || entry->hidden || !entry->autostartEnabled ||
      !entry->exec)
    return LoginItemState::notRegistered;
  // An Exec that does not parse yields no program, which compares unequal to the executable, so
  // only an exact path match is "enabled".
  return DesktopEntry::programOfExecLine(*entry->exec) == executable
             ? LoginItemState::enabled
             : LoginItemState::notRegistered;
}

}  // namespace orlith
