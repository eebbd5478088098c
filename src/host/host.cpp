#include "host/host.hpp"

#include <cstdio>
#include <deque>

#include "host/close_flow.hpp"
#include "util/json_text.hpp"
#include "util/json_walk.hpp"

namespace velvinor::shell {
namespace {

// Enough for the task links of one outage; more would be the same task
// asked for again.
constexpr std::size_t max_scripts_kept = 16;

// Whether `text` is one JSON value and nothing else. Wrapped in an array,
// a scalar is walked as any other value.
bool is_json_text(std::string_view text) {
    static util::json::ReusableParser parser;
    const std::string wrapped = "[" + std::string(text) + "]";
    simdjson::ondemand::document document;
    simdjson::ondemand::value value;
    if (parser.iterate(wrapped).get(document) || document.get_value().get(value)) return false;
    simdjson::ondemand::array array;
    if (value.get_array().get(array)) return false;
    std::size_t count = 0;
    for (auto element : array) {
        simdjson::ondemand::value child;
        if (element.get(child) || !util::json::skip_value(child, 2)) return false;
        ++count;
    }
    return count == 1 && document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

}  // namespace

// A window as the program sees it: the platform's native window, the label
// it was made with, and the scripts a crash of the page's process cut off,
// which run again in the document that replaces it. Main thread, as Window.
class HostWindow final : public Window, public Webview, public std::enable_shared_from_this<HostWindow> {
public:
    explicit HostWindow(std::string label) : label_(std::move(label)) {}

    void attach(std::shared_ptr<PlatformWindow> native) { native_ = std::move(native); }
    // Kept after the native window has closed, whose calls then fail: the
    // last reference never goes inside the native window's own callback.
    std::shared_ptr<PlatformWindow> native() const { return native_; }

    std::string label() const override { return label_; }
    Webview& webview() override { return *this; }
    Status show() override { return with_native([](PlatformWindow& w) { return w.show(); }); }
    Status unminimize() override { return with_native([](PlatformWindow& w) { return w.unminimize(); }); }
    Status set_focus() override { return with_native([](PlatformWindow& w) { return w.set_focus(); }); }
    Status start_dragging() override { return with_native([](PlatformWindow& w) { return w.start_dragging(); }); }
    Status toggle_maximize() override {
        return with_native([](PlatformWindow& w) { return w.toggle_maximize(); });
    }

    Result<url::Url> current_url() override {
        if (!native_) return gone().error();
        auto address = native_->current_address();
        if (!address) return address.error();
        auto parsed = url::Url::parse(address.value());
        if (!parsed) return Error{"the page's address does not parse: " + address.value()};
        return std::move(*parsed);
    }
    Status set_zoom(double factor) override {
        return with_native([factor](PlatformWindow& w) { return w.set_zoom(factor); });
    }
    Status navigate(const url::Url& address) override {
        return with_native([&address](PlatformWindow& w) { return w.navigate(address); });
    }
    Status evaluate_script(std::string script) override {
        if (!native_) return gone();
        if (!takes_scripts_) return Error{"the page shows no document: its last load failed or its process has ended"};
        return send(std::move(script));
    }
    Status reload() override { return with_native([](PlatformWindow& w) { return w.reload(); }); }

    // The user's close and the page's answers to it (close_flow.hpp).
    void close_event(CloseEvent event) {
        const CloseStep step = close_step(close_state_, event);
        if (event == CloseEvent::page_silent && step.action == CloseAction::close) {
            std::fprintf(stderr, "Velvinor: the page did not answer within %lld ms, closing the window without it\n",
                         static_cast<long long>(page_close_bound.count()));
        }
        close_state_ = step.next;
        if (!native_) return;
        if (step.action == CloseAction::close) {
            native_->close();
        } else if (step.action == CloseAction::ask_page) {
            std::weak_ptr<HostWindow> weak = weak_from_this();
            Status asked = native_->ask_to_close(page_close_bound, [weak](CloseAnswer answer) {
                auto window = weak.lock();
                if (!window) return;
                window->close_event(answer == CloseAnswer::leave  ? CloseEvent::page_left
                                    : answer == CloseAnswer::stay ? CloseEvent::page_stayed
                                                                  : CloseEvent::page_silent);
            });
            // A page that cannot be asked cannot object either.
            if (!asked) close_event(CloseEvent::page_silent);
        }
    }

