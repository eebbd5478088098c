#include "shell/gtk/gio/key_file_settings.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <utility>

#include "util/report.hpp"


namespace velvinor::gtk {

namespace {

constexpr char settings_group[] = "Settings";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GChars = std::unique_ptr<char, GFree>;

// The one place where GLib's errors become ours; GLib's text already names
// the file and the reason.
Error take_error(GError* error) {
    Error converted{error && error->message ? error->message : "unknown error"};
    g_clear_error(&error);
    return converted;
}

// What a key file can hold as a key without escaping: GLib refuses the rest.
bool is_key_name(std::string_view key) {
    if (key.empty() || key.front() == ' ' || key.back() == ' ') return false;
    for (char c : key) {
        if (c == '\0' || c == '\n' || c == '\r' || c == '=' || c == '[' || c == ']' || c == '#') return false;
    }
    return g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr);
}

Error key_error(std::string_view key) {
    return make_error("\"" + std::string(key) + "\" cannot be used as a settings key");
}

bool is_group_line(std::string_view line) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    const std::string_view name = line.substr(1, line.size() - 2);
    return name.find_first_of("[]") == std::string_view::npos;
}

bool is_key_line(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    // A translated key, name[locale]=..., is a key file's too.
    if (const std::size_t open = key.find('['); open != std::string_view::npos && key.back() == ']') {
        key = key.substr(0, open);
    }
    return !key.empty() && key.find_first_of("[]=") == std::string_view::npos && key.front() != ' ';
}

// The lines of `text` that a key file may hold where they stand: blank
// lines and comments anywhere, a group header, and key=value lines inside a
// group; lines that are not UTF-8 are passed over too.
std::string parsable_lines(std::string_view text) {
    std::string kept;
    bool in_group = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) continue;
        const std::string_view content = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        const bool keep = content.empty() || content.front() == '#' || is_group_line(content) ||
                          (in_group && is_key_line(content));
        if (!keep) continue;
        if (is_group_line(content)) in_group = true;
        kept.append(line).push_back('\n');
    }
    return kept;
}

// Two keys and whatever the user added by hand fit many times over; a
// larger file is not a settings file, and reading it would stall the main
// thread and hold it in memory on every zoom step.
constexpr std::size_t largest_settings_file = 64 * 1024;

Error not_regular_error(const std::string& path) {
    return make_error(path + " is not a regular file; it is left as it is");
}

Error too_large_error(const std::string& path) {
    return make_error(path + " is larger than " + std::to_string(largest_settings_file / 1024) +
                      " KiB, which no settings file is; it is left as it is");
}

struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

// The file's text; nullopt when it is missing or cannot be read (a write
// may then replace it); an error when something stands at the path that is
// not a settings file (a FIFO, a device, a folder, a huge file), which
// neither a read nor a write touches. Opening a FIFO for reading would wait
// for a writer for ever, and a device may never end: the type is checked
// before the open, and again on what was opened, with O_NONBLOCK so that a
// FIFO put there in between does not wait either.
Result<std::optional<std::string>> read_settings_text(const std::string& path) {
    GStatBuf info;
    if (g_stat(path.c_str(), &info) != 0) return std::optional<std::string>();
    if (!S_ISREG(info.st_mode)) return not_regular_error(path);
    if (static_cast<std::uint64_t>(info.st_size) > largest_settings_file) return too_large_error(path);
    Fd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return std::optional<std::string>();
    struct stat opened;
    if (fstat(file.fd, &opened) != 0) return std::optional<std::string>();
    if (!S_ISREG(opened.st_mode)) return not_regular_error(path);
    // One byte more than the bound tells a file that grew after the check.
    std::string text(largest_settings_file + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = read(file.fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::optional<std::string>();
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > largest_settings_file) return too_large_error(path);
    text.resize(length);
    return std::optional<std::string>(std::move(text));
}

// Null when the text does not parse even without the lines that stop it.
KeyFile parse(const std::string& text, GKeyFileFlags flags) {
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_data(file.get(), text.data(), text.size(), flags, &error)) return file;
    const bool parse_error = error != nullptr && error->domain == G_KEY_FILE_ERROR;
    g_clear_error(&error);
    if (!parse_error) return nullptr;
    const std::string kept = parsable_lines(text);
    file.reset(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), kept.data(), kept.size(), flags, nullptr)) return nullptr;
    return file;
}

