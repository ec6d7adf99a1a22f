// Main-loop driving, display settings, scripts and pixels for toolkit tests.
#include "UiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "platform/glib/GObjectPtr.h"

namespace orlith::testing {
namespace {

// Returns the build's ui-artifacts folder, creating it on each call if it is missing, so both
// WidgetPixels::save and saveSnapshot can write into it without any setup step.
std::filesystem::path artifactsFolder() {
  std::filesystem::path folder = std::filesystem::path(ORLITH_BINARY_DIR) / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

// The deleter unrealizes before it drops the reference, because renderWidget hands a renderer to
// the unique_ptr only after gsk_renderer_realize has succeeded on it.
struct GskRendererUnref {
  void operator()(GskRenderer* renderer) const {
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
  }
};
// Lets the render node from gtk_snapshot_free_to_node be released on every path out of
// renderWidget, the throws after it included.
struct RenderNodeUnref {
  void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
};

}  // namespace

void applyTestSettings() {
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-enable-animations", FALSE, "gtk-font-name", kTestFontName, nullptr);
}

// Sets the toolkit-wide setting directly rather than saving the old value, so two nested instances
// end with animations off as soon as the inner one is destroyed.
AnimationsOn::AnimationsOn() {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

AnimationsOn::~AnimationsOn() {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

void presentAndWait(GtkWindow* window) {
  gtk_window_present(window);
  waitForDraw(GTK_WIDGET(window));
}

void waitForDraw(GtkWidget* widget) {
  // As the toolkit's own wait for a frame, which has no end: a widget never drawn fails here.
  bool drawn = false;
  // The callback runs on the widget's next frame-clock tick and returns G_SOURCE_REMOVE, so it
  // fires once and then the toolkit removes it.
  const guint tick = gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock*, gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &drawn, nullptr);
  // On time-out the callback is still registered and holds a pointer to the local `drawn`, so it
  // must be removed before the stack frame goes away.
  if (!spinUntil([&] { return drawn; }, std::chrono::seconds(20))) {
    gtk_widget_remove_tick_callback(widget, tick);
    throw std::runtime_error("the widget was not drawn in time");
  }
}

// The deadline is checked only at the top of each pass, and each pass re-presents the window and
// spins for up to 200 ms. The total can therefore overrun `timeout` by one pass; with the default
// 5 s that is about 25 presents.
bool activate(GtkWindow* window, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!gtk_window_is_active(window)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    gtk_window_present(window);
    spinUntil([&] { return gtk_window_is_active(window) == TRUE; }, std::chrono::milliseconds(200));
  }
  return true;
}

// Walks from the widget up to the top level. Any ancestor that is invisible, has role none or
// presentation, or has a hidden state that is not FALSE makes the result false.
bool onAccessibilityBus(GtkWidget* widget) {
  for (; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget);
    if (!gtk_widget_get_visible(widget) ||
        gtk_test_accessible_has_role(accessible, GTK_ACCESSIBLE_ROLE_NONE) ||
        gtk_test_accessible_has_role(accessible, GTK_ACCESSIBLE_ROLE_PRESENTATION))
      return false;
    if (gtk_test_accessible_has_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN)) {
      // The check returns null when the hidden state equals FALSE and a message otherwise, so a
      // non-null result means the widget is hidden.
      char* shown = gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, FALSE);
      g_free(shown);
      if (shown != nullptr)
        return false;
    }
  }
  return true;
}

