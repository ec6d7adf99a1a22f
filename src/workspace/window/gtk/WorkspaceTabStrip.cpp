// The tab strip's widget: layout from the strip geometry, chips keyed by id, the scrolling row
// and the tick-driven animations of the tab count and of centring the selection.
#include "workspace/window/gtk/WorkspaceTabStrip.h"

#include <algorithm>
#include <cmath>

#include "ui/AccessibleParts.h"
#include "workspace/window/gtk/WorkspaceChromeStyle.h"

namespace orlith {

namespace {

// The chip sits centred in the strip: (28 − 26) / 2 puts it at y = 1.
constexpr int kChipHeight = 26;
constexpr int kStripHeight = 28;

// Rounds both edges, as the chip does for its buttons: x 10.6 and width 20 give left 11 and right
// lround(30.6) = 31, so the width is 20.
Gtk::Allocation allocationOf(double x, double width, int y, int height) {
  const int left = static_cast<int>(std::lround(x));
  const int right = static_cast<int>(std::lround(x + width));
  return Gtk::Allocation(left, y, std::max(0, right - left), height);
}

}  // namespace

// Holds every chip; the strip tells it where each goes. It clips only in the scrolling row.
class WorkspaceTabStrip::ChipArea : public Gtk::Widget {
 public:
  ChipArea() {
    set_overflow(Gtk::Overflow::VISIBLE);
    // Its tabs carry the names; without a label of its own GTK 4.8 would read it by its class.
    WorkspaceChromeStyle::setAccessibleRole(*this, GTK_ACCESSIBLE_ROLE_TAB_LIST);
    WorkspaceChromeStyle::setAccessibleLabel(*this, "");
  }
  // Pairs of each chip and its allocation in the area's own coordinates. The strip refills this
  // list before it allocates the area.
  std::vector<std::pair<Gtk::Widget*, Gtk::Allocation>> layout;

 protected:
  // The area asks for nothing; the strip alone decides its size and position.
  void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                     int& naturalBaseline) const override {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
  }
  void size_allocate_vfunc(int, int, int) override {
    for (auto& [widget, allocation] : layout)
      widget->size_allocate(allocation, -1);
  }
};

// The area is parented before the new-tab button. The scroll controller sits on the area, so only
// scrolling over the chips moves the row.
WorkspaceTabStrip::WorkspaceTabStrip(Actions actions, const Clock& clock)
    : actions_(std::move(actions)), clock_(clock), area_(std::make_unique<ChipArea>()) {
  WorkspaceChromeStyle::install();
  add_css_class("orlith-tab-strip");
  set_overflow(Gtk::Overflow::VISIBLE);
  exposeAsGroup(*this);
  area_->set_parent(*this);

  plus_.signal_clicked().connect([this] {
    if (actions_.newTab)
      actions_.newTab();
  });
  plus_.set_parent(*this);

  scroll_ = Gtk::EventControllerScroll::create();
  scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  // With `false` the handler runs before the default handler, and it can consume the event.
  scroll_->signal_scroll().connect(sigc::mem_fun(*this, &WorkspaceTabStrip::onScroll), false);
  area_->add_controller(scroll_);
}

// The idle refresh and the tick callback are removed first, so neither can call into the strip
// while it is being torn down.
WorkspaceTabStrip::~WorkspaceTabStrip() {
  widthRefresh_.disconnect();
  if (tickId_ != 0)
    remove_tick_callback(tickId_);
  for (auto& [id, chip] : chips_)
    chip->unparent();
  chips_.clear();
  area_->unparent();
  plus_.unparent();
}

void WorkspaceTabStrip::update(const std::vector<WorkspaceTabStripItem>& tabs,
                               const std::string& selectedID, bool dark) {
  // Both are compared against the state before this call, so they must be computed before `order_`
  // and `selectedID_` are replaced.
  const bool countChanged = tabs.size() != order_.size();
  const bool selectionChanged = selectedID != selectedID_;
  // The count is animated only after a first layout and outside the scrolling row. The starting
  // frames are captured from `shown_` before the chips of removed tabs are erased from it.
  if (countChanged && lastWidth_ >= 0 && !overflows_ && WorkspaceChromeStyle::animationsEnabled()) {
    countFrom_ = shown_;
    plusFrom_ = plusShown_;
    countStart_ = animationMicrosNow(clock_);
    countAnimating_ = true;
    startTicking();
  }

  std::vector<std::string> order;
  order.reserve(tabs.size());
  for (const auto& tab : tabs)
    order.push_back(tab.id);
  // Chips whose id is no longer among the tabs are unparented and forgotten, along with their last
  // drawn frame.
  for (auto it = chips_.begin(); it != chips_.end();) {
    if (std::find(order.begin(), order.end(), it->first) == order.end()) {
      it->second->unparent();
      shown_.erase(it->first);
      it = chips_.erase(it);
    } else {
      ++it;
    }
  }
  order_ = std::move(order);
  selectedID_ = selectedID;
  dark_ = dark;

  items_ = tabs;
  applyChips();
  // The limit is checked with a width of 0, using only the tab count.
  plus_.update(dark, WorkspaceTabStripGeometry::measure(0, tabs.size()).atLimit());
  if (dark)
    add_css_class("dark");
  else
    remove_css_class("dark");

  // The request is consumed by the next `size_allocate_vfunc`, whichever branch it takes.
  if (selectionChanged) {
    centreOnNextLayout_ = true;
    animateCentring_ = true;
  }
  relayout();
}

