// The AT-SPI side of the end-to-end tests, over libatspi's synchronous calls.
#include "AccessibleTree.h"

#include <algorithm>

namespace orlith::testing {
namespace {

// The two events the listener registers for. received keeps the text after the last ':' as the
// property: "object:property-change:accessible-name" gives "accessible-name".
constexpr const char* kChangeEvents[] = {"object:property-change:accessible-name",
                                         "object:property-change:accessible-description"};

// Takes ownership of a g_malloc'd string and frees it after copying. A null pointer becomes an
// empty string.
std::string taken(gchar* text) {
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace

void initializeAccessibility() {
  // The static's initializer runs once per process, so atspi_init runs only on the first call. Its
  // result is discarded.
  static const int once = atspi_init();
  (void)once;
}

// Walks desktop 0's children, the applications, and returns the first whose process id matches.
// Each child is an owned reference, released at the end of its iteration unless it is returned. It
// returns null when no application matches.
Accessible applicationOf(pid_t pid) {
  Accessible desktop(atspi_get_desktop(0));
  const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (application &&
        atspi_accessible_get_process_id(application.get(), nullptr) == static_cast<guint>(pid))
      return application;
  }
  return nullptr;
}

std::vector<pid_t> accessibleProcesses() {
  std::vector<pid_t> processes;
  Accessible desktop(atspi_get_desktop(0));
  const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    // Children that could not be read come back null and are skipped.
    if (application)
      processes.push_back(
          static_cast<pid_t>(atspi_accessible_get_process_id(application.get(), nullptr)));
  }
  return processes;
}

Accessible findAccessible(AtspiAccessible* root,
                          const std::function<bool(AtspiAccessible*)>& matches) {
  if (root == nullptr)
    return nullptr;
  // The root is borrowed, so a match on it takes a new reference. Children from get_child_at_index
  // already arrive owned. The search is pre-order: root first, then each child's subtree in index
  // order. A null child ends its branch at 475.
  if (matches(root))
    return Accessible(static_cast<AtspiAccessible*>(g_object_ref(root)));
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(root, i, nullptr));
    if (Accessible found = findAccessible(child.get(), matches))
      return found;
  }
  return nullptr;
}

// The same pre-order walk as findAccessible, collecting every match. Each child's results are
// moved in after the root's own match, so the order is document order.
std::vector<Accessible> findAllAccessibles(AtspiAccessible* root,
                                           const std::function<bool(AtspiAccessible*)>& matches) {
  std::vector<Accessible> found;
  if (root == nullptr)
    return found;
  if (matches(root))
    found.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
  const gint count = atspi_accessible_get_child_count(root, nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(root, i, nullptr));
    for (Accessible& below : findAllAccessibles(child.get(), matches))
      found.push_back(std::move(below));
  }
  return found;
}

// For each named control, searches the subtrees of its children, not the control itself, for
// another control of the same name. The first hit records the outer control and breaks, so each
// control is listed at most once. For example, a push button 'Close' that holds a push button
// 'Close' yields "push button 'Close'". A null role name prints as "?".
std::vector<std::string> controlsNamedTwice(AtspiAccessible* root) {
  static const AtspiRole controls[] = {ATSPI_ROLE_PUSH_BUTTON,    ATSPI_ROLE_TOGGLE_BUTTON,
                                       ATSPI_ROLE_RADIO_BUTTON,   ATSPI_ROLE_CHECK_BOX,
                                       ATSPI_ROLE_MENU_ITEM,      ATSPI_ROLE_CHECK_MENU_ITEM,
                                       ATSPI_ROLE_RADIO_MENU_ITEM};
  const auto isControl = [](AtspiAccessible* item) {
    return std::find(std::begin(controls), std::end(controls), roleOf(item)) != std::end(controls);
  };
  std::vector<std::string> found;
  for (const Accessible& control : findAllAccessibles(root, isControl)) {
    const std::string name = nameOf(control.get());
    // Unnamed controls are skipped, so empty names never pair.
    if (name.empty())
      continue;
    const gint count = atspi_accessible_get_child_count(control.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
      Accessible child(atspi_accessible_get_child_at_index(control.get(), i, nullptr));
      if (findAccessible(child.get(), [&](AtspiAccessible* item) {
            return isControl(item) && nameOf(item) == name;
          })) {
        gchar* role = atspi_accessible_get_role_name(control.get(), nullptr);
        found.push_back(std::string(role ? role : "?") + " '" + name + "'");
        g_free(role);
        break;
      }
    }
  }
  return found;
}

Accessible waitForAccessible(AtspiAccessible* root,
                             const std::function<bool(AtspiAccessible*)>& matches,
                             std::chrono::milliseconds timeout) {
  Accessible found;
  // The whole tree is searched again on each turn. The last result, null when the timeout passed,
  // is what is returned.
  spinUntil(
      [&] {
        found = findAccessible(root, matches);
        return found != nullptr;
      },
      timeout);
  return found;
}

std::string nameOf(AtspiAccessible* accessible) {
  return taken(atspi_accessible_get_name(accessible, nullptr));
}

