// An in-memory desktop shell for tests: every operation is recorded in
// order, and any of them can be told to fail with a given text.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/app_context.hpp"
#include "shell/app.hpp"

namespace velvinor::testing {

struct Call {
    std::string op;
    std::string arg;
    friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// The record and the refusals shared by all fakes of one test.
class Recorder {
public:
    // Records the call; fails with the refusal text when `op` is refused.
    Status call(std::string op, std::string arg = {});
    void refuse(std::string op, std::string text);
    void allow(const std::string& op);

    // From here on a window or webview call ("window.*", "webview.*") from
    // any other thread fails the test: those interfaces are main-thread only.
    void set_main_thread(std::thread::id id);

    std::vector<Call> calls() const;
    std::vector<Call> calls_of(std::string_view op) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::string, std::less<>> refusals_;
    std::optional<std::thread::id> main_thread_;
};

class TestMenuNode : public shell::MenuNode {
public:
    explicit TestMenuNode(shell::MenuEntryKind kind) : kind_(kind) {}
    shell::MenuEntryKind kind() const override { return kind_; }

    shell::MenuEntryKind kind_;
    std::string id;
    std::string title;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> shortcut;
    std::vector<shell::MenuRef> children;
};

// Reads a bar back: one line per entry, submenus with their entries
// indented, e.g. "submenu Вид", "  check use-new-interface Новый интерфейс [x]".
std::vector<std::string> describe_menu(const shell::MenuRef& bar);

class TestMenuFacility : public shell::MenuFacility {
public:
    explicit TestMenuFacility(Recorder& recorder) : recorder_(recorder) {}

    // The titles of the top-level submenus the standard bar will have; the
    // platform's own by default.
    std::vector<std::string> bar_titles = {"Velvinor", "File", "Edit", "View", "Window", "Help"};

    Result<shell::MenuRef> standard_menu_bar() override;
    Result<std::vector<shell::MenuRef>> entries(const shell::MenuRef& menu) override;
    Result<std::string> title(const shell::MenuRef& submenu) override;
    Status set_title(const shell::MenuRef& submenu, std::string_view title) override;
    Result<shell::MenuRef> create_item(const shell::MenuItemSpec& spec) override;
    Result<shell::MenuRef> create_check_item(const shell::MenuItemSpec& spec, bool checked) override;
    Status insert(const shell::MenuRef& submenu, std::size_t position, const shell::MenuRef& entry) override;
    Status append(const shell::MenuRef& submenu, const shell::MenuRef& entry) override;
    Status set_checked(const shell::MenuRef& check_item, bool checked) override;

private:
    Recorder& recorder_;
};

class TestWebview : public shell::Webview {
public:
    TestWebview(Recorder& recorder, std::string label, url::Url address)
        : recorder_(recorder), label_(std::move(label)), address_(std::move(address)) {}

    std::string label() const override { return label_; }
    Result<url::Url> current_url() override;
    Status set_zoom(double factor) override;
    Status navigate(const url::Url& address) override;
    Status evaluate_script(std::string script) override;
    Status reload() override;

    void set_address(url::Url address);
    double zoom() const;

private:
    Recorder& recorder_;
    std::string label_;
    mutable std::mutex mutex_;
    url::Url address_;
    double zoom_ = 1.0;
};

class TestWindow : public shell::Window {
public:
    TestWindow(Recorder& recorder, shell::WindowSettings settings)
        : recorder_(recorder), settings_(std::move(settings)),
          webview_(recorder, settings_.label, settings_.start_url) {}

    std::string label() const override { return settings_.label; }
    shell::Webview& webview() override { return webview_; }
    Status show() override { return recorder_.call("window.show"); }
    Status unminimize() override { return recorder_.call("window.unminimize"); }
    Status set_focus() override { return recorder_.call("window.set_focus"); }
    Status start_dragging() override { return recorder_.call("window.start_dragging"); }
    Status toggle_maximize() override { return recorder_.call("window.toggle_maximize"); }

    const shell::WindowSettings& settings() const { return settings_; }
    TestWebview& test_webview() { return webview_; }

private:
    Recorder& recorder_;
    shell::WindowSettings settings_;
    TestWebview webview_;
};

class TestSettingsStore : public shell::SettingsStore {
public:
    explicit TestSettingsStore(Recorder& recorder) : recorder_(recorder) {}

    using Value = std::variant<std::int64_t, bool, std::string>;
    std::map<std::string, Value, std::less<>> values;

    std::int64_t integer_for_key(std::string_view key) override;
    bool bool_for_key(std::string_view key) override;
    Status set_integer(std::string_view key, std::int64_t value) override;
    Status set_bool(std::string_view key, bool value) override;

private:
    Recorder& recorder_;
};

class TestPasteboard : public shell::Pasteboard {
public:
    explicit TestPasteboard(Recorder& recorder) : recorder_(recorder) {}

    using Content = std::vector<std::pair<shell::PasteboardType, std::string>>;
    // What the pasteboard holds now: one item's representations.
    Content content;

