#include "shell/gtk/gio/gio_app.hpp"

#include <utility>

#include "shell/gtk/gio/key_file_settings.hpp"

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
        Status set_data(shell::PasteboardType, util::ByteBuffer) override { return not_running(); }
        Status set_string(shell::PasteboardType, util::ByteBuffer) override { return not_running(); }
    };
};

}  // namespace

GioApp::GioApp(shell::ShellConfig config, shell::CommandAccessCheck access, MainThread& main_thread,
               shell::PageCommands page_commands, bool task_links_registered)
    : config_(std::move(config)),
      access_(std::move(access)),
      main_thread_(main_thread),
      page_commands_(std::move(page_commands)),
      task_links_(task_links_registered),
      menus_(config_.product_name),
      settings_(default_settings_path(config_.app_id)),
      no_pasteboard_(std::make_unique<PasteboardBeforeStartup>()),
      opener_(config_.system_opener) {}

GioApp::~GioApp() { shut_down_ui(); }

shell::Pasteboard& GioApp::pasteboard() { return ui_ ? ui_->pasteboard() : *no_pasteboard_; }

Result<std::shared_ptr<shell::Window>> GioApp::create_window(shell::WindowSettings settings) {
    if (!main_thread_.is_current()) return Error{"windows are created on the main thread"};
    if (!ui_) return Error{"the window toolkit is not running"};
    // The engine's drop handling is all there is here: files dropped on the
    // page go to the page.
    if (Status checked = shell::check_window_settings(settings, windows_); !checked) return checked.error();

    WindowHooks hooks;
    hooks.page_call = [this](const shell::PageCall& call, shell::Window& window) {
        return shell::dispatch_page_call(call, *this, window, access_, page_commands_);
    };
    hooks.destroyed = [this](const shell::Window& gone) { windows_.remove(gone); };
    hooks.page_event = shell::reporting_page_recovery(settings.start_url, config_.product_name);
    auto created = ui_->create_window(std::move(settings), std::move(hooks));
    if (!created) return created.error();
    windows_.add(created.value());
    return created;
}

void GioApp::shut_down_ui() {
    if (!ui_) return;
    ui_->close_all_windows();
    windows_.take_all();
    ui_.reset();
}

}  // namespace velvinor::gtk