// Nothing changes when the value is unchanged. Only the chips and the button are restyled here,
// and no new layout is queued.
void WorkspaceTabStrip::setDark(bool dark) {
  if (dark == dark_)
    return;
  dark_ = dark;
  applyChips();
  plus_.update(dark, WorkspaceTabStripGeometry::measure(0, items_.size()).atLimit());
}

// Tabs can be closed only while there are at least two. Before the first layout the chips are
// measured with a width of 0.
void WorkspaceTabStrip::applyChips() {
  const bool canClose = items_.size() >= 2;
  // The chips' preferred width, whole pixels down, so no chip is ever given less than it asks.
  const auto geometry = WorkspaceTabStripGeometry::measure(std::max(lastWidth_, 0), items_.size());
  // For example, a preferred width of 123.7 gives chips 123 pixels wide.
  chipWidthApplied_ = std::floor(geometry.chipWidth());
  for (const auto& tab : items_) {
    auto& chip = chips_[tab.id];
    // A tab seen for the first time gets a new chip inside the area.
    if (!chip) {
      chip = std::make_unique<WorkspaceTabChipView>();
      chip->set_parent(*area_);
    }
    // Each callback captures its own copy of the id, so it reports that tab even after `items_` is
    // replaced.
    const std::string id = tab.id;
    chip->update(
        tab.title, id == selectedID_, canClose, dark_, chipWidthApplied_,
        [this, id] {
          if (actions_.select)
            actions_.select(id);
        },
        [this, id] {
          if (actions_.close)
            actions_.close(id);
        });
  }
}

WorkspaceTabChipView* WorkspaceTabStrip::chip(const std::string& id) {
  auto it = chips_.find(id);
  return it == chips_.end() ? nullptr : it->second.get();
}

WorkspaceNewTabButton& WorkspaceTabStrip::newTabButton() {
  return plus_;
}

Gtk::Widget& WorkspaceTabStrip::chipArea() {
  return *area_;
}

Gtk::SizeRequestMode WorkspaceTabStrip::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The strip is a fixed 28 pixels tall. It asks for only the button's width plus padding on both
// sides, however many tabs there are.
void WorkspaceTabStrip::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::VERTICAL) {
    minimum = natural = kStripHeight;
    return;
  }
  // Small, so the window can narrow: the chips shrink and then scroll.
  const WorkspaceTabStripMetrics metrics;
  minimum = natural = static_cast<int>(metrics.plusWidth + 2 * metrics.padding);
}

// Gives the selected tab's position in `order_`, or nothing when the selection is not one of the
// tabs.
std::optional<std::size_t> WorkspaceTabStrip::selectedIndex() const {
  auto it = std::find(order_.begin(), order_.end(), selectedID_);
  if (it == order_.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - order_.begin());
}

