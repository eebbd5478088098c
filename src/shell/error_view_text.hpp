// What the shell's own error view says when the page of the app cannot be
// shown. Shared by every backend, so that the texts are the same everywhere.
#pragma once

#include <string>
#include <string_view>

namespace velvinor::shell {

// Why a load of the app did not give the page a document.
enum class LoadFailure {
    network_down,         // the machine has no network
    no_answer,            // the server refused, could not be found or did not answer in time
    insecure_connection,  // the server's certificate was not accepted
    server_error,         // the server answered with a status of 500 or above
    other,
};

struct ErrorViewText {
    std::string title;   // says that the app could not be reached
    std::string reason;  // says why, in one sentence
    std::string retry;   // the label of the button that loads the page again
};

// `status` counts only for LoadFailure::server_error.
ErrorViewText load_failure_text(std::string_view product_name, LoadFailure failure, int status);
// The page's process ended twice in a short time.
ErrorViewText page_stopped_text(std::string_view product_name);

// The same reasons in English, for the line on standard error.
std::string load_failure_description(LoadFailure failure, int status);

}  // namespace velvinor::shell
