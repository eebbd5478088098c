// The host as the program runs it, over the test platform: the start
// sequence, a second start's hand-over, a page call from the engine's
// pieces to the reply text, and the scripts a crash of the page cut off.
#include "host/host.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "build_settings/web_app.hpp"
#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

using testing::Call;
using testing::TestPlatform;

// A Host over one TestPlatform per run, whose menus and task links are the
// recording fakes.
struct HostFixture {
    testing::Recorder recorder;
    std::function<void(TestPlatform&)> prepare;
    Host host{[this](const ShellConfig&) {
                  auto platform = std::make_unique<TestPlatform>(recorder);
                  if (prepare) prepare(*platform);
                  return std::unique_ptr<Platform>(std::move(platform));
              },
              [](Platform& platform) {
                  auto& test = static_cast<TestPlatform&>(platform);
                  return FacilityOverrides{&test.menus, &test.task_links};
              }};

    Status run() { return host.run(ShellConfig{"Velvinor", "0.1.12", "com.velvinor.test", {}, {}, {}, {}}, {}); }
};

TEST(HostSequence, MenuThenSetupOnceThenTheLoopThenTheEnd) {
    HostFixture f;
    std::vector<std::string> order;
    f.host.manage(std::make_shared<int>(5));
    f.host.menu_builder([&](App& app) -> Result<MenuRef> {
        order.push_back(app.state().get<int>() ? "menu with state" : "menu without state");
        return app.menus().standard_menu_bar();
    });
    f.host.menu_event_handler([&](App&, const MenuEvent& event) { order.push_back("event " + event.id); });
    f.host.setup([&](App&) -> Status {
        order.push_back("setup");
        return {};
    });
    f.prepare = [&](TestPlatform& platform) {
        platform.while_running = [&order, &platform] {
            order.push_back("running");
            // A second "ready" from the desktop does not set up again.
            EXPECT_TRUE(platform.events->ready().ok());
            ASSERT_TRUE(platform.menu_events);
            platform.menu_events(MenuEvent{"zoom-in"});
        };
    };
    ASSERT_TRUE(f.run().ok());
    EXPECT_EQ(order, (std::vector<std::string>{"menu with state", "setup", "running", "event zoom-in"}));
    EXPECT_EQ(f.recorder.calls_of("menus.install").size(), 1u);
}

TEST(HostSequence, AFailureOfAStepEndsTheRunWithItsText) {
    struct Case {
        const char* what;
        bool twice_registered;
        const char* refuse;
        bool setup_fails;
        const char* error;
        bool setup_ran;
    };
    const Case cases[] = {
        {"a command registered twice", true, nullptr, false,
         "the page command copy_telegram_table is registered twice or without a handler", false},
        {"the menu bar is refused", false, "menus.install", false, "refused", false},
        {"the menu build fails", false, "menus.standard_menu_bar", false, "refused", false},
        {"the setup step fails", false, nullptr, true, "no window", true},
    };
    for (const Case& c : cases) {
        HostFixture f;
        bool setup_ran = false;
        const auto handler = [](App&, const CommandCall&) { return CommandReply::resolve("null"); };
        f.host.page_command("copy_telegram_table", handler);
        if (c.twice_registered) f.host.page_command("copy_telegram_table", handler);
        f.host.menu_builder([](App& app) { return app.menus().standard_menu_bar(); });
        f.host.setup([&](App&) -> Status {
            setup_ran = true;
            if (c.setup_fails) return Error{"no window"};
            return {};
        });
        if (c.refuse) f.recorder.refuse(c.refuse, "refused");
        Status ran = f.run();
        ASSERT_FALSE(ran.ok()) << c.what;
        EXPECT_EQ(ran.error().text, c.error) << c.what;
        EXPECT_EQ(setup_ran, c.setup_ran) << c.what;
    }
}

