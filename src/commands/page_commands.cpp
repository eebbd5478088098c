#include "commands/page_commands.hpp"

#include "commands/access_table.hpp"
#include "commands/telegram/copy_command.hpp"

namespace velvinor {

std::span<const PageCommandEntry> page_command_table() {
    static const PageCommandEntry table[] = {
        {copy_telegram_table_command, copy_telegram_table, CommandCallers::web_app_in_main_window},
        {start_dragging_command, nullptr, CommandCallers::web_app_in_main_window},
        {toggle_maximize_command, nullptr, CommandCallers::web_app_in_main_window},
    };
    return table;
}

}  // namespace velvinor