// A depth-first walk in document order, with a parent listed before its children. Every match is
// checked against the bus again through onAccessibilityBus, which walks all of its ancestors.
std::vector<GtkWidget*> controlsOnAccessibilityBus(GtkWidget* root) {
  static const GtkAccessibleRole controls[] = {
      GTK_ACCESSIBLE_ROLE_BUTTON, GTK_ACCESSIBLE_ROLE_RADIO, GTK_ACCESSIBLE_ROLE_CHECKBOX,
      GTK_ACCESSIBLE_ROLE_SWITCH, GTK_ACCESSIBLE_ROLE_TAB};
  std::vector<GtkWidget*> found;
  const bool control =
      std::any_of(std::begin(controls), std::end(controls), [&](GtkAccessibleRole role) {
        return gtk_test_accessible_has_role(GTK_ACCESSIBLE(root), role);
      });
  if (control && onAccessibilityBus(root))
    found.push_back(root);
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    for (GtkWidget* below : controlsOnAccessibilityBus(child))
      found.push_back(below);
  return found;
}

// Returns null in three cases: the script throws (finish gives no value), the result is undefined,
// or the text is not valid JSON (parse without exceptions).
nlohmann::json evaluate(WebKitWebView* webView, const std::string& script) {
  struct Result {
    bool done = false;
    nlohmann::json value;
  };
  // Shared with the callback: an answer after the time-out must find it still there.
  auto result = std::make_shared<Result>();
  webkit_web_view_evaluate_javascript(
      webView, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        // The callback owns the heap copy of the shared_ptr and deletes it when it finishes, so
        // the Result outlives whichever side finishes last.
        std::unique_ptr<std::shared_ptr<Result>> holder(
            static_cast<std::shared_ptr<Result>*>(data));
        Result& result = **holder;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value && !jsc_value_is_undefined(value)) {
          GCharPtr json(jsc_value_to_json(value, 0));
          if (json)
            result.value = nlohmann::json::parse(json.get(), nullptr, false);
        }
        if (value)
          g_object_unref(value);
        result.done = true;
      },
      new std::shared_ptr<Result>(result));
  spinUntil([&] { return result->done; }, std::chrono::seconds(10));
  // After the ten-second spin gives up, the result is null even if an answer arrives later.
  return result->done ? result->value : nlohmann::json();
}

bool waitFor(WebKitWebView* webView, const std::string& script, std::chrono::milliseconds timeout) {
  // Only a JSON boolean true ends the wait. Each evaluate may itself spin for up to ten seconds,
  // so one slow call can carry the wait past `timeout`.
  return spinUntil([&] { return evaluate(webView, script) == true; }, timeout);
}

bool Rgba::near(const Rgba& other, int tolerance) const {
  return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
         std::abs(b - other.b) <= tolerance && std::abs(a - other.a) <= tolerance;
}

void PrintTo(const Rgba& colour, std::ostream* out) {
  *out << "rgba(" << colour.r << ", " << colour.g << ", " << colour.b << ", " << colour.a << ")";
}

WidgetPixels::WidgetPixels(int width, int height, std::size_t stride,
                           std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), stride_(stride), bytes_(std::move(bytes)) {}

// Un-premultiplies with rounding. For example, a stored channel of 64 at alpha 128 gives (64·255 +
// 64) / 128 = 128. A pixel with alpha 0 reads as all zeros.
Rgba WidgetPixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the picture");
  // The default download format is premultiplied B, G, R, A in memory order (little endian).
  const std::uint8_t* pixel =
      bytes_.data() + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * 4;
  const int alpha = pixel[3];
  auto straight = [&](int channel) { return alpha == 0 ? 0 : (channel * 255 + alpha / 2) / alpha; };
  return Rgba{straight(pixel[2]), straight(pixel[1]), straight(pixel[0]), alpha};
}

// g_bytes_new copies the pixels, and the texture holds its own reference, so `raw` can be released
// at once. GDK_MEMORY_DEFAULT matches the layout that renderWidget downloaded.
std::filesystem::path WidgetPixels::save(const std::string& name) const {
  GBytes* raw = g_bytes_new(bytes_.data(), bytes_.size());
  auto texture =
      adoptObject(gdk_memory_texture_new(width_, height_, GDK_MEMORY_DEFAULT, raw, stride_));
  g_bytes_unref(raw);
  auto path = artifactsFolder() / (name + ".png");
  if (!gdk_texture_save_to_png(texture.get(), path.c_str()))
    throw std::runtime_error("cannot write " + path.string());
  return path;
}

