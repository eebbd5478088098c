#!/usr/bin/env python3
"""A stand-in for the macOS backend's native side of the notification shim
(src/host/web_notification_shim.js), in the Linux engine: it installs the
shim in a web view as the macOS window does (top frame, document start,
called with the permission the window knew), with the engine's own
Notification taken away first, as WKWebView on macOS 12 has none, and
answers the shim's messages on its handler as the native side would. The
page (pages/notify-shim.html, given as PAGE) plays a scenario and posts what
it saw to a second handler; the stand-in prints one JSON object, {"messages":
the shim's messages in order, "page": the page's reports}, and exits.

  notification_shim_host.py SHIM_JS PAGE_HTML

Never part of the program. Runs under a Python that has PyGObject and the
GTK 4 and WebKit 6.0 typelibs (Debian: python3-gi gir1.2-webkit-6.0).
"""

import json
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
gi.require_version("JavaScriptCore", "6.0")
from gi.repository import GLib, Gtk, JavaScriptCore, WebKit  # noqa: E402

# What an engine without the API looks like to the page, before the shim.
WITHOUT_API = "delete window.Notification; delete Navigator.prototype.setAppBadge; " \
              "delete Navigator.prototype.clearAppBadge;"


def main(argv):
    shim = open(argv[1], encoding="utf-8").read()
    page = open(argv[2], encoding="utf-8").read()
    messages, reports = [], []
    waiting_poll = []
    shown = {}
    state = {"events": [], "done": False}

    def reply(request, value):
        context = request["context"]
        request["reply"].return_value(JavaScriptCore.Value.new_from_json(context, json.dumps(value)))

    def flush():
        if waiting_poll and state["events"]:
            events, state["events"] = state["events"], []
            reply(waiting_poll.pop(0), events)

    def on_message(manager, value, answer):
        message = json.loads(value.to_json(0))
        messages.append(message)
        request = {"reply": answer, "context": value.get_context()}
        kind = message.get("type")
        if kind == "permission":
            reply(request, "default")
        elif kind == "request":
            reply(request, "granted")
        elif kind == "show":
            accepted = message.get("title") != "refused"
            if accepted:
                shown[message["id"]] = message
            reply(request, accepted)
            if accepted and message.get("title") == "clicked":
                # The desktop's answers: a click, the close, then a click
                # after the close, which the page must never hear.
                state["events"] += [{"id": message["id"], "event": "click"},
                                    {"id": message["id"], "event": "close"},
                                    {"id": message["id"], "event": "click"}]
        elif kind == "events":
            waiting_poll.append(request)
        else:
            reply(request, None)
        GLib.idle_add(lambda: (flush(), False)[1])
        return True

    def on_report(manager, value):
        report = json.loads(value.to_json(0))
        reports.append(report)
        if report.get("kind") == "done":
            state["done"] = True
            app.quit()

    app = Gtk.Application(application_id="org.velvinor.ShimStandIn")

    def activate(application):
        window = Gtk.ApplicationWindow(application=application)
        manager = WebKit.UserContentManager()
        manager.connect("script-message-with-reply-received::velvinorNotify", on_message)
        manager.register_script_message_handler_with_reply("velvinorNotify", None)
        manager.connect("script-message-received::shimReport", on_report)
        manager.register_script_message_handler("shimReport", None)
        for source in (WITHOUT_API, shim + '("default");'):
            manager.add_script(WebKit.UserScript.new(source, WebKit.UserContentInjectedFrames.TOP_FRAME,
                                                     WebKit.UserScriptInjectionTime.START, None, None))
        view = WebKit.WebView(user_content_manager=manager)
        window.set_child(view)
        window.present()
        view.load_html(page, "https://app.invalid/")
        GLib.timeout_add_seconds(20, lambda: (app.quit(), False)[1])

    app.connect("activate", activate)
    app.run([])
    print(json.dumps({"messages": messages, "page": reports, "done": state["done"]}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
