// The running application as the program's handlers see it. Executable
// side: GIO only; windows are made by the toolkit module through UiBackend.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/gtk/gio/key_file_settings.hpp"
#include "shell/gtk/gio/main_thread.hpp"
#include "shell/gtk/gio/os_random_source.hpp"
#include "shell/gtk/gio/subprocess_opener.hpp"
#include "shell/gtk/ui_backend.hpp"
#include "host/menu_tree.hpp"
#include "host/page_call.hpp"
#include "host/task_link_intake.hpp"
#include "host/window_registry.hpp"

namespace velvinor::gtk {

class GioApp final : public shell::App {
public:
    GioApp(shell::ShellConfig config, shell::CommandAccessCheck access, MainThread& main_thread,
           shell::PageCommands page_commands, bool task_links_registered);
    ~GioApp() override;

    const shell::ShellConfig& config() const { return config_; }

    util::StateMap& state() override { return state_; }
    bool run_on_main_thread(std::function<void()> job) override { return main_thread_.run(std::move(job)); }
    std::shared_ptr<shell::Window> find_window(std::string_view label) override { return windows_.find(label); }
    Result<std::shared_ptr<shell::Window>> create_window(shell::WindowSettings settings) override;

    shell::TaskLinkFacility& task_links() override { return task_links_; }
    shell::MenuFacility& menus() override { return menus_; }
    shell::SettingsStore& settings() override { return settings_; }
    shell::Pasteboard& pasteboard() override;
    shell::SystemOpener& system_opener() override { return opener_; }
    shell::RandomSource& random_source() override { return random_; }

    shell::TaskLinkIntake& task_link_intake() { return task_links_; }
    KeyFileSettingsStore& key_file_settings() { return settings_; }

    // Main thread, from the application's startup: the toolkit is up.
    void attach_ui(std::unique_ptr<UiBackend> ui) { ui_ = std::move(ui); }
    UiBackend* ui() { return ui_.get(); }

    // Main thread, when the loop ends: closes the windows and lets go of the
    // toolkit backend.
    void shut_down_ui();

private:
    shell::ShellConfig config_;
    shell::CommandAccessCheck access_;
    MainThread& main_thread_;
    shell::PageCommands page_commands_;
    util::StateMap state_;
    shell::TaskLinkIntake task_links_;
    shell::MenuTree menus_;
    KeyFileSettingsStore settings_;
    std::unique_ptr<shell::Pasteboard> no_pasteboard_;
    SubprocessOpener opener_;
    OsRandomSource random_;
    std::unique_ptr<UiBackend> ui_;

    shell::WindowRegistry windows_;
};

}  // namespace velvinor::gtk
