#include "app/startup.hpp"

#include <cstdio>
#include <memory>

#include "app/app_context.hpp"
#include "app/main_window.hpp"
#include "app/permission_menu.hpp"
#include "util/report.hpp"
#include "commands/access_table.hpp"
#include "commands/page_commands.hpp"
#include "commands/telegram/copy_command.hpp"
#include "links/pending_task.hpp"
#include "links/task_links.hpp"
#include "view/view_actions.hpp"
#include "view/view_menu.hpp"

namespace velvinor {
namespace {

constexpr int failed_start_status = 101;

}  // namespace

int run_startup(shell::AppBuilder& builder) {
    builder.manage(std::make_shared<PendingTask>());
    for (const PageCommandEntry& command : page_command_table()) {
        if (command.handler) builder.page_command(command.name, command.handler);
    }
    builder.single_instance(handle_second_instance);
    builder.task_links();
    builder.menu_builder([](shell::App& app) -> Result<shell::MenuRef> {
        auto bar = build_view_menu(app);
        if (!bar) return bar;
        if (Status added = add_permission_items(app, bar.value()); !added) return added.error();
        return bar;
    });
    builder.menu_event_handler([](shell::App& app, const shell::MenuEvent& event) {
        if (!handle_permission_item(app, event)) handle_menu_event(app, event);
    });
    builder.setup(setup_main_window);

    std::optional<Result<AppContext>> built;
    Status thread = run_on_own_thread(context_thread_stack_size, [&built] {
        try {
            built = build_app_context();
        } catch (...) {
            // Reported below as a context that was never built.
        }
    });
    if (!thread) {
        report_failure("unable to create thread with 8MiB stack: ", thread.error());
        return failed_start_status;
    }
    if (!built || !*built) {
        report_failure("Building the Velvinor application context failed: ",
                       built ? built->error() : Error{"the job ended without a context"});
        return failed_start_status;
    }

    const AppContext& context = built->value();
    if (Status run = builder.run(shell_config(context), command_access(context)); !run) {
        report_failure("Could not start Velvinor: ", run.error());
        return failed_start_status;
    }
    return 0;
}

}  // namespace velvinor
