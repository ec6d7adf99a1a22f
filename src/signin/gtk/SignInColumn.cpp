/*
 * Lays out one child as a centred column in a scrolled page: its width is clamped between the
 * child's minimum and kMaximumWidth with padding at the sides, and it has padding above and below
 * plus an extra bottom space that grows with the visible height. Height is measured for a given
 * width, and measure_vfunc records the visible height it used; on_realize then watches the
 * scrolled window's page size and queues a new layout on idle only when that height has changed.
 * The destructor drops both connections before it unparents the child, so no callback reaches a
 * dead widget.
 */
#include "signin/gtk/SignInColumn.h"

#include <algorithm>
#include <cmath>

#include "ui/AccessibleParts.h"

namespace orlith {

SignInColumn::SignInColumn(Gtk::Widget& child) : child_(child) {
  exposeAsGroup(*this);
  child_.set_parent(*this);
  set_hexpand(true);
  set_vexpand(true);
}

SignInColumn::~SignInColumn() {
  pageSize_.disconnect();
  relayout_.disconnect();
  child_.unparent();
}

// Thirty percent of the visible height, less 100, never negative: a height of 300 or less gives 0,
// and 800 gives 140.
int SignInColumn::extraBottomPadding(int visibleHeight) {
  return std::max(0, static_cast<int>(std::lround(visibleHeight * 0.3)) - 100);
}

int SignInColumn::visibleHeight() const {
  // With no scrolled window above it, the column's own height is used.
  auto* scrolled = dynamic_cast<const Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  return scrolled != nullptr ? scrolled->get_height() : get_height();
}

void SignInColumn::on_realize() {
  Gtk::Widget::on_realize();
  // The extra space follows the visible height, which changes with the window.
  if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
    // Dropped first, so a second realize does not leave two handlers each asking for a relayout.
    pageSize_.disconnect();
    // The page size changes while the scrolled window allocates; a new layout is asked for
    // after that, and only when the height really differs from the one measured.
    pageSize_ = scrolled->get_vadjustment()->property_page_size().signal_changed().connect([this] {
      if (visibleHeight() == measuredVisibleHeight_ || relayout_.connected())
        return;
      // While relayout_ is connected it marks a pending request, so at most one idle resize waits
      // at a time.
      relayout_ = Glib::signal_idle().connect([this] {
        queue_resize();
        return false;
      });
    });
  }
}

Gtk::SizeRequestMode SignInColumn::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int SignInColumn::childWidthFor(int width) const {
  int minimum = 0, natural = 0, ignored = 0;
  child_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
  // Width less side padding, capped at kMaximumWidth but never below the child's minimum, so the
  // result can be wider than the space when the child demands it.
  return std::max(minimum, std::min(kMaximumWidth, width - 2 * kSidePadding));
}

void SignInColumn::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                 int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    int childMinimum = 0, childNatural = 0, ignored = 0;
    child_.measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    minimum = childMinimum + 2 * kSidePadding;
    // The natural width is always the full column plus padding, and never less than the minimum.
    natural = std::max(minimum, kMaximumWidth + 2 * kSidePadding);
    return;
  }
  // Without a given width, the height is measured as for the widest column.
  const int width = forSize < 0 ? kMaximumWidth + 2 * kSidePadding : forSize;
  int childMinimum = 0, childNatural = 0, ignored = 0;
  child_.measure(orientation, childWidthFor(width), childMinimum, childNatural, ignored, ignored);
  // Recorded so the page-size handler can compare against it and skip a relayout when nothing
  // changed.
  measuredVisibleHeight_ = visibleHeight();
  const int padding = 2 * kVerticalPadding + extraBottomPadding(measuredVisibleHeight_);
  minimum = childMinimum + padding;
  // The natural height at least fills the visible page, so a short child still gets the whole page
  // to be centred in.
  natural = std::max(childNatural + padding, measuredVisibleHeight_);
}

void SignInColumn::size_allocate_vfunc(int width, int height, int) {
  // Clamped to the width, since childWidthFor may return the child's minimum when that is larger.
  const int childWidth = std::min(width, childWidthFor(width));
  int childMinimum = 0, childNatural = 0, ignored = 0;
  child_.measure(Gtk::Orientation::VERTICAL, childWidth, childMinimum, childNatural, ignored,
                 ignored);
  const int top = kVerticalPadding;
  const int bottom = kVerticalPadding + extraBottomPadding(visibleHeight());
  // The child gets its natural height when there is room for it and the room otherwise, but never
  // less than its minimum; a child taller than the room runs into the bottom padding instead of
  // shrinking.
  const int room = std::max(0, height - top - bottom);
  const int childHeight =
      std::min(std::max(childNatural, childMinimum), std::max(room, childMinimum));
  Gtk::Allocation allocation;
  allocation.set_x((width - childWidth) / 2);
  // Spare room is split evenly above and below the child, on top of the top padding.
  allocation.set_y(top + std::max(0, (room - childHeight) / 2));
  allocation.set_width(childWidth);
  allocation.set_height(childHeight);
  child_.size_allocate(allocation, -1);
}

}  // namespace orlith
