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
#include "host/host.hpp"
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

// A native window of the test platform: records every call under the
// names the program's window and webview calls had ("window.show",
// "webview.evaluate_script", ...), so that a test reads the program's
// effects through the host as the program runs them.
class TestPlatformWindow : public shell::PlatformWindow {
public:
    TestPlatformWindow(Recorder& recorder, shell::WindowSettings settings, shell::WindowHooks hooks)
        : recorder_(recorder), settings_(std::move(settings)), hooks_(std::move(hooks)), address_(settings_.start_url) {}

    Status show() override { return recorder_.call("window.show"); }
    Status unminimize() override { return recorder_.call("window.unminimize"); }
    Status set_focus() override { return recorder_.call("window.set_focus"); }
    Status start_dragging() override { return recorder_.call("window.start_dragging"); }
    Status toggle_maximize() override { return recorder_.call("window.toggle_maximize"); }
    Result<std::string> current_address() override;
    Status set_zoom(double factor) override;
    Status navigate(const url::Url& address) override;
    Status run_script(std::string script, std::function<void()> answered) override;
    Status reload() override { return recorder_.call("webview.reload"); }
    // Recorded as "window.ask_to_close" with the bound in milliseconds; the
    // test answers with answer_close.
    Status ask_to_close(std::chrono::milliseconds bound, std::function<void(shell::CloseAnswer)> answered) override;
    void close() override;

    const shell::WindowSettings& settings() const { return settings_; }
    const shell::WindowHooks& hooks() const { return hooks_; }
    // The engine's answers to the scripts sent so far that it has not
    // answered: answer_scripts() gives them, forget_scripts() drops them as
    // a page process that ended would.
    void answer_scripts();
    void forget_scripts() { unanswered_.clear(); }
    // What the page's recovery answers for `event`, as the window would ask.
    shell::PageRecoveryOutput page_event(const shell::PageEvent& event);
    bool closed() const { return closed_; }
    // The user's close (its button, Close Window, Quit): the host's hook, or
    // a close at once without one.
    void request_close();
    // The page's answer to the last ask_to_close still waiting; none waits
    // after it.
    void answer_close(shell::CloseAnswer answer);

private:
    Recorder& recorder_;
    shell::WindowSettings settings_;
    shell::WindowHooks hooks_;
    url::Url address_;
    std::vector<std::function<void()>> unanswered_;
    std::function<void(shell::CloseAnswer)> close_waiting_;
    bool closed_ = false;
};

// The in-memory platform under the host: the main thread is the thread that
// made it, jobs from other threads wait until the test runs them, windows
// and facilities record, and a run goes through the host's sequence.
class TestPlatform : public shell::Platform {
public:
    explicit TestPlatform(Recorder& recorder);

    Recorder& recorder;
    TestMenuFacility menus{recorder};
    TestTaskLinks task_links{recorder};
    TestSettingsStore settings_store{recorder};
    TestPasteboard pasteboard_store{recorder};
    TestOpener opener{recorder};
    TestRandomSource random{recorder};

    // For run(): a failure of the platform itself, what runs while the loop
    // would (after the setup step), and the arguments of this start.
    std::optional<Error> fail_start;
    std::function<void()> while_running;
    std::vector<std::string> start_arguments;
    // Runs while a window is being made, before the host knows it.
    std::function<void()> during_window_creation;
    // The host's side of the run in progress, for a test to play the
    // desktop's part (a second start, a link); null outside run().
    shell::PlatformEvents* events = nullptr;
    // What install_menu_bar was given.
    shell::MenuRef installed_menu;
    std::function<void(const shell::MenuEvent&)> menu_events;

    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    // Off the main thread the job waits, recorded as "main.queue", until the
    // test runs the queue; after end_main_loop it is dropped ("main.drop").
    bool post(std::function<void()> job) override;
    Result<shell::RunEnd> run(bool single_instance, shell::PlatformEvents& events) override;
    void quit() override { (void)recorder.call("platform.quit"); }
    Result<std::shared_ptr<shell::PlatformWindow>> open_window(const shell::WindowSettings& settings,
                                                               shell::WindowHooks hooks) override;
    Status install_menu_bar(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event) override;
    shell::SettingsStore& settings() override { return settings_store; }
    shell::Pasteboard& pasteboard() override { return pasteboard_store; }
    shell::SystemOpener& system_opener() override { return opener; }
    shell::RandomSource& random_source() override { return random; }

