// The chip measures tabWidth × 26, places its two buttons by the presentation's frames and
// draws its background itself; its buttons are unstyled and take their tint from the chip.
#include "workspace/window/gtk/WorkspaceTabChipView.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <cmath>

#include "base/LocalizedStrings.h"
#include "workspace/surface/gtk/GdkColour.h"
#include "workspace/window/gtk/WorkspaceChipStyleSheet.h"

namespace orlith {
namespace {

// Localized once on first use and then shared by every chip, both when presenting and when laying
// out.
const std::string& closeTabText() {
  static const std::string text = localizedString("Close tab");
  return text;
}

Gtk::Allocation pixels(const ChipFrame& frame) {
  const int x = static_cast<int>(std::lround(frame.x));
  const int y = static_cast<int>(std::lround(frame.y));
  const int right = static_cast<int>(std::lround(frame.x + frame.width));
  const int bottom = static_cast<int>(std::lround(frame.y + frame.height));
  return Gtk::Allocation(x, y, std::max(0, right - x), std::max(0, bottom - y));
}

// The trailing -1 ends the variadic property list that GTK expects.
void setLabel(Gtk::Widget& widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

}  // namespace

// The chip starts with no callbacks, and `titleLabel_` shows its fixed text until the first
// `present` replaces it with the presentation's title.
WorkspaceTabChipView::WorkspaceTabChipView()
    : Glib::ObjectBase("WorkspaceTabChipView"),
      Gtk::Widget(),
      titleLabel_("Orlith"),
      motion_(Gtk::EventControllerMotion::create()) {
  WorkspaceChipStyleSheet::ensureInstalled(get_display());
  add_css_class(kWorkspaceTabChipClass);
  // The buttons are placed by the presentation's frames, so they are not clipped to the chip's
  // allocation.
  set_overflow(Gtk::Overflow::VISIBLE);

  // Roles must be set before the widgets are shown: once shown, GTK keeps the old ones. The chip
  // is the tab, in the strip's tab list; its title button selects it.
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_TAB, nullptr);
  // As a radio, the title button carries the checked state that `present` sets from
  // `presentation_.checked`.
  g_object_set(titleButton_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr);
  titleLabel_.set_ellipsize(Pango::EllipsizeMode::END);
  titleLabel_.set_single_line_mode(true);
  titleLabel_.set_xalign(0);
  titleButton_.set_child(titleLabel_);
  titleButton_.add_css_class("title");
  // The handler calls a copy of the callback. If the action calls `update` and replaces
  // `onSelect_`, the callable that is running stays alive until it returns.
  titleButton_.signal_clicked().connect([this] {
    if (auto action = onSelect_)
      action();
  });

