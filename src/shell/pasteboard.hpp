#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/byte_buffer.hpp"
#include "util/result.hpp"

namespace velvinor::shell {

// The kinds of content the program puts on the pasteboard; each backend
// names them as its platform does.
enum class PasteboardType { telegram_table, utf8_plain_text };

// One item being prepared; nothing reaches the pasteboard until it is written.
class PasteboardItem {
public:
    virtual ~PasteboardItem() = default;

    // Main thread. Fail when the item refuses the content. The item takes
    // the buffer over as it is, without copying its bytes; `text` is UTF-8.
    virtual Status set_data(PasteboardType type, util::ByteBuffer bytes) = 0;
    virtual Status set_string(PasteboardType type, util::ByteBuffer text) = 0;
};

// The general pasteboard (the clipboard). Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual std::unique_ptr<PasteboardItem> new_item() = 0;

    // Clears the pasteboard, then writes `item` as its whole content. When
    // the write fails the pasteboard stays cleared.
    virtual Status clear_and_write(std::unique_ptr<PasteboardItem> item) = 0;
};

}  // namespace velvinor::shell
