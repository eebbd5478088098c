#include <gtest/gtest.h>

#include "app/app_badge.hpp"
#include "app/notifications.hpp"
#include "app/permission_menu.hpp"
#include "app/permissions.hpp"
#include "test_shell.hpp"

namespace velvinor {
namespace {

using shell::PermissionDecision;
using shell::PermissionKind;
using Answer = shell::PermissionDecision::Answer;

url::Origin app_origin() { return url::Url::parse("https://app.example/")->origin(); }

TEST(DecidePermission, OnlyTheTopFrameOfTheAppOriginIsEverAsked) {
    struct Case {
        std::optional<std::string_view> address;
        bool top;
        PermissionState remembered;
        Answer expected;
    };
    const Case cases[] = {
        {"https://app.example/tasks?x=1", true, PermissionState::default_state, Answer::ask},
        {"https://app.example/", true, PermissionState::granted, Answer::grant},
        {"https://app.example/", true, PermissionState::denied, Answer::deny},
        // A frame, even of the app origin and with the answer given.
        {"https://app.example/", false, PermissionState::granted, Answer::deny},
        {"https://app.example/", false, PermissionState::default_state, Answer::deny},
        // Other origins: scheme, port, host, opaque.
        {"http://app.example/", true, PermissionState::granted, Answer::deny},
        {"https://app.example:8443/", true, PermissionState::default_state, Answer::deny},
        {"https://other.example/", true, PermissionState::granted, Answer::deny},
        {"data:text/html,x", true, PermissionState::default_state, Answer::deny},
        {"about:blank", true, PermissionState::granted, Answer::deny},
        {"not an address", true, PermissionState::granted, Answer::deny},
        {std::nullopt, true, PermissionState::granted, Answer::deny},
    };
    for (const Case& c : cases) {
        shell::PermissionRequest request{PermissionKind::geolocation, c.address, c.top};
        PermissionDecision decision = decide_permission(request, app_origin(), c.remembered);
        EXPECT_EQ(decision.answer, c.expected) << c.address.value_or("(none)") << " top=" << c.top;
        EXPECT_EQ(decision.question.empty(), c.expected != Answer::ask);
    }
}

TEST(DecidePermission, AsksEachKindInRussian) {
    const std::pair<PermissionKind, std::string_view> questions[] = {
        {PermissionKind::notifications, "Разрешить Velvinor показывать уведомления?"},
        {PermissionKind::geolocation, "Разрешить Velvinor определять ваше местоположение?"},
        {PermissionKind::camera, "Разрешить Velvinor использовать камеру?"},
        {PermissionKind::microphone, "Разрешить Velvinor использовать микрофон?"},
        {PermissionKind::clipboard_read, "Разрешить Velvinor читать содержимое буфера обмена?"},
        {PermissionKind::persistent_storage, "Разрешить Velvinor хранить данные на этом компьютере без удаления?"},
    };
    for (const auto& [kind, text] : questions) {
        PermissionDecision decision = decide_permission({kind, "https://app.example/", true}, app_origin(),
                                                        PermissionState::default_state);
        EXPECT_EQ(decision.question, text);
        EXPECT_EQ(decision.allow_label, "Разрешить");
        EXPECT_EQ(decision.deny_label, "Запретить");
    }
}

TEST(PermissionRules, RemembersEachKindApartBesideTheZoom) {
    testing::TestApp app(testing::test_context());
    auto& values = app.test_settings().values;
    values["InterfaceZoomPercent"] = std::int64_t{130};
    shell::PermissionRules rules = permission_rules(app.settings(), app_origin());
    EXPECT_EQ(rules.notifications_allowed(), std::nullopt);
    rules.answered(PermissionKind::notifications, false);
    rules.answered(PermissionKind::clipboard_read, true);
    EXPECT_EQ(std::get<std::int64_t>(values["PermissionNotifications"]), 2);
    EXPECT_EQ(std::get<std::int64_t>(values["PermissionClipboardRead"]), 1);
    EXPECT_EQ(std::get<std::int64_t>(values["InterfaceZoomPercent"]), 130);
    EXPECT_EQ(rules.notifications_allowed(), std::optional<bool>(false));
    EXPECT_EQ(rules.decide({PermissionKind::clipboard_read, "https://app.example/", true}).answer, Answer::grant);
    EXPECT_EQ(rules.decide({PermissionKind::geolocation, "https://app.example/", true}).answer, Answer::ask);
    // A stored value the program never writes reads as not asked.
    values["PermissionGeolocation"] = std::int64_t{7};
    EXPECT_EQ(read_permission(app.settings(), PermissionKind::geolocation), PermissionState::default_state);
}

TEST(NotificationLedger, TagsReplaceAndThePageHearsEachSignalOfItsLiveOnesOnly) {
    NotificationLedger ledger;
    using shell::NotificationSignal;
    EXPECT_FALSE(ledger.plan({1, "Т", "Б", "", std::nullopt}, false).deliver);
    EXPECT_EQ(ledger.live(), 0u);

    shell::NotificationDelivery first = ledger.plan({1, "Т", "Б", "task-42", std::nullopt}, true);
    EXPECT_TRUE(first.deliver);
    EXPECT_EQ(first.app_name, "Velvinor");
    EXPECT_EQ(first.app_icon, "velvinor");
    EXPECT_EQ(first.replaces, 0u);
    ledger.delivered(1, 10);
    EXPECT_EQ(ledger.plan({2, "Т", "Б", "", std::nullopt}, true).replaces, 0u);
    ledger.delivered(2, 11);

    // The same tag takes the earlier one's place.
    shell::NotificationDelivery second = ledger.plan({3, "Т", "Б", "task-42", std::nullopt}, true);
    EXPECT_EQ(second.replaces, 10u);
    EXPECT_EQ(second.replaced_page_id, 1u);
    ledger.delivered(3, 10);
    EXPECT_EQ(ledger.heard(10, NotificationSignal::clicked), std::optional<std::uint64_t>(3));
    EXPECT_EQ(ledger.heard(10, NotificationSignal::clicked), std::optional<std::uint64_t>(3));
    EXPECT_EQ(ledger.heard(10, NotificationSignal::closed), std::optional<std::uint64_t>(3));
    // Nothing after close, and nothing for numbers that were never the page's.
    EXPECT_EQ(ledger.heard(10, NotificationSignal::clicked), std::nullopt);
    EXPECT_EQ(ledger.heard(99, NotificationSignal::closed), std::nullopt);
    EXPECT_EQ(ledger.heard(0, NotificationSignal::clicked), std::nullopt);

    // Withdrawn by the page: the service closes it, once, and the page
    // hears nothing more of it.
    ledger.withdrawn(2);
    ledger.withdrawn(2);
    EXPECT_EQ(ledger.heard(11, NotificationSignal::clicked), std::nullopt);
    EXPECT_EQ(ledger.to_close(), std::vector<std::uint32_t>{11});
    EXPECT_EQ(ledger.to_close(), std::vector<std::uint32_t>{});
    EXPECT_EQ(ledger.live(), 0u);
}

TEST(NotificationRules, OnlyTheTopFrameOfTheAppOriginShowsAndOnlyWhileTheUserAllows) {
    struct Case {
        std::optional<std::string_view> address;
        bool top;
        bool allowed;
        bool delivered;
    };
    const Case cases[] = {
        {"https://app.example/tasks", true, true, true},
        {"https://app.example/tasks", true, false, false},
        {"https://app.example/tasks", false, true, false},
        {"https://other.example/", true, true, false},
        {"http://app.example/", true, true, false},
        {"about:blank", true, true, false},
        {std::nullopt, true, true, false},
    };
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        bool allowed = c.allowed;
        shell::NotificationRules rules = notification_rules(app_origin(), [&allowed] { return allowed; });
        shell::PageNotification notification{++id, "Т", "Б", "", c.address, c.top};
        EXPECT_EQ(rules.plan(notification).deliver, c.delivered) << c.address.value_or("(none)") << " top=" << c.top;
    }
}

TEST(NotificationLedger, TheNextOfATagTakesThePlaceOfOneTheEngineWithdrewJustBefore) {
    NotificationLedger ledger;
    (void)ledger.plan({1, "Т", "Б", "task-42", std::nullopt}, true);
    ledger.delivered(1, 10);
    (void)ledger.plan({2, "Т", "Б", "other", std::nullopt}, true);
    ledger.delivered(2, 20);
    // The engine closes the earlier one of the tag, then shows the next.
    ledger.withdrawn(1);
    ledger.withdrawn(2);
    shell::NotificationDelivery next = ledger.plan({3, "Т", "Б", "task-42", std::nullopt}, true);
    EXPECT_EQ(next.replaces, 10u);
    EXPECT_EQ(next.replaced_page_id, 0u);
    ledger.delivered(3, 10);
    // Only the one nobody took the place of is closed.
    EXPECT_EQ(ledger.to_close(), std::vector<std::uint32_t>{20});
    // A notification without a tag takes nobody's place.
    ledger.withdrawn(3);
    EXPECT_EQ(ledger.plan({4, "Т", "Б", "", std::nullopt}, true).replaces, 0u);
    EXPECT_EQ(ledger.to_close(), std::vector<std::uint32_t>{10});
}

TEST(AppBadge, CountsTheScriptSendsAndNothingElse) {
    struct Case {
        std::string_view message;
        std::optional<std::pair<std::int64_t, bool>> expected;
    };
    const Case cases[] = {
        {"7", {{7, true}}},
        {"0", {{0, false}}},
        {"flag", {{0, false}}},
        {"9007199254740991", {{9007199254740991, true}}},
        {"9007199254740992", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"07", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        auto update = parse_badge_message(c.message);
        ASSERT_EQ(update.has_value(), c.expected.has_value()) << c.message;
        if (update) {
            EXPECT_EQ(update->count, c.expected->first) << c.message;
            EXPECT_EQ(update->visible, c.expected->second) << c.message;
        }
    }
    EXPECT_TRUE(badge_update("3", "https://app.example/x", true, app_origin()));
    EXPECT_FALSE(badge_update("3", "https://app.example/x", false, app_origin()));
    EXPECT_FALSE(badge_update("3", "https://other.example/", true, app_origin()));
}

TEST(PermissionMenu, TheApplicationMenusItemShowsAndFlipsTheNotificationAnswer) {
    struct Case {
        std::optional<std::int64_t> stored;
        const char* mark;
        std::int64_t after_choice;
    };
    const Case cases[] = {
        {std::nullopt, "[ ]", 1},
        {1, "[x]", 2},
        {2, "[ ]", 1},
    };
    for (const Case& c : cases) {
        testing::TestApp app(testing::test_context());
        if (c.stored) app.test_settings().values["PermissionNotifications"] = *c.stored;
        auto bar = app.menus().standard_menu_bar();
        ASSERT_TRUE(bar.ok());
        ASSERT_TRUE(add_permission_items(app, bar.value()).ok());
        auto lines = testing::describe_menu(bar.value());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "submenu Velvinor");
        EXPECT_EQ(lines[1], std::string("  check allow-notifications Показывать уведомления ") + c.mark);

        EXPECT_FALSE(handle_permission_item(app, {"zoom-in"}));
        EXPECT_TRUE(handle_permission_item(app, {"allow-notifications"}));
        EXPECT_EQ(std::get<std::int64_t>(app.test_settings().values["PermissionNotifications"]), c.after_choice);
        lines = testing::describe_menu(bar.value());
        EXPECT_EQ(lines[1], std::string("  check allow-notifications Показывать уведомления ") +
                                (c.after_choice == 1 ? "[x]" : "[ ]"));
    }
}

}  // namespace
}  // namespace velvinor
