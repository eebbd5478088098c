// The Linux platform under the host: a plain GApplication, so that the
// executable links GIO only. The primary copy loads the toolkit module in
// `startup`; a second start forwards its command line over the session bus
// and exits before anything of GTK or WebKit is mapped.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.hpp"
#include "host/spelling_languages.hpp"
#include "shell/gtk/gio/key_file_settings.hpp"
#include "shell/gtk/gio/main_thread.hpp"
#include "shell/gtk/gio/menu_model.hpp"
#include "shell/gtk/gio/os_random_source.hpp"
#include "shell/gtk/gio/subprocess_opener.hpp"
#include "shell/gtk/gio/ui_module.hpp"
#include "shell/gtk/ui_backend.hpp"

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

// How long a second start waits, in all, for the running copy to take its
// arguments before it gives up.
constexpr std::chrono::milliseconds running_copy_limit{5000};

// The D-Bus object path GApplication exports an application id under.
std::string object_path_of(const std::string& app_id) {
    std::string path = "/" + app_id;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

// What a second start found when it looked for the running copy.
enum class RunningCopy { none, took_over };

// The time left before `deadline`, as a D-Bus call's timeout; at least 1 ms,
// so that a call made when the time is up fails at once as timed out.
gint remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<gint>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, running_copy_limit.count()));
}

// When another copy holds the application's name, asks it a question that
// its main loop answers and then hands it this start's command line, as
// GApplication's own forwarding would, but with every call bounded by one
// deadline. GApplication's forwarding asks for the running
// copy's actions with D-Bus's 25 s timeout, and then waits for the command
// line's answer without any limit: a copy that stops or hangs at any moment
// of it would keep the start waiting and then lose its arguments. A copy
// that has gone, before or during the call, has let go of the name, and
// this start goes on to register and becomes the running copy.
//
// The running copy's handler never prints to the caller, so the start
// exports no object for GApplication's printing calls.
Result<RunningCopy> hand_over_to_running_copy(GDBusConnection* bus, const std::string& app_id, int argc,
                                              char** argv) {
    if (bus == nullptr) return RunningCopy::none;  // no bus: no other copy to find either
    const auto deadline = std::chrono::steady_clock::now() + running_copy_limit;
    const Error silent{"Velvinor is running but does not respond"};
    GError* error = nullptr;
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, remaining_ms(deadline),
        nullptr, &error);
    if (owner == nullptr) {
        // No owner; and a bus that does not answer has no copy to offer.
        g_clear_error(&error);
        return RunningCopy::none;
    }
    const gchar* unique_name = nullptr;
    g_variant_get(owner, "(&s)", &unique_name);
    const std::string object_path = object_path_of(app_id);

    // First a question that the copy's main loop answers: what it had
    // queued before, the engine's news of a page whose process ended
    // included, is handled before the arguments arrive, as with
    // GApplication's own forwarding, whose first question is also answered
    // there.
    GVariant* busy = g_dbus_connection_call_sync(
        bus, unique_name, object_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gtk.Application", "Busy"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        remaining_ms(deadline), nullptr, &error);
    GVariant* reply = nullptr;
    if (busy != nullptr) {
        g_variant_unref(busy);
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
        gchar* cwd = g_get_current_dir();
        g_variant_builder_add(&platform_data, "{sv}", "cwd", g_variant_new_bytestring(cwd));
        g_free(cwd);
        // The object path is where the running copy would print to; see
        // above.
        reply = g_dbus_connection_call_sync(
            bus, unique_name, object_path.c_str(), "org.gtk.Application", "CommandLine",
            g_variant_new("(o@aay@a{sv})", "/org/gtk/Application/CommandLine",
                          g_variant_new_bytestring_array(argv, argc), g_variant_builder_end(&platform_data)),
            G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, remaining_ms(deadline), nullptr, &error);
    }
    g_variant_unref(owner);
    if (reply != nullptr) {
        gint status = 0;
        g_variant_get(reply, "(i)", &status);
        g_variant_unref(reply);
        if (status != 0) return Error{"Velvinor is running but refused this start"};
        return RunningCopy::took_over;
    }
    const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    // A copy that quit in between, or while it was asked, has no name any
    // more: what it did not answer, this start now handles itself.
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
    std::string why = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    if (timed_out) return silent;
    if (gone) return RunningCopy::none;
    return Error{"Velvinor is running but refused this start: " + why};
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

// The clipboard belongs to the toolkit, which runs only from the primary
// copy's startup on.
class PasteboardBeforeStartup final : public shell::Pasteboard {
public:
    std::unique_ptr<shell::PasteboardItem> new_item() override { return std::make_unique<Item>(); }
    Status clear_and_write(std::unique_ptr<shell::PasteboardItem>) override { return not_running(); }

private:
    static Error not_running() { return Error{"the clipboard is not available before the window toolkit starts"}; }

    class Item final : public shell::PasteboardItem {
    public:
        Status set_data(shell::PasteboardType, util::ByteBuffer) override { return not_running(); }
        Status set_string(shell::PasteboardType, util::ByteBuffer) override { return not_running(); }
    };
};

class GioPlatform final : public shell::Platform {
public:
    GioPlatform(const shell::ShellConfig& config, int argc, char** argv)
        : config_(config),
          argc_(argc),
          argv_(argv),
          settings_(default_settings_path(config.app_id)),
          opener_(config.system_opener) {
        main_thread_.adopt_current_thread();
    }
    ~GioPlatform() override { shut_down_ui(); }

    bool is_main_thread() const override { return main_thread_.is_current(); }
    bool post(std::function<void()> job) override { return main_thread_.post(std::move(job)); }
    Result<shell::RunEnd> run(bool single_instance, shell::PlatformEvents& events) override;
    void quit() override {
        if (application_ != nullptr) g_application_quit(application_);
    }

    Result<std::shared_ptr<shell::PlatformWindow>> open_window(const shell::WindowSettings& settings,
                                                               shell::WindowHooks hooks) override {
        if (!ui_) return Error{"the window toolkit is not running"};
        return ui_->create_window(settings, std::move(hooks));
    }

    Status install_menu_bar(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event) override {
        if (!ui_) return Error{"the window toolkit is not running"};
        auto menu = materialize(bar, std::move(on_event), ui_->standard_actions());
        if (!menu) return menu.error();
        return ui_->install_menu_bar(std::move(menu).value());
    }

    shell::SettingsStore& settings() override { return settings_; }
    shell::Pasteboard& pasteboard() override { return ui_ ? ui_->pasteboard() : no_pasteboard_; }
    shell::SystemOpener& system_opener() override { return opener_; }
    shell::RandomSource& random_source() override { return random_; }

private:
    // GApplication signals; `self` is the platform.
    static void on_startup(GApplication* application, gpointer self);
    static int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer self);
    static void on_activate(GApplication* application, gpointer self);
    static void on_open(GApplication* application, GFile** files, int count, const char* hint, gpointer self);
    static void on_shutdown(GApplication* application, gpointer self);

    Status start_ui();
    void schedule_setup();
    static gboolean run_setup(gpointer self);
    void fail(Error error);
    // Main thread, as the loop ends, after the host has closed the windows:
    // lets go of the toolkit backend.
    void shut_down_ui() { ui_.reset(); }

    const shell::ShellConfig config_;
    int argc_;
    char** argv_;
    MainThread main_thread_;
    KeyFileSettingsStore settings_;
    PasteboardBeforeStartup no_pasteboard_;
    SubprocessOpener opener_;
    OsRandomSource random_;
    std::unique_ptr<UiBackend> ui_;

    shell::PlatformEvents* events_ = nullptr;
    bool single_instance_ = false;
    GApplication* application_ = nullptr;
    // The first failure; the run returns it.
    std::optional<Error> failure_;
    bool primary_ = false;
    bool started_ = false;
    bool setup_scheduled_ = false;
};