// Records the widget through a paintable into a render node, then rasterises it with the cairo
// renderer on the widget's surface. The texture is then downloaded tightly packed, with four bytes
// per pixel and no row padding.
WidgetPixels renderWidget(GtkWidget* widget) {
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  if (width <= 0 || height <= 0)
    throw std::runtime_error("the widget has no size yet");
  auto paintable = adoptObject(gtk_widget_paintable_new(widget));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
  std::unique_ptr<GskRenderNode, RenderNodeUnref> node(gtk_snapshot_free_to_node(snapshot));
  if (!node)
    throw std::runtime_error("the widget drew nothing");

  std::unique_ptr<GskRenderer, GskRendererUnref> renderer;
  {
    // If realize fails, `created` is dropped by hand, because it never reaches the deleter that
    // would unrealize it.
    GskRenderer* created = gsk_cairo_renderer_new();
    GtkNative* native = gtk_widget_get_native(widget);
    GError* error = nullptr;
    if (!gsk_renderer_realize(created, native ? gtk_native_get_surface(native) : nullptr, &error)) {
      GErrorPtr owned(error);
      g_object_unref(created);
      throw std::runtime_error(std::string("no renderer: ") + (owned ? owned->message : ""));
    }
    renderer.reset(created);
  }
  const graphene_rect_t viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto texture = adoptObject(gsk_renderer_render_texture(renderer.get(), node.get(), &viewport));
  // The texture's own size is read back for the picture, rather than reusing the widget's width
  // and height.
  const int textureWidth = gdk_texture_get_width(texture.get());
  const int textureHeight = gdk_texture_get_height(texture.get());
  const std::size_t stride = static_cast<std::size_t>(textureWidth) * 4;
  std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(textureHeight));
  gdk_texture_download(texture.get(), bytes.data(), stride);
  return WidgetPixels(textureWidth, textureHeight, stride, std::move(bytes));
}

// Converts each sRGB channel to linear light, weights the three channels into a luminance and
// returns (lighter + 0.05) / (darker + 0.05). White on black gives 1.05 / 0.05 = 21. Alpha is
// ignored.
double contrastRatio(const Rgba& one, const Rgba& other) {
  auto luminance = [](const Rgba& colour) {
    auto linear = [](int channel) {
      const double value = channel / 255.0;
      return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
  };
  const double first = luminance(one);
  const double second = luminance(other);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

int FocusRing::narrowest() const {
  return std::min({top, bottom, left, right});
}

void PrintTo(const FocusRing& ring, std::ostream* out) {
  *out << "ring px: top " << ring.top << ", bottom " << ring.bottom << ", left " << ring.left
       << ", right " << ring.right;
}

// Makes up to five attempts. An attempt is skipped when the window cannot be activated, and the
// measurement is discarded when the window lost activity during it. After five failures the ring
// from the last measurement is returned.
FocusRing measureFocusRing(GtkWindow* window, GtkWidget* control, const std::string& pictureName) {
  // How far from the edge a ring is looked for: an outline's offset plus its width.
  constexpr int kReach = 6;
  // Spins for 120 ms before waiting for a frame, so focus changes and their style updates are
  // drawn before the picture is taken.
  const auto settle = [&] {
    spinFor(std::chrono::milliseconds(120));
    waitForDraw(GTK_WIDGET(window));
  };
  FocusRing ring;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!activate(window, std::chrono::seconds(20)))
      continue;
    // The "before" picture has no focus and no focus visibility, so the only difference in the
    // "after" picture is the ring plus the control's own focused look.
    gtk_window_set_focus_visible(window, FALSE);
    gtk_window_set_focus(window, nullptr);
    settle();
    const WidgetPixels before = renderWidget(GTK_WIDGET(window));
    gtk_widget_grab_focus(control);
    gtk_window_set_focus_visible(window, TRUE);
    settle();
    const WidgetPixels after = renderWidget(GTK_WIDGET(window));
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(control, GTK_WIDGET(window), &bounds))
      throw std::runtime_error("the control is not in the window");
    // Right and bottom are the first pixels outside the control. Steps from −6 to 5 therefore
    // sample 6 px inside and 6 px outside each edge, giving at most 12 per side.
    const int left = static_cast<int>(std::lround(bounds.origin.x));
    const int top = static_cast<int>(std::lround(bounds.origin.y));
    const int right = static_cast<int>(std::lround(bounds.origin.x + bounds.size.width));
    const int bottom = static_cast<int>(std::lround(bounds.origin.y + bounds.size.height));
    const int middleX = (left + right) / 2;
    const int middleY = (top + bottom) / 2;
    // Samples that fall outside the picture count as unchanged, so a control at the window's edge
    // can score less on that side.
    const auto changed = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < after.width() && y < after.height() &&
             contrastRatio(after.at(x, y), before.at(x, y)) >= 3.0;
    };
    // Cleared on each attempt so that counts from a discarded measurement never add to the next
    // one.
    ring = {};
    for (int step = -kReach; step < kReach; ++step) {
      ring.top += changed(middleX, top + step);
      ring.bottom += changed(middleX, bottom + step);
      ring.left += changed(left + step, middleY);
      ring.right += changed(right + step, middleY);
    }
    if (!gtk_window_is_active(window))
      continue;
    // Saved only for an attempt that is kept, so the picture matches the numbers returned.
    if (!pictureName.empty())
      after.save(pictureName);
    break;
  }
  return ring;
}