std::optional<std::string> answeredNameOf(AtspiAccessible* accessible) {
  std::optional<std::string> name;
  spinUntil(
      [&] {
        // Only a call that reports an error is retried. An empty name that arrives without an
        // error counts as an answer.
        GError* error = nullptr;
        std::string read = taken(atspi_accessible_get_name(accessible, &error));
        if (error) {
          g_error_free(error);
          return false;
        }
        name = std::move(read);
        return true;
      },
      std::chrono::seconds(10));
  return name;
}

std::string descriptionOf(AtspiAccessible* accessible) {
  return taken(atspi_accessible_get_description(accessible, nullptr));
}

AtspiRole roleOf(AtspiAccessible* accessible) {
  return atspi_accessible_get_role(accessible, nullptr);
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
  // Clearing the cache makes the state set come from the program. A null state set reads as false.
  atspi_accessible_clear_cache(accessible);
  std::unique_ptr<AtspiStateSet, UnrefObject> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), state);
}

std::string pathOf(AtspiAccessible* accessible) {
  // A null path reads as an empty string.
  return ATSPI_OBJECT(accessible)->path ? ATSPI_OBJECT(accessible)->path : "";
}

std::optional<double> currentValue(AtspiAccessible* accessible) {
  std::unique_ptr<AtspiValue, UnrefObject> value(atspi_accessible_get_value_iface(accessible));
  // No Value interface, or an error while reading it, gives no value.
  if (!value)
    return std::nullopt;
  GError* error = nullptr;
  const double current = atspi_value_get_current_value(value.get(), &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return current;
}

bool activate(AtspiAccessible* accessible) {
  std::unique_ptr<AtspiAction, UnrefObject> action(atspi_accessible_get_action_iface(accessible));
  // Needs at least one action, since action 0 is the one run. An error is freed, and the call's
  // own result is returned.
  if (!action || atspi_action_get_n_actions(action.get(), nullptr) < 1)
    return false;
  GError* error = nullptr;
  const bool done = atspi_action_do_action(action.get(), 0, &error);
  if (error)
    g_error_free(error);
  return done;
}

std::function<bool(AtspiAccessible*)> clickable(const std::string& name) {
  // The name is captured by value, so the predicate outlives the caller's string. A match also
  // needs an Action interface with at least one action.
  return [name](AtspiAccessible* accessible) {
    if (nameOf(accessible) != name)
      return false;
    std::unique_ptr<AtspiAction, UnrefObject> action(atspi_accessible_get_action_iface(accessible));
    return action && atspi_action_get_n_actions(action.get(), nullptr) > 0;
  };
}

std::function<bool(AtspiAccessible*)> withRole(AtspiRole role, const std::string& name) {
  return [role, name](AtspiAccessible* accessible) {
    // An empty name matches any accessible of that role.
    return roleOf(accessible) == role && (name.empty() || nameOf(accessible) == name);
  };
}

AccessibleChanges::AccessibleChanges(std::function<void(const AccessibleChange&)> observe)
    : observe_(std::move(observe)) {
  // The listener carries `this` as user data, which is why copying is deleted. The object must
  // outlive the registration.
  listener_ = atspi_event_listener_new(&AccessibleChanges::received, this, nullptr);
  for (const char* event : kChangeEvents)
    atspi_event_listener_register(listener_, event, nullptr);
}

AccessibleChanges::~AccessibleChanges() {
  // Deregisters both events before dropping the listener, so received no longer fires with this
  // object gone.
  for (const char* event : kChangeEvents)
    atspi_event_listener_deregister(listener_, event, nullptr);
  g_object_unref(listener_);
}

void AccessibleChanges::received(AtspiEvent* event, void* self) {
  auto& changes = *static_cast<AccessibleChanges*>(self);
  AccessibleChange change;
  const std::string type = event->type ? event->type : "";
  // rfind's npos plus one wraps to 0, so a type without ':' is kept whole.
  change.property = type.substr(type.rfind(':') + 1);
  change.path = event->source ? pathOf(event->source) : "";
  // The value is set only when the event carries a non-null string; otherwise it stays empty.
  if (G_VALUE_HOLDS_STRING(&event->any_data) && g_value_get_string(&event->any_data))
    change.value = g_value_get_string(&event->any_data);
  // Every field needed has been copied by this point, so nothing reads the event after it is
  // freed.
  g_boxed_free(ATSPI_TYPE_EVENT, event);
  // Recorded before observe runs, so observe already finds the change in all().
  changes.changes_.push_back(change);
  if (changes.observe_)
    changes.observe_(change);
}

// `from` skips earlier records, such as a size of all() taken before an action. Only consecutive
// repeats are dropped: A, A, B, A gives A, B, A.
std::vector<std::string> AccessibleChanges::valuesOf(const std::string& path,
                                                     const std::string& property,
                                                     std::size_t from) const {
  std::vector<std::string> values;
  for (std::size_t i = from; i < changes_.size(); ++i) {
    const AccessibleChange& change = changes_[i];
    if (change.path == path && change.property == property &&
        (values.empty() || values.back() != change.value))
      values.push_back(change.value);
  }
  return values;
}

}  // namespace orlith::testing
