#include "shell/gtk/toolkit/clipboard.hpp"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace velvinor::gtk {

namespace {

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

constexpr char prepare_failed[] = "Could not prepare the clipboard content";

// The bytes stay in the buffer they came in; GBytes lets go of it with the
// last reference, which the clipboard may hold long after the item is gone.
BytesPtr bytes_of(util::ByteBuffer content) {
    auto* owned = new util::ByteBuffer(std::move(content));
    return BytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<util::ByteBuffer*>(data); }, owned));
}

class GdkPasteboardItem final : public shell::PasteboardItem {
public:
    struct Part {
        const char* mime_type;
        BytesPtr bytes;
    };

    Status set_data(shell::PasteboardType type, util::ByteBuffer bytes) override {
        return add(type, std::move(bytes));
    }
    Status set_string(shell::PasteboardType type, util::ByteBuffer text) override {
        return add(type, std::move(text));
    }

    const std::vector<Part>& parts() const { return parts_; }

private:
    Status add(shell::PasteboardType type, util::ByteBuffer content) {
        const std::vector<const char*> mime_types = mime_types_for(type);
        if (mime_types.empty()) return Error{"The clipboard has no name for this kind of content"};
        try {
            BytesPtr bytes = bytes_of(std::move(content));
            std::vector<Part> parts;
            parts.reserve(parts_.size() + mime_types.size());
            // A second value for a type replaces the first, as it does on a
            // pasteboard item.
            for (Part& part : parts_) {
                bool replaced = false;
                for (const char* mime : mime_types) replaced = replaced || std::string_view(mime) == part.mime_type;
                if (!replaced) parts.push_back(std::move(part));
            }
            for (const char* mime : mime_types) {
                parts.push_back(Part{mime, BytesPtr(g_bytes_ref(bytes.get()))});
            }
            parts_ = std::move(parts);
        } catch (const std::bad_alloc&) {
            return Error{prepare_failed};
        }
        return {};
    }

    std::vector<Part> parts_;
};

}  // namespace

std::vector<const char*> mime_types_for(shell::PasteboardType type) {
    switch (type) {
        case shell::PasteboardType::telegram_table:
            return {telegram_table_mime_type};
        case shell::PasteboardType::utf8_plain_text:
            return {plain_text_mime_type, "text/plain"};
    }
    return {};
}

GdkPasteboard::GdkPasteboard(GdkClipboard* clipboard) : clipboard_(GObjectPtr<GdkClipboard>::ref(clipboard)) {}

std::unique_ptr<shell::PasteboardItem> GdkPasteboard::new_item() { return std::make_unique<GdkPasteboardItem>(); }

Status GdkPasteboard::clear_and_write(std::unique_ptr<shell::PasteboardItem> item) {
    const auto* ours = dynamic_cast<const GdkPasteboardItem*>(item.get());
    if (ours == nullptr) return Error{"The item does not belong to this clipboard"};
    if (ours->parts().empty()) return Error{"The clipboard item holds no content"};
    if (!clipboard_) return Error{"There is no clipboard"};

    std::vector<GdkContentProvider*> providers;
    try {
        providers.reserve(ours->parts().size());
    } catch (const std::bad_alloc&) {
        return Error{prepare_failed};
    }
    for (const auto& part : ours->parts()) {
        providers.push_back(gdk_content_provider_new_for_bytes(part.mime_type, part.bytes.get()));
    }
    // The union takes over the parts' references.
    GObjectPtr<GdkContentProvider> content =
        GObjectPtr<GdkContentProvider>::adopt(gdk_content_provider_new_union(providers.data(), providers.size()));

    // One call replaces the whole content: there is no moment at which
    // another program sees half an item.
    if (!gdk_clipboard_set_content(clipboard_.get(), content.get())) {
        // GDK keeps offering the old content after a refusal; the promise
        // is that it is gone.
        gdk_clipboard_set_content(clipboard_.get(), nullptr);
        return Error{"The clipboard refused the content"};
    }
    return {};
}

}  // namespace velvinor::gtk