// The hand-over runs on a thread of its own, and reaches the windows only
// through the main loop; the desktop's "again, without arguments" is a
// second start with the program's name alone.
TEST(HostSecondStart, HandsOverOnItsOwnThreadAndReachesTheLoopThroughThePlatform) {
    HostFixture f;
    const std::thread::id main_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> handed;
    std::vector<bool> on_own_thread;
    f.host.single_instance([&](App& app, std::vector<std::string> arguments, std::string directory) {
        arguments.push_back(directory);
        std::lock_guard lock(mutex);
        const std::size_t index = handed.size();
        handed.push_back(std::move(arguments));
        on_own_thread.push_back(std::this_thread::get_id() != main_thread);
        EXPECT_TRUE(app.run_on_main_thread([&, index] {
            std::lock_guard job_lock(mutex);
            handed[index].push_back(std::this_thread::get_id() == main_thread ? "ran on the loop" : "ran elsewhere");
        }));
        changed.notify_all();
    });
    f.prepare = [&](TestPlatform& platform) {
        platform.while_running = [&, &platform = platform] {
            platform.events->second_start({"velvinor", "velvinor://task/7"}, "/home/user");
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return handed.size() == 1; });
            }
            EXPECT_EQ(platform.run_main_thread_jobs(), 1u);
            platform.events->reopen();
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return handed.size() == 2; });
        };
    };
    ASSERT_TRUE(f.run().ok());
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{"velvinor", "velvinor://task/7", "/home/user", "ran on the loop"}));
    EXPECT_EQ(handed[1], (std::vector<std::string>{"Velvinor", "", "ran on the loop"}));
    EXPECT_EQ(on_own_thread, (std::vector<bool>{true, true}));
    EXPECT_EQ(f.recorder.calls_of("main.queue").size(), 2u);
}

// Off the loop's thread, run_on_main_thread is the platform's post; on it,
// the job runs at once, and not at all once the loop has ended.
TEST(HostSecondStart, AfterTheLoopEndedNoJobRuns) {
    testing::TestApp app(testing::test_context());
    int ran = 0;
    EXPECT_TRUE(app.run_on_main_thread([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    app.end_of_loop();
    EXPECT_FALSE(app.run_on_main_thread([&] { ++ran; }));
    std::thread other([&] { EXPECT_TRUE(app.run_on_main_thread([&] { ++ran; })); });
    other.join();
    app.end_main_loop();
    std::thread late([&] { EXPECT_FALSE(app.run_on_main_thread([&] { ++ran; })); });
    late.join();
    EXPECT_EQ(app.run_main_thread_jobs(), 0u);
    EXPECT_EQ(ran, 1);
}

// The window's command bridge as a backend feeds it: messages as the engine
// read them, answered with the relay's reply text.
struct BridgeFixture {
    testing::TestApp app{testing::test_context()};
    std::function<std::string(const BridgeMessage&)> bridge;
    std::string address = web_app_base_url().href() + "tasks/7?view=table";

    BridgeFixture() {
        auto made = app.create_window(testing::window_settings("main", web_app_base_url()));
        EXPECT_TRUE(made.ok());
        bridge = app.test_window()->hooks().bridge_message;
        EXPECT_TRUE(bridge);
        app.recorder.clear();
    }

    std::string whole(std::string_view detail, bool top = true) {
        return bridge(BridgeMessage{detail, PiecePlace{}, std::string_view(address), top});
    }
};

TEST(HostBridge, WholeCallsFromTheTopFrameAreAnsweredInTheRelaysEnvelope) {
    struct Case {
        const char* detail;
        bool from_top_frame;
        const char* reply;
        std::vector<Call> window_calls;
    };
    const Case cases[] = {
        {R"({"id":7,"command":"window_toggle_maximize"})", true, R"({"id":"7","ok":true,"value":null})",
         {{"window.toggle_maximize", ""}}},
        {R"({"id":"a\"b","command":"window_start_dragging","args":{}})", true,
         R"({"id":"\"a\\\"b\"","ok":true,"value":null})", {{"window.start_dragging", ""}}},
        // From a document other than the view's: refused once the name is
        // known, and nothing of the window is touched.
        {R"({"id":1,"command":"window_toggle_maximize"})", false,
         R"({"id":"1","ok":false,"error":"Command window_toggle_maximize is not allowed for this page"})", {}},
        {R"({"id":2,"command":"list_windows"})", true,
         R"({"id":"2","ok":false,"error":"Command list_windows is not allowed for this page"})", {}},
        // Not JSON throughout: answered to nobody.
        {R"({"id":3,"command":"window_toggle_maximize"} x)", true,
         R"({"ok":false,"error":"The command returned a value that is not JSON"})", {}},
    };
    for (const Case& c : cases) {
        BridgeFixture f;
        EXPECT_EQ(f.whole(c.detail, c.from_top_frame), c.reply) << c.detail;
        EXPECT_EQ(f.app.recorder.calls(), c.window_calls) << c.detail;
    }
}

