// The task-link facility on GIO: the links of the first start's command
// line, and links the desktop delivers later through GApplication's `open`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/task_links.hpp"

namespace velvinor::gtk {

// A JSON array of the texts, each a JSON string. Ill-formed UTF-8 is written
// with U+FFFD in its place, since JSON text is UTF-8.
std::string json_string_array(const std::vector<std::string>& texts);

// Main thread only, every method.
class GioTaskLinkFacility final : public shell::TaskLinkFacility {
public:
    // `registered`: whether the program asked for the facility; when it did
    // not, the query says so instead of answering "no links".
    explicit GioTaskLinkFacility(bool registered) : registered_(registered) {}

    void subscribe(std::function<void(const std::string& payload)> listener) override;
    Result<std::optional<std::vector<url::Url>>> current_links() override;

    // The first start's arguments without the program name; those that parse
    // as absolute addresses become the current links.
    void set_start_arguments(const std::vector<std::string>& arguments);

    // Links the desktop delivered. Before anyone subscribed they count as
    // links the application was started with (a start by D-Bus activation
    // delivers them that way); afterwards they reach every listener as one
    // notification.
    void deliver(const std::vector<std::string>& uris);

private:
    bool registered_;
    std::vector<url::Url> start_links_;
    std::vector<std::function<void(const std::string&)>> listeners_;
};

}  // namespace velvinor::gtk
