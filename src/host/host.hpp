// The application and its builder, written once for every backend over the
// platform interface (platform.hpp). HostApp is the running application as
// the program's handlers see it; Host collects the registrations and runs
// the sequence: platform up, menu, setup, hand-overs, end.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "host/app_registrations.hpp"
#include "host/menu_tree.hpp"
#include "host/page_call.hpp"
#include "host/platform.hpp"
#include "host/task_link_intake.hpp"
#include "host/window_registry.hpp"
#include "shell/app.hpp"

namespace velvinor::shell {

class HostWindow;

// What a test platform puts in place of the host's own menu tree and
// task-link intake, to record and refuse their calls; null keeps the
// host's. The program never sets either.
struct FacilityOverrides {
    MenuFacility* menus = nullptr;
    TaskLinkFacility* task_links = nullptr;
};

// The running application over one platform.
class HostApp : public App {
public:
    // `task_links_registered`: whether the program asked for the task-link
    // facility. The platform outlives the application.
    HostApp(ShellConfig config, Platform& platform, CommandAccessCheck access, PageCommands commands,
            bool task_links_registered, FacilityOverrides overrides = {});
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;
    ~HostApp() override;

    const ShellConfig& config() const { return config_; }

    util::StateMap& state() override { return state_; }
    bool run_on_main_thread(std::function<void()> job) override;
    std::shared_ptr<Window> find_window(std::string_view label) override { return windows_.find(label); }
    Result<std::shared_ptr<Window>> create_window(WindowSettings settings) override;

    TaskLinkFacility& task_links() override {
        return overrides_.task_links != nullptr ? *overrides_.task_links : task_links_;
    }
    MenuFacility& menus() override { return overrides_.menus != nullptr ? *overrides_.menus : menus_; }
    SettingsStore& settings() override { return platform_.settings(); }
    Pasteboard& pasteboard() override { return platform_.pasteboard(); }
    SystemOpener& system_opener() override { return platform_.system_opener(); }
    RandomSource& random_source() override { return platform_.random_source(); }

    TaskLinkIntake& task_link_intake() { return task_links_; }

    // Main thread, as the loop ends: later jobs are refused and every window
    // is closed while the toolkit still runs.
    void end_of_loop();

private:
    ShellConfig config_;
    Platform& platform_;
    CommandAccessCheck access_;
    PageCommands commands_;
    util::StateMap state_;
    TaskLinkIntake task_links_;
    MenuTree menus_;
    WindowRegistry windows_;
    FacilityOverrides overrides_;
    std::atomic<bool> ended_ = false;
};

// The application builder every backend's program runs.
class Host final : public RegisteringAppBuilder {
public:
    using PlatformFactory = std::function<std::unique_ptr<Platform>(const ShellConfig& config)>;
    using OverridesOf = std::function<FacilityOverrides(Platform& platform)>;
    explicit Host(PlatformFactory make_platform, OverridesOf overrides = {})
        : make_platform_(std::move(make_platform)), overrides_(std::move(overrides)) {}

    Status run(ShellConfig config, CommandAccessCheck access) override;

    // The application of the run in progress; null outside it.
    HostApp* app() { return app_.get(); }

private:
    class Events;

    PlatformFactory make_platform_;
    OverridesOf overrides_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<HostApp> app_;
};

// The JSON text the relay's promise resolves with for `answer`:
// {"id": <the page's id as a JSON string>, "ok": true, "value": <value>} or
// {"id": ..., "ok": false, "error": <text>}, without "id" when the call has
// none. A value that is not JSON text becomes a rejection.
std::string reply_envelope(const PageAnswer& answer);

// One message of a window's command bridge, from the engine's reading to
// the reply text: joins the pieces of a large call (at most
// CallPieces::max_joined_bytes), refuses what does not come from the view's
// top frame, and dispatches the call (dispatch_page_call) with the
// document's address as the engine reported it.
class BridgeEndpoint {
public:
    using Dispatch = std::function<PageAnswer(const PageCall& call)>;
    explicit BridgeEndpoint(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

    std::string receive(const BridgeMessage& message);

private:
    Dispatch dispatch_;
    CallPieces pieces_;
};

}  // namespace velvinor::shell
