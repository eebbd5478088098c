#include "view/view_actions.hpp"

#include "util/report.hpp"
#include "build_settings/web_app.hpp"
#include "view/view_menu.hpp"
#include "view/view_settings.hpp"

namespace velvinor {
namespace {

constexpr char refresh_script[] = "window.dispatchEvent(new Event('velvinor-refresh'))";

// The store normally keeps what it is given; when it cannot, say so rather
// than let the choice silently vanish at the next start.
void keep(Status stored) {
    if (!stored) report_failure("Could not save Velvinor settings: ", stored.error());
}

void switch_interface(shell::App& app) {
    auto check = app.state().get<InterfaceCheckItem>();
    if (!check) return;
    shell::SettingsStore& store = app.settings();
    bool old_flag = read_use_new_interface(store);
    auto window = app.find_window(shell::main_window_label);
    if (!window) {
        (void)app.menus().set_checked(check->item, old_flag);
        return;
    }
    if (Status sent = window->webview().navigate(web_app_base_url()); !sent) {
        report_failure("Could not switch Velvinor interface: ", sent.error());
        (void)app.menus().set_checked(check->item, old_flag);
        return;
    }
    keep(store.set_bool(use_new_interface_key, !old_flag));
}

}  // namespace

void handle_menu_event(shell::App& app, const shell::MenuEvent& event) {
    shell::SettingsStore& store = app.settings();
    std::int64_t current = read_zoom_percent(store);
    if (auto target = zoom_target(current, event.id)) {
        auto window = app.find_window(shell::main_window_label);
        if (!window) return;
        if (Status zoomed = window->webview().set_zoom(zoom_factor(*target)); !zoomed) {
            report_failure("Could not set Velvinor zoom: ", zoomed.error());
            return;
        }
        keep(store.set_integer(zoom_percent_key, *target));
        return;
    }
    if (event.id == "use-new-interface") {
        switch_interface(app);
        return;
    }
    if (event.id == "refresh-screen") {
        auto window = app.find_window(shell::main_window_label);
        if (!window) return;
        // The page performs the refresh itself. A page whose load failed has
        // no document to hear the event, and the shell refuses the script:
        // then the refresh loads the page again, or the user could not get
        // the app back from the menu at all.
        if (!window->webview().evaluate_script(refresh_script)) (void)window->webview().reload();
    }
}

void restore_zoom(shell::App& app, shell::Window& window) {
    std::int64_t percent = read_zoom_percent(app.settings());
    if (Status zoomed = window.webview().set_zoom(zoom_factor(percent)); !zoomed) {
        report_failure("Could not restore Velvinor zoom: ", zoomed.error());
    }
}

}  // namespace velvinor
