#include "test_shell.hpp"

#include "commands/page_commands.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <utility>
#include <sstream>

namespace velvinor::testing {

std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.op << "(" << call.arg << ")";
}

void Recorder::set_main_thread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    main_thread_ = id;
}

Status Recorder::call(std::string op, std::string arg) {
    std::lock_guard lock(mutex_);
    if (main_thread_ && std::this_thread::get_id() != *main_thread_ &&
        (op.starts_with("window.") || op.starts_with("webview."))) {
        ADD_FAILURE() << op << " was called off the main thread";
    }
    auto refused = refusals_.find(op);
    calls_.push_back({std::move(op), std::move(arg)});
    if (refused != refusals_.end()) return Error{refused->second};
    return {};
}

void Recorder::refuse(std::string op, std::string text) {
    std::lock_guard lock(mutex_);
    refusals_[std::move(op)] = std::move(text);
}

void Recorder::allow(const std::string& op) {
    std::lock_guard lock(mutex_);
    refusals_.erase(op);
}

std::vector<Call> Recorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> Recorder::calls_of(std::string_view op) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> found;
    for (const Call& call : calls_) {
        if (call.op == op) found.push_back(call);
    }
    return found;
}

void Recorder::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

namespace {

std::shared_ptr<TestMenuNode> node(const shell::MenuRef& ref) {
    return std::dynamic_pointer_cast<TestMenuNode>(ref);
}

std::shared_ptr<TestMenuNode> make_node(shell::MenuEntryKind kind, std::string title = {}) {
    auto made = std::make_shared<TestMenuNode>(kind);
    made->title = std::move(title);
    return made;
}

void describe(const shell::MenuRef& ref, int depth, std::vector<std::string>& lines) {
    auto entry = node(ref);
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    switch (entry->kind()) {
        case shell::MenuEntryKind::submenu: line += "submenu " + entry->title; break;
        case shell::MenuEntryKind::plain: line += "item " + entry->id + " " + entry->title; break;
        case shell::MenuEntryKind::check:
            line += "check " + entry->id + " " + entry->title + (entry->checked ? " [x]" : " [ ]");
            break;
        case shell::MenuEntryKind::standard: line += "standard " + entry->title; break;
        case shell::MenuEntryKind::separator: line += "separator"; break;
    }
    if (entry->shortcut) line += " <" + *entry->shortcut + ">";
    if (!entry->enabled) line += " (disabled)";
    lines.push_back(line);
    for (const shell::MenuRef& child : entry->children) describe(child, depth + 1, lines);
}

}  // namespace

std::vector<std::string> describe_menu(const shell::MenuRef& bar) {
    std::vector<std::string> lines;
    for (const shell::MenuRef& entry : node(bar)->children) describe(entry, 0, lines);
    return lines;
}

Result<shell::MenuRef> TestMenuFacility::standard_menu_bar() {
    if (Status ok = recorder_.call("menus.standard_menu_bar"); !ok) return ok.error();
    auto bar = make_node(shell::MenuEntryKind::submenu, "bar");
    for (const std::string& title : bar_titles) {
        auto submenu = make_node(shell::MenuEntryKind::submenu, title);
        if (title == "View") submenu->children.push_back(make_node(shell::MenuEntryKind::standard, "Full Screen"));
        bar->children.push_back(submenu);
    }
    // A separator among the top-level entries: the search passes it over.
    bar->children.insert(bar->children.begin() + 1, make_node(shell::MenuEntryKind::separator));
    return shell::MenuRef(bar);
}

Result<std::vector<shell::MenuRef>> TestMenuFacility::entries(const shell::MenuRef& menu) {
    if (Status ok = recorder_.call("menus.entries", node(menu)->title); !ok) return ok.error();
    return node(menu)->children;
}

Result<std::string> TestMenuFacility::title(const shell::MenuRef& submenu) {
    if (Status ok = recorder_.call("menus.title", node(submenu)->title); !ok) return ok.error();
    return node(submenu)->title;
}

Status TestMenuFacility::set_title(const shell::MenuRef& submenu, std::string_view title) {
    if (Status ok = recorder_.call("menus.set_title", std::string(title)); !ok) return ok;
    node(submenu)->title = std::string(title);
    return {};
}

Result<shell::MenuRef> TestMenuFacility::create_item(const shell::MenuItemSpec& spec) {
    if (Status ok = recorder_.call("menus.create_item", spec.id); !ok) return ok.error();
    auto item = make_node(shell::MenuEntryKind::plain, spec.title);
    item->id = spec.id;
    item->enabled = spec.enabled;
    item->shortcut = spec.shortcut;
    return shell::MenuRef(item);
}