TEST(HostBridge, PiecesAreJoinedAndAnsweredOnTheLastOne) {
    BridgeFixture f;
    const std::string detail = R"({"id":9,"command":"window_toggle_maximize","args":{"pad":"xxxxxxxxxx"}})";
    const std::string_view first = std::string_view(detail).substr(0, 20);
    const std::string_view second = std::string_view(detail).substr(20, 25);
    const std::string_view last = std::string_view(detail).substr(45);
    EXPECT_EQ(f.bridge({first, PiecePlace{0, true}, std::nullopt, true}), "null");
    EXPECT_EQ(f.bridge({second, PiecePlace{1, true}, std::nullopt, true}), "null");
    EXPECT_TRUE(f.app.recorder.calls().empty());
    EXPECT_EQ(f.bridge({last, PiecePlace{2, false}, std::string_view(f.address), true}),
              R"({"id":"9","ok":true,"value":null})");
    EXPECT_EQ(f.app.recorder.calls(), (std::vector<Call>{{"window.toggle_maximize", ""}}));

    const std::string malformed = R"({"ok":false,"error":"The command call is malformed"})";
    struct Broken {
        const char* what;
        BridgeMessage message;
    };
    const Broken broken[] = {
        {"no text", {std::nullopt, PiecePlace{}, std::string_view(f.address), true}},
        {"no place", {std::string_view("{}"), std::nullopt, std::string_view(f.address), true}},
        {"a whole call without the engine's address", {std::string_view("{}"), PiecePlace{}, std::nullopt, true}},
        {"a piece after nothing", {std::string_view("{}"), PiecePlace{3, false}, std::string_view(f.address), true}},
        {"a whole call that says more follows", {std::string_view("{}"), PiecePlace{std::nullopt, true}, {}, true}},
    };
    for (const Broken& b : broken) EXPECT_EQ(f.bridge(b.message), malformed) << b.what;

    // A piece 0 after a broken message starts afresh; one out of order drops
    // what came before.
    EXPECT_EQ(f.bridge({first, PiecePlace{0, true}, std::nullopt, true}), "null");
    EXPECT_EQ(f.bridge({second, PiecePlace{2, true}, std::nullopt, true}), malformed);
    EXPECT_EQ(f.bridge({last, PiecePlace{1, false}, std::string_view(f.address), true}), malformed);
}

