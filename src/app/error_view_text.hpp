// What the shell's own error view says when the page of the app cannot be
// shown. Shared by every backend, so that the texts are the same everywhere.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_events.hpp"

namespace velvinor {

using shell::ErrorViewText;
using shell::LoadFailure;

// `status` counts only for LoadFailure::server_error.
ErrorViewText load_failure_text(std::string_view product_name, LoadFailure failure, int status);
// The page's process ended twice in a short time.
ErrorViewText page_stopped_text(std::string_view product_name);

// The same reasons in English, for the line on standard error.
std::string load_failure_description(LoadFailure failure, int status);

}  // namespace velvinor
