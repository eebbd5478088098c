#include "shell/gtk/gio/subprocess_opener.hpp"

#include <gio/gio.h>

#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {
namespace {

void reaped(GObject* process, GAsyncResult* result, gpointer) {
    // How the opener ended is not looked at.
    g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr);
    g_object_unref(process);
}

}  // namespace

Status SubprocessOpener::open(std::string_view address) {
    std::string argument(address);
    const gchar* argv[] = {program_.c_str(), argument.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (process == nullptr) return error_from(error, "the opener could not be started");
    // xdg-open may not return until the browser it started quits: the child
    // is reaped by GLib's child watch, never waited for on this thread.
    g_subprocess_wait_async(process, nullptr, &reaped, nullptr);
    return {};
}

}  // namespace velvinor::gtk
