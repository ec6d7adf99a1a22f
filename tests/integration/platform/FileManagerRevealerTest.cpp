// The file-manager reveal on the tests' session bus: a file manager that answers gets the
// item's address and the folder is left alone; without one, the folder is opened instead.
#include "platform/glib/FileManagerRevealer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/MainLoopWait.h"

namespace orlith {
namespace {

using namespace std::chrono_literals;

// Introspection data for the fake file manager: one ShowItems method taking an array of strings
// (the item addresses) and a string. Registration below takes interfaces[0], so this interface
// must stay the first one in the node.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

TEST(FileManagerRevealerTest, WithoutAFileManagerTheFolderOpens) {
  std::vector<std::string> opened;
  FileManagerRevealer revealer([&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  });
  revealer.reveal("/opt/Applications/Orlith.app");
  // The fallback may come later through the main loop, so the loop is spun for up to 5 s until the
  // opener has been called.
  ASSERT_TRUE(testing::spinUntil([&] { return !opened.empty(); }, 5s));
  EXPECT_EQ(opened, std::vector<std::string>{"file:///opt/Applications"});
}

TEST(FileManagerRevealerTest, AFileManagerOnTheBusIsAskedToShowTheItem) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr) << "no session bus";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  std::vector<std::string> shown;
  // The ShowItems handler unpacks "(as&s)". With "&s" the strings are borrowed from the
  // parameters, so only the iterator is freed. Each address is appended to the vector passed as
  // user data. It then replies with no value, so the caller sees success.
  const GDBusInterfaceVTable table{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri))
          static_cast<std::vector<std::string>*>(data)->push_back(uri);
        g_variant_iter_free(uris);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr,
      nullptr,
      {}};
  // `shown` is the registration's user data, so it has to outlive the object until it is
  // unregistered at the end of the test.
  const guint object = g_dbus_connection_register_object(
      bus, "/org/freedesktop/FileManager1", node->interfaces[0], &table, &shown, nullptr, nullptr);
  bool owned = false;
  // The acquired callback sets `owned`. The test waits for it so that the reveal is made only
  // after the name is already on the bus.
  const guint name = g_bus_own_name_on_connection(
      bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; },
      nullptr, &owned, nullptr);
  ASSERT_TRUE(testing::spinUntil([&] { return owned; }, 5s));

  std::vector<std::string> opened;
  FileManagerRevealer revealer([&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  });
  // The space in the item's path is expected to reach the file manager escaped as %20.
  revealer.reveal("/opt/Applications/Orlith app.app");
  ASSERT_TRUE(testing::spinUntil([&] { return !shown.empty(); }, 5s));
  EXPECT_EQ(shown, std::vector<std::string>{"file:///opt/Applications/Orlith%20app.app"});
  // The answer has come back by now: nothing falls back to the folder.
  testing::spinFor(300ms);
  EXPECT_TRUE(opened.empty());

  // The name is released before the object is unregistered. Then the node info and the bus
  // reference are released.
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

}  // namespace
}  // namespace orlith
