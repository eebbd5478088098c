// What the shell's own error view says when the page of the app cannot be
// shown. Shared by every backend, so that the texts are the same everywhere.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_events.hpp"

namespace velvinor {

using shell::ErrorViewText;
using shell::LoadFailure;

// `status` counts only for LoadFailure::server_error, `elsewhere` (the host
// the load was sent to) only for LoadFailure::left_app.
ErrorViewText load_failure_text(std::string_view product_name, LoadFailure failure, int status,
                                std::string_view elsewhere = {});
// The page's process ended twice in a short time.
ErrorViewText page_stopped_text(std::string_view product_name);

// The same reasons in English, for the line on standard error.
std::string load_failure_description(LoadFailure failure, int status, std::string_view elsewhere = {});

}  // namespace velvinor
