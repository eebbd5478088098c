// The command bridge relay's bound on calls in flight, run in the engine's
// own script engine over a stand-in of the page's document and of the
// engine's message handler, whose answers the test releases when it likes.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "host/page_call.hpp"
#include "host/platform.hpp"

namespace velvinor::gtk {
namespace {

// What the relay finds of a top document's world, and the test's handles:
// posted() holds the calls the relay handed to the engine and not yet
// answered, heard() every answer the page heard.
constexpr char stand_in[] = R"js(
var listeners = {};
var document = {
    addEventListener(type, listener) { (listeners[type] = listeners[type] || []).push(listener); },
    dispatchEvent(event) { (listeners[event.type] || []).forEach((listener) => listener(event)); return true; },
};
function CustomEvent(type, init) { this.type = type; this.detail = init ? init.detail : undefined; }
var location = { href: 'https://app.example/' };
var window = globalThis;
window.addEventListener = function () {};
var waiting = [];
var posted = 0;
window.webkit = { messageHandlers: { velvinorBridge: { postMessage(message) {
    posted++;
    return new Promise((resolve, reject) => waiting.push({ message, resolve, reject }));
} } } };
var heard = [];
document.addEventListener('velvinor-reply', (event) => heard.push(JSON.parse(event.detail)));
var next_id = 1;
function send(count) {
    for (let i = 0; i < count; i++) {
        const detail = JSON.stringify({ id: next_id++, command: 'probe', args: {} });
        document.dispatchEvent(new CustomEvent('velvinor-invoke', { detail }));
    }
}
function settle(count, how) {
    for (let i = 0; i < count && waiting.length > 0; i++) {
        const call = waiting.shift();
        const id = JSON.stringify(JSON.parse(call.message.detail).id);
        if (how === 'answer') call.resolve({ id, ok: true, value: 1 });
        else call.reject(new Error('the engine dropped the call'));
    }
}
)js";

class Relay {
public:
    Relay() : context_(jsc_context_new()) {
        run(stand_in);
        run(shell::command_bridge_relay_script);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() { g_object_unref(context_); }

    // Evaluates `script`; the promise jobs it queued have run on return.
    std::string run(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
        if (JSCException* exception = jsc_context_get_exception(context_)) {
            ADD_FAILURE() << jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_);
        }
        char* text = jsc_value_to_string(value);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        g_object_unref(value);
        return result;
    }

    int number(const std::string& expression) { return std::stoi(run(expression)); }

private:
    JSCContext* context_;
};

struct Step {
    const char* script;  // send(n), settle(n, 'answer'), settle(n, 'reject')
    int posted;          // calls handed to the engine so far
    int refused;         // calls answered at once with the budget's text so far
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(RelayBudget, CallsBeyondTheBoundInFlightAreAnsweredAtOnceAndNeverPosted) {
    ASSERT_EQ(shell::max_calls_in_flight, 64);
    const Case cases[] = {
        {"a few calls", {{"send(10)", 10, 0}}},
        {"exactly the bound", {{"send(64)", 64, 0}}},
        {"a burst over the bound", {{"send(100)", 64, 36}}},
        {"answers make room for as many", {{"send(100)", 64, 36}, {"settle(10, 'answer')", 64, 36},
                                           {"send(20)", 74, 46}}},
        {"all answered, a full bound again", {{"send(64)", 64, 0}, {"settle(64, 'answer')", 64, 0},
                                              {"send(70)", 128, 6}}},
        {"a call the engine dropped makes room too", {{"send(64)", 64, 0}, {"settle(5, 'reject')", 64, 0},
                                                      {"send(6)", 69, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.script);
            relay.run(step.script);
            EXPECT_EQ(relay.number("posted"), step.posted);
            const std::string refusal(shell::too_many_calls_text);
            EXPECT_EQ(relay.number("heard.filter((r) => r.error === '" + refusal + "').length"), step.refused);
        }
        // Every call was answered once: by the engine, at once by the
        // relay, or with the engine's error when it dropped it.
        relay.run("settle(1000, 'answer')");
        EXPECT_EQ(relay.number("heard.length"), relay.number("next_id - 1"));
        EXPECT_EQ(relay.number("new Set(heard.map((r) => r.id)).size"), relay.number("next_id - 1"));
    }
}

// The page's reply handler may call again at once: the answered call's
// place is free by then.
TEST(RelayBudget, ACallFromTheReplyHandlerFindsTheAnsweredCallsPlace) {
    Relay relay;
    relay.run("send(64); var again = true;"
              "document.addEventListener('velvinor-reply', () => { if (again) { again = false; send(1); } });"
              "settle(1, 'answer')");
    EXPECT_EQ(relay.number("posted"), 65);
    EXPECT_EQ(relay.number("heard.filter((r) => r.ok === false).length"), 0);
}

}  // namespace
}  // namespace velvinor::gtk
