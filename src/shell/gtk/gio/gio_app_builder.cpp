// The Linux application builder: a plain GApplication, so that the
// executable links GIO only. The primary copy loads the toolkit module in
// `startup`; a second start forwards its command line over the session bus
// and exits before anything of GTK or WebKit is mapped.
#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "host/app_registrations.hpp"
#include "app/download_policy.hpp"
#include "host/spelling_languages.hpp"
#include "shell/gtk/gio/gio_app.hpp"
#include "shell/gtk/gio/main_thread.hpp"
#include "shell/gtk/gio/menu_model.hpp"
#include "shell/gtk/gio/ui_module.hpp"

namespace velvinor::gtk {
namespace {

std::vector<std::string> copy_arguments(GApplicationCommandLine* command_line) {
    int count = 0;
    gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
    std::vector<std::string> copied;
    copied.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) copied.emplace_back(arguments[i]);
    g_strfreev(arguments);
    return copied;
}

// How long a second start waits for the running copy to answer before it
// gives up; the hand-over itself would wait for D-Bus's 25 s.
constexpr gint running_copy_timeout_ms = 5000;

// The D-Bus object path GApplication exports an application id under.
std::string object_path_of(const std::string& app_id) {
    std::string path = "/" + app_id;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

// When another copy holds the application's name, asks that copy for one
// of its properties, which its main loop answers. This comes before the
// application registers: registering a second start already waits, without
// a limit of ours, for the running copy's actions, and a copy that is
// stopped or hung would keep the start waiting for D-Bus's 25 s and then
// lose its arguments. A copy that has gone has let go of the name, and this
// start becomes the running copy.
Status ask_running_copy(GDBusConnection* bus, const std::string& app_id) {
    if (bus == nullptr) return {};  // no bus: no other copy to find either
    GError* error = nullptr;
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        running_copy_timeout_ms, nullptr, nullptr);
    Status answer;
    if (owner != nullptr) {
        const gchar* unique_name = nullptr;
        g_variant_get(owner, "(&s)", &unique_name);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, unique_name, object_path_of(app_id).c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.gtk.Application", "Busy"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, running_copy_timeout_ms, nullptr, &error);
        if (reply == nullptr) {
            // A copy that quit in between has no name any more; only a copy
            // that is there and silent stops this start.
            const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
            g_clear_error(&error);
            if (timed_out) answer = Error{"Velvinor is running but does not respond"};
        } else {
            g_variant_unref(reply);
        }
        g_variant_unref(owner);
    }
    return answer;
}

// The toolkit and WebKit ask for the accessibility bus while the window is
// made, and in a session where nothing has asked for it yet that bus starts
// only then, with the web process's sandbox waiting for its address. Asked
// for here, as the primary copy starts, it comes up while the toolkit module
// loads. The answer is not needed: the toolkit asks again.
void wake_accessibility_bus(GApplication* application) {
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (bus == nullptr) return;
    g_dbus_connection_call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

class GioAppBuilder final : public shell::RegisteringAppBuilder {
public:
    GioAppBuilder(int argc, char** argv) : argc_(argc), argv_(argv) {}

    Status run(shell::ShellConfig config, shell::CommandAccessCheck access) override;

private:
    // GApplication signals; `self` is the builder.
    static void on_startup(GApplication* application, gpointer self);
    static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer self);
    static void on_activate(GApplication* application, gpointer self);
    static void on_open(GApplication* application, GFile** files, int count, const char* hint, gpointer self);
    static void on_shutdown(GApplication* application, gpointer self);

    Status start_ui();
    Status build_menu();
    void schedule_setup();
    static gboolean run_setup(gpointer self);
    void fail(Error error);
    void hand_over(std::vector<std::string> arguments, std::string working_directory);

    int argc_;
    char** argv_;

    MainThread main_thread_;
    std::unique_ptr<GioApp> app_;
    GApplication* application_ = nullptr;
    // The first failure; the run returns it.
    std::optional<Error> failure_;
    bool started_ = false;
    bool setup_scheduled_ = false;
    // Declared last, so that it is joined first, while everything the
    // hand-overs use is still there.
    shell::HandOverThreads hand_overs_;
};

Status GioAppBuilder::run(shell::ShellConfig config, shell::CommandAccessCheck access) {
    if (application_ != nullptr) return Error{"the application is already running"};
    main_thread_.adopt_current_thread();
    app_ = std::make_unique<GioApp>(std::move(config), std::move(access), main_thread_,
                                    std::move(registered_.page_commands), registered_.task_links);
    move_states_into(app_->state());

    // The program reads no option of its own: with HANDLES_COMMAND_LINE and
    // no options registered, GLib passes every argument through unparsed
    // (--help included), except --gapplication-service, which D-Bus
    // activation uses. Without the single-instance facility every start is
    // a primary of its own.
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN |
                                                 (registered_.on_second_start ? 0 : G_APPLICATION_NON_UNIQUE));
    application_ = g_application_new(app_->config().app_id.c_str(), flags);
    g_signal_connect(application_, "startup", G_CALLBACK(&GioAppBuilder::on_startup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(&GioAppBuilder::on_command_line), this);
    g_signal_connect(application_, "activate", G_CALLBACK(&GioAppBuilder::on_activate), this);
    g_signal_connect(application_, "open", G_CALLBACK(&GioAppBuilder::on_open), this);
    g_signal_connect(application_, "shutdown", G_CALLBACK(&GioAppBuilder::on_shutdown), this);

    // D-Bus activation (--gapplication-service) happens only when no copy
    // holds the name, and the run must see that option before it registers.
    const bool activated_by_bus =
        std::any_of(argv_, argv_ + argc_, [](const char* argument) {
            return argument != nullptr && std::string_view(argument) == "--gapplication-service";
        });
    // The session bus connection is shared: held through the run, the
    // application registers on the same one instead of connecting again.
    GDBusConnection* bus = nullptr;
    if (registered_.on_second_start && !activated_by_bus) {
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (Status answered = ask_running_copy(bus, app_->config().app_id); !answered) {
            g_clear_object(&bus);
            app_.reset();
            g_object_unref(application_);
            application_ = nullptr;
            return answered;
        }
    }

    const int status = g_application_run(application_, argc_, argv_);
    g_clear_object(&bus);

    hand_overs_.join_all();
    app_.reset();
    g_object_unref(application_);
    application_ = nullptr;

    if (failure_) return *failure_;
    // GLib has already said why (e.g. "Failed to register: ...").
    if (status != 0) return Error{"the application could not register itself"};
    return {};
}

void GioAppBuilder::on_startup(GApplication* application, gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    wake_accessibility_bus(application);
    if (Status started = builder.start_ui(); !started) {
        builder.fail(started.error());
        return;
    }
    builder.started_ = true;
    // Held until the setup step has run, so the loop does not end between
    // the command line and the setup.
    g_application_hold(builder.application_);
}

Status GioAppBuilder::start_ui() {
    UiBackendStart start;
    start.application = application_;
    const shell::ShellConfig& config = app_->config();
    start.product_name = config.product_name;
    start.version = config.version;
    start.app_id = config.app_id;
    start.web_app_host = config.web_app_host;
    start.dev_certificate_pem = config.dev_certificate_pem;
    start.parse_address = [](std::string_view text) { return url::Url::parse(text); };
    start.downloads.check = [](const url::Url& window_start, std::string_view address, shell::DownloadFrame frame) {
        return shell::check_download({url::Url::parse(address), frame}, window_start.origin());
    };
    start.downloads.suggested_name = [](std::string_view suggested) {
        return shell::suggested_download_name(suggested);
    };
    std::vector<std::string> locale_names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) locale_names.emplace_back(*name);
    start.spelling_languages = shell::spelling_languages(locale_names);
    auto ui = load_ui_backend(std::move(start));
    if (!ui) return ui.error();
    app_->attach_ui(std::move(ui).value());
    // Only the running copy tidies the settings folder: a second start
    // would race the running copy's writes.
    app_->key_file_settings().remove_leftover_temporaries();
    // Said after the display opened, so that a start without a display
    // reports that alone.
    if (registered_.on_second_start && g_application_get_dbus_connection(application_) == nullptr) {
        std::fputs("Velvinor: no session bus, running without single-instance support\n", stderr);
    }
    // The facilities are ready from here (single instance: the bus name is
    // owned; task links: they arrive through the signals below), in that
    // order; the menu comes next.
    return build_menu();
}