Result<shell::RunEnd> GioPlatform::run(bool single_instance, shell::PlatformEvents& events) {
    if (application_ != nullptr) return Error{"the application is already running"};
    events_ = &events;
    single_instance_ = single_instance;

    // The program reads no option of its own: with HANDLES_COMMAND_LINE and
    // no options registered, GLib passes every argument through unparsed
    // (--help included), except --gapplication-service, which D-Bus
    // activation uses. Without the single-instance facility every start is
    // a primary of its own.
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN |
                                                 (single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    application_ = g_application_new(config_.app_id.c_str(), flags);
    g_signal_connect(application_, "startup", G_CALLBACK(&GioPlatform::on_startup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(&GioPlatform::on_command_line), this);
    g_signal_connect(application_, "activate", G_CALLBACK(&GioPlatform::on_activate), this);
    g_signal_connect(application_, "open", G_CALLBACK(&GioPlatform::on_open), this);
    g_signal_connect(application_, "shutdown", G_CALLBACK(&GioPlatform::on_shutdown), this);

    // D-Bus activation (--gapplication-service) happens only when no copy
    // holds the name, and the run must see that option before it registers.
    const bool activated_by_bus =
        std::any_of(argv_, argv_ + argc_, [](const char* argument) {
            return argument != nullptr && std::string_view(argument) == "--gapplication-service";
        });
    // The session bus connection is shared: held through the run, the
    // application registers on the same one instead of connecting again.
    GDBusConnection* bus = nullptr;
    if (single_instance && !activated_by_bus) {
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        auto found = hand_over_to_running_copy(bus, config_.app_id, argc_, argv_);
        if (!found || found.value() == RunningCopy::took_over) {
            g_clear_object(&bus);
            g_clear_object(&application_);
            events_ = nullptr;
            if (!found) return found.error();
            return shell::RunEnd::handed_over;
        }
    }

    const int status = g_application_run(application_, argc_, argv_);
    g_clear_object(&bus);
    g_clear_object(&application_);
    events_ = nullptr;

    if (failure_) return *failure_;
    // GLib has already said why (e.g. "Failed to register: ...").
    if (status != 0) return Error{"the application could not register itself"};
    // Only the primary copy starts up; a start that did not has handed its
    // arguments over to the primary.
    return primary_ ? shell::RunEnd::finished : shell::RunEnd::handed_over;
}

void GioPlatform::on_startup(GApplication* application, gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    platform.primary_ = true;
    wake_accessibility_bus(application);
    if (Status started = platform.start_ui(); !started) {
        platform.fail(started.error());
        return;
    }
    // The facilities are ready from here (single instance: the bus name is
    // owned; task links: they arrive through the signals below), in that
    // order; the menu comes next.
    if (Status started = platform.events_->started(); !started) {
        platform.fail(started.error());
        return;
    }
    platform.started_ = true;
    // Held until the setup step has run, so the loop does not end between
    // the command line and the setup.
    g_application_hold(platform.application_);
}

Status GioPlatform::start_ui() {
    UiBackendStart start;
    start.application = application_;
    start.product_name = config_.product_name;
    start.version = config_.version;
    start.app_id = config_.app_id;
    start.web_app_host = config_.web_app_host;
    start.dev_certificate_pem = config_.dev_certificate_pem;
    start.parse_address = [](std::string_view text) { return url::Url::parse(text); };
    std::vector<std::string> locale_names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) locale_names.emplace_back(*name);
    start.spelling_languages = shell::spelling_languages(locale_names);
    auto ui = load_ui_backend(std::move(start));
    if (!ui) return ui.error();
    ui_ = std::move(ui).value();
    // Only the running copy tidies the settings folder: a second start
    // would race the running copy's writes.
    settings_.remove_leftover_temporaries();
    // Said after the display opened, so that a start without a display
    // reports that alone.
    if (single_instance_ && g_application_get_dbus_connection(application_) == nullptr) {
        std::fputs("Velvinor: no session bus, running without single-instance support\n", stderr);
    }
    return {};
}

int GioPlatform::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    std::vector<std::string> arguments = copy_arguments(command_line);
    if (g_application_command_line_get_is_remote(command_line)) {
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        // Returning ends the second start with this status; the host
        // handles its arguments on a thread of their own.
        if (platform.single_instance_) platform.events_->second_start(std::move(arguments), cwd != nullptr ? cwd : "");
        return 0;
    }
    if (!platform.started_) return 1;
    if (!arguments.empty()) arguments.erase(arguments.begin());
    platform.events_->start_arguments(std::move(arguments));
    platform.schedule_setup();
    return 0;
}

