// What the host's builder does with the registrations: keep them, in the
// order they come, for its run; and the threads that second-start
// hand-overs run on.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "host/page_call.hpp"

namespace velvinor::shell {

// A builder that keeps what the program registers; the host adds `run`.
class RegisteringAppBuilder : public AppBuilder {
public:
    void manage_state(std::type_index type, std::shared_ptr<void> value) override;
    void page_command(std::string name, PageCommandHandler handler) override;
    void single_instance(SecondInstanceCallback on_second_start) override;
    void task_links() override;
    void menu_builder(MenuBuilder build) override;
    void menu_event_handler(MenuEventHandler handler) override;
    void setup(SetupStep step) override;

protected:
    struct Registrations {
        std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
        PageCommands page_commands;
        SecondInstanceCallback on_second_start;
        bool task_links = false;
        MenuBuilder menu_builder;
        MenuEventHandler menu_event_handler;
        SetupStep setup;
        // The first registration that cannot be kept; the run fails with it.
        std::optional<Error> failure;
    };

    // Hands the registered state to the running application's map, once.
    void move_states_into(util::StateMap& state);

    Registrations registered_;
};

// One thread per second-start hand-over, so that a slow one never holds up
// the next or the main loop. Finished threads are joined when the next one
// starts, the rest by join_all (the run's end, after the main-thread queue
// has closed, so that none is still waiting for the loop).
class HandOverThreads {
public:
    HandOverThreads() = default;
    HandOverThreads(const HandOverThreads&) = delete;
    HandOverThreads& operator=(const HandOverThreads&) = delete;
    ~HandOverThreads() { join_all(); }

    // Any thread. When no thread can be made, the hand-over is dropped with
    // one line on standard error.
    void start(std::function<void()> work);
    void join_all();

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex_;
    std::list<Running> running_;
};

}  // namespace velvinor::shell