Status GioAppBuilder::build_menu() {
    if (!registered_.menu_builder) return {};
    auto bar = registered_.menu_builder(*app_);
    if (!bar) return bar.error();
    auto on_event = [this](const shell::MenuEvent& event) {
        if (registered_.menu_event_handler) registered_.menu_event_handler(*app_, event);
    };
    auto menu = materialize(bar.value(), on_event, app_->ui()->standard_actions());
    if (!menu) return menu.error();
    return app_->ui()->install_menu_bar(std::move(menu).value());
}

int GioAppBuilder::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    std::vector<std::string> arguments = copy_arguments(command_line);
    if (g_application_command_line_get_is_remote(command_line)) {
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        // Returning ends the second start with this status; its arguments
        // are handled on a thread of their own.
        builder.hand_over(std::move(arguments), cwd != nullptr ? cwd : "");
        return 0;
    }
    if (!builder.started_) return 1;
    if (!arguments.empty()) arguments.erase(arguments.begin());
    builder.app_->task_link_intake().set_start_arguments(arguments);
    builder.schedule_setup();
    return 0;
}

void GioAppBuilder::on_activate(GApplication*, gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    if (!builder.started_) return;
    if (!builder.setup_scheduled_) {
        builder.schedule_setup();
    } else if (builder.registered_.on_second_start) {
        // The desktop started the program again by D-Bus (a launcher of a
        // DBusActivatable entry): a second start without arguments.
        builder.hand_over({g_get_prgname() != nullptr ? g_get_prgname() : "velvinor"}, "");
    }
}

