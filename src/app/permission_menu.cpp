#include "app/permission_menu.hpp"

#include <algorithm>
#include <memory>

#include "app/permissions.hpp"
#include "util/report.hpp"

namespace velvinor {
namespace {

// The item, kept so that a choice can set its mark back when the answer
// could not be changed.
struct NotificationsCheckItem {
    shell::MenuRef item;
};

// After "About" and its separator.
constexpr std::size_t item_position = 2;

}  // namespace

Status add_permission_items(shell::App& app, const shell::MenuRef& bar) {
    shell::MenuFacility& menus = app.menus();
    auto entries = menus.entries(bar);
    if (!entries) return entries.error();
    shell::MenuRef application;
    for (const shell::MenuRef& entry : entries.value()) {
        if (entry->kind() == shell::MenuEntryKind::submenu) {
            application = entry;
            break;
        }
    }
    if (!application) return Error{"the menu bar has no application menu"};
    const bool granted =
        read_permission(app.settings(), shell::PermissionKind::notifications) == PermissionState::granted;
    auto check = menus.create_check_item({allow_notifications_item, "Показывать уведомления", true, std::nullopt},
                                         granted);
    if (!check) return check.error();
    auto items = menus.entries(application);
    if (!items) return items.error();
    const std::size_t position = std::min(item_position, items.value().size());
    if (Status inserted = menus.insert(application, position, check.value()); !inserted) return inserted;
    app.state().manage(std::make_shared<NotificationsCheckItem>(NotificationsCheckItem{check.value()}));
    return {};
}

bool handle_permission_item(shell::App& app, const shell::MenuEvent& event) {
    if (event.id != allow_notifications_item) return false;
    shell::SettingsStore& store = app.settings();
    // The mark has flipped already: granted becomes denied, and anything
    // else (denied, or never asked) becomes granted.
    const bool was_granted =
        read_permission(store, shell::PermissionKind::notifications) == PermissionState::granted;
    const PermissionState now = was_granted ? PermissionState::denied : PermissionState::granted;
    if (Status kept = remember_permission(store, shell::PermissionKind::notifications, now); !kept) {
        report_failure("Could not save Velvinor settings: ", kept.error());
    }
    if (auto check = app.state().get<NotificationsCheckItem>()) {
        (void)app.menus().set_checked(check->item, now == PermissionState::granted);
    }
    return true;
}

}  // namespace velvinor
