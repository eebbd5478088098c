#include "links/task_links.hpp"

#include <simdjson.h>

#include "app/report.hpp"
#include "app/web_app.hpp"
#include "links/pending_task.hpp"

namespace velvinor {
namespace {

constexpr std::string_view task_link_prefix = "velvinor://task/";
constexpr std::size_t max_task_number_length = 19;

// The body of a single-quoted JavaScript string literal. The inserted texts
// are digits and addresses, but nothing inserted may ever end the literal.
void append_js_string_body(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '\'') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            out.append("\\x");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
            // U+2028 and U+2029 end a line inside a literal.
            out.append(static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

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
    std::string script;
    script.reserve(512 + task_number.size() + origin.size() + 2 * task_address.size());
    script.append("(() => {\n");
    script.append("            const id = Number('");
    append_js_string_body(script, task_number);
    script.append("');\n");
    script.append("            if (location.origin === '");
    append_js_string_body(script, origin);
    script.append("' &&\n");
    script.append("                Number.isSafeInteger(id) && id > 0 &&\n");
    script.append("                typeof window.velvinorOpenTask === 'function') {\n");
    script.append("                window.velvinorOpenTask(id);\n");
    script.append("            } else if (location.href !== '");
    append_js_string_body(script, task_address);
    script.append("' || !document.getElementById('splash')) {\n");
    script.append("                location.assign('");
    append_js_string_body(script, task_address);
    script.append("');\n");
    script.append("            }\n");
    script.append("        })()");
    return script;
}

void route_task(shell::App& app, std::optional<url::Url> task_address) {
    std::shared_ptr<shell::Window> window;
    {
        auto pending = app.state().get<PendingTask>();
        if (!pending) return;
        PendingTask::Guard guard = pending->lock();
        window = app.find_window("main");
        if (!window) {
            if (task_address) guard.store(*std::move(task_address));
            return;
        }
    }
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