void GioAppBuilder::on_open(GApplication*, GFile** files, int count, const char*, gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    if (!builder.started_) return;
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        uris.emplace_back(uri);
        g_free(uri);
    }
    builder.app_->task_link_intake().deliver(uris);
    // A start by D-Bus activation with links has no command line.
    if (!builder.setup_scheduled_) builder.schedule_setup();
}

void GioAppBuilder::on_shutdown(GApplication*, gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    // First refuse further work, which also frees every hand-over that waits
    // for the loop; then close the windows while the toolkit still runs.
    builder.main_thread_.close();
    if (builder.app_) builder.app_->shut_down_ui();
}

void GioAppBuilder::schedule_setup() {
    if (setup_scheduled_) return;
    setup_scheduled_ = true;
    // From an idle callback, so that the step runs once the loop turns.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GioAppBuilder::run_setup, this, nullptr);
}

gboolean GioAppBuilder::run_setup(gpointer self) {
    auto& builder = *static_cast<GioAppBuilder*>(self);
    if (builder.registered_.setup) {
        if (Status set_up = builder.registered_.setup(*builder.app_); !set_up) builder.fail(set_up.error());
    }
    g_application_release(builder.application_);
    return G_SOURCE_REMOVE;
}

void GioAppBuilder::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
    g_application_quit(application_);
}

void GioAppBuilder::hand_over(std::vector<std::string> arguments, std::string working_directory) {
    if (!registered_.on_second_start) return;
    hand_overs_.start([this, arguments = std::move(arguments), working_directory = std::move(working_directory)]() mutable {
        registered_.on_second_start(*app_, std::move(arguments), std::move(working_directory));
    });
}

}  // namespace
}  // namespace velvinor::gtk

namespace velvinor::shell {

std::unique_ptr<AppBuilder> make_app_builder(int argc, char** argv) {
    return std::make_unique<gtk::GioAppBuilder>(argc, argv);
}

}  // namespace velvinor::shell