  closeImage_.set_from_icon_name("window-close-symbolic");
  closeImage_.set_pixel_size(16);
  // The icon is hidden from assistive technology; the close button instead gets its own label in
  // `present`.
  g_object_set(closeImage_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  gtk_accessible_update_state(GTK_ACCESSIBLE(closeImage_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  closeButton_.set_child(closeImage_);
  closeButton_.add_css_class("close");
  closeButton_.signal_clicked().connect([this] {
    // Copies `onClose_` for the same reason as the select handler, since closing may re-enter
    // `update`.
    if (auto action = onClose_)
      action();
  });

  // Both buttons become children of the chip, which allocates and draws them itself. The
  // destructor unparents them.
  titleButton_.set_parent(*this);
  closeButton_.set_parent(*this);

  // Hovering changes the presentation, so entering and leaving each present the chip again with
  // the new `pointerInside_`.
  motion_->signal_enter().connect([this](double, double) {
    pointerInside_ = true;
    present();
  });
  motion_->signal_leave().connect([this] {
    pointerInside_ = false;
    present();
  });
  add_controller(motion_);
  // Moving the chip into or out of a window changes which window's active state it follows.
  rootConnection_ = property_root().signal_changed().connect([this] { watchRoot(); });
  // Runs with default values so the chip has a presentation before the first `update`.
  present();
}

WorkspaceTabChipView::~WorkspaceTabChipView() {
  // Leaving the parent changes the root after this object is gone: no handler may run then.
  rootConnection_.disconnect();
  activeConnection_.disconnect();
  titleButton_.unparent();
  closeButton_.unparent();
}

// Every call replaces all state and both callbacks. A resize is queued only when the width
// changes, because `measure_vfunc` reads nothing else that `update` sets.
void WorkspaceTabChipView::update(const std::string& title, bool selected, bool canClose,
                                  bool isDark, double width, std::function<void()> onSelect,
                                  std::function<void()> onClose) {
  title_ = title;
  selected_ = selected;
  canClose_ = canClose;
  dark_ = isDark;
  onSelect_ = std::move(onSelect);
  onClose_ = std::move(onClose);
  // An exact comparison is enough here: the strip passes whole-pixel widths, so repeating the same
  // value skips the resize.
  if (width != tabWidth_) {
    tabWidth_ = width;
    queue_resize();
  }
  present();
}

// Drops the previous window's connection first, so only the current root's active state triggers a
// repaint. A root that is not a `Gtk::Window` leaves nothing connected.
void WorkspaceTabChipView::watchRoot() {
  activeConnection_.disconnect();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
    activeConnection_ =
        window->property_is_active().signal_changed().connect([this] { present(); });
  present();
}

// Rebuilds the whole presentation from the stored state, then pushes its text, accessibility
// state, visibility and CSS classes onto the widgets.
void WorkspaceTabChipView::present() {
  const auto* window = dynamic_cast<const Gtk::Window*>(get_root());
  WorkspaceTabChipInput input;
  input.title = title_;
  input.selected = selected_;
  input.canClose = canClose_;
  input.isDark = dark_;
  input.pointerInside = pointerInside_;
  // A chip that is not in a window counts as inactive.
  input.windowActive = window && window->is_active();
  // Before its first allocation the chip has a size of 0, so it falls back to the size it
  // requests: `tabWidth_` by `kWorkspaceTabChipHeight`.
  input.width = get_width() > 0 ? get_width() : tabWidth_;
  input.height = get_height() > 0 ? get_height() : kWorkspaceTabChipHeight;
  presentation_ = presentWorkspaceTabChip(input, closeTabText());

  titleLabel_.set_text(presentation_.displayTitle);
  titleButton_.set_tooltip_text(presentation_.displayTitle);
  setLabel(*this, presentation_.displayTitle);
  // The chip carries the selected state as a tab, and its title button carries the same value as
  // checked.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                              presentation_.checked ? TRUE : FALSE, -1);
  setLabel(titleButton_, presentation_.displayTitle);
  gtk_accessible_update_state(
      GTK_ACCESSIBLE(titleButton_.gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
      presentation_.checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  setLabel(closeButton_, presentation_.closeAccessibleLabel);
  closeButton_.set_tooltip_text(presentation_.closeTooltip);
  closeButton_.set_visible(presentation_.closeVisible);

  // Exactly one of "dark" and "light" is set at any time.
  if (dark_) {
    add_css_class("dark");
    remove_css_class("light");
  } else {
    add_css_class("light");
    remove_css_class("dark");
  }
  if (selected_)
    add_css_class("selected");
  else
    remove_css_class("selected");
  // `snapshot_vfunc` reads the fill and outline from `presentation_`, so the chip must be drawn
  // again.
  queue_draw();
}

Gtk::SizeRequestMode WorkspaceTabChipView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Requests exactly `tabWidth_` wide and the fixed chip height tall, rounded and never below 0,
// with no baseline.
void WorkspaceTabChipView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum,
                                         int& natural, int& minimumBaseline,
                                         int& naturalBaseline) const {
  const double size =
      orientation == Gtk::Orientation::HORIZONTAL ? tabWidth_ : kWorkspaceTabChipHeight;
  minimum = natural = std::max(0, static_cast<int>(std::lround(size)));
  minimumBaseline = naturalBaseline = -1;
}

void WorkspaceTabChipView::size_allocate_vfunc(int width, int height, int) {
  // Only the frames depend on the size; the rest was applied when the values came.
  WorkspaceTabChipInput input;
  input.width = width;
  input.height = height;
  const WorkspaceTabChipPresentation sized = presentWorkspaceTabChip(input, closeTabText());
  // Only the two frames are taken from this sized result; the labels and colours from the last
  // `present` are kept.
  presentation_.titleFrame = sized.titleFrame;
  presentation_.closeFrame = sized.closeFrame;
  titleButton_.size_allocate(pixels(presentation_.titleFrame), -1);
  closeButton_.size_allocate(pixels(presentation_.closeFrame), -1);
}

// Draws the fill inset by half a pixel with a radius of 7, then a 1-pixel outline on the full
// bounds with a radius of 7.5. The buttons are drawn last so they sit on top.
void WorkspaceTabChipView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const float width = static_cast<float>(get_width());
  const float height = static_cast<float>(get_height());

  const GdkRGBA fill = gdkColour(presentation_.fill);
  // The fill is skipped when it is transparent, or when the chip is 1 pixel or less in either
  // direction, because the inset rectangle would then have no size.
  if (fill.alpha > 0 && width > 1 && height > 1) {
    graphene_rect_t inner = GRAPHENE_RECT_INIT(0.5f, 0.5f, width - 1, height - 1);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &inner, 7);
    gtk_snapshot_push_rounded_clip(raw, &rounded);
    gtk_snapshot_append_color(raw, &fill, &inner);
    gtk_snapshot_pop(raw);
  }
  const GdkRGBA outline = gdkColour(presentation_.outline);
  if (outline.alpha > 0) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, 7.5f);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colours[4] = {outline, outline, outline, outline};
    gtk_snapshot_append_border(raw, &rounded, widths, colours);
  }
  snapshot_child(titleButton_, snapshot);
  snapshot_child(closeButton_, snapshot);
}

}  // namespace orlith