TEST(HostBridge, TheEnvelopeCarriesValuesThatAreJsonAndRejectsTheRest) {
    struct Case {
        PageAnswer answer;
        const char* envelope;
    };
    const Case cases[] = {
        {{"1", CommandReply::resolve(R"({"a":[1,2]})")}, R"({"id":"1","ok":true,"value":{"a":[1,2]}})"},
        {{"1", CommandReply::resolve("true")}, R"({"id":"1","ok":true,"value":true})"},
        {{"1", CommandReply::resolve("not json")},
         R"({"id":"1","ok":false,"error":"The command returned a value that is not JSON"})"},
        {{"1", CommandReply::resolve("1 2")},
         R"({"id":"1","ok":false,"error":"The command returned a value that is not JSON"})"},
        {{"", CommandReply::reject("Буфер обмена недоступен")},
         R"({"ok":false,"error":"Буфер обмена недоступен"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(reply_envelope(c.answer), c.envelope) << c.answer.reply.json;
}

// What the page's recovery answers, by event: the page takes scripts once a
// load has finished, and not after its process ended or a load failed.
PageRecoveryOutput fake_recovery(const PageEvent& event) {
    PageRecoveryOutput out;
    out.page_takes_scripts = event.kind == PageEvent::Kind::load_finished;
    return out;
}

PageEvent event_of(PageEvent::Kind kind) {
    PageEvent event;
    event.kind = kind;
    return event;
}

// The window `main` with the fake recovery, and its native side.
std::shared_ptr<testing::TestPlatformWindow> open_recovering_window(testing::TestApp& app) {
    WindowSettings settings = testing::window_settings("main", web_app_base_url());
    settings.on_page_event = fake_recovery;
    EXPECT_TRUE(app.create_window(std::move(settings)).ok());
    return app.test_window();
}

TEST(HostScripts, ACrashCutsOffScriptsThatTheNextLoadedDocumentGetsAgain) {
    testing::TestApp app(testing::test_context());
    auto native = open_recovering_window(app);
    auto window = app.find_window("main");
    ASSERT_TRUE(native && window);
    Webview& page = window->webview();

    // The first load is under way: no document of the page's own yet.
    EXPECT_FALSE(page.evaluate_script("too_early()").ok());
    native->page_event(event_of(PageEvent::Kind::load_finished));
    ASSERT_TRUE(page.evaluate_script("answered()").ok());
    native->answer_scripts();
    ASSERT_TRUE(page.evaluate_script("first()").ok());
    ASSERT_TRUE(page.evaluate_script("second()").ok());
    // The engine tells of the crash after a moment: the two went to a
    // process that had gone.
    native->forget_scripts();
    native->page_event(event_of(PageEvent::Kind::web_process_ended));
    app.recorder.clear();

    Status refused = page.evaluate_script("while_down()");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "the page shows no document: its last load failed or its process has ended");
    // A failed load keeps them; the next finished one gets them, once.
    native->page_event(event_of(PageEvent::Kind::load_failed));
    EXPECT_TRUE(app.recorder.calls().empty());
    native->page_event(event_of(PageEvent::Kind::load_finished));
    EXPECT_EQ(app.recorder.calls(), (std::vector<Call>{{"webview.evaluate_script", "first()"},
                                                       {"webview.evaluate_script", "second()"}}));
    native->answer_scripts();
    app.recorder.clear();
    native->page_event(event_of(PageEvent::Kind::web_process_ended));
    native->page_event(event_of(PageEvent::Kind::load_finished));
    EXPECT_TRUE(app.recorder.calls().empty());
}

TEST(HostScripts, AtMostSixteenAreKeptForTheNextDocument) {
    testing::TestApp app(testing::test_context());
    auto native = open_recovering_window(app);
    ASSERT_TRUE(native);
    Webview& page = app.find_window("main")->webview();
    native->page_event(event_of(PageEvent::Kind::load_finished));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(page.evaluate_script("task(" + std::to_string(i) + ")").ok());
    native->page_event(event_of(PageEvent::Kind::web_process_ended));
    app.recorder.clear();
    native->page_event(event_of(PageEvent::Kind::load_finished));
    const auto resent = app.recorder.calls_of("webview.evaluate_script");
    ASSERT_EQ(resent.size(), 16u);
    EXPECT_EQ(resent.front().arg, "task(4)");
    EXPECT_EQ(resent.back().arg, "task(19)");
}

// The window's settings are checked before any platform sees them, and a
// window the user closed is no longer found.
TEST(HostWindows, CheckedBeforeThePlatformAndForgottenWhenClosed) {
    testing::TestApp app(testing::test_context());
    WindowSettings bad = testing::window_settings("main", web_app_base_url());
    bad.on_navigation = nullptr;
    EXPECT_FALSE(app.create_window(std::move(bad)).ok());
    EXPECT_TRUE(app.recorder.calls_of("app.create_window").empty());

    ASSERT_TRUE(app.create_window(testing::window_settings("main", web_app_base_url())).ok());
    EXPECT_FALSE(app.create_window(testing::window_settings("main", web_app_base_url())).ok());
    ASSERT_TRUE(app.find_window("main"));
    app.close_window("main");
    EXPECT_FALSE(app.find_window("main"));
    EXPECT_TRUE(app.create_window(testing::window_settings("main", web_app_base_url())).ok());
}

}  // namespace
}  // namespace velvinor::shell
