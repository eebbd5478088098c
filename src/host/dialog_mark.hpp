// The mark a backend's script puts in front of a dialog's message when its
// engine does not say which frame asked (shell/gtk/toolkit/script_dialogs.hpp):
// the window's secret, the frame's origin, a line feed, then the page's
// message. Inline, for backends that link none of the shell's code.
#pragma once

#include <optional>
#include <string_view>

namespace velvinor::shell {

struct MarkedMessage {
    // The origin the mark names; none when the text carries no mark of the
    // secret, and so comes from a caller that the script did not reach.
    std::optional<std::string_view> frame_origin;
    // The page's message, without the mark.
    std::string_view message;
};

// Reads `text` as the engine passed it. A secret of fewer than 16
// characters marks nothing.
inline MarkedMessage read_marked_message(std::string_view text, std::string_view secret) {
    if (secret.size() < 16 || !text.starts_with(secret)) return {std::nullopt, text};
    const std::string_view rest = text.substr(secret.size());
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return {std::nullopt, text};
    return {rest.substr(0, end), rest.substr(end + 1)};
}

}  // namespace velvinor::shell
