#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "url/url.hpp"

namespace velvinor {

// "velvinor://task/" and 1 to 19 ASCII digits → the base address with the
// query pair task=<digits>.
std::optional<url::Url> task_address_from_link(std::string_view text);

bool is_open_link(std::string_view text);

// The script that hands the task to the page, or sends the page to the task
// address when the page cannot take it.
std::string open_task_script(std::string_view task_number, std::string_view origin,
                             std::string_view task_address);

// Brings the window forward and opens the task in it; while there is no
// window, keeps the task for the setup step. Any thread.
void route_task(shell::App& app, std::optional<url::Url> task_address);

// `payload`: a JSON array of the delivered addresses' text forms.
void handle_task_link_event(shell::App& app, std::string_view payload);

// Runs on the single-instance facility's own thread.
void handle_second_instance(shell::App& app, std::vector<std::string> arguments,
                            std::string working_directory);

}  // namespace velvinor
