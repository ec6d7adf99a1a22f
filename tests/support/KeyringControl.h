// gnome-keyring on a test's own bus, driven the way a person or the desktop drives it.
#pragma once

#include <gio/gio.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/glib/GObjectPtr.h"

namespace orlith::testing {

// gnome-keyring's own calls for what a person does in its dialogs: make a collection with a
// password, make it the default, lock and unlock it. Every collection gets the one password.
class KeyringControl {
 public:
  explicit KeyringControl(std::string password) : password_(std::move(password)) {
    GError* rawError = nullptr;
    bus_ = adoptObject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!bus_)
      throw std::runtime_error(error->message);
  }

  std::string createCollection(const std::string& label) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(label.c_str()));
    GVariant* reply =
        call(kInternal, "CreateWithMasterPassword",
             g_variant_new("(a{sv}@(oayays))", &properties, password()), G_VARIANT_TYPE("(o)"));
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
  }
  void makeDefault(const std::string& collection) {
    g_variant_unref(
        call(kService, "SetAlias", g_variant_new("(so)", "default", collection.c_str()), nullptr));
  }
  void lock(const std::string& collection) {
    const gchar* paths[] = {collection.c_str(), nullptr};
    g_variant_unref(call(kService, "Lock", g_variant_new("(^ao)", paths), nullptr));
  }
  void unlock(const std::string& collection) {
    g_variant_unref(call(kInternal, "UnlockWithMasterPassword",
                         g_variant_new("(o@(oayays))", collection.c_str(), password()), nullptr));
  }
  // Has the bus start the daemon when none runs yet; its bus name, as daemon() gives it.
  std::string daemonStarted() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "StartServiceByName", g_variant_new("(su)", "org.freedesktop.secrets", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr, nullptr);
    if (!reply)
      return {};
    g_variant_unref(reply);
    return daemon();
  }
  // The bus name of the daemon that serves now, empty when none does: a daemon started again
  // has another.
  std::string daemon() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
    if (!reply)
      return {};
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
  }

 private:
  static constexpr const char* kService = "org.freedesktop.Secret.Service";
  static constexpr const char* kInternal =
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

  // The password as a secret of a new plain session: the daemon may have been started anew.
  GVariant* password() {
    GVariant* opened = call(kService, "OpenSession",
                            g_variant_new("(sv)", "plain", g_variant_new_string("")), nullptr);
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password_.data(), password_.size(), 1),
        "text/plain");
    g_variant_unref(output);
    g_variant_unref(opened);
    return secret;
  }

  GVariant* call(const char* interface, const char* method, GVariant* parameters,
                 const GVariantType* replyType) {
    GError* rawError = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
        parameters, replyType, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (!reply)
      throw std::runtime_error(std::string(method) + ": " + error->message);
    return reply;
  }

  std::string password_;
  GObjectPtr<GDBusConnection> bus_;
};

}  // namespace orlith::testing
