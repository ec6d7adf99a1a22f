// Settings state and its launch-at-login round trips.
#include "app/GeneralSettingsView.h"

#include <exception>
#include <utility>

#include "app/LoginItem.h"
#include "base/LocalizedStrings.h"
#include "workspace/window/WorkspaceSession.h"

namespace orlith {

std::shared_ptr<GeneralSettingsView> GeneralSettingsView::create(Dependencies dependencies) {
  // Construction goes only through create, so every view is owned by a shared_ptr, which
  // weak_from_this in the round trips requires.
  return std::make_shared<GeneralSettingsView>(Passkey{}, std::move(dependencies));
}

GeneralSettingsView::GeneralSettingsView(Passkey, Dependencies dependencies)
    : session_(dependencies.session),
      preferences_(dependencies.preferences),
      appearance_(dependencies.appearance),
      loginItem_(std::move(dependencies.loginItem)),
      runOffMain_(std::move(dependencies.runOffMain)),
      cancelDiagnostics_(std::move(dependencies.cancelDiagnostics)) {}

OrlithAppearancePreference GeneralSettingsView::appearance() const {
  return appearance_.preference();
}

void GeneralSettingsView::setAppearance(OrlithAppearancePreference preference) {
  // Choosing the current value writes nothing. A failed write is swallowed, and the view keeps
  // reporting the stored preference.
  if (preference == appearance_.preference())
    return;
  try {
    appearance_.setPreference(preference);
  } catch (const std::exception&) {
    // The stored choice stays; the picker follows the stored choice back.
  }
}

bool GeneralSettingsView::loginItemToggleOn() const {
  // A login item awaiting approval still shows the toggle as on.
  return loginItemState_ == LoginItemState::enabled ||
         loginItemState_ == LoginItemState::requiresApproval;
}

void GeneralSettingsView::readStatus(std::function<void(GeneralSettingsView&)> after) {
  // busy_ counts overlapping round trips. It is raised and announced before the off-main work and
  // lowered in its completion.
  ++busy_;
  changed_.emit();
  std::weak_ptr<GeneralSettingsView> weak = weak_from_this();
  runOffMain_(
      [item = loginItem_] {
        return LoginItemResult{true, item->status()};
      },
      [weak, after = std::move(after)](LoginItemResult result) {
        auto self = weak.lock();
        // When the view is already gone, the result is dropped and nothing is announced.
        if (!self)
          return;
        --self->busy_;
        self->loginItemState_ = result.status;
        if (after)
          after(*self);
        self->changed_.emit();
      });
}

void GeneralSettingsView::refreshLoginItemState() {
  readStatus(nullptr);
}

void GeneralSettingsView::applicationDidBecomeActive() {
  // When the app becomes active, the status is re-read, and a previous error message is cleared
  // once the read completes.
  readStatus([](GeneralSettingsView& self) { self.loginItemError_.reset(); });
}

void GeneralSettingsView::loginItemToggleChanged(bool enable) {
  ++busy_;
  changed_.emit();
  std::weak_ptr<GeneralSettingsView> weak = weak_from_this();
  runOffMain_(
      [item = loginItem_, enable] {
        // The status is read right after the change in the same task, so the toggle shows the real
        // state even when enabling or disabling failed.
        const bool ok = setLoginItemEnabled(*item, enable);
        return LoginItemResult{ok, item->status()};
      },
      [weak](LoginItemResult result) {
        auto self = weak.lock();
        if (!self)
          return;
        --self->busy_;
        self->loginItemState_ = result.status;
        if (result.ok)
          self->loginItemError_.reset();
        else
          self->loginItemError_ =
              localizedString("Couldn't change launch at login. Check your autostart settings.");
        self->changed_.emit();
      });
}

bool GeneralSettingsView::diagnostics() const {
  return preferences_.boolean(kDiagnosticsKey).value_or(false);
}

void GeneralSettingsView::diagnosticsChanged(bool enabled) {
  // The preference is written only when it differs. A failed write is swallowed.
  if (enabled != diagnostics()) {
    try {
      preferences_.setBoolean(kDiagnosticsKey, enabled);
    } catch (const std::exception&) {
      // The consent stays as stored; the switch follows the stored value back.
    }
  }
  // Cancellation runs on every switch to off, even when consent was already off.
  if (!enabled && cancelDiagnostics_)
    cancelDiagnostics_();
}

std::optional<GeneralSettingsView::AccountSection> GeneralSettingsView::accountSection() const {
  const SessionState& state = session_.state();
  // An account section is only shown while signed in. An empty email is treated as no email.
  if (!state.isAuthenticated())
    return std::nullopt;
  AccountSection section;
  if (state.email && !state.email->empty())
    section.email = state.email;
  return section;
}

void GeneralSettingsView::signOut() {
  session_.signOut();
}

std::string GeneralSettingsView::versionLine(const std::string& appVersion,
                                             const std::string& buildVersion) {
  // With appVersion "1.2.3" and buildVersion "45", this gives the localized "Version " followed by
  // "1.2.3 (45)".
  return localizedString("Version ") + appVersion + " (" + buildVersion + ")";
}

}  // namespace orlith
