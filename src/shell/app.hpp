#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/commands.hpp"
#include "shell/config.hpp"
#include "shell/menu.hpp"
#include "shell/pasteboard.hpp"
#include "shell/random_source.hpp"
#include "util/result.hpp"
#include "shell/settings_store.hpp"
#include "util/state_map.hpp"
#include "shell/system_opener.hpp"
#include "shell/task_links.hpp"
#include "shell/window.hpp"

namespace velvinor::shell {

// The running application as the handlers see it.
class App {
public:
    virtual ~App() = default;

    // Any thread.
    virtual util::StateMap& state() = 0;

    // Runs `job` on the main thread: at once when called there, else queued
    // for the event loop behind the jobs queued before it. Any thread. False
    // when the loop has ended: the job is dropped unrun, and nobody is left
    // waiting for it. This is the one way from another thread to the
    // windows, which are main-thread only.
    virtual bool run_on_main_thread(std::function<void()> job) = 0;

    // The window with this label, or null. Any thread: the shell keeps its
    // own record of live windows, so a lookup never waits for the main loop.
    // Off the main thread the window may only be held and let go, never
    // called; the last reference may be dropped on any thread.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;

    // Creates and shows a window. Main thread.
    virtual Result<std::shared_ptr<Window>> create_window(WindowSettings settings) = 0;

    virtual TaskLinkFacility& task_links() = 0;
    virtual MenuFacility& menus() = 0;
    virtual SettingsStore& settings() = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual SystemOpener& system_opener() = 0;
    virtual RandomSource& random_source() = 0;
};

using SecondInstanceCallback =
    std::function<void(App& app, std::vector<std::string> arguments, std::string working_directory)>;
using MenuBuilder = std::function<Result<MenuRef>(App& app)>;
using MenuEventHandler = std::function<void(App& app, const MenuEvent& event)>;
using SetupStep = std::function<Status(App& app)>;
using PageCommandHandler = std::function<CommandReply(App& app, const CommandCall& call)>;

// Collects the registrations, in the order they are made, and runs the
// application. Main thread only.
class AppBuilder {
public:
    virtual ~AppBuilder() = default;

    template <class T>
    void manage(std::shared_ptr<T> value) {
        manage_state(std::type_index(typeid(T)), std::move(value));
    }

    virtual void manage_state(std::type_index type, std::shared_ptr<void> value) = 0;

    // A native command the page may call (after the access check) and its
    // handler. A name registered twice keeps the application from
    // starting.
    virtual void page_command(std::string name, PageCommandHandler handler) = 0;

    // A second start hands its arguments over to the running copy and ends
    // with status 0; the running copy calls `on_second_start` on a
    // background thread.
    virtual void single_instance(SecondInstanceCallback on_second_start) = 0;

    // Links of the scheme the context's configuration names.
    virtual void task_links() = 0;

    virtual void menu_builder(MenuBuilder build) = 0;
    virtual void menu_event_handler(MenuEventHandler handler) = 0;

    // Runs once on the main thread when the event loop is ready. An error is
    // fatal and ends the run.
    virtual void setup(SetupStep step) = 0;

    // Initialises the facilities (single instance first, then task links),
    // builds the menu, runs the setup step and the event loop. Every page
    // command call passes `access` first. Returns once the loop has ended,
    // or with an error when the application could not be started.
    virtual Status run(ShellConfig config, CommandAccessCheck access) = 0;
};

// The builder of this build's platform (the host's, host/make_app_builder.cpp).
std::unique_ptr<AppBuilder> make_app_builder(int argc, char** argv);

}  // namespace velvinor::shell
