// Height is asked for the clamped width, so wrapping text measures as it will be drawn.
#include "workspace/window/gtk/WidthClamp.h"

#include <algorithm>

#include "ui/AccessibleParts.h"

namespace orlith {

// Shown to accessibility as a group, so the clamp adds a container around its child rather than a
// widget of its own.
WidthClamp::WidthClamp(int maximumWidth) : maximumWidth_(maximumWidth) {
  exposeAsGroup(*this);
}

// The clamp does not own the child, but parents it by hand; unparenting here detaches it before
// the clamp goes away.
WidthClamp::~WidthClamp() {
  if (child_)
    child_->unparent();
}

// Only one child at a time: a previous child is unparented first. The child is held by raw
// pointer, so the caller keeps it alive while it is set.
void WidthClamp::setChild(Gtk::Widget& child) {
  if (child_)
    child_->unparent();
  child_ = &child;
  child.set_parent(*this);
}

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                               int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimum = natural = 0;
  minimumBaseline = naturalBaseline = -1;
  if (!child_)
    return;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    int childMinimum = 0, childNatural = 0, ignored = 0;
    child_->measure(orientation, forSize, childMinimum, childNatural, ignored, ignored);
    minimum = childMinimum;
    // The natural width is capped at the maximum but never below the child's minimum: with minimum
    // 500, natural 900 and maximum 600 it is 600; with minimum 700 it is 700.
    natural = std::max(std::min(childNatural, maximumWidth_), minimum);
    return;
  }
  // A forSize of -1 means no width is known yet, so the height is asked for the maximum width.
  int width = forSize < 0 ? maximumWidth_ : std::min(forSize, maximumWidth_);
  int ignored = 0;
  child_->measure(orientation, width, minimum, natural, ignored, ignored);
}

void WidthClamp::size_allocate_vfunc(int width, int height, int baseline) {
  if (!child_)
    return;
  int childWidth = std::min(width, maximumWidth_);
  // Any width beyond the maximum is split on both sides: a width of 1000 with a maximum of 600
  // puts the child at x = 200.
  Gtk::Allocation allocation((width - childWidth) / 2, 0, childWidth, height);
  child_->size_allocate(allocation, baseline);
}

}  // namespace orlith
