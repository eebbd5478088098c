// The task-link facility's bookkeeping, the same on every desktop: the
// links the application was started with, and the notifications of the
// links the desktop delivers later. A backend only feeds it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/task_links.hpp"

namespace velvinor::shell {

// Main thread only, every method.
class TaskLinkIntake final : public TaskLinkFacility {
public:
    // `registered`: whether the program asked for the facility; when it did
    // not, the query says so instead of answering "no links".
    explicit TaskLinkIntake(bool registered) : registered_(registered) {}

    void subscribe(std::function<void(const std::string& payload)> listener) override;
    Result<std::optional<std::vector<url::Url>>> current_links() override;

    // The first start's arguments without the program name; those that parse
    // as absolute addresses become the current links.
    void set_start_arguments(const std::vector<std::string>& arguments);

    // Links the desktop delivered. Before anyone subscribed they count as
    // links the application was started with (a start by activation delivers
    // its links that way, before the setup step has run); afterwards each
    // batch reaches every listener as one notification, a JSON array of the
    // texts.
    void deliver(const std::vector<std::string>& links);

private:
    bool registered_;
    std::vector<url::Url> start_links_;
    std::vector<std::function<void(const std::string&)>> listeners_;
};

}  // namespace velvinor::shell
