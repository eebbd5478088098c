#include "app/main_window.hpp"

#include <memory>

#include "app/download_failure_text.hpp"
#include "app/app_badge.hpp"
#include "app/download_notice_text.hpp"
#include "app/download_policy.hpp"
#include "app/navigation_guard.hpp"
#include "app/notifications.hpp"
#include "app/page_recovery.hpp"
#include "app/script_dialogs.hpp"
#include "app/window_keys.hpp"
#include "app/window_geometry.hpp"
#include "app/permissions.hpp"
#include "build_settings.hpp"
#include "build_settings/web_app.hpp"
#include "links/pending_task.hpp"
#include "links/task_links.hpp"
#include "util/report.hpp"
#include "view/view_actions.hpp"

namespace velvinor {

namespace {

constexpr char product_name[] = "Velvinor";
// Where nothing else is kept.
constexpr shell::LogicalSize main_window_size{1200, 800};

}  // namespace

shell::WindowSettings main_window_settings(shell::App& app, const url::Url& start) {
    shell::SystemOpener& opener = app.system_opener();
    shell::SettingsStore& store = app.settings();
    shell::WindowSettings settings{
        .label = shell::main_window_label,
        .start_url = start,
        .title = product_name,
        .transparent_overlay_title_bar = true,
        .hidden_title = true,
        .inner_size = main_window_size,
        .min_inner_size = least_window_size,
        .page_start_script = std::string(flag_script),
        .native_file_drop = false,
        .on_navigation = {},
        .on_new_window = {},
        .on_page_event = {},
        .may_download = [origin = start.origin()](const shell::DownloadStart& download) {
            return check_download(download, origin);
        },
        .download_name = [](std::string_view suggested) { return suggested_download_name(suggested); },
        .save_dialog_turn = [](const shell::SaveDialogQueue& queue) { return save_dialog_turn(queue); },
        .download_failure_text = [](std::string_view file_name, const shell::DownloadFailureFacts& facts) {
            const shell::DownloadFailure why = download_failure_of(facts);
            return shell::DownloadFailureReport{download_failure_text(file_name, why),
                                                download_failure_description(why)};
        },
        .script_dialog = [origin = start.origin()](const shell::ScriptDialogRequest& request) {
            return script_dialog_look(request, origin);
        },
        .may_step_history = {},
        .on_view_key = {},
        .download_folder = [](const shell::DownloadFolders& found) { return download_start_folder(found); },
        .download_finished_text = [](std::string_view file_name) { return download_finished_notice(file_name); },
        .open_folder = [&opener](std::string_view folder_address) {
            return open_download_folder(opener, folder_address);
        },
        .restore_geometry = [&store](const shell::ScreenFacts& facts) {
            return place_window(read_window_geometry(store), facts, main_window_size);
        },
        .keep_geometry = [&store](const shell::WindowGeometry& now) {
            if (Status kept = keep_window_geometry(store, now); !kept) {
                report_failure("Could not save the Velvinor window's size: ", kept.error());
            }
        },
        .permissions = {},
        .notifications = {},
        .badge = {},
    };
    // The policy keeps the origin of the first page for the window's life;
    // both policies share the window's opener budget.
    auto openings = std::make_shared<OpenerBudget>();
    // The page's recovery is asked first: a load of the window's own that
    // leaves the app before the app has shown is its to report, and no one
    // else's to open.
    auto recovery = std::make_shared<PageRecovery>(start, product_name, build::max_document_bytes);
    settings.on_page_event = reporting_page_recovery(recovery);
    settings.on_navigation = [&opener, openings, recovery,
                              allowed = start.origin()](const shell::NavigationRequest& request) {
        if (recovery->keeps_off(request.target)) return false;
        return decide_navigation(opener, *openings, allowed, request, OpenerBudget::Clock::now());
    };
    settings.on_new_window = [&opener, openings](const shell::NavigationRequest& request) {
        decide_new_window(opener, *openings, request, OpenerBudget::Clock::now());
    };
    settings.may_step_history = [allowed = start.origin()](const url::Url& neighbour) {
        return may_step_history(allowed, neighbour);
    };
    // The same as choosing the item: the zoom it sets is the one the menu
    // remembers.
    settings.on_view_key = [&app](shell::ViewKey key) {
        handle_menu_event(app, shell::MenuEvent{std::string(view_key_item(key))});
    };
    settings.permissions = permission_rules(store, start.origin());
    // The user may take the permission back from the menu at any time.
    settings.notifications = notification_rules(start.origin(), [&store] {
        return read_permission(store, shell::PermissionKind::notifications) == PermissionState::granted;
    });
    settings.badge = badge_rules(start.origin());
    return settings;
}

Status setup_main_window(shell::App& app) {
    // The subscription comes first so that no link delivered while the
    // window is being made is lost.
    app.task_links().subscribe([&app](const std::string& payload) { handle_task_link_event(app, payload); });

    auto current = app.task_links().current_links();
    if (!current) return current.error();

    auto pending = app.state().get<PendingTask>();
    std::optional<url::Url> start = pending ? pending->take() : std::nullopt;
    if (!start && current.value()) {
        for (const url::Url& link : *current.value()) {
            if ((start = task_address_from_link(link.href()))) break;
        }
    }
    if (!start) start = web_app_base_url();

    auto window = app.create_window(main_window_settings(app, *start));
    if (!window) return window.error();
    restore_zoom(app, *window.value());

    // A second start may have stored a task between the first take and the
    // moment the window existed.
    if (pending) {
        if (auto handed_over = pending->take()) route_task(app, std::move(handed_over));
    }
    return {};
}

}  // namespace velvinor
