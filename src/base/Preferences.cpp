// The typed surface of the preferences port.
#include "base/Preferences.h"

#include <cmath>
#include <stdexcept>

namespace orlith {

namespace {

// Yields the T alternative only when a value is present and holds exactly that type, so a stored
// bool read through number() comes back absent, the same as a missing key.
template <typename T>
std::optional<T> alternative(const std::optional<PreferenceValue>& value) {
  if (value && std::holds_alternative<T>(*value)) {
    return std::get<T>(*value);
  }
  return std::nullopt;
}

// Only the double alternative is checked, and NaN and both infinities are refused. Strings,
// Booleans and data always pass. Every caller runs this before anything is stored, so a refused
// number leaves the store untouched.
void requireFinite(const std::string& key, const PreferenceValue& value) {
  if (const double* number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
    throw std::invalid_argument("Preferences hold finite numbers only: " + key);
  }
}

}  // namespace

// The store is refreshed before comparing, so an equal value is judged against what others wrote.
// An equal value returns without calling store() and without a signal. The signal follows store()
// only when it returned, so a store that throws emits nothing.
void Preferences::setValue(const std::string& key, PreferenceValue newValue) {
  requireFinite(key, newValue);
  refresh();
  if (value(key) == newValue) {
    return;
  }
  store(key, newValue);
  changed_.emit(key);
}

// An absent key, including one of another process that refresh() just removed, ends here with no
// erase() and no signal.
void Preferences::remove(const std::string& key) {
  refresh();
  if (!value(key)) {
    return;
  }
  erase(key);
  changed_.emit(key);
}

void Preferences::update(const std::string& key, const PreferenceChange& change) {
  // The finiteness check is wrapped into the change so it runs inside modify(), under whatever
  // lock the implementation holds, and throws before anything is written.
  const bool changed = modify(key, [&](const std::optional<PreferenceValue>& current) {
    std::optional<PreferenceValue> next = change(current);
    if (next) {
      requireFinite(key, *next);
    }
    return next;
  });
  if (changed) {
    changed_.emit(key);
  }
}

// Refresh, read, compute and write happen in sequence on the copy, with no lock, so this default
// only suits a store nobody else writes. Equal results, including both absent, report no change.
bool Preferences::modify(const std::string& key, const PreferenceChange& change) {
  refresh();
  const std::optional<PreferenceValue> current = value(key);
  const std::optional<PreferenceValue> next = change(current);
  if (next == current) {
    return false;
  }
  if (next) {
    store(key, *next);
  } else {
    erase(key);
  }
  return true;
}

std::optional<std::string> Preferences::string(const std::string& key) const {
  return alternative<std::string>(value(key));
}

std::optional<bool> Preferences::boolean(const std::string& key) const {
  return alternative<bool>(value(key));
}

std::optional<double> Preferences::number(const std::string& key) const {
  return alternative<double>(value(key));
}

std::optional<std::int64_t> Preferences::integer(const std::string& key) const {
  std::optional<double> stored = number(key);
  // 2^63 is exactly representable; the int64 range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  // For example, 3.0 gives 3, 2.5 fails the trunc test, 2^63 fails the upper bound, and -2^63 is
  // accepted as INT64_MIN.
  if (!stored || std::trunc(*stored) != *stored || *stored < -kLimit || *stored >= kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*stored);
}

std::optional<PreferenceData> Preferences::data(const std::string& key) const {
  return alternative<PreferenceData>(value(key));
}

void Preferences::setString(const std::string& key, std::string value) {
  // in_place_type builds exactly the named alternative rather than leaving the choice to the
  // variant's converting constructor.
  setValue(key, PreferenceValue(std::in_place_type<std::string>, std::move(value)));
}

void Preferences::setBoolean(const std::string& key, bool value) {
  setValue(key, PreferenceValue(std::in_place_type<bool>, value));
}

void Preferences::setNumber(const std::string& key, double value) {
  setValue(key, PreferenceValue(std::in_place_type<double>, value));
}

void Preferences::setData(const std::string& key, PreferenceData value) {
  setValue(key, PreferenceValue(std::in_place_type<PreferenceData>, std::move(value)));
}

}  // namespace orlith