// The file as a key file, null when it is missing or cannot be read; an
// error when it is refused, which is said on standard error once for as long
// as it stays so (`reported` holds what was said last), not at every read.
Result<KeyFile> load(const std::string& path, bool for_write, std::string& reported) {
    auto text = read_settings_text(path);
    if (!text) {
        if (reported != text.error().text) {
            report_failure("Velvinor: the settings file is not used: ", text.error());
            reported = text.error().text;
        }
        return text.error();
    }
    reported.clear();
    if (!text.value()) return KeyFile();
    const auto flags = for_write ? static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS)
                                 : G_KEY_FILE_NONE;
    return parse(*text.value(), flags);
}

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && g_ascii_strncasecmp(text.data(), lower.data(), text.size()) == 0;
}

}  // namespace

std::string default_settings_path(std::string_view app_id) {
    const std::string folder(app_id);
    GChars path(g_build_filename(g_get_user_config_dir(), folder.c_str(), "settings.ini", nullptr));
    return path.get();
}

KeyFileSettingsStore::KeyFileSettingsStore(std::string file_path) : file_path_(std::move(file_path)) {}

void KeyFileSettingsStore::remove_leftover_temporaries() {
    GChars folder(g_path_get_dirname(file_path_.c_str()));
    GChars base(g_path_get_basename(file_path_.c_str()));
    // g_file_set_contents writes to "<name>.XXXXXX" before the rename.
    const std::string prefix = std::string(base.get()) + ".";
    GDir* dir = g_dir_open(folder.get(), 0, nullptr);
    if (dir == nullptr) return;
    while (const char* name = g_dir_read_name(dir)) {
        const std::string_view entry(name);
        if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) continue;
        GChars path(g_build_filename(folder.get(), name, nullptr));
        if (g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) g_remove(path.get());
    }
    g_dir_close(dir);
}

std::optional<std::string> KeyFileSettingsStore::read_value(std::string_view key) {
    if (!is_key_name(key)) return std::nullopt;
    if (auto unsaved = unsaved_.find(key); unsaved != unsaved_.end()) return unsaved->second;
    auto loaded = load(file_path_, false, refusal_reported_);
    if (!loaded || !loaded.value()) return std::nullopt;
    KeyFile file = std::move(loaded).value();
    std::string name(key);
    GChars value(g_key_file_get_value(file.get(), settings_group, name.c_str(), nullptr));
    if (!value) return std::nullopt;
    return std::string(value.get());
}

std::int64_t KeyFileSettingsStore::integer_for_key(std::string_view key) {
    std::optional<std::string> raw = read_value(key);
    if (!raw) return 0;
    std::string_view text = trimmed(*raw);
    if (equals_ignoring_case(text, "true")) return 1;
    return parse_integer(text).value_or(0);
}

bool KeyFileSettingsStore::bool_for_key(std::string_view key) {
    std::optional<std::string> raw = read_value(key);
    if (!raw) return false;
    std::string_view text = trimmed(*raw);
    if (equals_ignoring_case(text, "true") || equals_ignoring_case(text, "yes")) return true;
    return parse_integer(text).value_or(0) != 0;
}

Status KeyFileSettingsStore::set_integer(std::string_view key, std::int64_t value) {
    return write_value(key, std::to_string(value));
}

Status KeyFileSettingsStore::set_bool(std::string_view key, bool value) {
    return write_value(key, value ? "true" : "false");
}

Status KeyFileSettingsStore::write_value(std::string_view key, const std::string& value) {
    if (!is_key_name(key)) return key_error(key);
    Status written = write_file(key, value);
    if (written) {
        if (auto unsaved = unsaved_.find(key); unsaved != unsaved_.end()) unsaved_.erase(unsaved);
    } else {
        unsaved_.insert_or_assign(std::string(key), value);
    }
    return written;
}

Status KeyFileSettingsStore::write_file(std::string_view key, const std::string& value) {
    auto loaded = load(file_path_, true, refusal_reported_);
    if (!loaded) return loaded.error();
    KeyFile file = std::move(loaded).value();
    if (!file) file.reset(g_key_file_new());
    std::string name(key);
    g_key_file_set_value(file.get(), settings_group, name.c_str(), value.c_str());

    gsize length = 0;
    GChars data(g_key_file_to_data(file.get(), &length, nullptr));

    GChars folder(g_path_get_dirname(file_path_.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
        int code = errno;
        return make_error("Could not create the folder " + std::string(folder.get()) + ": " + g_strerror(code));
    }
    GError* error = nullptr;
    if (!g_file_set_contents_full(file_path_.c_str(), data.get(), static_cast<gssize>(length),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                     G_FILE_SET_CONTENTS_DURABLE),
                                  0600, &error)) {
        return take_error(error);
    }
    return {};
}

}  // namespace velvinor::gtk