Result<shell::MenuRef> TestMenuFacility::create_check_item(const shell::MenuItemSpec& spec, bool checked) {
    if (Status ok = recorder_.call("menus.create_check_item", spec.id); !ok) return ok.error();
    auto item = make_node(shell::MenuEntryKind::check, spec.title);
    item->id = spec.id;
    item->enabled = spec.enabled;
    item->shortcut = spec.shortcut;
    item->checked = checked;
    return shell::MenuRef(item);
}

Status TestMenuFacility::insert(const shell::MenuRef& submenu, std::size_t position, const shell::MenuRef& entry) {
    if (Status ok = recorder_.call("menus.insert", std::to_string(position) + " " + node(entry)->id); !ok) return ok;
    auto& children = node(submenu)->children;
    if (position > children.size()) return Error{"position out of range"};
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), entry);
    return {};
}

Status TestMenuFacility::append(const shell::MenuRef& submenu, const shell::MenuRef& entry) {
    if (Status ok = recorder_.call("menus.append", node(entry)->id); !ok) return ok;
    node(submenu)->children.push_back(entry);
    return {};
}

Status TestMenuFacility::set_checked(const shell::MenuRef& check_item, bool checked) {
    if (Status ok = recorder_.call("menus.set_checked", checked ? "true" : "false"); !ok) return ok;
    node(check_item)->checked = checked;
    return {};
}

Result<url::Url> TestWebview::current_url() {
    if (Status ok = recorder_.call("webview.current_url"); !ok) return ok.error();
    std::lock_guard lock(mutex_);
    return address_;
}

Status TestWebview::set_zoom(double factor) {
    std::ostringstream text;
    text << factor;
    if (Status ok = recorder_.call("webview.set_zoom", text.str()); !ok) return ok;
    std::lock_guard lock(mutex_);
    zoom_ = factor;
    return {};
}

Status TestWebview::navigate(const url::Url& address) {
    if (Status ok = recorder_.call("webview.navigate", address.href()); !ok) return ok;
    set_address(address);
    return {};
}

Status TestWebview::evaluate_script(std::string script) {
    return recorder_.call("webview.evaluate_script", std::move(script));
}

Status TestWebview::reload() { return recorder_.call("webview.reload"); }

