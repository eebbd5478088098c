/*
 * Asks the file manager over the session bus to show a file, and falls back to opening the
 * containing folder when the address, the bus or the call fails. The path and the opener travel
 * together in one heap object, from show_in_folder through the pending call to on_shown, so both
 * are still there for a late fallback.
 */
#include "shell/gtk/toolkit/show_in_folder.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {
namespace {

// A file manager that is started for the call gets this long to answer.
constexpr int call_timeout_ms = 5000;

struct Request {
    std::string path;
    shell::FolderOpener open_folder;
};

void open_folder_of(const Request& request) {
    if (!request.open_folder) return;
    GCharPtr folder(g_path_get_dirname(request.path.c_str()));
    GCharPtr address(g_filename_to_uri(folder.get(), nullptr, nullptr));
    if (address.get() == nullptr) return;
    if (Status opened = request.open_folder(address.get()); !opened) {
        std::fprintf(stderr, "Velvinor could not open the folder of a download: %s\n", opened.error().text.c_str());
    }
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    // Takes back what show_in_folder released, so the request is freed on both outcomes.
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GError* error = nullptr;
    // Either a reply or an error comes back, so the error is set wherever the reply is null.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    // No file manager on the bus (or one that failed): the folder, at least.
    g_error_free(error);
    open_folder_of(*request);
}

}  // namespace

void show_in_folder(const std::string& path, shell::FolderOpener open_folder) {
    auto request = std::make_unique<Request>(Request{path, std::move(open_folder)});
    GCharPtr address(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address.get() == nullptr || bus == nullptr) {
        if (bus != nullptr) g_object_unref(bus);
        open_folder_of(*request);
        return;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", address.get());
    // From here on_shown owns the request; GIO also calls it when the call times out.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &on_shown, request.release());
    g_object_unref(bus);
}

}  // namespace velvinor::gtk
