// A script of the program's own in a script world of its own, injected into
// the top frame at the start of every document, and the one message handler
// it posts to, which exists in that world alone: the page shares the DOM
// with it but can neither reach the handler nor replace what the script
// uses. Toolkit module only.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string_view>

#include "shell/gtk/glib_handles.hpp"
#include "util/result.hpp"

namespace velvinor::gtk {

class WorldScript {
public:
    enum class Replies { none, expected };

    // Main thread, before the documents that should have the script start.
    // `on_message` gets `data` and has the signature of the content
    // manager's "script-message-received" or, with Replies::expected,
    // "script-message-with-reply-received"; it is connected before the
    // handler's name is registered, so that no message can arrive with
    // nobody listening. Fails, naming `what`, when the view already has a
    // handler of that name in that world.
    static Result<std::unique_ptr<WorldScript>> install(WebKitWebView* view, const char* source, const char* world,
                                                        const char* handler, Replies replies, GCallback on_message,
                                                        gpointer data, std::string_view what);

    // Main thread. Takes the script, the handler and the connection out
    // again; documents loaded afterwards are without them.
    ~WorldScript();

    WorldScript(const WorldScript&) = delete;
    WorldScript& operator=(const WorldScript&) = delete;

private:
    struct ScriptUnref {
        void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
    };

    WorldScript(WebKitUserContentManager* manager, const char* world, const char* handler)
        : manager_(GObjectPtr<WebKitUserContentManager>::ref(manager)), world_(world), handler_(handler) {}

    GObjectPtr<WebKitUserContentManager> manager_;
    const char* world_;
    const char* handler_;
    std::unique_ptr<WebKitUserScript, ScriptUnref> script_;
    gulong message_signal_ = 0;
    bool registered_ = false;
};

// The text of a string member of a message, whole (a NUL inside does not
// cut it short); null when the member is missing or not a string.
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;
BytesPtr string_member(JSCValue* message, const char* name);
std::string_view view_of(const BytesPtr& bytes);

}  // namespace velvinor::gtk
