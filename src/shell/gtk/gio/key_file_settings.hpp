// The settings store of the Linux backend: one key file per user.
// GIO only: this file is part of the executable that does not load GTK.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/settings_store.hpp"

namespace velvinor::gtk {

// "$XDG_CONFIG_HOME/<application id>/settings.ini" (the XDG default is
// ~/.config).
std::string default_settings_path(std::string_view app_id);

// Keeps the values in the group [Settings] of a key file. Every read loads
// the file afresh: the user or another copy of the program may change it at
// any time, and a small file parses in microseconds. Only a value whose
// write failed is kept in memory, and read from there until a write of that
// key succeeds, as the user defaults do: the program goes on with what it
// set, and the failure has been reported.
//
// Reads follow the user defaults: a missing key, file or group, and a file
// that cannot be read, read as 0 or false, and a read never touches the
// file. A line that is not a key file's (outside a group, or neither a
// group, a comment nor a key=value pair) is passed over, so one bad line
// costs no other key. Integers are whole decimal numbers that fit in 64 bits
// (with an optional sign); "true" and "false" (any case) read as 1 and 0;
// anything else
// reads as 0. A boolean is true for "true" and "yes" (any case) and for a
// whole number other than 0, false for everything else.
//
// Each write replaces the whole file atomically and durably (a temporary
// file in the same folder, flushed, then renamed over it), keeps every
// other key, group and comment, and creates the folder (mode 0700) when it
// is missing. A file that could not be read is replaced by one that holds
// just the new value; lines passed over when reading are dropped.
//
// What stands at the path and is not a settings file, a FIFO, a device, a
// folder or a file larger than 64 KiB, is refused and left alone: reads
// find no value, a write fails with the reason (the value is kept in
// memory as above), and standard error says so once. Neither ever waits on
// the file: a FIFO is not opened for a writer that may never come, and no
// more than the bound is read.
class KeyFileSettingsStore final : public shell::SettingsStore {
public:
    explicit KeyFileSettingsStore(std::string file_path);

    std::int64_t integer_for_key(std::string_view key) override;
    bool bool_for_key(std::string_view key) override;
    Status set_integer(std::string_view key, std::int64_t value) override;
    Status set_bool(std::string_view key, bool value) override;

    const std::string& file_path() const { return file_path_; }

    // Removes the temporary files that a write killed half-way left next to
    // the file ("settings.ini.XXXXXX"). For the running copy, at its start:
    // another copy may be writing at any later moment.
    void remove_leftover_temporaries();

private:
    std::optional<std::string> read_value(std::string_view key);
    Status write_value(std::string_view key, const std::string& value);
    Status write_file(std::string_view key, const std::string& value);

    std::string file_path_;
    std::map<std::string, std::string, std::less<>> unsaved_;
    // Why the file was last refused, once said on standard error.
    std::string refusal_reported_;
};

}  // namespace velvinor::gtk