void TestWebview::set_address(url::Url address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

double TestWebview::zoom() const {
    std::lock_guard lock(mutex_);
    return zoom_;
}

std::int64_t TestSettingsStore::integer_for_key(std::string_view key) {
    auto found = values.find(key);
    if (found == values.end()) return 0;
    if (auto* number = std::get_if<std::int64_t>(&found->second)) return *number;
    if (auto* flag = std::get_if<bool>(&found->second)) return *flag ? 1 : 0;
    return 0;
}

bool TestSettingsStore::bool_for_key(std::string_view key) { return integer_for_key(key) != 0; }

Status TestSettingsStore::set_integer(std::string_view key, std::int64_t value) {
    if (Status ok = recorder_.call("settings.set_integer", std::string(key) + "=" + std::to_string(value)); !ok) {
        return ok;
    }
    values[std::string(key)] = value;
    return {};
}

Status TestSettingsStore::set_bool(std::string_view key, bool value) {
    if (Status ok = recorder_.call("settings.set_bool", std::string(key) + "=" + (value ? "true" : "false")); !ok) {
        return ok;
    }
    values[std::string(key)] = value;
    return {};
}

namespace {

class TestPasteboardItem : public shell::PasteboardItem {
public:
    explicit TestPasteboardItem(Recorder& recorder) : recorder_(recorder) {}

    Status set_data(shell::PasteboardType type, util::ByteBuffer bytes) override {
        if (Status ok = recorder_.call("item.set_data"); !ok) return ok;
        content.emplace_back(type, bytes.to_string());
        return {};
    }
    Status set_string(shell::PasteboardType type, util::ByteBuffer text) override {
        if (Status ok = recorder_.call("item.set_string"); !ok) return ok;
        content.emplace_back(type, text.to_string());
        return {};
    }

    TestPasteboard::Content content;

private:
    Recorder& recorder_;
};

}  // namespace

std::unique_ptr<shell::PasteboardItem> TestPasteboard::new_item() {
    (void)recorder_.call("pasteboard.new_item");
    return std::make_unique<TestPasteboardItem>(recorder_);
}

Status TestPasteboard::clear_and_write(std::unique_ptr<shell::PasteboardItem> item) {
    content.clear();
    if (Status ok = recorder_.call("pasteboard.clear_and_write"); !ok) return ok;
    content = static_cast<TestPasteboardItem&>(*item).content;
    return {};
}

Status TestRandomSource::fill(std::span<std::byte> out) {
    if (Status ok = recorder_.call("random.fill", std::to_string(out.size())); !ok) return ok;
    for (std::size_t i = 0; i < out.size(); i += sizeof counter_) {
        std::uint64_t value = counter_++;
        std::memcpy(out.data() + i, &value, std::min(sizeof value, out.size() - i));
    }
    return {};
}

void TestTaskLinks::subscribe(std::function<void(const std::string&)> listener) {
    (void)recorder_.call("task_links.subscribe");
    listener_ = std::move(listener);
}

Result<std::optional<std::vector<url::Url>>> TestTaskLinks::current_links() {
    if (Status ok = recorder_.call("task_links.current_links"); !ok) return ok.error();
    return start_links;
}

bool TestTaskLinks::deliver(const std::string& payload) {
    if (!listener_) return false;
    listener_(payload);
    return true;
}

Result<std::string> TestPlatformWindow::current_address() {
    if (Status ok = recorder_.call("webview.current_url"); !ok) return ok.error();
    return address_.href();
}

Status TestPlatformWindow::set_zoom(double factor) {
    std::ostringstream text;
    text << factor;
    return recorder_.call("webview.set_zoom", text.str());
}

Status TestPlatformWindow::navigate(const url::Url& address) {
    if (Status ok = recorder_.call("webview.navigate", address.href()); !ok) return ok;
    address_ = address;
    return {};
}

Status TestPlatformWindow::run_script(std::string script, std::function<void()> answered) {
    if (Status ok = recorder_.call("webview.evaluate_script", std::move(script)); !ok) return ok;
    unanswered_.push_back(std::move(answered));
    return {};
}

Status TestPlatformWindow::ask_to_close(std::chrono::milliseconds bound,
                                        std::function<void(shell::CloseAnswer)> answered) {
    if (Status ok = recorder_.call("window.ask_to_close", std::to_string(bound.count())); !ok) return ok;
    close_waiting_ = std::move(answered);
    return {};
}

void TestPlatformWindow::request_close() {
    if (hooks_.close_asked) {
        hooks_.close_asked();
    } else {
        close();
    }
}

void TestPlatformWindow::answer_close(shell::CloseAnswer answer) {
    if (auto answered = std::exchange(close_waiting_, {})) answered(answer);
}

void TestPlatformWindow::close() {
    if (closed_) return;
    closed_ = true;
    (void)recorder_.call("window.close");
    if (hooks_.closed) hooks_.closed();
}

void TestPlatformWindow::answer_scripts() {
    auto answers = std::exchange(unanswered_, {});
    for (auto& answered : answers) {
        if (answered) answered();
    }
}

shell::PageRecoveryOutput TestPlatformWindow::page_event(const shell::PageEvent& event) {
    EXPECT_TRUE(settings_.on_page_event) << "the window was made without a page recovery";
    if (!settings_.on_page_event) return {};
    return settings_.on_page_event(event);
}

TestPlatform::TestPlatform(Recorder& r) : recorder(r), main_thread_(std::this_thread::get_id()) {
    recorder.set_main_thread(main_thread_);
}

bool TestPlatform::post(std::function<void()> job) {
    {
        std::lock_guard lock(jobs_mutex_);
        if (!loop_ended_) {
            jobs_.push_back(std::move(job));
            (void)recorder.call("main.queue");
            return true;
        }
    }
    (void)recorder.call("main.drop");
    return false;
}

Result<shell::RunEnd> TestPlatform::run(bool, shell::PlatformEvents& events) {
    if (fail_start) return *fail_start;
    this->events = &events;
    struct Forget {
        TestPlatform& platform;
        ~Forget() { platform.events = nullptr; }
    } forget{*this};
    if (Status started = events.started(); !started) return started.error();
    events.start_arguments(start_arguments);
    if (Status ready = events.ready(); !ready) return ready.error();
    if (while_running) while_running();
    run_main_thread_jobs();
    end_main_loop();
    events.ending();
    return shell::RunEnd::finished;
}

Result<std::shared_ptr<shell::PlatformWindow>> TestPlatform::open_window(const shell::WindowSettings& settings,
                                                                         shell::WindowHooks hooks) {
    if (Status ok = recorder.call("app.create_window", settings.start_url.href()); !ok) return ok.error();
    auto window = std::make_shared<TestPlatformWindow>(recorder, settings, std::move(hooks));
    if (during_window_creation) during_window_creation();
    windows_.push_back(window);
    return std::shared_ptr<shell::PlatformWindow>(window);
}

Status TestPlatform::install_menu_bar(const shell::MenuRef& bar, std::function<void(const shell::MenuEvent&)> on_event) {
    if (Status ok = recorder.call("menus.install"); !ok) return ok;
    installed_menu = bar;
    menu_events = std::move(on_event);
    return {};
}

std::shared_ptr<TestPlatformWindow> TestPlatform::window(std::string_view label) {
    for (const auto& window : windows_) {
        if (window->settings().label == label && !window->closed()) return window;
    }
    return nullptr;
}

void TestPlatform::close_window(std::string_view label) {
    if (auto window = this->window(label)) {
        // The user's close: the native window goes without a call of ours.
        auto hooks = window->hooks();
        std::erase(windows_, window);
        if (hooks.closed) hooks.closed();
    }
}

std::size_t TestPlatform::run_main_thread_jobs() {
    EXPECT_TRUE(is_main_thread()) << "queued jobs run on the main thread";
    std::size_t ran = 0;
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard lock(jobs_mutex_);
            if (jobs_.empty() || loop_ended_) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++ran;
    }
}

