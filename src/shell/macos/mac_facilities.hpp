// The settings store, pasteboard, system opener and random source of the
// macOS backend. Objective-C++.
#pragma once

#import <Foundation/Foundation.h>

#include <memory>
#include <string>

#include "shell/pasteboard.hpp"
#include "shell/random_source.hpp"
#include "shell/settings_store.hpp"
#include "shell/system_opener.hpp"

namespace velvinor::macos {

// NSUserDefaults of the application identifier's domain: the standard
// defaults when the bundle carries that identifier, else that suite.
class UserDefaultsStore final : public shell::SettingsStore {
public:
    explicit UserDefaultsStore(const std::string& app_id);

    std::int64_t integer_for_key(std::string_view key) override;
    bool bool_for_key(std::string_view key) override;
    // The defaults keep a value in memory at once and write it out by
    // themselves; they report no failure to write.
    Status set_integer(std::string_view key, std::int64_t value) override;
    Status set_bool(std::string_view key, bool value) override;

private:
    NSUserDefaults* defaults_;
};

// The general pasteboard: one NSPasteboardItem per write.
class GeneralPasteboard final : public shell::Pasteboard {
public:
    std::unique_ptr<shell::PasteboardItem> new_item() override;
    Status clear_and_write(std::unique_ptr<shell::PasteboardItem> item) override;
};

// The pasteboard types, as the messenger and every other program read them.
inline constexpr char telegram_table_pasteboard_type[] =
    "dyn.ah62d4rv4gu8zk3pqqzx1e2prnmy0g4cyqz6hkxpfsr30c35fnbvg82pwqvnhw6df";
inline constexpr char plain_text_pasteboard_type[] = "public.utf8-plain-text";

// Runs the opener program (/usr/bin/open) with the address as its one
// argument; the child is reaped off the main thread.
class SpawnOpener final : public shell::SystemOpener {
public:
    explicit SpawnOpener(std::string program) : program_(std::move(program)) {}
    Status open(std::string_view address) override;

private:
    std::string program_;
};

// The system's arc4random_buf: a ChaCha20 stream that the kernel's entropy
// keys and rekeys, filling any amount in one call without a system call per
// 256 bytes as getentropy would. It cannot fail. Any thread.
class EntropyRandomSource final : public shell::RandomSource {
public:
    Status fill(std::span<std::byte> out) override;
};

}  // namespace velvinor::macos
