#include "host/task_link_intake.hpp"

#include "util/json_text.hpp"

namespace velvinor::shell {

void TaskLinkIntake::subscribe(std::function<void(const std::string& payload)> listener) {
    if (listener) listeners_.push_back(std::move(listener));
}

Result<std::optional<std::vector<url::Url>>> TaskLinkIntake::current_links() {
    if (!registered_) return Error{"the task-link facility was not registered"};
    if (start_links_.empty()) return std::optional<std::vector<url::Url>>{};
    return std::optional<std::vector<url::Url>>(start_links_);
}

void TaskLinkIntake::set_start_arguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (auto link = url::Url::parse(argument)) start_links_.push_back(std::move(*link));
    }
}

void TaskLinkIntake::deliver(const std::vector<std::string>& links) {
    if (links.empty()) return;
    if (listeners_.empty()) {
        set_start_arguments(links);
        return;
    }
    const std::string payload = util::json_string_array(links);
    // A listener may subscribe another one; the copy keeps the loop valid.
    auto listeners = listeners_;
    for (const auto& listener : listeners) listener(payload);
}

}  // namespace velvinor::shell