    // The program's recovery, seen on the way: what a crash cut off is kept
    // and sent again once the next document has loaded.
    PageRecoveryHook watch(PageRecoveryHook recovery) {
        if (!recovery) return {};
        // Until the recovery has said otherwise the page has no document of
        // its own that a script could reach: the first load is under way.
        takes_scripts_ = false;
        return [weak = weak_from_this(), recovery = std::move(recovery)](const PageEvent& event) {
            PageRecoveryOutput out = recovery(event);
            if (auto window = weak.lock()) window->after_page_event(event, out);
            return out;
        };
    }

private:
    struct SentScript {
        std::uint64_t id = 0;
        std::string text;
    };

    static Status gone() { return Error{"the window has been closed"}; }

    template <class F>
    Status with_native(F&& operation) {
        if (!native_) return gone();
        return operation(*native_);
    }

    Status send(std::string script) {
        const std::uint64_t id = ++last_script_id_;
        std::weak_ptr<HostWindow> weak = weak_from_this();
        Status sent = native_->run_script(script, [weak, id] {
            if (auto window = weak.lock()) {
                std::erase_if(window->unanswered_, [id](const SentScript& s) { return s.id == id; });
            }
        });
        if (!sent) return sent;
        if (unanswered_.size() == max_scripts_kept) unanswered_.pop_front();
        unanswered_.push_back({id, std::move(script)});
        return {};
    }

    void after_page_event(const PageEvent& event, const PageRecoveryOutput& out) {
        takes_scripts_ = out.page_takes_scripts;
        if (event.kind == PageEvent::Kind::web_process_ended) {
            // The engine tells of the end of the page's process only after
            // a moment: a script accepted in between went to a process that
            // was already gone (a task link just after a crash).
            for (SentScript& sent : unanswered_) {
                if (for_next_document_.size() == max_scripts_kept) break;
                for_next_document_.push_back(std::move(sent.text));
            }
            unanswered_.clear();
            return;
        }
        // Once the page has loaded, as a script sent to a page that stayed
        // up would have found it; a load that failed keeps them for the
        // next one.
        if (event.kind != PageEvent::Kind::load_finished || !takes_scripts_) return;
        std::vector<std::string> scripts = std::move(for_next_document_);
        for_next_document_.clear();
        for (std::string& script : scripts) (void)send(std::move(script));
    }

    std::string label_;
    std::shared_ptr<PlatformWindow> native_;
    bool takes_scripts_ = true;
    std::deque<SentScript> unanswered_;
    std::vector<std::string> for_next_document_;
    std::uint64_t last_script_id_ = 0;
    CloseState close_state_ = CloseState::open;
};

HostApp::HostApp(ShellConfig config, Platform& platform, CommandAccessCheck access, PageCommands commands,
                 bool task_links_registered, FacilityOverrides overrides)
    : config_(std::move(config)),
      platform_(platform),
      access_(std::move(access)),
      commands_(std::move(commands)),
      task_links_(task_links_registered),
      menus_(config_.product_name),
      overrides_(overrides) {}

HostApp::~HostApp() { end_of_loop(); }

bool HostApp::run_on_main_thread(std::function<void()> job) {
    if (!platform_.is_main_thread()) return platform_.post(std::move(job));
    if (ended_.load()) return false;
    job();
    return true;
}

Result<std::shared_ptr<Window>> HostApp::create_window(WindowSettings settings) {
    if (!platform_.is_main_thread()) return Error{"windows are created on the main thread"};
    if (ended_.load()) return Error{"the application is ending"};
    if (Status checked = check_window_settings(settings, windows_); !checked) return checked.error();

    auto window = std::make_shared<HostWindow>(settings.label);
    settings.on_page_event = window->watch(std::move(settings.on_page_event));
    WindowHooks hooks;
    std::weak_ptr<HostWindow> weak = window;
    auto endpoint = std::make_shared<BridgeEndpoint>([this, weak](const PageCall& call) {
        auto held = weak.lock();
        if (!held) return PageAnswer{{}, CommandReply::reject(refusal_text("?"))};
        return dispatch_page_call(call, *this, *held, access_, commands_);
    });
    hooks.bridge_message = [endpoint](const BridgeMessage& message) { return endpoint->receive(message); };
    hooks.closed = [this, weak] {
        if (auto held = weak.lock()) windows_.remove(*held);
    };
    hooks.close_asked = [weak] {
        if (auto held = weak.lock()) held->close_event(CloseEvent::close_asked);
    };
    auto native = platform_.open_window(settings, std::move(hooks));
    if (!native) return native.error();
    window->attach(std::move(native).value());
    windows_.add(window);
    return std::shared_ptr<Window>(window);
}

void HostApp::end_of_loop() {
    if (ended_.exchange(true)) return;
    for (auto& [label, window] : windows_.take_all()) {
        if (auto native = static_cast<HostWindow*>(window.get())->native()) native->close();
    }
}

class Host::Events final : public PlatformEvents {
public:
    Events(Host& host, Platform& platform, HostApp& app) : host_(host), platform_(platform), app_(app) {}