    // The windows made so far that are still open, by label.
    std::shared_ptr<TestPlatformWindow> window(std::string_view label);
    // The native window goes, as a user's close would.
    void close_window(std::string_view label);

    // Main thread: runs what other threads queued, in order, until the
    // queue is empty; returns how many jobs ran.
    std::size_t run_main_thread_jobs();
    // From here on the loop has ended: queued jobs are dropped unrun, and so
    // is every later one.
    void end_main_loop();

private:
    const std::thread::id main_thread_;
    std::mutex jobs_mutex_;
    std::deque<std::function<void()>> jobs_;
    bool loop_ended_ = false;
    std::vector<std::shared_ptr<TestPlatformWindow>> windows_;
};

// The fakes a TestApp's host runs on, made before it.
struct TestAppParts {
    Recorder recorder;
    TestPlatform platform{recorder};
};

// The host's application over the test platform, as the program's handlers
// see it in a run; the menu and task-link facilities are the recording fakes.
class TestApp : public TestAppParts, public shell::HostApp {
public:
    explicit TestApp(AppContext context);

    const AppContext& context() const { return context_; }

    TestMenuFacility& test_menus() { return platform.menus; }
    TestSettingsStore& test_settings() { return platform.settings_store; }
    TestPasteboard& test_pasteboard() { return platform.pasteboard_store; }
    TestTaskLinks& test_task_links() { return platform.task_links; }
    std::shared_ptr<TestPlatformWindow> test_window(std::string_view label = "main") { return platform.window(label); }
    void close_window(std::string_view label) { platform.close_window(label); }

    // Runs while create_window is making the window, before it is findable.
    std::function<void()>& during_window_creation = platform.during_window_creation;

    std::size_t run_main_thread_jobs() { return platform.run_main_thread_jobs(); }
    // The loop has ended, as the platform tells it before the host closes
    // the windows: queued jobs are dropped, and so is every later one.
    void end_main_loop();
    bool on_main_thread() const { return platform.is_main_thread(); }

private:
    AppContext context_;
};

// The host's builder over a test platform, recording the registrations in
// order as it passes them on.
class TestAppBuilder : public shell::AppBuilder {
public:
    TestAppBuilder();

    Recorder recorder;
    std::vector<std::string> registrations;
    // Set before run: a failure of the platform itself, and what runs while
    // the loop would.
    std::optional<Error> fail_start;
    std::function<void(shell::App&, TestPlatform&)> while_running;
    // What run was given.
    std::optional<shell::ShellConfig> config;

    void manage_state(std::type_index type, std::shared_ptr<void> value) override;
    void page_command(std::string name, shell::PageCommandHandler handler) override;
    void single_instance(shell::SecondInstanceCallback on_second_start) override;
    void task_links() override;
    void menu_builder(shell::MenuBuilder build) override;
    void menu_event_handler(shell::MenuEventHandler handler) override;
    void setup(shell::SetupStep step) override;
    Status run(shell::ShellConfig config, shell::CommandAccessCheck access) override;

    shell::Host& host() { return host_; }

private:
    shell::Host host_;
};

// A window of the given label showing `start` at 800×600, with policies that
// let every navigation through, and nothing else set.
shell::WindowSettings window_settings(std::string label, url::Url start);

// A context as the program builds it.
AppContext test_context();

// Parses or fails the test.
url::Url parse_url(std::string_view text);

}  // namespace velvinor::testing
