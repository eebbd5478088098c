#pragma once

#include <string>

#include "shell/task_links.hpp"

namespace velvinor::shell {

// What a backend is told about the application it runs: the few build-time
// facts that the desktop needs. The program fills it from its application
// context; no backend reads the build settings itself.
struct ShellConfig {
    std::string product_name;
    std::string version;
    // Reverse-domain identifier: the single-instance name, the settings
    // domain, the desktop's name for the application.
    std::string app_id;
    TaskLinkConfig task_links;
    // The web application's host as the engine names it (no brackets around
    // an IPv6 address), and a PEM certificate trusted for that host alone;
    // empty when the build pins none.
    std::string web_app_host;
    std::string dev_certificate_pem;
    // The program that hands foreign links to the system.
    std::string system_opener;
};

}  // namespace velvinor::shell