    Status started() override {
        const Registrations& registered = host_.registered_;
        if (!registered.menu_builder) return {};
        auto bar = registered.menu_builder(app_);
        if (!bar) return bar.error();
        return platform_.install_menu_bar(bar.value(), [this](const MenuEvent& event) {
            if (host_.registered_.menu_event_handler) host_.registered_.menu_event_handler(app_, event);
        });
    }

    void start_arguments(std::vector<std::string> arguments) override {
        app_.task_link_intake().set_start_arguments(arguments);
    }

    void links_delivered(std::vector<std::string> links) override { app_.task_link_intake().deliver(links); }

    Status ready() override {
        if (set_up_) return {};
        set_up_ = true;
        if (!host_.registered_.setup) return {};
        return host_.registered_.setup(app_);
    }

    void second_start(std::vector<std::string> arguments, std::string working_directory) override {
        if (!host_.registered_.on_second_start) return;
        hand_overs_.start([this, arguments = std::move(arguments),
                           working_directory = std::move(working_directory)]() mutable {
            host_.registered_.on_second_start(app_, std::move(arguments), std::move(working_directory));
        });
    }

    void reopen() override {
        // As a second start without arguments would: the window comes
        // forward.
        second_start({app_.config().product_name}, "");
    }

    void ending() override { app_.end_of_loop(); }

    // After the loop: the hand-overs still running end without the loop,
    // whose jobs are all refused by now.
    void join_hand_overs() { hand_overs_.join_all(); }

private:
    Host& host_;
    Platform& platform_;
    HostApp& app_;
    bool set_up_ = false;
    // Joined before the application goes (join_hand_overs, and at the
    // latest here, declared last).
    HandOverThreads hand_overs_;
};

Status Host::run(ShellConfig config, CommandAccessCheck access) {
    if (app_) return Error{"the application is already running"};
    if (registered_.failure) return *registered_.failure;
    platform_ = make_platform_(config);
    if (!platform_) return Error{"this desktop offers no platform to run on"};
    app_ = std::make_unique<HostApp>(std::move(config), *platform_, std::move(access),
                                     std::move(registered_.page_commands), registered_.task_links,
                                     overrides_ ? overrides_(*platform_) : FacilityOverrides{});
    move_states_into(app_->state());

    Result<RunEnd> ran = Error{"the loop did not run"};
    {
        Events events(*this, *platform_, *app_);
        ran = platform_->run(static_cast<bool>(registered_.on_second_start), events);
        events.ending();
        events.join_hand_overs();
    }
    app_.reset();
    platform_.reset();
    if (!ran) return ran.error();
    return {};
}

std::string reply_envelope(const PageAnswer& answer) {
    std::string out = "{";
    if (!answer.id_json.empty()) {
        out += "\"id\":";
        util::append_json_string(out, answer.id_json);
        out += ',';
    }
    const CommandReply& reply = answer.reply;
    if (reply.ok && is_json_text(reply.json)) {
        out += "\"ok\":true,\"value\":";
        out += reply.json;
    } else {
        out += "\"ok\":false,\"error\":";
        util::append_json_string(out, reply.ok ? "The command returned a value that is not JSON" : reply.json);
    }
    out += '}';
    return out;
}

std::string BridgeEndpoint::receive(const BridgeMessage& message) {
    const PageAnswer malformed{{}, CommandReply::reject("The command call is malformed")};
    if (!message.detail || !message.place || (!message.place->more && !message.document_address)) {
        pieces_.drop();
        return reply_envelope(malformed);
    }
    const CallPieces::Joined joined = pieces_.add(*message.place, *message.detail);
    // The relay does not look at what a piece before the last gets.
    if (joined.step == CallPieces::Step::waiting) return "null";
    if (joined.step == CallPieces::Step::broken) return reply_envelope(malformed);

    PageCall call{joined.text, *message.document_address, message.from_top_frame};
    // dispatch_page_call lets nothing unwind: a failing command is the
    // page's rejection.
    const PageAnswer answer = dispatch_(call);
    return reply_envelope(answer);
}

}  // namespace velvinor::shell
