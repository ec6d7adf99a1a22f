/*
 * Supplies the CSS for the sign-in screens and registers it, after the shared auth-kit sheet, with
 * the appearance provider. Its rules select widgets by the orlith- classes that the sign-in views
 * add, and every colour except transparent is given as a named colour (@orlith_…), never a literal
 * value, so the names must be defined by the provider for the sheet to resolve. Entries in an
 * input row drop their own frame through all: unset, and the row draws the underline instead,
 * thickened with an inset shadow while any child has the focus.
 */
#include "signin/gtk/SignInStyleSheet.h"

#include "signin/gtk/AuthKitStyleSheet.h"

namespace orlith {

// A raw string literal, so the CSS needs no escaping; compound selectors such as
// button.orlith-auth-link.orlith-back are more specific than the single class, so they outrank
// rules that match those buttons with less specificity.
std::string signInStyleSheet(bool) {
  return R"css(
.orlith-signin, .orlith-sheet, .orlith-alert { background-color: @orlith_canvas; color: @orlith_ink; }
.orlith-signin scrolledwindow, .orlith-signin viewport { background: none; }
.orlith-scene-title { font-size: 27px; font-weight: 600; color: @orlith_ink; }
.orlith-sheet-title { font-size: 22px; font-weight: 600; color: @orlith_ink; }
.orlith-alert-title { font-size: 13px; font-weight: 700; color: @orlith_ink; }
.orlith-subtitle { font-size: 13px; color: @orlith_inkMuted; }
.orlith-text-13, button.orlith-auth-link.orlith-text-13 { font-size: 13px; font-weight: 600; }
.orlith-muted { color: @orlith_inkMuted; }
.orlith-terms { font-size: 10px; color: @orlith_inkMuted; }
.orlith-terms link { color: @orlith_accentText; }
.orlith-confirmation { font-size: 13px; font-weight: 600; color: @orlith_success; }
.orlith-error-line { font-size: 13px; font-weight: 600; color: @orlith_danger; }
.orlith-back, button.orlith-auth-link.orlith-back { min-width: 32px; min-height: 32px; color: @orlith_ink; font-size: 22px; font-weight: 600; }
.orlith-input-row { padding-top: 16px; padding-bottom: 6px; border-bottom: 1px solid alpha(@orlith_hairline, 0.78); }
/* A field with the focus underlines its row twice as strongly, in ink. */
.orlith-input-row:focus-within { border-bottom-color: @orlith_ink; box-shadow: inset 0 -1px @orlith_ink; }
.orlith-input-caption { font-size: 10px; font-weight: 600; color: @orlith_inkMuted; }
entry.orlith-input, passwordentry.orlith-input {
  all: unset; font-size: 13px; color: @orlith_ink; caret-color: @orlith_accent; min-height: 26px;
}
entry.orlith-code { font-size: 20px; font-weight: 600; }
.orlith-mode-switch { border-bottom: 1px solid alpha(@orlith_hairline, 0.78); }
button.orlith-mode-tab {
  all: unset; padding: 10px 0; font-size: 13px; font-weight: 600; color: @orlith_inkMuted;
  border-bottom: 2px solid transparent; transition: color 120ms ease-out;
}
button.orlith-mode-tab:hover { color: @orlith_inkHover; }
button.orlith-mode-tab:checked { color: @orlith_ink; border-bottom-color: @orlith_ink; }
button.orlith-mode-tab:focus-visible { outline: 2px solid @orlith_ink; outline-offset: -2px; border-radius: 4px; }
)css";
}

// The auth-kit sheet is added first and the sign-in sheet second, under the name "sign-in view".
void addSignInStyleSheets(AppearanceStyleProvider& provider) {
  addAuthKitStyleSheet(provider);
  provider.addSheet("sign-in view", &signInStyleSheet);
}

}  // namespace orlith
