// Helpers for tests that drive real windows: fixed display settings, spinning the main loop until
// a condition or deadline, presenting a window and waiting for its first frame, scripts in a web
// view, and the pixels of a widget or a web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "support/MainLoopWait.h"

namespace orlith::testing {

// The display's resolution every UI test measures against: 96 dots per inch, in 1/1024ths.
inline constexpr int kTestXftDpi = 98304;
inline constexpr const char* kTestFontName = "DejaVu Sans 11";

// Once, before any test: animations off and the test font, so sizes and frames are the same on
// every machine. Called by the UI tests' main after the toolkit started.
void applyTestSettings();

// Animations on, as people have them, for as long as it lives; off again after.
class AnimationsOn {
 public:
  AnimationsOn();
  ~AnimationsOn();
  AnimationsOn(const AnimationsOn&) = delete;
  AnimationsOn& operator=(const AnimationsOn&) = delete;
};

// Presents the window and returns once it has been laid out and drawn.
void presentAndWait(GtkWindow* window);
// Returns once the widget's frame clock has ticked (its next frame), throwing when that does not
// come within twenty seconds.
void waitForDraw(GtkWidget* widget);
// Makes the window the active one, presenting it again until it is: without a window manager
// the last window presented on the display is active, and UI tests run side by side on one
// display. False when it did not become active in time.
bool activate(GtkWindow* window, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Whether GTK 4.8 puts the widget on the accessibility bus: it and each widget above it shown,
// of a role the bus presents, and not hidden to assistive technologies.
bool onAccessibilityBus(GtkWidget* widget);
// The widgets below `root` (itself included) that are on the accessibility bus as controls a
// person presses: buttons (toggle buttons among them), radios, check boxes, switches and tabs.
std::vector<GtkWidget*> controlsOnAccessibilityBus(GtkWidget* root);

// The page world's value of `script` as JSON; null for undefined, a script error, or no answer
// within ten seconds.
nlohmann::json evaluate(WebKitWebView* webView, const std::string& script);
// Evaluates `script` until it gives true.
bool waitFor(WebKitWebView* webView, const std::string& script,
             std::chrono::milliseconds timeout = std::chrono::seconds(15));

struct Rgba {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  // Every channel within `tolerance`.
  bool near(const Rgba& other, int tolerance = 3) const;
};
void PrintTo(const Rgba& colour, std::ostream* out);

// A widget drawn in this process, straight colour per pixel (not premultiplied).
class WidgetPixels {
 public:
  WidgetPixels(int width, int height, std::size_t stride, std::vector<std::uint8_t> bytes);
  int width() const { return width_; }
  int height() const { return height_; }
  // Throws std::out_of_range outside the picture.
  Rgba at(int x, int y) const;
  // Writes a PNG into the build's ui-artifacts folder, for a person to look at.
  std::filesystem::path save(const std::string& name) const;

 private:
  int width_;
  int height_;
  std::size_t stride_;
  std::vector<std::uint8_t> bytes_;  // premultiplied, in the toolkit's default memory order
};

// Draws the widget at its current size with the software renderer. The widget must have been
// laid out (presentAndWait on its window).
WidgetPixels renderWidget(GtkWidget* widget);

// The contrast ratio of two opaque colours, from 1 to 21, as sRGB relative luminance gives it.
double contrastRatio(const Rgba& one, const Rgba& other);

// A control's keyboard focus ring as drawn: at the middle of each of its four edges, the pixels
// within a few px of the edge, inside or out, that stand at least 3:1 against what was there
// without the focus. A ring is as wide as its narrowest side.
struct FocusRing {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  int narrowest() const;
};
void PrintTo(const FocusRing& ring, std::ostream* out);

// Focuses `control` as a Tab press leaves it (the focus shown) and measures its ring against the
// same window without a focus. The toolkit shows focus only in the active window: a measurement
// during which the window lost its activity is made again. `pictureName`, when given, saves the
// focused window.
FocusRing measureFocusRing(GtkWindow* window, GtkWidget* control,
                           const std::string& pictureName = {});

// A control whose ring is checked, by the name a failure gives.
struct FocusedControl {
  const char* name;
  GtkWidget* widget;
};
// Checks in light and dark (`setDark` switches the window's palette) that each control draws a
// ring at least 2 px wide at 3:1 when focused by keyboard. The window with the first control
// focused is saved as `pictureStem` + "-focus-light" and "-focus-dark".
void expectFocusRingsInLightAndDark(GtkWindow* window, std::span<const FocusedControl> controls,
                                    const std::function<void(bool dark)>& setDark,
                                    const std::string& pictureStem);

// Saves a PNG of the web view's visible part into the build's ui-artifacts folder.
std::filesystem::path saveSnapshot(WebKitWebView* webView, const std::string& name);

}  // namespace orlith::testing