void TestPlatform::end_main_loop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(jobs_mutex_);
        if (loop_ended_) return;
        loop_ended_ = true;
        dropped.swap(jobs_);
    }
    for (std::size_t i = 0; i < dropped.size(); ++i) (void)recorder.call("main.drop");
}

namespace {

shell::PageCommands program_commands() {
    shell::PageCommands commands;
    for (const PageCommandEntry& command : page_command_table()) {
        if (command.handler) commands.emplace(command.name, command.handler);
    }
    return commands;
}

}  // namespace

TestApp::TestApp(AppContext context)
    : HostApp(shell_config(context), platform, command_access(context), program_commands(), true,
              shell::FacilityOverrides{&platform.menus, &platform.task_links}),
      context_(std::move(context)) {}

void TestApp::end_main_loop() { platform.end_main_loop(); }

TestAppBuilder::TestAppBuilder()
    : host_(
          [this](const shell::ShellConfig&) {
              auto made = std::make_unique<TestPlatform>(recorder);
              made->fail_start = fail_start;
              TestPlatform* raw = made.get();
              made->while_running = [this, raw] {
                  if (while_running && host_.app()) while_running(*host_.app(), *raw);
              };
              return std::unique_ptr<shell::Platform>(std::move(made));
          },
          [](shell::Platform& made) {
              auto& test = static_cast<TestPlatform&>(made);
              return shell::FacilityOverrides{&test.menus, &test.task_links};
          }) {}

void TestAppBuilder::manage_state(std::type_index type, std::shared_ptr<void> value) {
    registrations.push_back(std::string("state:") + type.name());
    host_.manage_state(type, std::move(value));
}

void TestAppBuilder::page_command(std::string name, shell::PageCommandHandler handler) {
    registrations.push_back("page_command:" + name);
    host_.page_command(std::move(name), std::move(handler));
}

void TestAppBuilder::single_instance(shell::SecondInstanceCallback on_second_start) {
    registrations.push_back("single_instance");
    host_.single_instance(std::move(on_second_start));
}

void TestAppBuilder::task_links() {
    registrations.push_back("task_links");
    host_.task_links();
}

void TestAppBuilder::menu_builder(shell::MenuBuilder build) {
    registrations.push_back("menu_builder");
    host_.menu_builder(std::move(build));
}

void TestAppBuilder::menu_event_handler(shell::MenuEventHandler handler) {
    registrations.push_back("menu_event_handler");
    host_.menu_event_handler(std::move(handler));
}

void TestAppBuilder::setup(shell::SetupStep step) {
    registrations.push_back("setup");
    host_.setup(std::move(step));
}

Status TestAppBuilder::run(shell::ShellConfig given, shell::CommandAccessCheck access) {
    config = given;
    return host_.run(std::move(given), std::move(access));
}

shell::WindowSettings window_settings(std::string label, url::Url start) {
    shell::WindowSettings settings{std::move(label), std::move(start), {}, false, false, {800, 600}, {}, {}, false,
                                   {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    settings.on_navigation = [](const shell::NavigationRequest&) { return true; };
    settings.on_new_window = [](const shell::NavigationRequest&) {};
    return settings;
}

AppContext test_context() {
    auto context = build_app_context();
    EXPECT_TRUE(context.ok());
    return std::move(context).value();
}

url::Url parse_url(std::string_view text) {
    auto parsed = url::Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : *url::Url::parse("about:blank");
}

}  // namespace velvinor::testing
