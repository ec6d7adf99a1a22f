// The chrome's CSS. Colours come from the logic's table, so the numbers live in one place.
#include "workspace/window/gtk/WorkspaceChromeStyle.h"

#include "workspace/window/WorkspaceChromeColors.h"

namespace orlith::WorkspaceChromeStyle {

namespace {

namespace colors = WorkspaceChromeColors;

// Builds the colour rules for one appearance. `scope` is appended to the class, so "" yields light
// rules on `.orlith-chrome` and ".dark" yields `.orlith-chrome.dark`. The dark selectors carry one
// more class, so they outrank the light ones whenever the chrome has the dark class.
std::string rules(ChromeAppearance appearance, const std::string& scope) {
  const std::string chrome = ".orlith-chrome" + scope;
  std::string text;
  text += chrome + " { background-color: " +
          colors::barBackground(appearance, WindowActivity::active).css() + "; }\n";
  // The inactive background needs the chrome's `inactive` class. In the dark set this becomes
  // `.orlith-chrome.dark.inactive`, which outranks both plain backgrounds.
  text += chrome + ".inactive { background-color: " +
          colors::barBackground(appearance, WindowActivity::inactive).css() + "; }\n";
  text += chrome +
          " .orlith-chrome-separator { background-color: " + colors::separator(appearance).css() +
          "; }\n";
  // `toolSymbol` takes an enabled flag: true gives the normal symbol colour, and false gives the
  // disabled grey used just below.
  text += chrome + " .orlith-tool-button { color: " + colors::toolSymbol(appearance, true).css() +
          "; }\n";
  text += chrome +
          " .orlith-tool-button:disabled { color: " + colors::toolSymbol(appearance, false).css() +
          "; }\n";
  // `:not(:disabled)` keeps a greyed-out button from lighting up under the pointer.
  text += chrome + " .orlith-tool-button:hover:not(:disabled) { background-color: " +
          colors::toolHoverFill(appearance).css() + "; }\n";
  // The keyboard's ring is drawn in the symbols' colour, which stands out from the bar.
  text += chrome + " .orlith-tool-button:focus-visible, " + chrome +
          " .orlith-account-menu > button:focus-visible, " + chrome +
          " button.orlith-new-tab:focus-visible { outline: 2px solid " +
          colors::toolSymbol(appearance, true).css() + "; outline-offset: -2px; }\n";
  text += chrome + " .orlith-tool-spinner { color: " + colors::spinner(appearance).css() + "; }\n";
  text += chrome +
          " .orlith-account-menu > button { color: " + colors::accountSymbol(appearance).css() +
          "; }\n";
  // The shadow is matched on its own class, not as a descendant of the chrome. A shadow widget
  // must therefore carry the `dark` class itself to get the dark colour.
  const std::string shadow = ".orlith-chrome-shadow" + scope;
  text += shadow + " { background-color: " + colors::shadow(appearance).css() + "; }\n";
  return text;
}

}  // namespace

// Size and shape rules come first, shared by both appearances. The colour rules for light and then
// dark are appended after them, so the whole sheet loads as one string.
std::string css() {
  std::string text =
      ".orlith-chrome { min-height: 34px; padding: 0 10px 0 0; }\n"
      ".orlith-chrome .orlith-tool-button, .orlith-chrome .orlith-account-menu > button {"
      " all: unset; min-width: 26px; min-height: 26px; border-radius: 6px; }\n"
      ".orlith-chrome .orlith-account-menu > button { min-width: 30px; }\n"
      // The theme dims disabled symbols on its own; the greys above already say it.
      ".orlith-chrome image { -gtk-icon-filter: none; opacity: 1; }\n"
      ".orlith-chrome .orlith-chrome-separator { min-width: 1px; min-height: 18px; }\n"
      ".orlith-chrome-shadow { min-height: 1px; }\n"
      // At the screen's edge the last window button is square up to the corner; its round
      // fill moves to its symbol.
      ".orlith-chrome.orlith-screen-edge { padding-right: 0; }\n"
      ".orlith-chrome.orlith-screen-edge windowcontrols.end { margin-right: 0; }\n"
      ".orlith-chrome.orlith-screen-edge windowcontrols.end > button:last-child {"
      " margin: 0; padding: 0 8px 0 4px; min-height: 34px; border-radius: 0; background: none;"
      " box-shadow: none;"
      " border-color: transparent; }\n"
      ".orlith-chrome.orlith-screen-edge windowcontrols.end > button:last-child > image {"
      " padding: 6px; border-radius: 9999px; }\n"
      ".orlith-chrome.orlith-screen-edge windowcontrols.end > button:last-child:hover > image {"
      " background-color: alpha(currentColor, 0.15); }\n"
      ".orlith-chrome.orlith-screen-edge windowcontrols.end > button:last-child:active > image {"
      " background-color: alpha(currentColor, 0.25); }\n";
  // An empty scope leaves the light colours on the bare chrome class, so they apply whenever the
  // `dark` class is absent.
  text += rules(ChromeAppearance::light, "");
  text += rules(ChromeAppearance::dark, ".dark");
  return text;
}

// Installs the sheet at most once per process, at application priority. When there is no default
// display yet, it returns without setting the flag, so a later call can still install it.
void install() {
  static bool installed = false;
  auto display = Gdk::Display::get_default();
  if (installed || !display)
    return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css());
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

// With no settings object available, animations count as enabled.
bool animationsEnabled() {
  auto settings = Gtk::Settings::get_default();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
  // The trailing -1 ends the variadic list of property and value pairs.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

void setAccessibleRole(Gtk::Widget& widget, GtkAccessibleRole role) {
  // `g_object_set` takes a null-terminated list of name and value pairs.
  g_object_set(widget.gobj(), "accessible-role", role, nullptr);
}

}  // namespace orlith::WorkspaceChromeStyle
