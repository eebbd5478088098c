#include "shell/gtk/toolkit/app_identity.hpp"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include "shell/gtk/glib_handles.hpp"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <gdk/x11/gdkx.h>

namespace velvinor::gtk {
namespace {

// The folder this module was loaded from.
GCharPtr module_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&show_identity), &info) == 0 || info.dli_fname == nullptr) {
        return GCharPtr(nullptr);
    }
    return GCharPtr(g_path_get_dirname(info.dli_fname));
}

void add_icon_folder(GtkIconTheme* theme, const char* folder) {
    if (!g_file_test(folder, G_FILE_TEST_IS_DIR)) return;
    char** known = gtk_icon_theme_get_search_path(theme);
    const bool searched = known != nullptr && g_strv_contains(known, folder);
    g_strfreev(known);
    if (!searched) gtk_icon_theme_add_search_path(theme, folder);
}

}  // namespace

void name_program(const std::string& app_id) { g_set_prgname(app_id.c_str()); }

void show_identity(const std::string& app_id) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    // GDK otherwise derives the class from the program's name with its
    // first letter raised; the desktop entry names the application id.
    if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_program_class(display, app_id.c_str());

    // A build folder holds the module and an icons/ folder laid out as the
    // installed theme; an installed module sits in PREFIX/lib/velvinor,
    // beside PREFIX/share/icons.
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    if (GCharPtr folder = module_folder(); folder.get() != nullptr) {
        GCharPtr beside(g_build_filename(folder.get(), "icons", nullptr));
        add_icon_folder(theme, beside.get());
        GCharPtr prefix(g_build_filename(folder.get(), "..", "..", "share", "icons", nullptr));
        GCharPtr canonical(g_canonicalize_filename(prefix.get(), nullptr));
        add_icon_folder(theme, canonical.get());
    }
    gtk_window_set_default_icon_name(app_icon_name);
}

}  // namespace velvinor::gtk
