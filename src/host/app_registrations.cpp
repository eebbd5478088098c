#include "host/app_registrations.hpp"

#include <cstdio>
#include <system_error>

namespace velvinor::shell {

void RegisteringAppBuilder::manage_state(std::type_index type, std::shared_ptr<void> value) {
    registered_.states.emplace_back(type, std::move(value));
}

void RegisteringAppBuilder::page_command(std::string name, PageCommandHandler handler) {
    if (name == start_dragging_command || name == toggle_maximize_command || !handler ||
        registered_.page_commands.contains(name)) {
        if (!registered_.failure) {
            registered_.failure = Error{"the page command " + name + " is registered twice or without a handler"};
        }
        return;
    }
    registered_.page_commands.emplace(std::move(name), std::move(handler));
}

void RegisteringAppBuilder::single_instance(SecondInstanceCallback on_second_start) {
    registered_.on_second_start = std::move(on_second_start);
}

void RegisteringAppBuilder::task_links() { registered_.task_links = true; }

void RegisteringAppBuilder::menu_builder(MenuBuilder build) { registered_.menu_builder = std::move(build); }

void RegisteringAppBuilder::menu_event_handler(MenuEventHandler handler) {
    registered_.menu_event_handler = std::move(handler);
}

void RegisteringAppBuilder::setup(SetupStep step) { registered_.setup = std::move(step); }

void RegisteringAppBuilder::move_states_into(util::StateMap& state) {
    for (auto& [type, value] : registered_.states) state.manage(type, std::move(value));
    registered_.states.clear();
}

void HandOverThreads::start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    running_.remove_if([](Running& done) {
        if (!done.finished->load()) return false;
        done.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([finished, work = std::move(work)] {
            work();
            finished->store(true);
        });
        running_.push_back(Running{std::move(thread), finished});
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "Velvinor: could not take over a second start: %s\n", error.what());
    }
}

void HandOverThreads::join_all() {
    std::list<Running> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(running_);
    }
    for (Running& running : pending) running.thread.join();
}

}  // namespace velvinor::shell