    std::unique_ptr<shell::PasteboardItem> new_item() override;
    Status clear_and_write(std::unique_ptr<shell::PasteboardItem> item) override;

private:
    Recorder& recorder_;
};

class TestOpener : public shell::SystemOpener {
public:
    explicit TestOpener(Recorder& recorder) : recorder_(recorder) {}
    Status open(std::string_view address) override { return recorder_.call("opener.open", std::string(address)); }

private:
    Recorder& recorder_;
};

// Counts upwards, so every draw differs from the last.
class TestRandomSource : public shell::RandomSource {
public:
    explicit TestRandomSource(Recorder& recorder) : recorder_(recorder) {}
    Status fill(std::span<std::byte> out) override;

private:
    Recorder& recorder_;
    std::uint64_t counter_ = 1;
};

class TestTaskLinks : public shell::TaskLinkFacility {
public:
    explicit TestTaskLinks(Recorder& recorder) : recorder_(recorder) {}

    std::optional<std::vector<url::Url>> start_links;

    void subscribe(std::function<void(const std::string&)> listener) override;
    Result<std::optional<std::vector<url::Url>>> current_links() override;

    // Delivers a batch as the system would; false when nobody listens.
    bool deliver(const std::string& payload);

private:
    Recorder& recorder_;
    std::function<void(const std::string&)> listener_;
};

class TestApp : public shell::App {
public:
    // The thread that makes the app is its main thread.
    explicit TestApp(AppContext context);

    const AppContext& context() const { return context_; }
    util::StateMap& state() override { return state_; }
    // Off the main thread the job waits, recorded as "main.queue", until the
    // test runs the queue; after end_main_loop it is dropped ("main.drop").
    bool run_on_main_thread(std::function<void()> job) override;
    std::shared_ptr<shell::Window> find_window(std::string_view label) override;
    Result<std::shared_ptr<shell::Window>> create_window(shell::WindowSettings settings) override;
    shell::TaskLinkFacility& task_links() override { return task_links_; }
    shell::MenuFacility& menus() override { return menus_; }
    shell::SettingsStore& settings() override { return settings_; }
    shell::Pasteboard& pasteboard() override { return pasteboard_; }
    shell::SystemOpener& system_opener() override { return opener_; }
    shell::RandomSource& random_source() override { return random_; }

    Recorder recorder;
    TestMenuFacility& test_menus() { return menus_; }
    TestSettingsStore& test_settings() { return settings_; }
    TestPasteboard& test_pasteboard() { return pasteboard_; }
    TestTaskLinks& test_task_links() { return task_links_; }
    std::shared_ptr<TestWindow> test_window(std::string_view label = "main");
    void close_window(std::string_view label);

    // Runs while create_window is making the window, before it is findable.
    std::function<void()> during_window_creation;

    // Main thread: runs what other threads queued, in order, until the
    // queue is empty; returns how many jobs ran.
    std::size_t run_main_thread_jobs();
    // From here on the loop has ended: queued jobs are dropped unrun, and so
    // is every later one.
    void end_main_loop();
    bool on_main_thread() const;

private:
    AppContext context_;
    util::StateMap state_;
    TestMenuFacility menus_{recorder};
    TestSettingsStore settings_{recorder};
    TestPasteboard pasteboard_{recorder};
    TestOpener opener_{recorder};
    TestRandomSource random_{recorder};
    TestTaskLinks task_links_{recorder};
    std::mutex windows_mutex_;
    std::vector<std::shared_ptr<TestWindow>> windows_;
    const std::thread::id main_thread_;
    std::mutex jobs_mutex_;
    std::deque<std::function<void()>> jobs_;
    bool loop_ended_ = false;
};

// Records the registrations in order and runs the pieces it was given the
// way a shell would: menu, then setup, then `while_running`.
class TestAppBuilder : public shell::AppBuilder {
public:
    std::vector<std::string> registrations;
    std::vector<std::string> command_names;
    shell::PageCommandHandler command_handler;
    shell::SecondInstanceCallback second_instance;
    shell::MenuBuilder build_menu;
    shell::MenuEventHandler menu_handler;
    shell::SetupStep setup_step;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> managed;

    // What run was given.
    std::optional<shell::ShellConfig> config;
    shell::CommandAccessCheck access;

    // Set before run: a failure of the shell itself.
    std::optional<Error> fail_start;
    // Runs on the new app before anything else, e.g. to set refusals.
    std::function<void(TestApp&)> before_start;
    std::function<void(TestApp&)> while_running;
    std::unique_ptr<TestApp> app;
    shell::MenuRef installed_menu;

    void manage_state(std::type_index type, std::shared_ptr<void> value) override;
    void page_commands(std::vector<std::string> names, shell::PageCommandHandler handler) override;
    void single_instance(shell::SecondInstanceCallback on_second_start) override;
    void task_links() override;
    void menu_builder(shell::MenuBuilder build) override;
    void menu_event_handler(shell::MenuEventHandler handler) override;
    void setup(shell::SetupStep step) override;
    Status run(shell::ShellConfig config, shell::CommandAccessCheck access) override;
};

// A window of the given label showing `start`, everything else unset.
shell::WindowSettings window_settings(std::string label, url::Url start);

// A context as the program builds it.
AppContext test_context();

// Parses or fails the test.
url::Url parse_url(std::string_view text);

}  // namespace velvinor::testing
