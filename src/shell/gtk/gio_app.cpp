#include "shell/gtk/gio_app.hpp"

#include <utility>

#include "shell/gtk/key_file_settings.hpp"
#include "shell/gtk/menu_facility.hpp"

namespace velvinor::gtk {

namespace {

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
        Status set_data(shell::PasteboardType, std::string) override { return not_running(); }
        Status set_string(shell::PasteboardType, std::string) override { return not_running(); }
    };
};

}  // namespace

// A window as the program holds it. It can be called from any thread: off
// the main thread each call is carried over by MainThread and waited for.
// The native window underneath is main-thread only and fails every call once
// it has gone.
class WindowProxy final : public shell::Window {
public:
    WindowProxy(std::string label, std::shared_ptr<NativeWindow> native, MainThread& main_thread)
        : label_(std::move(label)), native_(std::move(native)), main_thread_(main_thread), webview_(*this) {}

    std::string label() const override { return label_; }
    shell::Webview& webview() override { return webview_; }

    Status show() override { return on_main([](NativeWindow& w) { return w.present(); }); }
    Status unminimize() override { return on_main([](NativeWindow& w) { return w.unminimize(); }); }
    Status set_focus() override { return on_main([](NativeWindow& w) { return w.focus(); }); }
    Status start_dragging() override { return on_main([](NativeWindow& w) { return w.start_dragging(); }); }
    Status toggle_maximize() override { return on_main([](NativeWindow& w) { return w.toggle_maximize(); }); }

private:
    class View final : public shell::Webview {
    public:
        explicit View(WindowProxy& window) : window_(window) {}

        std::string label() const override { return window_.label_; }

        Result<url::Url> current_url() override {
            auto native = window_.native_;
            Result<std::string> uri = window_.main_thread_.call<std::string>([native] { return native->current_uri(); });
            if (!uri) return uri.error();
            auto parsed = url::Url::parse(uri.value());
            if (!parsed) return Error{"the page's address does not parse: " + uri.value()};
            return std::move(*parsed);
        }

        Status set_zoom(double factor) override {
            return window_.on_main([factor](NativeWindow& w) { return w.set_zoom(factor); });
        }

        Status navigate(const url::Url& address) override {
            return window_.on_main([uri = address.href()](NativeWindow& w) { return w.load_uri(uri); });
        }

        Status evaluate_script(std::string script) override {
            return window_.on_main([script = std::move(script)](NativeWindow& w) { return w.evaluate_script(script); });
        }

    private:
        WindowProxy& window_;
    };

    template <class Operation>
    Status on_main(Operation operation) {
        // The job keeps the native window alive while it waits in the queue.
        auto native = native_;
        return main_thread_.call<void>([native, operation = std::move(operation)] { return operation(*native); });
    }

    const std::string label_;
    const std::shared_ptr<NativeWindow> native_;
    MainThread& main_thread_;
    View webview_;
};

GioApp::GioApp(AppContext context, MainThread& main_thread, PageCommands page_commands, bool task_links_registered)
    : context_(std::move(context)),
      main_thread_(main_thread),
      page_commands_(std::move(page_commands)),
      task_links_(task_links_registered),
      menus_(std::make_unique<GioMenuFacility>(context_.configuration.product_name)),
      settings_(std::make_unique<KeyFileSettingsStore>(default_settings_path())),
      no_pasteboard_(std::make_unique<PasteboardBeforeStartup>()) {}

GioApp::~GioApp() { shut_down_ui(); }

shell::Pasteboard& GioApp::pasteboard() { return ui_ ? ui_->pasteboard() : *no_pasteboard_; }

std::shared_ptr<shell::Window> GioApp::find_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return nullptr;
    return found->second;
}

Result<std::shared_ptr<shell::Window>> GioApp::create_window(shell::WindowSettings settings) {
    if (!main_thread_.is_current()) return Error{"windows are created on the main thread"};
    if (!ui_) return Error{"the window toolkit is not running"};
    if (settings.label.empty()) return Error{"a window needs a label"};
    if (!settings.on_navigation || !settings.on_new_window) {
        return Error{"a window needs a navigation and a new-window policy"};
    }
    if (settings.native_file_drop) {
        // The engine's drop handling is all there is here: files dropped on
        // the page go to the page.
        return Error{"this shell has no drop handling of its own; set native_file_drop to false"};
    }
    if (find_window(settings.label)) return Error{"a window labelled '" + settings.label + "' already exists"};

    NativeWindowSettings native;
    native.title = settings.title;
    native.overlay_title_bar = settings.transparent_overlay_title_bar;
    native.hidden_title = settings.hidden_title;
    native.width = settings.inner_size.width;
    native.height = settings.inner_size.height;
    native.min_width = settings.min_inner_size.width;
    native.min_height = settings.min_inner_size.height;
    native.start_uri = settings.start_url.href();
    native.page_start_script = std::move(settings.page_start_script);
    // Addresses come over from the module as text; an address the parser
    // rejects is not one the page may go to.
    native.allow_top_frame = [policy = std::move(settings.on_navigation)](const std::string& uri) {
        auto target = url::Url::parse(uri);
        return target && policy(*target);
    };
    native.new_window_requested = [policy = std::move(settings.on_new_window)](const std::string& uri) {
        // The features the page asked for are read by nobody.
        if (auto target = url::Url::parse(uri)) policy(*target, shell::WindowFeatures{});
    };

    // The proxy does not exist before the native window does; the callbacks
    // reach it through this slot, filled right after.
    auto proxy_slot = std::make_shared<std::weak_ptr<WindowProxy>>();
    native.page_call = [this, proxy_slot](const PageCall& call) {
        std::shared_ptr<WindowProxy> proxy = proxy_slot->lock();
        if (!proxy) return shell::CommandReply::reject(refusal_text(call.command));
        return dispatch_page_call(call, *this, *proxy, page_commands_);
    };
    native.destroyed = [this, label = settings.label, proxy_slot] {
        std::lock_guard lock(windows_mutex_);
        auto found = windows_.find(label);
        if (found != windows_.end() && found->second == proxy_slot->lock()) windows_.erase(found);
    };

    auto created = ui_->create_window(std::move(native));
    if (!created) return created.error();
    auto proxy = std::make_shared<WindowProxy>(settings.label, std::move(created).value(), main_thread_);
    *proxy_slot = proxy;
    {
        std::lock_guard lock(windows_mutex_);
        windows_[settings.label] = proxy;
    }
    return std::shared_ptr<shell::Window>(proxy);
}

void GioApp::shut_down_ui() {
    if (!ui_) return;
    ui_->close_all_windows();
    {
        std::lock_guard lock(windows_mutex_);
        windows_.clear();
    }
    ui_.reset();
}

}  // namespace velvinor::gtk
