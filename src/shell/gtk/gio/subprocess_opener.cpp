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

// Start-up notices of the desktop, meant for the program's own window.
constexpr const char* consumed_notices[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

}  // namespace

SubprocessOpener::SubprocessOpener(std::string program) : program_(std::move(program)) {
    gchar** environment = g_get_environ();
    for (const char* name : consumed_notices) environment = g_environ_unsetenv(environment, name);
    environment_.reset(environment);
}

Status SubprocessOpener::open(std::string_view address) {
    std::string argument(address);
    const gchar* argv[] = {program_.c_str(), argument.c_str(), nullptr};
    auto launcher = GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_environ(launcher.get(), environment_.get());
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv, &error);
    if (process == nullptr) return error_from(error, "the opener could not be started");
    // xdg-open may not return until the browser it started quits: the child
    // is reaped by GLib's child watch, never waited for on this thread.
    g_subprocess_wait_async(process, nullptr, &reaped, nullptr);
    return {};
}

}  // namespace velvinor::gtk
