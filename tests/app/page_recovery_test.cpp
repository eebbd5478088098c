#include "app/page_recovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_shell.hpp"

namespace velvinor::shell {
namespace {

using Kind = PageEvent::Kind;
using ms = RecoveryTime;

constexpr char start[] = "https://app.example/";
constexpr char task[] = "https://app.example/?task=7";
constexpr char foreign[] = "https://other.example/";

PageEvent event(Kind kind, int at, const char* address = nullptr) {
    PageEvent e;
    e.kind = kind;
    e.now = ms{at};
    if (address != nullptr) e.address = testing::parse_url(address);
    return e;
}

PageEvent failed(int at, const char* address, LoadFailure failure, int status = 0) {
    PageEvent e = event(Kind::load_failed, at, address);
    e.failure = failure;
    e.status = status;
    return e;
}

// One event and what the window shows and does after it. An unset
// expectation is not looked at.
struct Step {
    PageEvent event;
    std::optional<std::string> load = std::nullopt;   // "" for no load
    std::optional<std::string> error = std::nullopt;  // the reason shown, "" for no error view
    std::optional<bool> scripts = std::nullopt;
    std::optional<int> wake = std::nullopt;  // -1 for no wake-up
    std::optional<bool> indicator = std::nullopt;
    std::optional<bool> stop = std::nullopt;
    std::optional<std::string> report = std::nullopt;  // a part of the only line; "" for none
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

void run(const Case& c) {
    PageRecovery recovery(testing::parse_url(start), "Velvinor");
    int index = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(index++));
        PageRecoveryOutput out = recovery.handle(step.event);
        if (step.load) {
            EXPECT_EQ(out.load ? out.load->href() : "", *step.load);
        }
        if (step.error) {
            EXPECT_EQ(out.error_view ? out.error_view->reason : "", *step.error);
        }
        if (step.scripts) {
            EXPECT_EQ(out.page_takes_scripts, *step.scripts);
        }
        if (step.wake) {
            EXPECT_EQ(out.wake_at ? static_cast<int>(out.wake_at->count()) : -1, *step.wake);
        }
        if (step.indicator) {
            EXPECT_EQ(out.loading_indicator, *step.indicator);
        }
        if (step.stop) {
            EXPECT_EQ(out.stop_loading, *step.stop);
        }
        if (step.report) {
            if (step.report->empty()) {
                EXPECT_TRUE(out.report_lines.empty());
            } else {
                ASSERT_EQ(out.report_lines.size(), 1u);
                EXPECT_NE(out.report_lines[0].find(*step.report), std::string::npos) << out.report_lines[0];
            }
        }
    }
}

TEST(PageRecovery, WebProcessEnd) {
    const Case cases[] = {
        {"a crash reloads the address the page last committed",
         {{event(Kind::load_started, 0), "", "", false},
          {event(Kind::load_committed, 100, task), "", "", false},
          {event(Kind::load_finished, 200), "", "", true, -1, false},
          {event(Kind::web_process_ended, 5000), task, "", false, 5300, false, false,
           "Velvinor's page stopped: its process ended; loading https://app.example/?task=7 again"},
          {event(Kind::load_started, 5010), "", "", false},
          {event(Kind::load_committed, 5200, task), "", "", false}}},
        {"a second crash within 10 s shows the error view and waits for the user",
         {{event(Kind::load_committed, 100, start), "", "", false},
          {event(Kind::web_process_ended, 1000), start, "", false},
          {event(Kind::load_committed, 1500, start), "", "", false},
          {event(Kind::load_finished, 1600), "", "", true, -1},
          {event(Kind::web_process_ended, 10999), "", "Страница приложения перестала работать.", false, -1, false,
           false, "again within 10 s"},
          {event(Kind::network_available, 12000), "", "Страница приложения перестала работать.", false, -1},
          {event(Kind::timer, 60000), "", "Страница приложения перестала работать.", false, -1},
          {event(Kind::retry_pressed, 61000), start, "Страница приложения перестала работать.", false},
          {event(Kind::load_committed, 61500, start), "", "", false},
          // Ten seconds after the last crash a crash reloads again.
          {event(Kind::web_process_ended, 70999), start, "", false, std::nullopt, std::nullopt, std::nullopt,
           "; loading https://app.example/ again"}}},
        {"a crash ten seconds after the last reloads",
         {{event(Kind::load_committed, 0, start)},
          {event(Kind::web_process_ended, 1000), start},
          {event(Kind::load_committed, 1500, start)},
          {event(Kind::web_process_ended, 11000), start, ""}}},
        {"the engine's words go into the line",
         [] {
             PageEvent crash = event(Kind::web_process_ended, 1000);
             crash.detail = "the web process crashed";
             return std::vector<Step>{{event(Kind::load_committed, 0, start)},
                                      {crash, start, "", false, std::nullopt, std::nullopt, std::nullopt,
                                       "Velvinor's page stopped: the web process crashed; loading"}};
         }()},
    };
    for (const Case& c : cases) run(c);
}

TEST(PageRecovery, FailedLoadsShowTheErrorViewAndRetryWithBackoff) {
    const Case cases[] = {
        {"the server down at start: 2, 4, 8, 16, 30, 30 s between tries, the failed address each time",
         {{event(Kind::load_started, 0), "", "", false, 300},
          {failed(50, task, LoadFailure::no_answer), "", "Сервер не отвечает.", false, 2050, false, false,
           "Could not load Velvinor: the server does not answer at https://app.example/?task=7; trying again in 2 s"},
          {event(Kind::load_finished, 60), "", "Сервер не отвечает.", false, 2050},
          {event(Kind::timer, 2049), "", "Сервер не отвечает.", false, 2050},
          {event(Kind::timer, 2050), task, "Сервер не отвечает.", false, 2350},
          {failed(2100, task, LoadFailure::no_answer), "", "Сервер не отвечает.", false, 6100, false, false,
           "trying again in 4 s"},
          {event(Kind::timer, 6100), task},
          {failed(6100, task, LoadFailure::no_answer), "", std::nullopt, false, 14100},
          {event(Kind::timer, 14100), task},
          {failed(14100, task, LoadFailure::no_answer), "", std::nullopt, false, 30100},
          {event(Kind::timer, 30100), task},
          {failed(30100, task, LoadFailure::no_answer), "", std::nullopt, false, 60100},
          {event(Kind::timer, 60100), task},
          {failed(60100, task, LoadFailure::no_answer), "", std::nullopt, false, 90100},
          {event(Kind::timer, 90100), task},
          {event(Kind::load_committed, 90200, task), "", "", false, 90400},
          {event(Kind::load_finished, 90300), "", "", true, -1},
          // The count starts again after a load that worked.
          {failed(100000, start, LoadFailure::no_answer), "", "Сервер не отвечает.", false, 102000}}},
        {"each reason has its sentence",
         {{failed(0, start, LoadFailure::network_down), "", "Нет подключения к сети.", false, 2000, false, false,
           "there is no network"},
          {failed(10, start, LoadFailure::insecure_connection), "", "Соединение с сервером не защищено.",
           std::nullopt, std::nullopt, std::nullopt, std::nullopt, "the connection is not secure"},
          {failed(20, start, LoadFailure::server_error, 503), "", "Сервер ответил ошибкой 503.", std::nullopt,
           std::nullopt, std::nullopt, std::nullopt, "the server answered with error 503"},
          {failed(30, start, LoadFailure::other), "", "Страница не загрузилась.", std::nullopt, std::nullopt,
           std::nullopt, std::nullopt, "the page did not load"}}},
        {"a failure after the page has shown keeps its address for the retry and refuses scripts",
         {{event(Kind::load_committed, 0, task), "", "", false},
          {event(Kind::load_finished, 10), "", "", true},
          {event(Kind::load_started, 1000)},
          {failed(1100, start, LoadFailure::server_error, 500), "", "Сервер ответил ошибкой 500.", false, 3100},
          {event(Kind::load_abandoned, 1101), "", "Сервер ответил ошибкой 500.", false, 3100},
          {event(Kind::reload_requested, 1500), start, "Сервер ответил ошибкой 500.", false, 1800}}},
        {"a foreign address that fails is not the shell's to show",
         {{event(Kind::load_committed, 0, start), "", "", false},
          {event(Kind::load_started, 1000)},
          {failed(1100, foreign, LoadFailure::no_answer), "", "", true, -1, false, false, ""},
          {event(Kind::retry_pressed, 2000), start}}},
        {"the network back retries a waiting failure at once, and nothing else",
         {{event(Kind::load_committed, 0, start)},
          {event(Kind::load_finished, 10), "", "", true, -1},
          {event(Kind::network_available, 100), ""},
          {failed(1000, start, LoadFailure::network_down), "", "Нет подключения к сети.", false, 3000},
          {event(Kind::network_available, 1500), start, "Нет подключения к сети.", false, 1800},
          // A second notice while that load runs starts no other.
          {event(Kind::network_available, 1510), ""},
          {event(Kind::timer, 3000), ""}}},
        {"a network that comes and goes gets one early try per step of the schedule",
         {{failed(0, start, LoadFailure::network_down), "", std::nullopt, false, 2000},
          {event(Kind::network_available, 100), start},
          {failed(150, start, LoadFailure::network_down), "", std::nullopt, false, 4150},
          // The early try is spent: notices wait for the schedule's try.
          {event(Kind::network_available, 200), ""},
          {event(Kind::network_available, 3000), ""},
          {event(Kind::timer, 4150), start},
          {failed(4200, start, LoadFailure::network_down), "", std::nullopt, false, 12200},
          // The schedule has tried again: the next step has its early try.
          {event(Kind::network_available, 4300), start},
          {failed(4350, start, LoadFailure::network_down), "", std::nullopt, false, 20350},
          {event(Kind::network_available, 4400), ""},
          {event(Kind::timer, 20350), start},
          {event(Kind::load_committed, 20400, start), "", ""},
          {event(Kind::load_finished, 20500)},
          // A load that worked starts the count afresh.
          {failed(30000, start, LoadFailure::network_down), "", std::nullopt, false, 32000},
          {event(Kind::network_available, 30100), start}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(PageRecovery, ALoadWithoutAnswerIsGivenUpAndTheIndicatorWaitsAMoment) {
    const Case cases[] = {
        {"a hanging server: the indicator after 300 ms, the error view after 20 s",
         {{event(Kind::load_started, 1000), "", "", false, 1300, false},
          {event(Kind::timer, 1299), "", "", false, 1300, false},
          {event(Kind::timer, 1300), "", "", false, 21000, true},
          {event(Kind::timer, 20999), "", "", false, 21000, true, false},
          {event(Kind::timer, 21000), "", "Сервер не отвечает.", false, 23000, false, true,
           "the server does not answer (no answer within 20 s) at https://app.example/; trying again in 2 s"},
          // The stop comes back as an abandoned load, which changes nothing.
          {event(Kind::load_abandoned, 21001), "", "Сервер не отвечает.", false, 23000, false, false},
          {event(Kind::timer, 23000), start, "Сервер не отвечает.", false, 23300, false}}},
        {"a quick load shows no indicator",
         {{event(Kind::load_started, 0), "", "", false, 300, false},
          {event(Kind::load_committed, 200, start), "", "", false, 300, false},
          {event(Kind::load_finished, 250), "", "", true, -1, false}}},
        {"a slow document keeps the indicator until it has finished, and takes no script before",
         {{event(Kind::load_started, 0)},
          {event(Kind::load_committed, 250, start), "", "", false, 300, false},
          {event(Kind::timer, 300), "", "", false, 30250, true},
          {event(Kind::timer, 30000), "", "", false, 30250, true, false},
          {event(Kind::load_finished, 30249), "", "", true, -1, false}}},
        {"a document whose parts never arrive is given up 30 s after its answer",
         {{event(Kind::load_started, 0)},
          {event(Kind::load_committed, 1000, task), "", "", false, 31000, true},
          {event(Kind::timer, 30999), "", "", false, 31000, true, false, ""},
          {event(Kind::timer, 31000), "", "Страница загружается слишком долго.", false, 33000, false, true,
           "Could not load Velvinor: the page did not finish loading (not finished within 30 s of its answer) at "
           "https://app.example/?task=7; trying again in 2 s"},
          {event(Kind::load_abandoned, 31001), "", "Страница загружается слишком долго.", false, 33000},
          {event(Kind::load_finished, 31002), "", "Страница загружается слишком долго.", false, 33000},
          {event(Kind::timer, 33000), task, std::nullopt, false},
          // The next document that answers is watched afresh.
          {event(Kind::load_committed, 40000, task), "", "", false, 70000},
          {event(Kind::load_finished, 41000), "", "", true, -1}}},
        {"the refresh asked for while a document loads loads it again, and the watch starts afresh",
         {{event(Kind::load_started, 0)},
          {event(Kind::load_committed, 100, start), "", "", false},
          {event(Kind::reload_requested, 20000), start, "", false, 20300},
          {event(Kind::load_abandoned, 20001)},
          {event(Kind::load_started, 20002), "", "", false, 20302},
          {event(Kind::load_committed, 20100, start), "", "", false, 20302},
          {event(Kind::timer, 30100), "", "", false, 50100, true, false},
          {event(Kind::load_finished, 30200), "", "", true, -1}}},
    };
    for (const Case& c : cases) run(c);
}

// Only a refused certificate is insecurity: a connection that was closed or
// reset, even in the middle of the TLS handshake, is a server that does not
// answer.
TEST(PageRecovery, ConnectionFaultsAreToldApart) {
    const struct {
        ConnectionFault fault;
        const char* reason;
        const char* line;
    } cases[] = {
        {ConnectionFault::closed, "Сервер не отвечает.", "the server does not answer"},
        {ConnectionFault::tls_failed, "Сервер не отвечает.", "the server does not answer"},
        {ConnectionFault::refused, "Сервер не отвечает.", "the server does not answer"},
        {ConnectionFault::timed_out, "Сервер не отвечает.", "the server does not answer"},
        {ConnectionFault::host_not_found, "Сервер не отвечает.", "the server does not answer"},
        {ConnectionFault::network_unreachable, "Нет подключения к сети.", "there is no network"},
        {ConnectionFault::certificate_rejected, "Соединение с сервером не защищено.",
         "the connection is not secure"},
        {ConnectionFault::unknown, "Страница не загрузилась.", "the page did not load"},
    };
    for (const auto& c : cases) {
        PageRecovery recovery(testing::parse_url(start), "Velvinor");
        PageEvent e = event(Kind::load_failed, 0, start);
        e.fault = c.fault;
        const PageRecoveryOutput out = recovery.handle(e);
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(out.error_view.has_value());
        EXPECT_EQ(out.error_view->reason, c.reason);
        ASSERT_EQ(out.report_lines.size(), 1u);
        EXPECT_NE(out.report_lines[0].find(c.line), std::string::npos) << out.report_lines[0];
    }
    // What the backend knows from the answer itself stands.
    PageRecovery recovery(testing::parse_url(start), "Velvinor");
    PageEvent e = failed(0, start, LoadFailure::server_error, 502);
    e.fault = ConnectionFault::closed;
    EXPECT_EQ(recovery.handle(e).error_view->reason, "Сервер ответил ошибкой 502.");
}

PageEvent busy(int at, int status, const char* retry_after, const char* date = "") {
    PageEvent e = failed(at, start, LoadFailure::server_error, status);
    e.retry_after = retry_after;
    e.date = date;
    return e;
}

// A 503 or 429 with Retry-After: never sooner than the server asks nor than
// the schedule, never longer than five minutes, and not cut short by the
// network's return.
TEST(PageRecovery, RetryAfterIsHonouredWithinACap) {
    const Case cases[] = {
        {"seconds",
         {{busy(0, 503, "120"), "", "Сервер ответил ошибкой 503.", false, 120000, false, false,
           "trying again in 120 s, as the server asked"},
          {event(Kind::network_available, 1000), ""},
          {event(Kind::timer, 119999), ""},
          {event(Kind::timer, 120000), start}}},
        {"a 429 too, with a date read against the answer's own Date",
         {{busy(0, 429, "Sun, 06 Nov 1994 08:50:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"),
           "", "Сервер ответил ошибкой 429.", false, 60000, false, false, "trying again in 60 s, as the server asked"}}},
        {"a date across a month's end",
         {{busy(0, 503, "Tue, 01 Mar 2022 00:00:10 GMT", "Mon, 28 Feb 2022 23:59:50 GMT"), "", std::nullopt, false,
           20000}}},
        {"an hour is cut to the cap",
         {{busy(0, 503, "3600"), "", std::nullopt, false, 300000, false, false,
           "trying again in 300 s, as the server asked (it asked for 3600 s)"}}},
        {"digits without end are the cap",
         {{busy(0, 503, "99999999999999999999999"), "", std::nullopt, false, 300000}}},
        {"less than the schedule's wait keeps the schedule, and the network's return may try early",
         {{busy(0, 503, "1"), "", std::nullopt, false, 2000, false, false,
           "trying again in 2 s, the server asked for 1 s"},
          {event(Kind::network_available, 500), start}}},
        {"a header that says nothing usable is the schedule",
         {{busy(0, 503, "soon"), "", std::nullopt, false, 2000, false, false, "error 503 at https://app.example/; trying again in 2 s"},
          {busy(2000, 503, "-5"), "", std::nullopt, false, 6000},
          {busy(6000, 503, "Sun, 06 Nov 1994 08:50:37 GMT"), "", std::nullopt, false, 14000},
          {busy(14000, 503, "Sun, 06 Nov 1994 08:50:37 GMT", "Sun, 06 Nov 1994 08:49:37"), "", std::nullopt, false,
           30000},
          {busy(30000, 503, "Sun, 31 Feb 1994 08:50:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"), "", std::nullopt,
           false, 60000}}},
        {"only 503 and 429 are read",
         {{busy(0, 500, "120"), "", std::nullopt, false, 2000}}},
        {"the server's wait ends with the next failure's own",
         {{busy(0, 503, "60"), "", std::nullopt, false, 60000},
          {event(Kind::timer, 60000), start},
          {failed(60100, start, LoadFailure::network_down), "", std::nullopt, false, 64100},
          {event(Kind::network_available, 60200), start}}},
    };
    for (const Case& c : cases) run(c);
}

PageEvent received(int at, std::uint64_t bytes) {
    PageEvent e = event(Kind::document_received, at);
    e.bytes = bytes;
    return e;
}

// A document that grows past the window's limit is stopped and shown as the
// error view, which retries; below it, or once the load has ended, the size
// changes nothing.
TEST(PageRecovery, ADocumentPastTheSizeLimitIsStopped) {
    constexpr std::uint64_t limit = 1000;
    PageRecovery recovery(testing::parse_url(start), "Velvinor", limit);
    EXPECT_FALSE(recovery.handle(event(Kind::load_started, 0)).stop_loading);
    EXPECT_FALSE(recovery.handle(event(Kind::load_committed, 10, task)).stop_loading);
    PageRecoveryOutput out = recovery.handle(received(100, limit));
    EXPECT_FALSE(out.stop_loading);
    EXPECT_FALSE(out.error_view.has_value());
    out = recovery.handle(received(200, limit + 1));
    EXPECT_TRUE(out.stop_loading);
    EXPECT_TRUE(out.end_page_process);
    ASSERT_TRUE(out.error_view.has_value());
    EXPECT_EQ(out.error_view->reason, "Сервер прислал слишком большую страницу.");
    EXPECT_EQ(out.wake_at, ms{2200});
    ASSERT_EQ(out.report_lines.size(), 1u);
    EXPECT_EQ(out.report_lines[0],
              "Could not load Velvinor: the page is too large (1001 bytes received, more than the 1000 bytes a page "
              "may have) at https://app.example/?task=7; trying again in 2 s");
    // A late answer of the same size after the stop asks nothing more.
    recovery.handle(event(Kind::load_abandoned, 201));
    out = recovery.handle(received(300, 5000));
    EXPECT_FALSE(out.stop_loading);
    EXPECT_TRUE(out.report_lines.empty());
    // The build's limit by default.
    PageRecovery built(testing::parse_url(start), "Velvinor");
    built.handle(event(Kind::load_committed, 0, start));
    EXPECT_FALSE(built.handle(received(10, std::uint64_t{64} * 1024 * 1024)).stop_loading);
    EXPECT_TRUE(built.handle(received(20, std::uint64_t{64} * 1024 * 1024 + 1)).stop_loading);
}

// A load stopped for its document ends the page's process with it: what
// the document brought stays there otherwise. One stopped before any answer
// leaves the process alone.
TEST(PageRecovery, AStoppedDocumentTakesItsProcessAlong) {
    PageRecovery stalled(testing::parse_url(start), "Velvinor");
    stalled.handle(event(Kind::load_started, 0));
    stalled.handle(event(Kind::load_committed, 100, start));
    const PageRecoveryOutput given_up = stalled.handle(event(Kind::timer, 30100));
    EXPECT_TRUE(given_up.stop_loading);
    EXPECT_TRUE(given_up.end_page_process);
    PageRecovery silent(testing::parse_url(start), "Velvinor");
    silent.handle(event(Kind::load_started, 0));
    const PageRecoveryOutput no_answer = silent.handle(event(Kind::timer, 20000));
    EXPECT_TRUE(no_answer.stop_loading);
    EXPECT_FALSE(no_answer.end_page_process);
}

TEST(PageRecovery, RetryDelays) {
    const int expected[] = {2000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int failures = 0; failures < 8; ++failures) {
        EXPECT_EQ(PageRecovery::retry_delay(failures).count(), expected[failures]) << failures;
    }
}

TEST(ErrorViewText, SaysWhatCannotBeReachedAndOffersTheRetry) {
    ErrorViewText text = load_failure_text("Velvinor", LoadFailure::server_error, 502);
    EXPECT_EQ(text.title, "Не удаётся связаться с Velvinor");
    EXPECT_EQ(text.reason, "Сервер ответил ошибкой 502.");
    EXPECT_EQ(text.retry, "Повторить");
    EXPECT_EQ(page_stopped_text("Velvinor").retry, "Повторить");
}

// The backends' hook: the machine of one window, its lines on stderr.
TEST(PageRecovery, ReportingHookWritesTheLinesAndKeepsItsWindowsMachine) {
    PageRecoveryHook first = reporting_page_recovery(testing::parse_url(start), "Velvinor");
    PageRecoveryHook other = reporting_page_recovery(testing::parse_url(task), "Velvinor");
    ::testing::internal::CaptureStderr();
    first(event(Kind::load_committed, 0, start));
    const PageRecoveryOutput reloaded = first(event(Kind::web_process_ended, 1000));
    const PageRecoveryOutput again = first(event(Kind::web_process_ended, 2000));
    const PageRecoveryOutput elsewhere = other(event(Kind::web_process_ended, 2000));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reloaded.load.has_value());
    EXPECT_EQ(reloaded.load->href(), start);
    EXPECT_TRUE(again.error_view.has_value());
    ASSERT_TRUE(elsewhere.load.has_value());
    EXPECT_EQ(elsewhere.load->href(), task);
    EXPECT_EQ(said,
              "Velvinor's page stopped: its process ended; loading https://app.example/ again\n"
              "Velvinor's page stopped: its process ended again within 10 s; showing the error view\n"
              "Velvinor's page stopped: its process ended; loading https://app.example/?task=7 again\n");
}

// Which answers of the app's server both backends turn into the error view.
TEST(PageRecovery, ServerErrorsAndTooManyRequestsShowTheErrorView) {
    const std::pair<long, bool> cases[] = {{200, false}, {404, false}, {428, false}, {429, true}, {430, false},
                                           {499, false}, {500, true},  {503, true},  {599, true}, {600, false}};
    for (const auto& [status, shown] : cases) EXPECT_EQ(answer_shows_error_view(status), shown) << status;
}

}  // namespace
}  // namespace velvinor::shell
