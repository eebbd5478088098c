#include "view/view_menu.hpp"

#include "view/view_settings.hpp"

namespace velvinor {

Result<shell::MenuRef> build_view_menu(shell::App& app) {
    shell::MenuFacility& menus = app.menus();
    auto bar = menus.standard_menu_bar();
    if (!bar) return bar.error();
    auto refresh = menus.create_item({"refresh-screen", "Обновить экран", true, "Cmd+R"});
    if (!refresh) return refresh.error();

    auto entries = menus.entries(bar.value());
    if (!entries) return entries.error();
    shell::MenuRef view;
    for (const shell::MenuRef& entry : entries.value()) {
        if (entry->kind() != shell::MenuEntryKind::submenu) continue;
        auto title = menus.title(entry);
        if (!title) return title.error();
        if (title.value() == "View") {
            view = entry;
            break;
        }
    }
    if (!view) return bar;

    if (Status retitled = menus.set_title(view, "Вид"); !retitled) return retitled.error();
    auto check = menus.create_check_item({"use-new-interface", "Новый интерфейс", true, std::nullopt},
                                         read_use_new_interface(app.settings()));
    if (!check) return check.error();
    if (Status inserted = menus.insert(view, 0, check.value()); !inserted) return inserted.error();
    if (Status inserted = menus.insert(view, 1, refresh.value()); !inserted) return inserted.error();

    const shell::MenuItemSpec zoom_items[] = {
        {"zoom-in", "Увеличить масштаб", true, "Cmd+Shift+="},
        {"zoom-in-equal", "Увеличить масштаб (альтернатива)", true, "Cmd+="},
        {"zoom-out", "Уменьшить масштаб", true, "Cmd+-"},
        {"zoom-reset", "Фактический размер", true, "Cmd+0"},
    };
    for (const shell::MenuItemSpec& spec : zoom_items) {
        auto item = menus.create_item(spec);
        if (!item) return item.error();
        if (Status appended = menus.append(view, item.value()); !appended) return appended.error();
    }
    app.state().manage(std::make_shared<InterfaceCheckItem>(InterfaceCheckItem{check.value()}));
    return bar;
}

}  // namespace velvinor
