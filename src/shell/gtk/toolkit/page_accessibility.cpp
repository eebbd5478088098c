#include "shell/gtk/toolkit/page_accessibility.hpp"

#include <string>

#include "host/page_accessibility.hpp"

namespace velvinor::gtk {

void describe_page_view(WebKitWebView* view) {
    // The headers' version is the build's; the engine of the same system was
    // built against it too.
    constexpr shell::ToolkitVersion built{GTK_MAJOR_VERSION, GTK_MINOR_VERSION};
    const shell::ToolkitVersion running{static_cast<int>(gtk_get_major_version()),
                                        static_cast<int>(gtk_get_minor_version())};
    if (shell::page_tree_joins(built, running)) return;
    const std::string name(shell::page_without_tree_name);
    const std::string description(shell::page_without_tree_description);
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
}

}  // namespace velvinor::gtk
