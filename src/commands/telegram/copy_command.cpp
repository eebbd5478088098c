#include "commands/telegram/copy_command.hpp"

#include "base/web_app.hpp"
#include "commands/telegram/table_arguments.hpp"
#include "commands/telegram/table_document.hpp"
#include "commands/telegram/table_limits.hpp"

namespace velvinor {

shell::CommandReply copy_telegram_table(shell::App& app, const shell::CommandCall& call) {
    auto arguments = telegram::read_table_arguments(call.arguments_json);
    if (!arguments) return shell::CommandReply::reject(arguments.error().text);

    if (call.webview.label() != "main") return shell::CommandReply::reject(only_in_velvinor_text);
    auto page = call.webview.current_url();
    if (!page) return shell::CommandReply::reject(page.error().text);
    if (!(page.value().origin() == web_app_base_url().origin())) {
        return shell::CommandReply::reject(only_in_velvinor_text);
    }
    shell::Pasteboard& pasteboard = app.pasteboard();
    const telegram::TableArguments& table = arguments.value();
    if (!telegram::check_table_limits(table)) return shell::CommandReply::reject(bad_table_size_text);

    auto document = telegram::build_table_document(table.rows, table.widths, app.random_source());
    if (!document) return shell::CommandReply::reject(cannot_prepare_text);
    shell::ByteBuffer plain_text = telegram::build_plain_text(table.rows);

    auto item = pasteboard.new_item();
    if (!item || !item->set_data(shell::PasteboardType::telegram_table, std::move(document).value()) ||
        !item->set_string(shell::PasteboardType::utf8_plain_text, std::move(plain_text))) {
        return shell::CommandReply::reject(cannot_prepare_text);
    }
    if (!pasteboard.clear_and_write(std::move(item))) return shell::CommandReply::reject(clipboard_unavailable_text);
    return shell::CommandReply::resolve("null");
}

}  // namespace velvinor
