// What a backend supplies to the host: the narrow platform under the
// neutral application (host.hpp). A port to another desktop implements
// Platform and PlatformWindow and defines make_platform; everything else
// (the registrations and their order, the live windows, task-link intake,
// the menu tree, the command bridge's endpoint, the second-start threads,
// the scripts a crash cut off) is the host's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/call_pieces.hpp"
#include "shell/config.hpp"
#include "shell/menu.hpp"
#include "shell/pasteboard.hpp"
#include "shell/random_source.hpp"
#include "shell/settings_store.hpp"
#include "shell/system_opener.hpp"
#include "shell/window.hpp"
#include "util/result.hpp"

namespace velvinor::shell {

// The names under which the bridge lives in the engine; the relay script
// uses the handler's name.
inline constexpr char command_bridge_world_name[] = "velvinor-bridge";
inline constexpr char command_bridge_handler_name[] = "velvinorBridge";

// The relay script's text (command_bridge_relay.js), which the backend
// runs at document start in the top frame, in the bridge's own world.
extern const char command_bridge_relay_script[];

// One message of the command bridge's relay (command_bridge_relay.js), as
// the backend read it out of its engine; the views are valid for the call.
struct BridgeMessage {
    // The relay's `detail`: the page's JSON text or one piece of it; none
    // when the message has no text there.
    std::optional<std::string_view> detail;
    // Where it stands in its call; none when its `part` or `more` is not
    // what the relay sends.
    std::optional<PiecePlace> place;
    // The address of the document the message came from, as the engine
    // reports it (never a text the page wrote); none when it reports none.
    std::optional<std::string_view> document_address;
    // The message came from this window's view, from its top frame.
    bool from_top_frame = false;
};

// What a page answered when asked whether it may go
// (PlatformWindow::ask_to_close).
enum class CloseAnswer {
    leave,      // no objection, or the user chose to leave it
    stay,       // the user chose to stay
    no_answer,  // nothing within the bound: the page hangs
};

// What the host wants to hear from one native window. Main thread.
struct WindowHooks {
    // A message of the command bridge; returns the JSON text the relay's
    // promise resolves with. Without it the page has no command bridge.
    std::function<std::string(const BridgeMessage& message)> bridge_message;
    // Once, when the native window has gone.
    std::function<void()> closed;
    // The user asked to close the window (its close button, Close Window,
    // Quit): the host asks the page (ask_to_close) and closes the window
    // when it may. Without it the window closes at once.
    std::function<void()> close_asked;
};

// A native window with its one web view, as the host drives it. Main
// thread only. A call on a window that has gone fails with an error.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_focus() = 0;
    // The two operations behind the page's drag regions.
    virtual Status start_dragging() = 0;
    virtual Status toggle_maximize() = 0;

    // The address of the document the view shows, as the engine writes it;
    // fails when it shows none.
    virtual Result<std::string> current_address() = 0;
    // Page zoom factor, 1.0 is 100 %; it stays in force across navigations.
    virtual Status set_zoom(double factor) = 0;
    // Starts loading `address` in the top frame.
    virtual Status navigate(const url::Url& address) = 0;
    // Sends `script` to the page's top frame. `answered` runs once the
    // engine has answered it, whatever the answer, and not when the page's
    // process ended first.
    virtual Status run_script(std::string script, std::function<void()> answered) = 0;
    // Loads the page's app address again (the window's page recovery
    // decides which); plain reload without one.
    virtual Status reload() = 0;

    // Asks the page whether it may go: runs its beforeunload, which may have
    // the user asked whether to leave (the time of that question does not
    // count). `answered` runs once, later, on the main thread: no_answer
    // once `bound` has passed without an answer. The window stays open
    // whatever the answer. A backend whose engine cannot ask answers leave.
    virtual Status ask_to_close(std::chrono::milliseconds bound, std::function<void(CloseAnswer)> answered) = 0;

    // Closes the native window; its `closed` hook runs. The loop is ending,
    // or the page has let the window go.
    virtual void close() = 0;
};

// What the host hears from the platform's run. Main thread unless said.
class PlatformEvents {
public:
    virtual ~PlatformEvents() = default;

    // The toolkit is up and the facilities are ready, the single-instance
    // channel first, then the task links. The host builds the menu bar and
    // installs it; an error ends the run.
    virtual Status started() = 0;
    // The arguments of this start, without the program's name. Before
    // ready().
    virtual void start_arguments(std::vector<std::string> arguments) = 0;
    // Links the desktop delivered (a start by activation delivers its own
    // before ready()).
    virtual void links_delivered(std::vector<std::string> links) = 0;
    // Once, when the loop turns: the host runs the setup step; an error
    // ends the run.
    virtual Status ready() = 0;
    // Any thread: a second start handed over its arguments (the program's
    // name first) and its working directory.
    virtual void second_start(std::vector<std::string> arguments, std::string working_directory) = 0;
    // The desktop asked for the running application again, without
    // arguments (a launcher, the Dock icon).
    virtual void reopen() = 0;
    // The loop is ending, the toolkit still runs: the host closes the
    // windows. After this, post() refuses every job.
    virtual void ending() = 0;
};

// How a run of the platform ended.
enum class RunEnd {
    // The loop ran and has ended.
    finished,
    // Another copy runs: this start's arguments went to it.
    handed_over,
};

class Platform {
public:
    virtual ~Platform() = default;

    // Any thread: whether the caller is the thread that runs the loop.
    virtual bool is_main_thread() const = 0;
    // Any thread: queues `job` for the main loop behind the jobs queued
    // before it, never running it at once. False once the loop has ended
    // (from PlatformEvents::ending on); the job is then dropped unrun.
    virtual bool post(std::function<void()> job) = 0;

    // Main thread, once. With `single_instance`, first hands this start's
    // arguments to a running copy if there is one (bounded in time: a copy
    // that does not answer is an error), then runs the loop, telling
    // `events`; returns when the loop has ended, or with the error that
    // kept the application from starting.
    virtual Result<RunEnd> run(bool single_instance, PlatformEvents& events) = 0;
    // Main thread: ends the loop soon; ending() follows.
    virtual void quit() = 0;

    // Main thread, from started() on: makes the native window for
    // `settings` (already checked by the host), starts loading its start
    // address and shows it. The settings' callbacks are the window's rules.
    virtual Result<std::shared_ptr<PlatformWindow>> open_window(const WindowSettings& settings,
                                                                WindowHooks hooks) = 0;
    // Main thread, from started() on, once: shows `bar` (made through the
    // host's menu facility) as the application's menu; a choice of one of
    // its items reaches `on_event`, keys marked before the page first.
    virtual Status install_menu_bar(const MenuRef& bar, std::function<void(const MenuEvent&)> on_event) = 0;

    // The facilities. The settings store and the opener work from the
    // start; the pasteboard may refuse before started().
    virtual SettingsStore& settings() = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual SystemOpener& system_opener() = 0;
    virtual RandomSource& random_source() = 0;
};

// The platform this program runs on; each backend defines it. `config` is
// what the program tells of itself; the arguments are the process's own.
std::unique_ptr<Platform> make_platform(const ShellConfig& config, int argc, char** argv);

}  // namespace velvinor::shell
