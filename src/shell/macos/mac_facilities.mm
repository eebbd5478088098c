#include "shell/macos/mac_facilities.hpp"

#import <AppKit/AppKit.h>

#include <dispatch/dispatch.h>
#include <spawn.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/macos/mac_text.hpp"

extern char** environ;

namespace velvinor::macos {

UserDefaultsStore::UserDefaultsStore(const std::string& app_id) {
    NSString* domain = ns_string(app_id);
    // A suite named after the application's own bundle identifier is
    // refused; the standard defaults are that domain then.
    if ([NSBundle.mainBundle.bundleIdentifier isEqualToString:domain]) {
        defaults_ = NSUserDefaults.standardUserDefaults;
    } else {
        NSUserDefaults* suite = [[NSUserDefaults alloc] initWithSuiteName:domain];
        defaults_ = suite != nil ? suite : NSUserDefaults.standardUserDefaults;
    }
}

std::int64_t UserDefaultsStore::integer_for_key(std::string_view key) {
    return static_cast<std::int64_t>([defaults_ integerForKey:ns_string(key)]);
}

bool UserDefaultsStore::bool_for_key(std::string_view key) { return [defaults_ boolForKey:ns_string(key)]; }

Status UserDefaultsStore::set_integer(std::string_view key, std::int64_t value) {
    [defaults_ setInteger:static_cast<NSInteger>(value) forKey:ns_string(key)];
    return {};
}

Status UserDefaultsStore::set_bool(std::string_view key, bool value) {
    [defaults_ setBool:value forKey:ns_string(key)];
    return {};
}

namespace {

NSPasteboardType type_name(shell::PasteboardType type) {
    switch (type) {
        case shell::PasteboardType::telegram_table: return @(telegram_table_pasteboard_type);
        case shell::PasteboardType::utf8_plain_text: return @(plain_text_pasteboard_type);
    }
    return nil;
}

// The buffer's bytes as NSData, without a copy: the data lets go of the
// buffer when the pasteboard is done with it.
NSData* data_of(util::ByteBuffer bytes) {
    if (bytes.empty()) return [NSData data];
    auto* owned = new util::ByteBuffer(std::move(bytes));
    return [[NSData alloc] initWithBytesNoCopy:owned->data()
                                        length:owned->size()
                                   deallocator:^(void*, NSUInteger) {
                                     delete owned;
                                   }];
}

class MacPasteboardItem final : public shell::PasteboardItem {
public:
    MacPasteboardItem() : item_([[NSPasteboardItem alloc] init]) {}

    Status set_data(shell::PasteboardType type, util::ByteBuffer bytes) override {
        if (![item_ setData:data_of(std::move(bytes)) forType:type_name(type)]) {
            return Error{"The pasteboard item refused the data"};
        }
        return {};
    }

    Status set_string(shell::PasteboardType type, util::ByteBuffer text) override {
        NSString* string = ns_string(text.view());
        if (string == nil) return Error{"The text is not UTF-8"};
        if (![item_ setString:string forType:type_name(type)]) return Error{"The pasteboard item refused the text"};
        return {};
    }

    NSPasteboardItem* item() const { return item_; }

private:
    NSPasteboardItem* item_;
};

}  // namespace

std::unique_ptr<shell::PasteboardItem> GeneralPasteboard::new_item() { return std::make_unique<MacPasteboardItem>(); }

Status GeneralPasteboard::clear_and_write(std::unique_ptr<shell::PasteboardItem> item) {
    const auto* ours = dynamic_cast<const MacPasteboardItem*>(item.get());
    if (ours == nullptr) return Error{"The item does not belong to this pasteboard"};
    NSPasteboard* pasteboard = NSPasteboard.generalPasteboard;
    [pasteboard clearContents];
    if (![pasteboard writeObjects:@[ ours->item() ]]) return Error{"The pasteboard refused the content"};
    return {};
}

Status SpawnOpener::open(std::string_view address) {
    std::string argument(address);
    char* argv[] = {program_.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (int error = posix_spawn(&child, program_.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        return Error{std::generic_category().message(error)};
    }
    // How the opener ends is not looked at; it is only reaped.
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_UTILITY, 0), ^{
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    });
    return {};
}

Status EntropyRandomSource::fill(std::span<std::byte> out) {
    if (!out.empty()) arc4random_buf(out.data(), out.size());
    return {};
}

}  // namespace velvinor::macos
