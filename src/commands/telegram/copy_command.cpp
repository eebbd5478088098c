#include "commands/telegram/copy_command.hpp"

#include <cstddef>

#include "build_settings/web_app.hpp"
#include "commands/telegram/table_arguments.hpp"
#include "commands/telegram/table_document.hpp"
#include "commands/telegram/table_limits.hpp"

namespace velvinor {

namespace {

// The table read last, kept for the next call to read over: the largest is
// ten thousand cells, and reading one over the last costs no allocation
// for any of them, nor freeing them before the answer. A cell keeps the
// room of the longest text it has held, so once the cells hold more room
// than two tables of the most text there may be, the table is let go, on
// the way out of every call, refused ones included.
class KeptTable {
public:
    KeptTable() = default;
    KeptTable(const KeptTable&) = delete;
    KeptTable& operator=(const KeptTable&) = delete;
    ~KeptTable() {
        std::size_t held = 0;
        for (const auto& row : table_.rows) {
            for (const auto& cell : row) held += cell.capacity();
        }
        if (held > 2 * telegram::max_table_text_bytes) table_ = {};
        // They point into the call's text, which goes with the call.
        table_.escaped.clear();
    }

    telegram::TableArguments& get() { return table_; }

private:
    static thread_local telegram::TableArguments table_;
};

thread_local telegram::TableArguments KeptTable::table_;

}  // namespace

shell::CommandReply copy_telegram_table(shell::App& app, const shell::CommandCall& call) {
    KeptTable kept;
    telegram::TableArguments& table = kept.get();
    if (Status read = telegram::read_table_arguments(call.arguments_json, table); !read) {
        return shell::CommandReply::reject(read.error().text);
    }

    if (call.webview.label() != shell::main_window_label) return shell::CommandReply::reject(only_in_velvinor_text);
    auto page = call.webview.current_url();
    if (!page) return shell::CommandReply::reject(page.error().text);
    if (!(page.value().origin() == web_app_base_url().origin())) {
        return shell::CommandReply::reject(only_in_velvinor_text);
    }
    shell::Pasteboard& pasteboard = app.pasteboard();
    if (!telegram::check_table_limits(table)) return shell::CommandReply::reject(bad_table_size_text);

    auto document = telegram::build_table_document(table.rows, table.escaped, table.widths, app.random_source());
    if (!document) return shell::CommandReply::reject(cannot_prepare_text);
    util::ByteBuffer plain_text = telegram::build_plain_text(table.rows);

    auto item = pasteboard.new_item();
    if (!item || !item->set_data(shell::PasteboardType::telegram_table, std::move(document).value()) ||
        !item->set_string(shell::PasteboardType::utf8_plain_text, std::move(plain_text))) {
        return shell::CommandReply::reject(cannot_prepare_text);
    }
    if (!pasteboard.clear_and_write(std::move(item))) return shell::CommandReply::reject(clipboard_unavailable_text);
    return shell::CommandReply::resolve("null");
}

}  // namespace velvinor
