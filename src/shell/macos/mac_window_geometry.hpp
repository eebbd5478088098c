// The window's size, place and state across runs on macOS: AppKit's frame
// autosave keeps the frame; the program keeps whether the window was
// zoomed or full screen, and bounds what comes back to the screens'
// visible frames. Objective-C++, main thread only.
#pragma once

#import <AppKit/AppKit.h>

#include "shell/window.hpp"

namespace velvinor::macos {

class MacGeometryKeeper {
public:
    // Gives `window` (not yet shown) the frame AppKit saved under the
    // window's autosave name, or the one the program kept, or
    // `settings.inner_size` in the middle of the main screen, within the
    // screens' visible frames, and from then on saves its frame under that
    // name.
    MacGeometryKeeper(NSWindow* window, const shell::WindowSettings& settings);
    MacGeometryKeeper(const MacGeometryKeeper&) = delete;
    MacGeometryKeeper& operator=(const MacGeometryKeeper&) = delete;
    ~MacGeometryKeeper();

    // Once the window shows: zooms it or takes it full screen as it was.
    void shown();
    // The window moved, changed size or state: reported once it has stood
    // for a moment.
    void changed();
    // Reports now, as the window goes.
    void keep_now();

private:
    __weak NSWindow* window_ = nil;
    shell::GeometryKeep keep_;
    shell::WindowGeometry restored_;
    NSTimer* timer_ = nil;
};

}  // namespace velvinor::macos
