#include "links/task_links.hpp"

#include <simdjson.h>

#include <string_view>
#include <utility>

#include "util/report.hpp"
#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "util/script_text.hpp"

namespace velvinor {
namespace {

constexpr std::string_view task_link_prefix = "velvinor://task/";
constexpr std::size_t max_task_number_length = 19;

std::optional<url::Url> first_task_address(const std::vector<std::string>& links) {
    for (const std::string& link : links) {
        if (auto address = task_address_from_link(link)) return address;
    }
    return std::nullopt;
}

// The delivered addresses, in their parsed text form; nothing when the
// payload is not a JSON array of addresses.
std::optional<std::vector<std::string>> read_link_payload(std::string_view payload) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(payload.data(), payload.size()).get(root)) return std::nullopt;
    simdjson::dom::array array;
    if (root.get_array().get(array)) return std::nullopt;
    std::vector<std::string> links;
    for (simdjson::dom::element element : array) {
        std::string_view text;
        if (element.get_string().get(text)) return std::nullopt;
        auto parsed = url::Url::parse(text);
        if (!parsed) return std::nullopt;
        links.push_back(parsed->href());
    }
    return links;
}

// Main thread. The window is looked up again: it may have gone since the
// caller saw it, and then there is nothing to bring forward.
void bring_forward_and_open(shell::App& app, std::optional<url::Url> task_address) {
    std::shared_ptr<shell::Window> window = app.find_window(shell::main_window_label);
    if (!window) return;
    // Window chores are best effort; one failing does not stop the others.
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
    if (!task_address) return;

    auto pairs = task_address->query_pairs();
    std::string task_number = pairs.empty() ? std::string() : pairs.front().second;
    shell::Webview& webview = window->webview();
    if (webview.evaluate_script(open_task_script(task_number, web_app_origin_text(), task_address->href()))) {
        return;
    }
    if (Status sent = webview.navigate(*task_address); !sent) {
        report_failure("Could not open Velvinor task: ", sent.error());
    }
}

}  // namespace

std::optional<url::Url> task_address_from_link(std::string_view text) {
    if (!text.starts_with(task_link_prefix)) return std::nullopt;
    std::string_view number = text.substr(task_link_prefix.size());
    if (number.empty() || number.size() > max_task_number_length) return std::nullopt;
    for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    url::Url address = web_app_base_url();
    address.append_query_pair("task", number);
    return address;
}

bool is_open_link(std::string_view text) { return text == "velvinor://open" || text == "velvinor://open/"; }

std::string open_task_script(std::string_view task_number, std::string_view origin,
                             std::string_view task_address) {
    // The fixed text, with each inserted value standing between two pieces.
    const std::pair<std::string_view, std::string_view> pieces[] = {
        {"(() => {\n            const id = Number('", task_number},
        {"');\n            if (location.origin === '", origin},
        {"' &&\n"
         "                Number.isSafeInteger(id) && id > 0 &&\n"
         "                typeof window.velvinorOpenTask === 'function') {\n"
         "                window.velvinorOpenTask(id);\n"
         "            } else if (location.href !== '",
         task_address},
        {"' || !document.getElementById('splash')) {\n                location.assign('", task_address},
    };
    std::string script;
    script.reserve(512 + task_number.size() + origin.size() + 2 * task_address.size());
    for (const auto& [text, value] : pieces) {
        script.append(text);
        util::append_js_string_body(script, value);
    }
    script.append("');\n            }\n        })()");
    return script;
}

void route_task(shell::App& app, std::optional<url::Url> task_address) {
    {
        auto pending = app.state().get<PendingTask>();
        if (!pending) return;
        PendingTask::Guard guard = pending->lock();
        if (!app.find_window(shell::main_window_label)) {
            if (task_address) guard.store(*std::move(task_address));
            return;
        }
    }
    // The window is the main thread's: everything it has to do goes there in
    // one trip. When the loop has ended the task is dropped with it.
    (void)app.run_on_main_thread([&app, task_address = std::move(task_address)]() mutable {
        bring_forward_and_open(app, std::move(task_address));
    });
}

void handle_task_link_event(shell::App& app, std::string_view payload) {
    auto links = read_link_payload(payload);
    if (!links) return;
    if (auto address = first_task_address(*links)) {
        route_task(app, std::move(address));
        return;
    }
    for (const std::string& link : *links) {
        if (is_open_link(link)) {
            route_task(app, std::nullopt);
            return;
        }
    }
}

void handle_second_instance(shell::App& app, std::vector<std::string> arguments, std::string) {
    if (!arguments.empty()) arguments.erase(arguments.begin());
    route_task(app, first_task_address(arguments));
}

}  // namespace velvinor
