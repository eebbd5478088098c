// The display's clipboard as the program's pasteboard.
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <vector>

#include "shell/gtk/glib_handles.hpp"
#include "shell/pasteboard.hpp"

namespace velvinor::gtk {

// GTK serves only MIME-form names, so the table bytes go out under a name
// of ours; the text under the usual one.
inline constexpr char telegram_table_mime_type[] = "application/x-velvinor-telegram-table+json";
inline constexpr char plain_text_mime_type[] = "text/plain;charset=utf-8";

// The MIME names a kind of content goes out under; empty when this backend
// has no name for it. Plain text carries both the name with the charset,
// from which GDK also serves the X11 text targets (UTF8_STRING and the
// older ones), and the bare "text/plain" that some programs ask for.
std::vector<const char*> mime_types_for(shell::PasteboardType type);

class GdkPasteboard final : public shell::Pasteboard {
public:
    // Keeps a reference to `clipboard`, normally the display's
    // gdk_display_get_clipboard.
    explicit GdkPasteboard(GdkClipboard* clipboard);

    // Main thread.
    std::unique_ptr<shell::PasteboardItem> new_item() override;
    // Main thread. Sets the item as the clipboard's whole content, in one
    // step. An item that cannot be offered (none of ours, or empty) leaves
    // the clipboard as it was; when GDK refuses the content the clipboard is
    // emptied, so it never goes on offering what was there before.
    Status clear_and_write(std::unique_ptr<shell::PasteboardItem> item) override;

private:
    GObjectPtr<GdkClipboard> clipboard_;
};

}  // namespace velvinor::gtk