void expectFocusRingsInLightAndDark(GtkWindow* window, std::span<const FocusedControl> controls,
                                    const std::function<void(bool dark)>& setDark,
                                    const std::string& pictureStem) {
  // Light runs before dark, and the window is left in dark afterwards. Only the first control in
  // the span is pictured, which is detected by comparing addresses.
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(dark);
    for (const FocusedControl& control : controls) {
      SCOPED_TRACE(control.name);
      const bool pictured = &control == &controls.front();
      const FocusRing ring =
          measureFocusRing(window, control.widget,
                           pictured ? pictureStem + (dark ? "-focus-dark" : "-focus-light") : "");
      EXPECT_GE(ring.narrowest(), 2) << "a ring at least 2 px wide with at least 3:1 contrast; "
                                     << ::testing::PrintToString(ring);
    }
  }
}

// Uses the same shared-Result pattern as evaluate. It throws when no texture arrives within twenty
// seconds or the snapshot failed, and when the PNG cannot be written.
std::filesystem::path saveSnapshot(WebKitWebView* webView, const std::string& name) {
  struct Result {
    GdkTexture* texture = nullptr;
    bool finished = false;
  };
  // Shared with the callback: a snapshot that comes after the time-out must find it still there.
  auto result = std::make_shared<Result>();
  webkit_web_view_get_snapshot(
      webView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> holder(
            static_cast<std::shared_ptr<Result>*>(data));
        Result& out = **holder;
        out.texture =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), asyncResult, nullptr);
        out.finished = true;
      },
      new std::shared_ptr<Result>(result));
  if (!spinUntil([&] { return result->finished; }, std::chrono::seconds(20)) || !result->texture) {
    throw std::runtime_error("no snapshot of the web view");
  }
  // Taking the texture out of the shared Result leaves it null there, so the adopted reference is
  // the only owner of the texture.
  auto texture = adoptObject(std::exchange(result->texture, nullptr));
  auto path = artifactsFolder() / (name + ".png");
  if (!gdk_texture_save_to_png(texture.get(), path.c_str())) {
    throw std::runtime_error("cannot write " + path.string());
  }
  return path;
}

}  // namespace orlith::testing
