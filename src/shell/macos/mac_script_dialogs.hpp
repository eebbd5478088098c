// The page's alert, confirm and prompt as NSAlert sheets on the window,
// laid out as the program's rule (shell::ScriptDialogRule) says, with the
// asking frame's origin from WebKit's own WKFrameInfo. Objective-C++, main
// thread only.
//
// macOS 12's WKUIDelegate has no public call for the question a page's
// beforeunload asks: WebKit does not ask it, and leaving the page never
// waits for the page there.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include "shell/script_dialog.hpp"

@class VelvinorPageDialogs;

namespace velvinor::macos {

class MacScriptDialogs {
public:
    explicit MacScriptDialogs(shell::ScriptDialogRule rule);
    MacScriptDialogs(const MacScriptDialogs&) = delete;
    MacScriptDialogs& operator=(const MacScriptDialogs&) = delete;
    ~MacScriptDialogs();

    // Each shows its sheet on `window` and calls `done` once, with the
    // user's answer or, from dismiss_all, the rule's answer for a dialog
    // that goes unanswered.
    void alert(NSWindow* window, NSString* message, WKFrameInfo* frame, void (^done)(void));
    void confirm(NSWindow* window, NSString* message, WKFrameInfo* frame, void (^done)(BOOL));
    void prompt(NSWindow* window, NSString* message, NSString* default_text, WKFrameInfo* frame,
                void (^done)(NSString*));

    // Ends every open sheet as unanswered: the window closes, the page's
    // process ended. WebKit wants every dialog answered.
    void dismiss_all();

private:
    void show(NSWindow* window, const shell::ScriptDialogRequest& request, void (^answered)(shell::ScriptDialogAnswer));

    shell::ScriptDialogRule rule_;
    VelvinorPageDialogs* open_;
};

}  // namespace velvinor::macos
