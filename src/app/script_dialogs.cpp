#include "app/script_dialogs.hpp"

#include <optional>
#include <string>

#include "util/utf8.hpp"

namespace velvinor {
namespace {

constexpr char product_name[] = "Velvinor";

// The origin a frame's serialized origin names, when it names a tuple
// origin of the web; none for "null" (a sandboxed or data: frame) and for
// anything that is not an origin's serialization.
std::optional<url::Origin> origin_named(std::string_view serialized) {
    auto parsed = url::Url::parse(std::string(serialized) + "/");
    if (!parsed) return std::nullopt;
    url::Origin origin = parsed->origin();
    if (origin.is_opaque() || origin.serialize() != serialized) return std::nullopt;
    return origin;
}

// "Velvinor" for the app's own frames; otherwise the name says who asks.
std::string title_for(const std::optional<std::string_view>& frame_origin, const url::Origin& app_origin) {
    const std::string name = product_name;
    if (!frame_origin) return name + " — встроенная страница";
    const std::optional<url::Origin> origin = origin_named(*frame_origin);
    if (!origin) return name + " — встроенная страница";
    if (*origin == app_origin) return name;
    return name + " — " + origin->serialize();
}

}  // namespace

std::string dialog_text(std::string_view text, std::size_t limit, bool mark_cut) {
    std::string valid;
    util::append_utf8_with_replacement(valid, text);
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < valid.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(valid[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        if (lead == 0) {
            ++i;
            continue;
        }
        if (characters == limit) return mark_cut ? out + "…" : out;
        out.append(valid, i, length);
        ++characters;
        i += length;
    }
    return out;
}

shell::ScriptDialogLook script_dialog_look(const shell::ScriptDialogRequest& request, const url::Origin& app_origin) {
    shell::ScriptDialogLook look;
    // Whatever the kind, a dialog that goes away unanswered is a cancel: no
    // confirmation, no text, and a page that asked to stay stays.
    look.unanswered = shell::ScriptDialogAnswer{false, std::nullopt};
    if (request.kind == shell::ScriptDialogKind::leave_page) {
        // The engine's text is its own, and a page's own text is not shown
        // there either, as in browsers: the question is the program's.
        look.title = product_name;
        look.message = leave_page_question;
        look.accept_label = "Покинуть";
        look.cancel_label = "Остаться";
        return look;
    }
    look.title = title_for(request.frame_origin, app_origin);
    look.message = dialog_text(request.message);
    look.accept_label = "ОК";
    if (request.kind != shell::ScriptDialogKind::alert) look.cancel_label = "Отмена";
    if (request.kind == shell::ScriptDialogKind::prompt) {
        look.asks_text = true;
        // Cut without a mark: the field's text is what the page gets back.
        look.default_text = dialog_text(request.default_text, max_dialog_text_characters, false);
    }
    return look;
}

}  // namespace velvinor
