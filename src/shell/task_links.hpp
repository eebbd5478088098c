#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"
#include "url/url.hpp"

namespace velvinor::shell {

// Links of the application's URL scheme that the system delivers.
class TaskLinkFacility {
public:
    virtual ~TaskLinkFacility() = default;

    // Each batch of links delivered while the application runs reaches
    // `listener` on the main thread; the payload is a JSON array of the
    // addresses' full text forms, in delivery order. Main thread.
    virtual void subscribe(std::function<void(const std::string& payload)> listener) = 0;

    // The links the application was started with; absent when there were
    // none. Main thread.
    virtual Result<std::optional<std::vector<url::Url>>> current_links() = 0;
};

// What the task-link facility is told about the application's scheme.
struct TaskLinkConfig {
    std::vector<std::string> desktop_schemes;
};

}  // namespace velvinor::shell
