/*
 * Gives a display a style sheet at most once for each key, with data stored on the display object
 * as the mark.
 */
#include "shell/gtk/toolkit/display_css.hpp"

namespace velvinor::gtk {

void add_display_css_once(GdkDisplay* display, const char* key, const char* css) {
    if (display == nullptr || g_object_get_data(G_OBJECT(display), key) != nullptr) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Hands our reference to the display, which drops it on its way out; a later call with `key`
    // finds the provider and returns early.
    g_object_set_data_full(G_OBJECT(display), key, provider, g_object_unref);
}

}  // namespace velvinor::gtk
