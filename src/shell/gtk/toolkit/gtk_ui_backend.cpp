// The toolkit module's entry point and its backend object.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/gtk/toolkit/after_page_shown.hpp"
#include "shell/gtk/toolkit/app_identity.hpp"
#include "shell/gtk/toolkit/certificate_pin.hpp"
#include "shell/gtk/toolkit/clipboard.hpp"
#include "shell/gtk/toolkit/downloads.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/toolkit/menubar.hpp"
#include "shell/gtk/ui_backend.hpp"
#include "shell/gtk/toolkit/software_rendering.hpp"
#include "shell/gtk/toolkit/web_window.hpp"

namespace velvinor::gtk {
namespace {

// gtk_init_check says only yes or no; GTK's own message names the display
// it tried, and so does ours.
std::string display_failure() {
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') return std::string("cannot open display ") + name;
    }
    return "cannot open display: neither WAYLAND_DISPLAY nor DISPLAY is set";
}

std::string app_directory(const gchar* base, const std::string& app_id) {
    GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
    return path.get();
}

// WebKitGTK checks no spelling unless told to. Every view uses the default
// context, so this covers them all; a language without a dictionary is
// left out by the engine.
void check_spelling(const std::vector<std::string>& languages) {
    std::vector<const gchar*> names;
    for (const std::string& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, names.data());
}

class GtkUiBackend final : public UiBackend {
public:
    GtkUiBackend(const UiBackendStart& start, AboutInfo about)
        : application_(start.application),
          app_id_(start.app_id),
          web_app_host_(start.web_app_host),
          dev_certificate_pem_(start.dev_certificate_pem),
          parse_address_(start.parse_address),
          pasteboard_(gdk_display_get_clipboard(gdk_display_get_default())),
          standard_(std::make_shared<GtkStandardActions>(std::move(about),
                                                         [application = start.application] {
                                                             g_application_quit(application);
                                                         })),
          spelling_languages_(start.spelling_languages) {}

    Result<std::shared_ptr<shell::PlatformWindow>> create_window(const shell::WindowSettings& settings,
                                                                 shell::WindowHooks hooks) override {
        auto session = network_session();
        if (!session) return session.error();
        auto window = WebWindow::open(application_, session.value(), pin_, settings, std::move(hooks), parse_address_);
        if (!window) return window.error();
        if (menu_) {
            if (Status shown = window.value()->show_menu_bar(*menu_, *standard_); !shown) {
                window.value()->destroy();
                return shown.error();
            }
        }
        // Loading the dictionaries holds the main thread for about 95 ms and
        // adds some 17 MiB; nobody types before the page is there, and the
        // engine loads them on this thread only.
        after_page_shown_.after_first_page(window.value()->web_view(),
                                           {[languages = spelling_languages_] { check_spelling(languages); }});
        return std::shared_ptr<shell::PlatformWindow>(window.value());
    }

    shell::Pasteboard& pasteboard() override { return pasteboard_; }

    std::shared_ptr<StandardActions> standard_actions() override { return standard_; }

    Status install_menu_bar(MaterializedMenu menu) override {
        if (menu_) return Error{"the menu bar is installed already"};
        menu_ = std::move(menu);
        return {};
    }

private:
    // One session for every window, made before the first load so that the
    // development certificate is pinned before any request goes out. It is
    // persistent: a real app keeps its cookies and cache between runs.
    Result<WebKitNetworkSession*> network_session() {
        if (session_) return session_.get();
        limit_network_process_memory();
        auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(
            app_directory(g_get_user_data_dir(), app_id_).c_str(), app_directory(g_get_user_cache_dir(), app_id_).c_str()));
        if (!dev_certificate_pem_.empty()) {
            GError* error = nullptr;
            auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(
                dev_certificate_pem_.c_str(), static_cast<gssize>(dev_certificate_pem_.size()), &error));
            if (!certificate) {
                Error failure = error_from(error, "unknown error");
                return Error{"cannot read the development certificate: " + failure.text};
            }
            // Trusts this one certificate for this one host, on every port;
            // every other certificate is still checked.
            pin_ = std::make_shared<const CertificatePin>(session.get(), std::move(certificate), web_app_host_);
        }
        session_ = std::move(session);
        downloads_ = std::make_unique<DownloadPrompts>(session_.get());
        return session_.get();
    }

    // An answer that never ends reaches the network process faster than the
    // page can take it, and WebKitGTK 2.50 buffers the difference there and
    // in the web process (gigabytes within seconds) long before the page's
    // own size limit can be seen from here. Past this the network process
    // is ended and started again, which fails the loads it had: the tree's
    // memory stays bounded, and the page's recovery retries. Only before
    // the first session.
    static void limit_network_process_memory() {
        constexpr guint limit_mib = 512;
        WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
        webkit_memory_pressure_settings_set_poll_interval(settings, 0.5);
        // Each threshold must stay above the one set before it.
        webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
        webkit_memory_pressure_settings_set_strict_threshold(settings, 0.75);
        webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
        webkit_network_session_set_memory_pressure_settings(settings);
        webkit_memory_pressure_settings_free(settings);
    }

    GApplication* application_;
    const std::string app_id_;
    const std::string web_app_host_;
    const std::string dev_certificate_pem_;
    const AddressParser parse_address_;
    GObjectPtr<WebKitNetworkSession> session_;
    std::shared_ptr<const CertificatePin> pin_;
    // Goes before the session it watches.
    std::unique_ptr<DownloadPrompts> downloads_;
    GdkPasteboard pasteboard_;
    std::shared_ptr<GtkStandardActions> standard_;
    // Kept for the windows made later; its actions hold the menu's callbacks.
    std::optional<MaterializedMenu> menu_;
    const std::vector<std::string> spelling_languages_;
    AfterPageShownWork after_page_shown_;
};

}  // namespace
}  // namespace velvinor::gtk

extern "C" __attribute__((visibility("default"))) void velvinor_gtk_start(velvinor::gtk::UiBackendStart* start) {
    // The toolkit is initialised here, in the primary copy's startup, so
    // that a missing display is a start failure the program reports itself
    // instead of GTK's own exit.
    velvinor::gtk::prefer_software_paths_without_gpu();
    velvinor::gtk::name_program(start->app_id);
    if (!gtk_init_check()) {
        start->error = velvinor::gtk::display_failure();
        return;
    }
    velvinor::gtk::show_identity(start->app_id);
    velvinor::gtk::AboutInfo about{start->product_name, start->version, velvinor::gtk::app_icon_name};
    start->backend = std::make_unique<velvinor::gtk::GtkUiBackend>(*start, std::move(about));
}

// The executable looks the entry point up by name with this type.
static_assert(std::is_same_v<decltype(&velvinor_gtk_start), velvinor::gtk::UiBackendEntryPoint>);