void GioPlatform::on_activate(GApplication*, gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    if (!platform.started_) return;
    if (!platform.setup_scheduled_) {
        platform.schedule_setup();
    } else if (platform.single_instance_) {
        // The desktop started the program again by D-Bus (a launcher of a
        // DBusActivatable entry): a second start without arguments.
        platform.events_->reopen();
    }
}

void GioPlatform::on_open(GApplication*, GFile** files, int count, const char*, gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    if (!platform.started_) return;
    std::vector<std::string> uris;
    for (int i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        uris.emplace_back(uri);
        g_free(uri);
    }
    platform.events_->links_delivered(std::move(uris));
    // A start by D-Bus activation with links has no command line.
    if (!platform.setup_scheduled_) platform.schedule_setup();
}

void GioPlatform::on_shutdown(GApplication*, gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    // First refuse further work, which also frees every hand-over that waits
    // for the loop; then the windows close while the toolkit still runs.
    platform.main_thread_.close();
    if (platform.events_ != nullptr) platform.events_->ending();
    platform.shut_down_ui();
}

void GioPlatform::schedule_setup() {
    if (setup_scheduled_) return;
    setup_scheduled_ = true;
    // From an idle callback, so that the step runs once the loop turns.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GioPlatform::run_setup, this, nullptr);
}

gboolean GioPlatform::run_setup(gpointer self) {
    auto& platform = *static_cast<GioPlatform*>(self);
    if (Status set_up = platform.events_->ready(); !set_up) platform.fail(set_up.error());
    g_application_release(platform.application_);
    return G_SOURCE_REMOVE;
}

void GioPlatform::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
    g_application_quit(application_);
}

}  // namespace
}  // namespace velvinor::gtk

namespace velvinor::shell {

std::unique_ptr<Platform> make_platform(const ShellConfig& config, int argc, char** argv) {
    return std::make_unique<gtk::GioPlatform>(config, argc, argv);
}

}  // namespace velvinor::shell