void WorkspaceTabStrip::size_allocate_vfunc(int width, int height, int) {
  const auto geometry = WorkspaceTabStripGeometry::measure(width, order_.size());
  // Counts as overflowing before only if a layout has already happened.
  const bool wasOverflowing = overflows_ && lastWidth_ >= 0;
  overflows_ = geometry.overflows();
  lastWidth_ = width;
  // Applying the width would make every chip queue a resize, so it is deferred to one idle
  // callback. The callback returns `false` so it runs once, and `connected()` stops a second one
  // being queued.
  if (std::floor(geometry.chipWidth()) != chipWidthApplied_ && !widthRefresh_.connected()) {
    // A new width reaches the chips after this layout pass, never during it.
    widthRefresh_ = Glib::signal_idle().connect([this] {
      applyChips();
      return false;
    });
  }
  const std::int64_t now = animationMicrosNow(clock_);
  const int chipY = (height - kChipHeight) / 2;

  double originX = 0;
  Gtk::Allocation areaAllocation(0, 0, width, height);
  if (overflows_) {
    // The first display of the scrolling row centres the selection at once; later selection
    // changes move there over the animation.
    if (!wasOverflowing || centreOnNextLayout_) {
      const auto index = selectedIndex();
      // With no selected tab, the current offset is kept.
      const double target = index ? geometry.centredOffset(*index) : offset_;
      // The offset animates only when the row was already scrolling and the selection changed.
      // When the row first appears, or animations are off, it jumps.
      if (wasOverflowing && animateCentring_ && WorkspaceChromeStyle::animationsEnabled()) {
        scrollAnimation_ = ChromeAnimation(offset_, target, now, kSelectionScrollAnimationMicros);
        scrollAnimating_ = true;
        startTicking();
      } else {
        offset_ = target;
        scrollAnimating_ = false;
      }
    }
    if (scrollAnimating_) {
      offset_ = scrollAnimation_.valueAt(now);
      scrollAnimating_ = !scrollAnimation_.isFinishedAt(now);
    }
    // The offset is clamped on every layout, which also bounds offsets that came from a scroll.
    offset_ = geometry.clampOffset(offset_);
    // Opening the tabs one by one is not animated in the scrolling row.
    countAnimating_ = false;
    const PixelSpan viewport = geometry.viewportFrame();
    area_->set_overflow(Gtk::Overflow::HIDDEN);
    // The area is clipped to the viewport and the chips are shifted left by the offset inside it.
    areaAllocation = Gtk::Allocation(viewport.x, 0, viewport.width, height);
    originX = -offset_;
  } else {
    offset_ = 0;
    scrollAnimating_ = false;
    area_->set_overflow(Gtk::Overflow::VISIBLE);
  }
  // Both flags are cleared even when the row does not scroll, so a selection change made there is
  // never centred later.
  centreOnNextLayout_ = false;
  animateCentring_ = false;

  double progress = 1;
  if (countAnimating_) {
    // For example, halfway through the duration t is 0.5. The animation ends once t reaches 1, and
    // then every frame is final.
    const double t = static_cast<double>(now - countStart_) / kTabCountAnimationMicros;
    progress = easeInOut(t);
    countAnimating_ = t < 1;
  }
  // Chips of new tabs have no starting frame, so they take their final frame at once. A chip
  // moving from x 0 to x 100 is at 50 when progress is 0.5.
  auto lerp = [progress](const std::optional<Frame>& from, Frame to) {
    if (!from || progress >= 1)
      return to;
    return Frame{from->x + (to.x - from->x) * progress,
                 from->width + (to.width - from->width) * progress};
  };

  const auto frames = geometry.chipFrames();
  area_->layout.clear();
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::string& id = order_[i];
    std::optional<Frame> from;
    if (auto it = countFrom_.find(id); it != countFrom_.end())
      from = it->second;
    const Frame frame =
        lerp(from, Frame{static_cast<double>(frames[i].x), static_cast<double>(frames[i].width)});
    // Records where the chip is drawn, so that a later count change starts from here.
    shown_[id] = frame;
    // Every id in `order_` has a chip, because `update` ran `applyChips` for these tabs.
    area_->layout.emplace_back(chips_[id].get(),
                               allocationOf(originX + frame.x, frame.width, chipY, kChipHeight));
  }
  // Allocated only after `layout` is filled, because the area's allocation reads that list.
  area_->size_allocate(areaAllocation, -1);

  const PixelSpan plus = geometry.plusFrame();
  plusShown_ = lerp(plusFrom_, Frame{static_cast<double>(plus.x), static_cast<double>(plus.width)});
  plus_.size_allocate(allocationOf(plusShown_.x, plusShown_.width, chipY, kChipHeight), -1);
  // The starting frames are dropped once the count animation has ended or been cancelled.
  if (!countAnimating_) {
    countFrom_.clear();
    plusFrom_.reset();
  }
}

void WorkspaceTabStrip::relayout() {
  // The chip area keeps its size while its chips move: both must be laid out again.
  queue_allocate();
  area_->queue_allocate();
}

// At most one tick callback exists at a time, and it serves both animations.
void WorkspaceTabStrip::startTicking() {
  if (tickId_ != 0)
    return;
  tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return onTick(); });
}

// Lays the strip out again on each frame while either animation runs. It then removes itself and
// resets `tickId_`, so a later animation can add a new callback.
bool WorkspaceTabStrip::onTick() {
  if (!countAnimating_ && !scrollAnimating_) {
    tickId_ = 0;
    return false;
  }
  relayout();
  return true;
}

// Scrolling outside the scrolling row returns `false`, so the event passes on to other handlers.
bool WorkspaceTabStrip::onScroll(double dx, double dy) {
  if (!overflows_ || lastWidth_ < 0)
    return false;
  const auto geometry = WorkspaceTabStripGeometry::measure(lastWidth_, order_.size());
  const auto unit = gtk_event_controller_scroll_get_unit(scroll_->gobj()) == GDK_SCROLL_UNIT_WHEEL
                        ? ScrollDeltaUnit::wheelSteps
                        : ScrollDeltaUnit::pixels;
  // The horizontal delta is used when there is one, and the vertical delta otherwise. Wheel steps
  // and pixels are converted by the geometry.
  offset_ = geometry.scrolledOffset(offset_, dx != 0 ? dx : dy, unit);
  // A manual scroll cancels any centring in progress.
  scrollAnimating_ = false;
  relayout();
  return true;
}

}  // namespace orlith
