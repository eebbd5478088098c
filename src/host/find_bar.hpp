// What the find bar over the page shows and what it asks of the engine,
// the same on every desktop. Inline, for backends that link none of the
// shell's code: a backend feeds it the user's edits and steps and the
// engine's answers, and shows status().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velvinor::shell {

// What the engine is asked to do after a change of the bar.
enum class FindRequest {
    // Nothing: the bar has no text to look for.
    none,
    // Take the marks of the last search off the page.
    clear,
    // Look for the text anew, from the top of the page, and count it.
    search,
    // Go to the next or the previous match, going round past the last
    // (first) one.
    next,
    previous,
};

// The count the engine gives up at: a page with more matches shows
// "<n> из 1000+".
inline constexpr std::size_t max_counted_matches = 1000;

class FindBarState {
public:
    // The text in the field changed. An empty text, or one of blanks only,
    // looks for nothing and shows nothing.
    FindRequest set_query(std::string_view text) {
        query_.assign(text);
        found_ = Found::unknown;
        index_ = 0;
        count_ = 0;
        counted_ = false;
        more_ = false;
        if (blank()) {
            pending_ = FindRequest::none;
            return FindRequest::clear;
        }
        pending_ = FindRequest::search;
        return FindRequest::search;
    }

    // Enter, the next button, Ctrl+G; previous(): Shift with them, the
    // previous button. Nothing to step through without a text.
    FindRequest next() { return step(FindRequest::next); }
    FindRequest previous() { return step(FindRequest::previous); }

    // The engine found the text after the last request.
    void found() {
        found_ = Found::yes;
        switch (pending_) {
        case FindRequest::search:
            index_ = 1;
            break;
        case FindRequest::next:
            if (counted_ && count_ > 0) index_ = index_ >= count_ ? 1 : index_ + 1;
            break;
        case FindRequest::previous:
            if (counted_ && count_ > 0) index_ = index_ <= 1 ? count_ : index_ - 1;
            break;
        default:
            break;
        }
        pending_ = FindRequest::none;
    }

    // The engine did not find the text.
    void not_found() {
        found_ = Found::no;
        index_ = 0;
        pending_ = FindRequest::none;
    }

    // The engine counted the matches on the page; `more` when it stopped at
    // max_counted_matches.
    void counted(std::size_t matches, bool more) {
        counted_ = true;
        count_ = more ? max_counted_matches : matches;
        more_ = more;
        if (matches == 0 && !more) {
            not_found();
            return;
        }
        if (index_ > count_) index_ = count_;
    }

    // "3 из 12" once the engine has found and counted; "Найдено" when it
    // found but cannot count (an engine without a count); "Не найдено";
    // nothing for an empty text or before the engine's first answer.
    std::string status() const {
        if (blank()) return {};
        if (found_ == Found::no) return "Не найдено";
        if (found_ == Found::unknown) return {};
        if (!counted_ || index_ == 0) return "Найдено";
        return std::to_string(index_) + " из " + std::to_string(count_) + (more_ ? "+" : "");
    }

    // Whether the status tells of a failed search (the field is marked).
    bool failed() const { return !blank() && found_ == Found::no; }

    const std::string& query() const { return query_; }

private:
    enum class Found { unknown, yes, no };

    bool blank() const { return query_.find_first_not_of(" \t\n\r") == std::string::npos; }

    FindRequest step(FindRequest direction) {
        if (blank()) return FindRequest::none;
        // A step after a search that found nothing looks again from the
        // top: the page may have changed since.
        if (found_ == Found::no) return set_query(std::string(query_));
        pending_ = direction;
        return direction;
    }

    std::string query_;
    Found found_ = Found::unknown;
    FindRequest pending_ = FindRequest::none;
    std::size_t index_ = 0;
    std::size_t count_ = 0;
    bool counted_ = false;
    bool more_ = false;
};

}  // namespace velvinor::shell
